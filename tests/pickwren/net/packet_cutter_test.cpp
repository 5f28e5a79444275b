/*
 * Tests PacketCutter, which takes bytes in receives of any size and hands each complete
 * <PKT>…</PKT> packet to a callback. It keeps any text that may still become a packet as its
 * received text. The tests feed streams whole and split and compare the packets and the leftover
 * text. They cover junk and lone end markers, markers and UTF-8 characters split across receives,
 * and invalid bytes replaced by U+FFFD. They also cover the kMaxPacket bound on a packet that is
 * still waiting and a callback that throws.
 */
#include "pickwren/net/packet_cutter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pickwren::PacketCutter;

// "한" is ED 95 9C in UTF-8.
const std::string kHan = "\xED\x95\x9C";
// These are the UTF-8 bytes of U+FFFD, the replacement character. Each invalid byte, or each byte
// of a cut-short sequence, becomes one of these.
const std::string kReplacement = "\xEF\xBF\xBD";

struct Result {
    std::vector<std::string> packets;
    std::string left;   // the received text afterwards
};

// Uses a new cutter for each call and feeds each string as one receive. It gathers the packets in
// the order they are handed over, then records what the cutter still holds.
Result feedAll(const std::vector<std::string>& receives, std::size_t maxPacket = PacketCutter::kMaxPacket)
{
    PacketCutter cutter(maxPacket);
    Result result;
    for (const std::string& bytes : receives)
        cutter.Feed(bytes, [&](std::string packet) { result.packets.push_back(std::move(packet)); });
    result.left = cutter.ReceivedText();
    return result;
}

struct Case {
    const char* name;
    std::vector<std::string> receives;
    std::vector<std::string> packets;
    std::string left;
};

TEST(PacketCutter, CutsStreamsIntoPackets)
{
    // A begin marker followed by an end marker makes one packet. A later "<PKT>" inside it does
    // not start a new packet. Text that cannot begin a marker is dropped, while a partial "<PK" is
    // kept.
    const std::vector<Case> cases = {
        {"two packets in one read", {"<PKT><GBN>3</GBN></PKT><PKT><GBN>100</GBN></PKT>"},
         {"<PKT><GBN>3</GBN></PKT>", "<PKT><GBN>100</GBN></PKT>"}, ""},
        {"a packet split across reads", {"<PKT><GBN>3</GB", "N><p_msg>x</p_msg></P", "KT>"},
         {"<PKT><GBN>3</GBN><p_msg>x</p_msg></PKT>"}, ""},
        {"text before the packet is dropped", {"xyz<PKT><GBN>3</GBN></PKT>"}, {"<PKT><GBN>3</GBN></PKT>"}, ""},
        {"the first end after the first begin", {"<PKT>a<PKT>b</PKT>"}, {"<PKT>a<PKT>b</PKT>"}, ""},
        {"a lone end hands nothing over", {"</PKT>"}, {}, ""},
        {"what may begin a packet is kept", {"zz<PK"}, {}, "<PK"},
        {"a lone end is dropped before the next packet", {"</PKT>junk", "<PKT>c</PKT>"}, {"<PKT>c</PKT>"}, ""},
        {"a begin marker split across reads", {"zz<P", "K", "T>d</PKT>"}, {"<PKT>d</PKT>"}, ""},
        {"the start of the next packet waits", {"<PKT>a</PKT>  <PKT>b"}, {"<PKT>a</PKT>"}, "<PKT>b"},
        {"an empty packet", {"<PKT></PKT>"}, {"<PKT></PKT>"}, ""},
        {"a Korean character split across reads", {"<PKT>" + kHan.substr(0, 1), kHan.substr(1, 1), kHan.substr(2) + "</PKT>"},
         {"<PKT>" + kHan + "</PKT>"}, ""},
        {"invalid bytes are replaced", {"<PKT>\xFF\xC3(</PKT>"}, {"<PKT>" + kReplacement + kReplacement + "(</PKT>"}, ""},
        {"a character cut short by invalid bytes is replaced", {"<PKT>\xED\x95", "A</PKT>"},
         {"<PKT>" + kReplacement + kReplacement + "A</PKT>"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = feedAll(c.receives);
        EXPECT_EQ(result.packets, c.packets);
        EXPECT_EQ(result.left, c.left);
    }
}

// However the stream is cut into receives, the same packets come out: markers, Korean text and
// invalid bytes may all be split.
TEST(PacketCutter, EverySplitGivesTheSamePackets)
{
    // The stream starts with a lone end marker. It holds a four-byte emoji, a cut-short \xE2\x82
    // between packets and a lone \xC3 inside the second packet, and it ends in an unfinished
    // packet.
    const std::string stream = "ab</PKT><PKT><GBN>3</GBN><p_tit>" + kHan + "\xF0\x9F\x98\x80" +
                               "</p_tit></PKT>\xE2\x82 <PKT>" + kHan + "\xC3</PKT><PKT>tail";
    const Result whole = feedAll({stream});
    ASSERT_EQ(whole.packets.size(), 2u);
    EXPECT_EQ(whole.packets[1], "<PKT>" + kHan + kReplacement + "</PKT>");
    // Tries every pair of cut points, including cuts that leave empty pieces. This gives each byte
    // of each marker and multi-byte character a split, checked against the result of one whole
    // receive.
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        for (std::size_t second = first; second <= stream.size(); ++second) {
            SCOPED_TRACE("cut at " + std::to_string(first) + " and " + std::to_string(second));
            const Result split =
                feedAll({stream.substr(0, first), stream.substr(first, second - first), stream.substr(second)});
            ASSERT_EQ(split.packets, whole.packets);
            ASSERT_EQ(split.left, "<PKT>tail");
        }
    }
}

// Feeds `stream` in receives of 4,096 bytes, as the connection reads it, and reports the
// largest received text seen after a receive.
std::size_t feedInReceives(PacketCutter& cutter, const std::string& stream, std::vector<std::string>& packets)
{
    std::size_t largest = 0;
    for (std::size_t at = 0; at < stream.size(); at += 4096) {
        cutter.Feed(std::string_view(stream).substr(at, 4096),
                    [&](std::string packet) { packets.push_back(std::move(packet)); });
        // The size is read after each receive, so it shows the largest text the cutter held
        // between receives.
        largest = std::max(largest, cutter.ReceivedText().size());
    }
    return largest;
}

std::string packetOfLength(std::size_t length)
{
    // 11 is the length of "<PKT>" plus "</PKT>" (5 + 6). For example, packetOfLength(20) has 9 'x'
    // characters inside.
    return "<PKT>" + std::string(length - 11, 'x') + "</PKT>";
}

TEST(PacketCutter, BoundsTheTextThatWaitsForItsEnd)
{
    const std::size_t max = PacketCutter::kMaxPacket;
    const std::string small = "<PKT><GBN>3</GBN></PKT>";
    struct Bound {
        const char* name;
        std::string stream;
        std::vector<std::string> packets;
    };
    const std::vector<Bound> cases = {
        {"a packet of the largest length arrives", packetOfLength(max) + small, {packetOfLength(max), small}},
        {"a longer packet is dropped up to its end", packetOfLength(max + 1) + small, {small}},
        {"a packet that never ends is dropped", "<PKT>" + std::string(3 * max, 'y'), {}},
        // The text inside the dropped packet is not mistaken for packets.
        {"markers inside a dropped packet", "<PKT>" + std::string(max, 'y') + "<PKT>in</PKT>" + small, {small}},
    };
    for (const Bound& c : cases) {
        SCOPED_TRACE(c.name);
        PacketCutter cutter;
        std::vector<std::string> packets;
        const std::size_t largest = feedInReceives(cutter, c.stream, packets);
        EXPECT_EQ(packets, c.packets);
        // While a packet is being dropped, the cutter may still hold up to kMaxPacket bytes plus
        // one more 4,096-byte receive.
        EXPECT_LE(largest, max + 4096);
    }
}

TEST(PacketCutter, AHandlerThatThrowsEmptiesTheReceivedText)
{
    PacketCutter cutter;
    std::vector<std::string> packets;
    // Throws on the second packet, so the test can see that later packets from the same Feed are
    // lost with it.
    const auto handler = [&](std::string packet) {
        if (packet == "<PKT>bad</PKT>")
            throw std::runtime_error("handler failed");
        packets.push_back(std::move(packet));
    };
    cutter.Feed("<PKT>a</PKT><PKT>bad</PKT><PKT>lost</PKT><PKT>part", handler);
    EXPECT_EQ(packets, std::vector<std::string>{"<PKT>a</PKT>"});
    // Both the unhandled packets and the start of "<PKT>part" are gone after the throw.
    EXPECT_EQ(cutter.ReceivedText(), "");
    // The rest of the interrupted packet is text outside a packet now; the next one is whole.
    cutter.Feed("ial</PKT><PKT>b</PKT>", handler);
    EXPECT_EQ(packets, (std::vector<std::string>{"<PKT>a</PKT>", "<PKT>b</PKT>"}));
}

} // namespace
