// The Tacklet receive path: frames as the server writes them, cut into receives anywhere, come out
// of the receive queue as the same texts in the same order; and any sequence of appends, pops,
// drops and clears on a queue of any capacity behaves as a plain string with the queue's rules
// (the ring's wrap-around and the remembered search must never show).

#include "common/framing.h"
#include "common/my_queue.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The queue's rules on a string: an append that does not fit empties the queue first, and of an
// append larger than the capacity only its end is kept.
class QueueModel {
public:
    explicit QueueModel(std::size_t capacity) : capacity_(capacity) {}

    // How many of `bytes` the queue takes: all of them, unless it fills up while it holds a
    // complete packet, which must wait to be popped.
    std::size_t append(std::string_view bytes)
    {
        std::size_t taken = 0;
        while (taken < bytes.size()) {
            if (skipping_) {
                taken += skip(bytes.substr(taken));
                continue;
            }
            if (text_.size() == capacity_) {
                if (text_.find(kPacketTerminator) != std::string::npos)
                    break;
                // The whole queue is the start of a packet longer than the queue: it goes, and so
                // does the rest of it up to its terminator, which may have begun in what went.
                matched_ = text_.ends_with(kPacketTerminator.substr(0, 2))   ? 2
                           : text_.ends_with(kPacketTerminator.substr(0, 1)) ? 1
                                                                              : 0;
                text_.clear();
                skipping_ = true;
                continue;
            }
            const std::size_t fits = std::min(bytes.size() - taken, capacity_ - text_.size());
            text_.append(bytes.substr(taken, fits));
            taken += fits;
        }
        return taken;
    }
    std::optional<std::string> pop()
    {
        const auto at = text_.find(kPacketTerminator);
        if (at == std::string::npos)
            return std::nullopt;
        std::string packet = text_.substr(0, at);
        text_.erase(0, at + kPacketTerminator.size());
        return packet;
    }
    void dropIncomplete()
    {
        skipping_ = false;
        const auto at = text_.rfind(kPacketTerminator);
        text_.resize(at == std::string::npos ? 0 : at + kPacketTerminator.size());
    }
    void clear()
    {
        skipping_ = false;
        text_.clear();
    }
    std::size_t used() const { return text_.size(); }

private:
    // Drops the over-long packet's bytes up to and including its terminator; how many it took.
    std::size_t skip(std::string_view bytes)
    {
        const std::string probe = std::string(kPacketTerminator.substr(0, matched_)) + std::string(bytes);
        const auto at = probe.find(kPacketTerminator);
        if (at != std::string::npos) {
            skipping_ = false;
            const std::size_t taken = at + kPacketTerminator.size() - matched_;
            matched_ = 0;
            return taken;
        }
        matched_ = probe.ends_with(kPacketTerminator.substr(0, 2))   ? 2
                   : probe.ends_with(kPacketTerminator.substr(0, 1)) ? 1
                                                                      : 0;
        return bytes.size();
    }

    std::size_t capacity_;
    std::string text_;
    bool skipping_ = false;
    std::size_t matched_ = 0;
};

void checkAgainstModel(FuzzInput& in)
{
    const std::size_t capacity = 3 + in.below(64);
    CMyQueue queue(capacity);
    QueueModel model(capacity);
    FUZZ_CHECK(queue.Capacity() == capacity);
    while (!in.empty()) {
        switch (in.byte() % 8) {
        case 0:
        case 1:
        case 2: {
            const std::string_view bytes = in.take(in.below(2 * capacity + 1));
            FUZZ_CHECK(queue.Append(bytes.data(), bytes.size()) == model.append(bytes));
            break;
        }
        case 3:
        case 4:
        case 5:
            FUZZ_CHECK(queue.Pop() == model.pop());
            break;
        case 6:
            queue.DropIncomplete();
            model.dropIncomplete();
            break;
        default:
            queue.Clear();
            model.clear();
            break;
        }
        FUZZ_CHECK(queue.Used() == model.used());
        FUZZ_CHECK(queue.Used() <= capacity);
    }
    // Whatever is left drains exactly as the model does.
    for (;;) {
        const auto packet = queue.Pop();
        FUZZ_CHECK(packet == model.pop());
        if (!packet)
            break;
    }
}

void checkFrames(FuzzInput& in)
{
    // The texts of the frames; a text cannot carry the terminator, so it ends before one.
    std::vector<std::string> texts;
    std::string stream;
    const std::size_t count = in.below(12);
    for (std::size_t i = 0; i < count; ++i) {
        std::string text(in.until('\x01'));
        text = text.substr(0, text.find(kPacketTerminator));
        const std::string frame = EncodeFrame(text);
        FUZZ_CHECK(frame.size() == text.size() + kPacketTerminator.size());
        FUZZ_CHECK(frame.starts_with(text) && frame.ends_with(kPacketTerminator));
        stream += frame;
        texts.push_back(std::move(text));
    }

    // A queue large enough for the whole stream loses nothing, however the stream is cut and
    // whenever the GUI thread pops.
    CMyQueue queue(std::max<std::size_t>(stream.size(), 3));
    std::vector<std::string> popped;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t length = 1 + in.below(stream.size() - at);
        FUZZ_CHECK(queue.Append(stream.data() + at, length) == length);
        at += length;
        for (std::size_t pops = in.below(3); pops > 0; --pops) {
            if (auto packet = queue.Pop())
                popped.push_back(std::move(*packet));
        }
    }
    while (auto packet = queue.Pop())
        popped.push_back(std::move(*packet));
    FUZZ_CHECK(popped == texts);
    FUZZ_CHECK(queue.Used() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    if (in.byte() % 2 == 0)
        checkAgainstModel(in);
    else
        checkFrames(in);
    return 0;
}
