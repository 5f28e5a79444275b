#include "tests/fuzz/cutter_check.h"

#include "pickwren/net/packet_cutter.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

#include <string>

namespace {

constexpr std::string_view kBegin = "<PKT>";
constexpr std::string_view kEnd = "</PKT>";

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

void checkCutting(pickwren::PacketCutter& cutter, std::size_t maxPacket, std::string_view stream,
                  const std::vector<std::size_t>& cutLengths)
{
    const auto expected = expectedPackets(platform::sanitizeUtf8(stream), maxPacket);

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
        // The last receive takes what is left.
        const std::size_t length = cutLengths.empty() ? stream.size() : cutLengths[i % cutLengths.size()];
        const std::string_view piece = stream.substr(at, length);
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
}
