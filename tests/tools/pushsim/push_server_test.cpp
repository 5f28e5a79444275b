/*
 * Checks the Tacklet-framed PushServer, where each frame ends with CRLF plus a NUL byte and each
 * connection is cut from its own buffer. Sends go to the newest client, or to one chosen by its
 * accept index. It also covers closing from either side, the observer's event order, pausing and
 * resuming accepts, stopping for good, a per-connection byte limit, and settle(), which makes the
 * counts current at once. Most tests use the fixture's listening server and a Client from the
 * shared test helpers, waiting up to kWait. The record of received bytes is still readable after
 * closes and after stop.
 */
#include "pushsim/push_server.h"
#include "pushsim/tacklet_framing.h"
#include "tests/tools/pushsim/test_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using pushsim::PushServer;

using pushsim_test::Client;
using pushsim_test::kWait;

// A full Tacklet login packet, without its terminator.
const std::string kLogin =
    "<PKT><GBN>1</GBN><P-ID>0</P-ID><P-CP>5</P-CP><P-REF>0</P-REF><P-VER>2.0</P-VER></PKT>";

class PushServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    PushServer server;
};

TEST_F(PushServerTest, FramesSplitAtOddBytesArriveInOrderWithTheExactBytes) {
    Client client(server.port());
    ASSERT_TRUE(client.connected());
    // Two terminators in a row make an empty frame. The CRLF inside the third packet has no NUL
    // after it, so it stays part of that packet.
    const std::string wire = kLogin + "\r\n\0"s + "\r\n\0"s + "<PKT>줄\r\n바꿈</PKT>\r\n\0"s +
                             "<PKT><GBN>100</GBN></PKT>\r\n\0"s;
    // Odd piece sizes cut the terminators and the Korean characters apart.
    std::size_t at = 0;
    for (std::size_t size = 1; at < wire.size(); size += 2) {
        ASSERT_TRUE(client.write(wire.substr(at, size)));
        at += size;
    }

    EXPECT_EQ(server.nextPacket(kWait), kLogin);
    // The empty frame between the two terminators is still delivered.
    EXPECT_EQ(server.nextPacket(kWait), "");
    EXPECT_EQ(server.nextPacket(kWait), "<PKT>줄\r\n바꿈</PKT>");
    EXPECT_EQ(server.nextPacket(kWait), "<PKT><GBN>100</GBN></PKT>");
    // The raw record keeps every byte, terminators included.
    EXPECT_EQ(server.receivedBytes(0), wire);
}

TEST_F(PushServerTest, EachConnectionIsCutOnItsOwn) {
    Client first(server.port());
    // Waiting for each connection fixes the accept order, so the first client is index 0 and the
    // second is index 1.
    ASSERT_TRUE(server.waitForConnections(1, kWait));
    Client second(server.port());
    ASSERT_TRUE(server.waitForConnections(2, kWait));

    // If the two connections shared a buffer, the second's leading "\n\0" would end "first".
    // Instead it stays at the start of the second's own packet, and "first" ends only when its own
    // connection sends the rest.
    ASSERT_TRUE(first.write("first\r"));
    ASSERT_TRUE(second.write("\n\0second\r\n\0"s));
    EXPECT_EQ(server.nextPacket(kWait), "\n\0second"s);
    ASSERT_TRUE(first.write("\n\0"s + "third\r\n\0"s));
    EXPECT_EQ(server.nextPacket(kWait), "first");
    EXPECT_EQ(server.nextPacket(kWait), "third");
    EXPECT_EQ(server.receivedBytes(0), "first\r\n\0third\r\n\0"s);
    EXPECT_EQ(server.receivedBytes(1), "\n\0second\r\n\0"s);
    // Only two connections exist, so index 2 throws.
    EXPECT_THROW(server.receivedBytes(2), std::out_of_range);
}

TEST_F(PushServerTest, SendsGoToTheNewestClientUnlessAddressed) {
    Client older(server.port());
    ASSERT_TRUE(server.waitForConnections(1, kWait));
    Client newest(server.port());
    ASSERT_TRUE(server.waitForConnections(2, kWait));

    // send() appends the terminator and goes to the most recently accepted client.
    ASSERT_TRUE(server.send("<PKT><GBN>3</GBN><P-TIT>안녕</P-TIT></PKT>"));
    const std::string framed = "<PKT><GBN>3</GBN><P-TIT>안녕</P-TIT></PKT>\r\n\0"s;
    EXPECT_EQ(newest.read(framed.size()), framed);

    // Raw bytes go out unframed: half a frame, then its end with a whole one.
    ASSERT_TRUE(server.sendRaw("<PKT>a</P"));
    ASSERT_TRUE(server.sendRaw("KT>\r\n\0<PKT>b</PKT>\r\n\0"s));
    const std::string raw = "<PKT>a</PKT>\r\n\0<PKT>b</PKT>\r\n\0"s;
    EXPECT_EQ(newest.read(raw.size()), raw);

    // sendTo picks a client by accept index; 0 is the older one.
    ASSERT_TRUE(server.sendTo(0, "old"));
    // The older client's first bytes are its own packet, so nothing meant for
    // the newest reached it.
    EXPECT_EQ(older.read(6), "old\r\n\0"s);
}

TEST_F(PushServerTest, CloseClientIsSeenAsEndOfStream) {
    Client client(server.port());
    ASSERT_TRUE(server.waitForConnections(1, kWait));
    ASSERT_TRUE(client.write(kLogin + "\r\n\0"s));
    ASSERT_EQ(server.nextPacket(kWait), kLogin);

    // With one connection open, closeClient closes it and returns true. Once none is left,
    // closeClient returns false and send fails as well.
    EXPECT_TRUE(server.closeClient());
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(server.openCount(), 0u);
    // The accepted count keeps every connection ever taken, while the open count drops to zero.
    EXPECT_EQ(server.acceptedCount(), 1u);
    EXPECT_FALSE(server.closeClient());
    EXPECT_FALSE(server.send("late"));
    EXPECT_EQ(server.receivedBytes(0), kLogin + "\r\n\0"s);
}

TEST_F(PushServerTest, ObserverSeesConnectPacketAndPeerClose) {
    std::mutex mutex;
    std::vector<std::string> seen;
    std::promise<void> closed;
    // The observer may be called while the test reads `seen`, so both sides take the mutex. The
    // promise lets the test wait for the Closed event itself.
    server.setObserver([&](const PushServer::Event& event) {
        std::lock_guard lock(mutex);
        switch (event.kind) {
        case PushServer::Event::Kind::Connected: seen.push_back("connected"); break;
        case PushServer::Event::Kind::Packet: seen.push_back("packet " + event.text); break;
        case PushServer::Event::Kind::Closed:
            seen.push_back(event.reason == PushServer::CloseReason::Peer ? "peer closed" : "other close");
            closed.set_value();
            break;
        }
    });

    Client client(server.port());
    ASSERT_TRUE(client.write("hi\r\n\0"s));
    ASSERT_EQ(server.nextPacket(kWait), "hi");
    client.close();
    // A close from the client side is reported with CloseReason::Peer.
    EXPECT_TRUE(server.waitForPeerClose(kWait));
    EXPECT_EQ(server.openCount(), 0u);
    ASSERT_EQ(closed.get_future().wait_for(kWait), std::future_status::ready);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"connected", "packet hi", "peer closed"}));
}

TEST_F(PushServerTest, StopAcceptingRefusesUntilResumedOnTheSamePort) {
    Client kept(server.port());
    ASSERT_TRUE(server.waitForConnections(1, kWait));
    const std::uint16_t port = server.port();

    // While accepts are stopped, a new connect fails with ECONNREFUSED.
    server.stopAccepting();
    Client refused(port);
    EXPECT_EQ(refused.connectError(), ECONNREFUSED);
    // The connection accepted before goes on working.
    ASSERT_TRUE(kept.write("still here\r\n\0"s));
    EXPECT_EQ(server.nextPacket(kWait), "still here");

    // Resuming uses the same port again, so a client that kept the old port number still reaches
    // the server.
    ASSERT_TRUE(server.resumeAccepting());
    EXPECT_EQ(server.port(), port);
    Client again(port);
    EXPECT_TRUE(again.connected());
    EXPECT_TRUE(server.waitForConnections(2, kWait));
    EXPECT_EQ(server.openCount(), 2u);
}

TEST_F(PushServerTest, APortInUseIsReportedAsFailure) {
    PushServer second;
    // Listening on a port the fixture already holds returns false.
    EXPECT_FALSE(second.listen(server.port()));
}

TEST_F(PushServerTest, StopClosesClientsAndKeepsTheRecord) {
    Client client(server.port());
    ASSERT_TRUE(client.write("bye\r\n\0"s));
    ASSERT_EQ(server.nextPacket(kWait), "bye");

    // stop() is final: clients are closed, and later listen, resumeAccepting and send all fail,
    // but the byte record stays.
    server.stop();
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(Client(server.port()).connectError(), ECONNREFUSED);
    EXPECT_FALSE(server.send("after stop"));
    EXPECT_FALSE(server.listen());
    EXPECT_FALSE(server.resumeAccepting());
    EXPECT_EQ(server.receivedBytes(0), "bye\r\n\0"s);
}

TEST_F(PushServerTest, SettleShowsEverythingAClientDidBeforeIt) {
    // Without settle() a check right after a connect or a send races the server's thread; with
    // it the counts are exact at once, every time.
    std::vector<std::unique_ptr<Client>> clients;
    // Fifty rounds, each checked right after settle(), would likely expose a count that lags
    // behind the server's thread.
    for (std::size_t i = 0; i < 50; ++i) {
        clients.push_back(std::make_unique<Client>(server.port()));
        ASSERT_TRUE(server.settle(kWait));
        ASSERT_EQ(server.acceptedCount(), i + 1);
        ASSERT_TRUE(clients.back()->write("x" + std::to_string(i)));
        ASSERT_TRUE(server.settle(kWait));
        ASSERT_EQ(server.receivedBytes(i), "x" + std::to_string(i));
    }
    server.stop();
    // After stop, settle reports failure.
    EXPECT_FALSE(server.settle(kWait));
}

TEST(PushServerWaits, TimeOutWithoutClients) {
    PushServer server;
    ASSERT_TRUE(server.listen());
    // With no client, each wait gives false or nothing once its timeout ends, and a send has no
    // one to go to.
    EXPECT_FALSE(server.waitForConnections(1, 20ms));
    EXPECT_EQ(server.nextPacket(20ms), std::nullopt);
    EXPECT_FALSE(server.waitForPeerClose(20ms));
    EXPECT_FALSE(server.send("nobody"));
}

TEST(PushServerLimits, AConnectionSendingTooMuchIsDropped) {
    PushServer::Options options;
    // 1000 bytes per connection: one 600-byte frame fits, but a second would make 1200, so the
    // server drops the connection.
    options.maxConnectionBytes = 1000;
    PushServer server(std::make_unique<pushsim::TackletFraming>(), options);
    ASSERT_TRUE(server.listen());
    Client client(server.port());
    // 597 bytes plus the three-byte terminator make a 600-byte frame.
    const std::string frame = std::string(597, 'x') + "\r\n\0"s;
    ASSERT_TRUE(client.write(frame));
    ASSERT_TRUE(server.nextPacket(kWait).has_value());

    client.write(frame);  // may fail once the server has dropped it
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(server.openCount(), 0u);
    // How much of the second frame was recorded before the drop depends on timing, but the record
    // holds at least the first frame and never more than the limit.
    const std::size_t kept = server.receivedBytes(0).size();
    EXPECT_GE(kept, frame.size());
    EXPECT_LE(kept, options.maxConnectionBytes);
    // The second frame never became a packet.
    EXPECT_EQ(server.nextPacket(0ms), std::nullopt);
}

}  // namespace
