/*
 * Checks the Pickwren side of the push simulator: a framing that cuts packets from <PKT> to </PKT>
 * however the bytes are split, and a server that answers each login packet with the client's
 * number and a main page, then records that login. The helpers login and reply build the packet a
 * client sends and the exact answer expected for it, so tests compare whole byte strings. Each
 * fixture test gets a freshly listening server. Through push() the tests reach the same packet
 * queue, send and close calls that the PushServer tests use.
 */
#include "pushsim/pickwren_framing.h"
#include "pushsim/pickwren_server.h"
#include "pushsim/push_server.h"
#include "tests/tools/pushsim/test_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using pushsim::PickwrenServer;
using pushsim_test::Client;
using pushsim_test::kWait;

const std::string kMainPage = "http://127.0.0.1:8090/pc/p00.aspx";
const std::string kKeepAlive = "<PKT><GBN>100</GBN></PKT>";

// The rf and mac fields are fixed and only p_seq varies; the login test shows that a p_seq of 0 is
// answered with a newly assigned number.
std::string login(int number) {
    return "<PKT><GBN>1</GBN><p_seq>" + std::to_string(number) +
           "</p_seq><p_rf>760</p_rf><p_mac>00.1A.2B.3C.4D.5E</p_mac></PKT>";
}

// The exact bytes the server must send back: GBN 1, the client's number, fixed WW and HH values
// and the main page the server was built with.
std::string reply(int number) {
    return "<PKT><GBN>1</GBN><p_seq>" + std::to_string(number) +
           "</p_seq><WW>540</WW><HH>710</HH><URL>" + kMainPage + "</URL></PKT>";
}

TEST(PickwrenFraming, EveryTwoPieceSplitGivesTheSameFrames) {
    const pushsim::PickwrenFraming framing;
    // Encoding adds nothing, so a packet goes out as its own bytes with no terminator.
    EXPECT_EQ(framing.encode(kKeepAlive), kKeepAlive);
    // Bytes before the first <PKT>, a stray </PKT> and the CRLF between packets are dropped. A
    // second <PKT> inside an open packet does not restart it, so that packet runs to the first
    // </PKT>. An empty packet is kept, and the unfinished packet at the end yields nothing yet.
    const std::string stream = "junk</PKT><PKT>a<PKT>b</PKT>\r\n<PKT>한글</PKT><PKT></PKT><PKT>open";
    const std::vector<std::string> frames = {"<PKT>a<PKT>b</PKT>", "<PKT>한글</PKT>", "<PKT></PKT>"};
    // Every split from 0 to the full length is tried, so each marker and each byte of the
    // multi-byte Hangul characters is cut at some point. A new cutter per split keeps held bytes
    // from leaking into the next run.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE("split at byte " + std::to_string(split));
        const auto cutter = framing.newCutter();
        std::vector<std::string> cut = cutter->cut(stream.substr(0, split));
        for (std::string& frame : cutter->cut(stream.substr(split))) cut.push_back(std::move(frame));
        EXPECT_EQ(cut, frames);
        // The open packet is still held: its end completes it.
        EXPECT_EQ(cutter->cut("!</PKT>"), std::vector<std::string>{"<PKT>open!</PKT>"});
    }
}

class PickwrenServerTest : public ::testing::Test {
protected:
    // Tests read the listening port back from push().port().
    void SetUp() override { ASSERT_TRUE(server.push().listen()); }

    PickwrenServer server{{kMainPage}};
};

TEST_F(PickwrenServerTest, ALoginIsAnsweredWithTheClientsNumberOrANewOne) {
    struct Case {
        int sent;
        int answered;
    };
    // Numbers are handed out in turn, and a client that has one keeps it.
    for (const Case c : {Case{0, 1001}, Case{42, 42}, Case{0, 1002}}) {
        SCOPED_TRACE("p_seq " + std::to_string(c.sent));
        Client client(server.push().port());
        ASSERT_TRUE(client.write(login(c.sent)));
        EXPECT_EQ(client.read(reply(c.answered).size()), reply(c.answered));
        // The recorded login keeps both the number the client sent and the number it was given,
        // plus its rf and mac text.
        const std::optional<PickwrenServer::Login> recorded = server.nextLogin(kWait);
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->sentNumber, c.sent);
        EXPECT_EQ(recorded->number, c.answered);
        EXPECT_EQ(recorded->rf, "760");
        EXPECT_EQ(recorded->mac, "00.1A.2B.3C.4D.5E");
        // The login also goes into the ordinary packet queue, unchanged.
        EXPECT_EQ(server.push().nextPacket(kWait), login(c.sent));
    }
}

TEST_F(PickwrenServerTest, PacketsSplitAcrossWritesAreCutWholeAndOnlyTheLoginIsAnswered) {
    Client client(server.push().port());
    // The leading CRLF lies outside any packet and must be skipped; the three packets are a login,
    // a keep-alive and a titled message.
    const std::string wire = "\r\n" + login(0) + kKeepAlive + "<PKT><GBN>3</GBN><p_tit>한글</p_tit></PKT>";
    // Odd piece sizes cut the markers and the Korean characters apart.
    std::size_t at = 0;
    // Pieces of 1, 3, 5 and more bytes; the last piece may reach past the end, which substr clips.
    for (std::size_t size = 1; at < wire.size(); size += 2) {
        ASSERT_TRUE(client.write(wire.substr(at, size)));
        at += size;
    }
    EXPECT_EQ(server.push().nextPacket(kWait), login(0));
    EXPECT_EQ(server.push().nextPacket(kWait), kKeepAlive);
    EXPECT_EQ(server.push().nextPacket(kWait), "<PKT><GBN>3</GBN><p_tit>한글</p_tit></PKT>");
    // The login reply comes first, and what the test sends comes straight after it: nothing else
    // was answered. (The reply is read before the test sends, since the server answers the login
    // on its own thread, after the packet was recorded.)
    EXPECT_EQ(client.read(reply(1001).size()), reply(1001));
    const std::string message = "<PKT><GBN>3</GBN><p_seq>7</p_seq><p_tit>abc</p_tit></PKT>";
    ASSERT_TRUE(server.push().send(message));
    EXPECT_EQ(client.read(message.size()), message);
    // Only the one login was recorded, though three packets arrived.
    EXPECT_EQ(server.logins().size(), 1u);
    // The scripting that the Tacklet tests use works here too.
    ASSERT_TRUE(server.push().sendRaw("<PKT>raw"));
    // 8 is the length of "<PKT>raw", so the raw text went out with no framing added.
    EXPECT_EQ(client.read(8), "<PKT>raw");
    ASSERT_TRUE(server.push().closeClient());
    EXPECT_TRUE(client.waitClosed());
}

TEST_F(PickwrenServerTest, ServesBesideATackletServer) {
    pushsim::PushServer tacklet;
    ASSERT_TRUE(tacklet.listen());
    Client pickwrenClient(server.push().port());
    Client tackletClient(tacklet.port());
    const std::string tackletLogin = "<PKT><GBN>1</GBN><P-ID>0</P-ID></PKT>";
    // The Tacklet client must end its frame with CRLF and a NUL byte, while the Pickwren client
    // sends the bare packet.
    ASSERT_TRUE(tackletClient.write(tackletLogin + "\r\n\0"s));
    ASSERT_TRUE(pickwrenClient.write(login(0)));
    EXPECT_EQ(pickwrenClient.read(reply(1001).size()), reply(1001));
    EXPECT_EQ(tacklet.nextPacket(kWait), tackletLogin);
    ASSERT_TRUE(tacklet.send("<PKT><GBN>3</GBN></PKT>"));
    // 26 bytes are the 23-byte packet plus its three-byte terminator, which the Tacklet server
    // adds on send.
    EXPECT_EQ(tackletClient.read(26), "<PKT><GBN>3</GBN></PKT>\r\n\0"s);
    EXPECT_EQ(server.push().nextPacket(kWait), login(0));
    // A zero wait returns at once, which shows the Tacklet login never reached the Pickwren queue.
    EXPECT_FALSE(server.push().nextPacket(std::chrono::milliseconds(0)));
}

}  // namespace
