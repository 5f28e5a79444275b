#include "common/my_queue.h"

#include "common/framing.h"

#include <algorithm>
#include <cstring>

CMyQueue::CMyQueue(std::size_t capacity)
    : capacity_(capacity), buffer_(std::make_unique_for_overwrite<char[]>(capacity))
{
}

char CMyQueue::At(std::size_t offset) const
{
    const std::size_t index = head_ + offset;
    return buffer_[index < capacity_ ? index : index - capacity_];
}

bool CMyQueue::EndsTerminator(std::size_t offset) const
{
    return At(offset) == kPacketTerminator[2] && At(offset - 1) == kPacketTerminator[1]
           && At(offset - 2) == kPacketTerminator[0];
}

void CMyQueue::CopyOut(std::size_t count, char* out) const
{
    const std::size_t first = std::min(count, capacity_ - head_);
    std::memcpy(out, buffer_.get() + head_, first);
    std::memcpy(out + first, buffer_.get(), count - first);
}

void CMyQueue::Reset()
{
    head_ = 0;
    used_ = 0;
    searched_ = 0;
    skipping_ = false;
    skipMatched_ = 0;
}

std::optional<std::size_t> CMyQueue::FindTerminator()
{
    // A terminator ends at offset 2 at the earliest. Look for its zero byte with memchr over
    // each contiguous run of the ring and check the two bytes before it.
    std::size_t offset = std::max<std::size_t>(2, searched_);
    while (offset < used_) {
        const std::size_t index = (head_ + offset) % capacity_;
        const std::size_t run = std::min(used_ - offset, capacity_ - index);
        const char* start = buffer_.get() + index;
        const auto* zero = static_cast<const char*>(std::memchr(start, 0, run));
        if (!zero) {
            offset += run;
            continue;
        }
        offset += static_cast<std::size_t>(zero - start);
        if (EndsTerminator(offset)) {
            searched_ = offset;
            return offset;
        }
        ++offset;
    }
    searched_ = used_;
    return std::nullopt;
}

std::size_t CMyQueue::SkipOverlong(const char* bytes, std::size_t count)
{
    // The terminator's three bytes are all different, so after a mismatch only its first byte
    // can start it again.
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == kPacketTerminator[skipMatched_])
            ++skipMatched_;
        else
            skipMatched_ = bytes[i] == kPacketTerminator[0] ? 1 : 0;
        if (skipMatched_ == 3) {
            skipping_ = false;
            skipMatched_ = 0;
            return i + 1;
        }
    }
    return count;
}

std::size_t CMyQueue::Append(const char* bytes, std::size_t count)
{
    std::lock_guard lock(lock_);
    std::size_t taken = 0;
    while (taken < count) {
        if (skipping_) {
            taken += SkipOverlong(bytes + taken, count - taken);
            continue;
        }
        if (used_ == capacity_) {
            if (FindTerminator())
                break;   // complete packets wait to be popped: the rest waits for room
            // The whole queue is the start of one packet, which can never fit: drop it, and
            // the rest of it as it arrives. Its end may already have begun in the dropped bytes.
            const char last = At(used_ - 1);
            const std::size_t matched = At(used_ - 2) == kPacketTerminator[0] && last == kPacketTerminator[1] ? 2
                                        : last == kPacketTerminator[0]                                     ? 1
                                                                                                           : 0;
            Reset();
            skipping_ = true;
            skipMatched_ = matched;
            continue;
        }
        const std::size_t tail = (head_ + used_) % capacity_;
        const std::size_t fits = std::min(count - taken, capacity_ - used_);
        const std::size_t first = std::min(fits, capacity_ - tail);
        std::memcpy(buffer_.get() + tail, bytes + taken, first);
        std::memcpy(buffer_.get(), bytes + taken + first, fits - first);
        used_ += fits;
        taken += fits;
    }
    return taken;
}

bool CMyQueue::WaitForRoom(std::stop_token stop)
{
    std::unique_lock lock(lock_);
    return popped_.wait(lock, stop, [&] { return used_ < capacity_ || skipping_ || !FindTerminator(); });
}

std::optional<std::string> CMyQueue::Pop()
{
    std::optional<std::string> packet;
    {
        std::lock_guard lock(lock_);
        const std::optional<std::size_t> end = FindTerminator();
        if (!end)
            return std::nullopt;
        packet.emplace(*end - 2, '\0');
        CopyOut(packet->size(), packet->data());
        head_ = (head_ + *end + 1) % capacity_;
        used_ -= *end + 1;
        searched_ = 0;
    }
    popped_.notify_all();
    return packet;
}

void CMyQueue::Clear()
{
    {
        std::lock_guard lock(lock_);
        Reset();
    }
    popped_.notify_all();
}

void CMyQueue::DropIncomplete()
{
    {
        std::lock_guard lock(lock_);
        skipping_ = false;
        skipMatched_ = 0;
        // The three terminator bytes are all different, so no two terminators overlap and every
        // 0D 0A 00 in the queue ends a packet: the last one ends the last complete packet.
        bool kept = false;
        for (std::size_t offset = used_; offset-- > 2;) {
            if (EndsTerminator(offset)) {
                used_ = offset + 1;
                searched_ = std::min(searched_, used_);
                kept = true;
                break;
            }
        }
        if (!kept)
            Reset();
    }
    popped_.notify_all();
}

std::size_t CMyQueue::Used() const
{
    std::lock_guard lock(lock_);
    return used_;
}
