#include "pickwren/net/packet_cutter.h"

#include "platform/text.h"

#include <algorithm>

namespace pickwren {

namespace {

constexpr std::string_view kBegin = "<PKT>";
constexpr std::string_view kEnd = "</PKT>";

// The number of bytes at the end of `bytes` that start a character without completing it: a
// lead byte followed by fewer continuation bytes than it announces. 0 when the bytes end on a
// character boundary or on bytes that no later byte can make valid.
std::size_t IncompleteTail(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        std::size_t length = 0;
        if (byte >= 0xC2 && byte <= 0xDF)
            length = 2;
        else if (byte >= 0xE0 && byte <= 0xEF)
            length = 3;
        else if (byte >= 0xF0 && byte <= 0xF4)
            length = 4;
        return length > back ? back : 0;
    }
    return 0;
}

// Where the end of `text` (from `from` on) begins that is the start of `marker` without being all
// of it, so that more text may complete it; the text's size when none.
std::size_t PartialMarkerAt(std::string_view text, std::string_view marker, std::size_t from)
{
    for (std::size_t keep = std::min(marker.size() - 1, text.size() - from); keep > 0; --keep) {
        if (marker.starts_with(text.substr(text.size() - keep)))
            return text.size() - keep;
    }
    return text.size();
}

} // namespace

PacketCutter::PacketCutter(std::size_t maxPacket) : maxPacket_(maxPacket) {}

void PacketCutter::Feed(std::string_view bytes, const Handler& onPacket)
{
    try {
        Decode(bytes);
        const std::size_t done = Cut(onPacket);
        text_.erase(0, done);
        searched_ -= done;
    } catch (...) {
        // Whatever broke, the text's state is unknown; starting afresh loses the packets still
        // in it but keeps the connection.
        DropText();
    }
}

void PacketCutter::Clear()
{
    DropText();
    carry_.clear();
}

void PacketCutter::DropText()
{
    text_.clear();
    searched_ = 0;
    discarding_ = false;
}

void PacketCutter::Decode(std::string_view bytes)
{
    // Decoding the carried bytes together with the new ones gives the same text as decoding the
    // whole stream at once: a lead byte is never part of an earlier character, so the cut before
    // it is a character boundary of the stream too.
    std::string joined = std::move(carry_);
    joined.append(bytes);
    const std::size_t tail = IncompleteTail(joined);
    carry_ = joined.substr(joined.size() - tail);
    joined.resize(joined.size() - tail);
    text_ += platform::sanitizeUtf8(joined);
}

// Hands over the packets in text_ and returns how much of text_ is done with.
std::size_t PacketCutter::Cut(const Handler& onPacket)
{
    std::size_t start = 0;
    for (;;) {
        if (discarding_) {
            const std::size_t end = text_.find(kEnd, searched_);
            if (end == std::string::npos) {
                searched_ = PartialMarkerAt(text_, kEnd, start);
                return searched_;
            }
            discarding_ = false;
            start = searched_ = end + kEnd.size();
            continue;
        }
        if (text_.compare(start, kBegin.size(), kBegin) != 0) {
            const std::size_t begin = text_.find(kBegin, start);
            if (begin == std::string::npos) {
                // Text outside a packet is ignored; only what may begin a "<PKT>" is kept.
                searched_ = PartialMarkerAt(text_, kBegin, start);
                return searched_;
            }
            start = begin;
        }
        const std::size_t end = text_.find(kEnd, std::max(searched_, start + kBegin.size()));
        if (end == std::string::npos) {
            if (text_.size() - start >= maxPacket_) {
                // Even the shortest end would make the packet too long.
                discarding_ = true;
                searched_ = PartialMarkerAt(text_, kEnd, start);
                return searched_;
            }
            searched_ = PartialMarkerAt(text_, kEnd, start + kBegin.size());
            return start;
        }
        const std::size_t stop = end + kEnd.size();
        const std::size_t length = stop - start;
        const std::size_t packetStart = start;
        start = searched_ = stop;
        if (length <= maxPacket_)
            onPacket(text_.substr(packetStart, length));
    }
}

} // namespace pickwren
