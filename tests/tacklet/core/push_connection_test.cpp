// The connection object on its own, against the push simulator on loopback: what the event
// thread reports to the window it was given, and the attempts that must fail before any
// connect.

#include "tacklet/app/messages.h"
#include "tacklet/core/push_connection.h"
#include "tests/tacklet/tacklet_world.h"

#include "platform/errors.h"
#include "platform/loop.h"
#include "platform/sim/world.h"
#include "platform/window.h"
#include "pushsim/push_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace tacklet;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// Tests the connection object by itself against the push simulator on loopback. Each test opens
// the connection, starts its event thread with the listener window's handle, and then makes the
// server send raw bytes or close. The listener records each close note with the complete packets
// the receive queue held at that moment. Notes arrive only while the simulated world runs its
// loop, so the tests wait through world.advanceUntil. kTerminator is three bytes, CR, LF and NUL;
// the s suffix keeps the NUL, which a plain C string would drop.
const std::string kTerminator = "\r\n\0"s;

// Writes down every WM_SOCKET_CLOSED it gets, with the complete packets the queue held when the
// note was handled.
class CloseListener : public Window {
public:
    // One close note: the wParam as posted, which the tests compare with the connection's
    // Serial(), and the packets popped while handling it.
    struct Note {
        WParam serial;
        std::vector<std::string> packets;
    };

    explicit CloseListener(CPushConnection& connection) : m_connection(connection)
    {
        CreateParams params;
        params.className = "CloseListener";
        params.style = WS_POPUP;
        EXPECT_TRUE(create(params));
    }
    ~CloseListener() override { destroyWindow(handle()); }

    std::vector<Note> notes;

protected:
    // Pops until Pop() returns nothing, so a note holds exactly the packets that were complete in
    // the queue when it was handled; a packet queued only after the close note would be absent
    // here.
    LResult onMessage(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message != WM_SOCKET_CLOSED)
            return defaultHandling(message, wParam, lParam);
        Note note{wParam, {}};
        while (const std::optional<std::string> packet = m_connection.ReceiveQueue().Pop())
            note.packets.push_back(*packet);
        notes.push_back(note);
        return 0;
    }

private:
    CPushConnection& m_connection;
};

// connection is declared before listener, which keeps a reference to it. Members are built in
// declaration order and destroyed in reverse, so the listener's window goes first and the
// reference never outlives the connection.
struct PushConnection : ::testing::Test {
    sim::World world{TackletWorld()};
    pushsim::PushServer server;
    CPushConnection connection;
    CloseListener listener{connection};

    void SetUp() override { ASSERT_TRUE(server.listen()); }

    bool noteCount(std::size_t count)
    {
        return world.advanceUntil([&] { return listener.notes.size() >= count; }, 5000, 1, 1ms);
    }
};

// Two rounds on one object: Open() numbers the connections 1 then 2, and each close note must
// carry that number. Each round's text holds its serial, so a packet left over from round one
// would fail round two's packets check.
TEST_F(PushConnection, ThePeersCloseIsPostedWithItsConnectionsSerialAfterTheBytesSentBeforeIt)
{
    for (unsigned serial = 1; serial <= 2; ++serial) {
        ASSERT_TRUE(connection.Open("127.0.0.1", server.port()));
        EXPECT_EQ(connection.Serial(), serial);
        EXPECT_TRUE(connection.IsConnected());
        ASSERT_TRUE(connection.StartEventThread(listener.handle()));
        ASSERT_TRUE(server.waitForConnections(serial, 5s));

        const std::string text = "<PKT><GBN>3</GBN><N>" + std::to_string(serial) + "</N></PKT>";
        ASSERT_TRUE(server.sendRaw(text + kTerminator));
        ASSERT_TRUE(server.closeClient());
        ASSERT_TRUE(noteCount(serial));

        EXPECT_EQ(listener.notes.back().serial, serial);
        EXPECT_EQ(listener.notes.back().packets, std::vector<std::string>{text});
        EXPECT_FALSE(connection.IsConnected());
        // The socket stays until the GUI thread closes it.
        EXPECT_TRUE(connection.IsOpen());
        connection.Close();
        EXPECT_FALSE(connection.IsOpen());
    }
}

TEST_F(PushConnection, ClosingEndsAWaitingEventThreadWithoutANote)
{
    ASSERT_TRUE(connection.Open("127.0.0.1", server.port()));
    ASSERT_TRUE(connection.StartEventThread(listener.handle()));
    ASSERT_TRUE(server.waitForConnections(1, 5s));
    ASSERT_TRUE(server.sendRaw("<PKT>unfinished"));
    // Waits until the unfinished bytes are queued, so Close() meets an event thread that has read
    // data and is waiting for the rest.
    ASSERT_TRUE(world.advanceUntil([&] { return connection.ReceiveQueue().Used() > 0; }, 5000, 1, 1ms));

    connection.Close();
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_TRUE(server.waitForPeerClose(5s));
    // The start of a packet that will never end is gone with its connection.
    EXPECT_EQ(connection.ReceiveQueue().Used(), 0u);
    // Delivers whatever was posted; the listener still having no notes shows that a close from
    // this side sends none.
    world.runUntilIdle();
    EXPECT_TRUE(listener.notes.empty());
}

TEST_F(PushConnection, AFullQueueStopsTheReadsUntilAPopAndClosingKeepsTheCompletePackets)
{
    ASSERT_TRUE(connection.Open("127.0.0.1", server.port()));
    ASSERT_TRUE(connection.StartEventThread(listener.handle()));
    ASSERT_TRUE(server.waitForConnections(1, 5s));
    // 5 MB of packets, more than the queue holds, sent while nobody pops: the event thread reads
    // until the queue is full and then waits, and the server's side holds the rest.
    std::string wire;
    int packets = 0;
    while (wire.size() < 5 * 1024 * 1024)
        wire += "<PKT><N>" + std::to_string(packets++) + "</N>" + std::string(10000, 'x') + "</PKT>" + kTerminator;
    // The send runs on its own thread so the test can pop while it is still going on; it is joined
    // once every packet has been popped.
    std::thread sender([&] { EXPECT_TRUE(server.sendRaw(wire)); });
    CMyQueue& queue = connection.ReceiveQueue();
    ASSERT_TRUE(world.advanceUntil([&] { return queue.Used() == queue.Capacity(); }, 5000, 1, 1ms));
    // A further simulated second with the queue still exactly full shows the reads stopped instead
    // of dropping or overwriting bytes.
    world.advance(1000);
    EXPECT_EQ(queue.Used(), queue.Capacity());

    int next = 0;
    const auto popAll = [&] {
        while (const std::optional<std::string> packet = queue.Pop()) {
            // The text before "</N>" must be "<PKT><N>" and the expected number, e.g. "<PKT><N>7"
            // for the eighth packet, so any loss, duplicate or reordering across the stall stops
            // the test.
            ASSERT_EQ(packet->substr(0, packet->find("</N>")), "<PKT><N>" + std::to_string(next));
            ++next;
        }
    };
    // Popping inside the predicate frees room at each step so the event thread reads on; the wait
    // ends when all sent packets have been seen, and on failure prints how far it got.
    ASSERT_TRUE(world.advanceUntil([&] { popAll(); return next == packets; }, 5000, 1, 1ms)) << next;
    sender.join();

    // Two packets and the start of a third, then the end of the connection.
    ASSERT_TRUE(server.sendRaw("<PKT>1</PKT>" + kTerminator + "<PKT>2</PKT>" + kTerminator + "<PKT>unfinished"));
    ASSERT_TRUE(server.closeClient());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Waits in real time for the event thread to see the server's close before closing this side,
    // so both complete packets have been read by then.
    while (connection.IsConnected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    connection.Close();
    EXPECT_EQ(queue.Pop(), "<PKT>1</PKT>");
    EXPECT_EQ(queue.Pop(), "<PKT>2</PKT>");
    EXPECT_EQ(queue.Pop(), std::nullopt);
    EXPECT_EQ(queue.Used(), 0u);
}

TEST_F(PushConnection, ClosingEndsAnEventThreadWaitingForRoom)
{
    ASSERT_TRUE(connection.Open("127.0.0.1", server.port()));
    ASSERT_TRUE(connection.StartEventThread(listener.handle()));
    ASSERT_TRUE(server.waitForConnections(1, 5s));
    const std::string packet = "<PKT>" + std::string(1000, 'x') + "</PKT>" + kTerminator;
    std::string wire;
    while (wire.size() < 4200000)
        wire += packet;
    std::thread sender([&] { server.sendRaw(wire); });
    CMyQueue& queue = connection.ReceiveQueue();
    ASSERT_TRUE(world.advanceUntil([&] { return queue.Used() == queue.Capacity(); }, 5000, 1, 1ms));
    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
    // Closing the server's sockets lets the sender's unfinished write end, so join() can return.
    server.closeAll();
    sender.join();
}

TEST_F(PushConnection, AnAddressThatCannotBeReachedFailsBeforeAnyConnect)
{
    struct Case {
        const char* host;
        int port;
    };
    // A port outside 1..65535 would otherwise be cut down to another port.
    const int good = server.port();
    // The last port shows the cut: with good at 40000 it is 105536, and 105536 minus 65536 is
    // 40000 again, the listening server's own port, so only a range check keeps it from
    // connecting.
    const Case cases[] = {{"127.0.0.1", 0}, {"127.0.0.1", -1}, {"127.0.0.1", 65536}, {"127.0.0.1", 65536 + good},
                          {"no-such-host.invalid", good}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        // Cleared first so the WSAEINVAL checked below can only come from this Open().
        setLastError(0);
        EXPECT_FALSE(connection.Open(c.host, c.port));
        EXPECT_EQ(lastError(), WSAEINVAL);
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_FALSE(connection.IsConnected());
        EXPECT_EQ(connection.Serial(), 0u);
    }
    ASSERT_TRUE(server.settle(5s));
    EXPECT_EQ(server.acceptedCount(), 0u);
}

} // namespace
