// The Pickwren receive path: a byte stream cut into receives anywhere gives the packets that the
// whole stream, decoded at once, holds - the same however it was cut, a character split across
// receives included; every packet is "<PKT>" to the first "</PKT>" and within the bound; and the
// text the cutter keeps never exceeds the bound between receives, nor the bound plus what one
// receive brought while that receive is cut.

#include "pickwren/net/packet_cutter.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <string>
#include <vector>

using pickwren::PacketCutter;

namespace {

constexpr std::string_view kBegin = "<PKT>";
constexpr std::string_view kEnd = "</PKT>";
constexpr std::uint8_t kRealBoundMode = 0x5A;

// The packets of a whole decoded stream: from each "<PKT>" to the first "</PKT>" after it, the
// search going on behind that end; packets longer than the bound are left out.
std::vector<std::string> expectedPackets(const std::string& text, std::size_t maxPacket)
{
    std::vector<std::string> packets;
    std::size_t at = 0;
    for (;;) {
        const auto begin = text.find(kBegin, at);
        if (begin == std::string::npos)
            break;
        const auto end = text.find(kEnd, begin + kBegin.size());
        if (end == std::string::npos)
            break;
        at = end + kEnd.size();
        if (at - begin <= maxPacket)
            packets.push_back(text.substr(begin, at - begin));
    }
    return packets;
}

// Decoded text is at most three bytes (U+FFFD) for every byte received, plus a carried character.
std::size_t decodedBound(std::size_t bytes) { return 3 * (bytes + 3); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t mode = in.byte();
    // Mostly a small bound, so that short inputs reach it; the cutting does not depend on the
    // bound's size. One mode value selects the real bound: then the stream is the input's head and
    // tail around a run of one ASCII character that brings a packet to within a few bytes of the
    // bound either way. A run costs a hundred times a small input under the sanitizers, so only
    // that one value (not a whole class of them, nor the zero that mutations make so often)
    // selects it.
    const bool realBound = mode == kRealBoundMode;
    const std::size_t maxPacket = realBound ? PacketCutter::kMaxPacket : 8 + in.below(120);
    const std::size_t cuts = in.below(64);
    std::vector<std::size_t> cutLengths;
    for (std::size_t i = 0; i < cuts; ++i)
        cutLengths.push_back(realBound ? 4096 + in.below(1 << 16) : 1 + in.below(64));
    std::string stream;
    if (realBound) {
        const std::size_t run = PacketCutter::kMaxPacket - 128 + in.below(256);
        const char fill = static_cast<char>(in.byte() & 0x7F);
        stream = in.until('\x01');
        stream.append(run, fill);
        stream += in.rest();
    } else {
        stream = in.rest();
    }

    const auto expected = expectedPackets(platform::sanitizeUtf8(stream), maxPacket);

    // The real bound is the one a cutter gets by default.
    PacketCutter cutter = realBound ? PacketCutter() : PacketCutter(maxPacket);
    std::vector<std::string> packets;
    std::size_t received = 0;   // the bytes of the receive being cut
    auto onPacket = [&](std::string packet) {
        FUZZ_CHECK(packet.size() <= maxPacket);
        FUZZ_CHECK(packet.starts_with(kBegin) && packet.ends_with(kEnd));
        FUZZ_CHECK(packet.find(kEnd) == packet.size() - kEnd.size());
        // While a receive is cut, it may add to the text kept before it.
        FUZZ_CHECK(cutter.ReceivedText().size() <= maxPacket + decodedBound(received));
        packets.push_back(std::move(packet));
    };
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        // The cut lengths repeat; the last receive takes what is left.
        const std::size_t length = cutLengths.empty() ? stream.size() : cutLengths[i % cutLengths.size()];
        const std::string_view piece = std::string_view(stream).substr(at, length);
        received = piece.size();
        cutter.Feed(piece, onPacket);
        at += piece.size();
        // Between receives only the start of a packet within the bound (or the start of a marker)
        // is kept.
        FUZZ_CHECK(cutter.ReceivedText().size() <= maxPacket);
    }
    FUZZ_CHECK(packets == expected);

    // After Clear the cutter starts afresh: the same stream in one receive gives the same packets.
    cutter.Clear();
    FUZZ_CHECK(cutter.ReceivedText().empty());
    packets.clear();
    received = stream.size();
    cutter.Feed(stream, onPacket);
    FUZZ_CHECK(packets == expected);
    return 0;
}
