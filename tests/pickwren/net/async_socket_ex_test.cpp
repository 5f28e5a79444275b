// CAsyncSocketEx in the simulated world, on loopback: the helper window's table, the routing of
// notifications to sockets, and connecting to a dotted address or through a scripted lookup.

#include "pickwren/net/async_socket_ex.h"
#include "pickwren/net/async_socket_ex_helper_window.h"
#include "loopback_listener.h"
#include "platform/async_socket.h"
#include "platform/errors.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/sim/world.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace pickwren;
using platform::WM_USER;

namespace {

constexpr platform::Ipv4Address kLoopback = 0x7F000001;

// Writes down its notifications: "connect 0", "receive 10053" ...
class RecordingSocket : public CAsyncSocketEx {
public:
    // Notifications are recorded in the order they arrive, and the tests compare the whole vector.
    std::vector<std::string> log;

protected:
    void OnAccept(int e) override { log.push_back("accept " + std::to_string(e)); }
    void OnClose(int e) override { log.push_back("close " + std::to_string(e)); }
    void OnConnect(int e) override { log.push_back("connect " + std::to_string(e)); }
    void OnReceive(int e) override { log.push_back("receive " + std::to_string(e)); }
    void OnSend(int e) override { log.push_back("send " + std::to_string(e)); }
};

// Finds the helper window object from the handle the socket reports. The test expects that object
// to be a CAsyncSocketExHelperWindow.
CAsyncSocketExHelperWindow& helperOf(const CAsyncSocketEx& socket)
{
    auto* helper = dynamic_cast<CAsyncSocketExHelperWindow*>(platform::windowObject(socket.GetHelperWindowHandle()));
    EXPECT_NE(helper, nullptr);
    return *helper;
}

class AsyncSocketExTest : public ::testing::Test {
protected:
    // Runs the loop (virtual time, with real waits for the network) until `done()` holds.
    bool runUntil(const std::function<bool()>& done) { return world.advanceUntil(done, 5000, 10, std::chrono::milliseconds(2)); }

    platform::sim::World world;
};

// How many sockets a thread has, and the capacity its table has then.
struct CapacityCase {
    int sockets;
    int capacity;
};

// A capacity of 512 holds 502 sockets, and the 503rd grows it to 1024. A capacity of 1024 holds
// 1014, and the 1015th grows it to 1536. So the table grows by 512 once more than capacity minus
// 10 entries are in use.
TEST_F(AsyncSocketExTest, TheHelperTableGrowsByStepsAsItNearsFull)
{
    // Each case builds its sockets from nothing. The vector is freed at the end of each pass, so
    // the next case starts with a new table.
    for (const CapacityCase c : {CapacityCase{1, 512}, {502, 512}, {503, 1024}, {1014, 1024}, {1015, 1536}}) {
        std::vector<std::unique_ptr<RecordingSocket>> sockets;
        for (int i = 0; i < c.sockets; ++i) {
            sockets.push_back(std::make_unique<RecordingSocket>());
            ASSERT_TRUE(sockets.back()->Create()) << i;
        }
        // All sockets of the thread share one helper window, so reading it through the first
        // socket is enough.
        EXPECT_EQ(helperOf(*sockets.front()).Capacity(), c.capacity) << c.sockets << " sockets";
        EXPECT_EQ(helperOf(*sockets.front()).UsedCount(), c.sockets);
    }
}

TEST_F(AsyncSocketExTest, TheHelperTableStopsAtItsLargestCapacity)
{
    RecordingSocket real;
    ASSERT_TRUE(real.Create());
    CAsyncSocketExHelperWindow& helper = helperOf(real);
    // Entries only: that many real sockets would exceed what a process may open.
    std::vector<std::unique_ptr<CAsyncSocketEx>> entries;
    // The created socket already takes one entry. Uncreated CAsyncSocketEx objects fill the rest
    // through AddSocket until kMaxCapacity entries are in use.
    while (helper.UsedCount() < CAsyncSocketExHelperWindow::kMaxCapacity) {
        entries.push_back(std::make_unique<CAsyncSocketEx>());
        ASSERT_TRUE(helper.AddSocket(entries.back().get()));
    }
    EXPECT_EQ(helper.Capacity(), 48126);
    CAsyncSocketEx oneTooMany;
    // Past the limit, AddSocket fails and the capacity stays at 48126.
    EXPECT_FALSE(helper.AddSocket(&oneTooMany));
    EXPECT_EQ(helper.Capacity(), 48126);

    // A socket that can get no entry fails to be made rather than hear of nothing.
    for (const auto& entry : entries)
        helper.RemoveSocket(entry.get());
    helper.RemoveSocket(&real);
    // One more entry replaces `real`, so the entries alone fill the table and no socket holds a
    // network handle.
    entries.push_back(std::make_unique<CAsyncSocketEx>());   // in the place of `real`
    for (const auto& entry : entries)
        ASSERT_TRUE(helper.AddSocket(entry.get()));
    RecordingSocket unentered;
    // With the table full, Create fails with WSAENOBUFS and leaves the socket without a handle.
    EXPECT_FALSE(unentered.Create());
    EXPECT_EQ(platform::lastError(), platform::WSAENOBUFS);
    EXPECT_EQ(unentered.GetSocketHandle(), platform::INVALID_SOCKET_HANDLE);
    // The entries are removed before they are destroyed, so the table holds no pointers to freed
    // objects.
    for (const auto& entry : entries)
        helper.RemoveSocket(entry.get());
}

TEST_F(AsyncSocketExTest, TheLastSocketOfAThreadTakesTheHelperWindowWithIt)
{
    auto first = std::make_unique<RecordingSocket>();
    // The helper window is made by Create, not by the constructor.
    EXPECT_EQ(first->GetHelperWindowHandle(), 0u) << "no window before Create";
    ASSERT_TRUE(first->Create());
    const platform::Handle helper = first->GetHelperWindowHandle();
    EXPECT_EQ(platform::className(helper), "CAsyncSocketEx Helper Window");
    EXPECT_EQ(platform::windowText(helper), "CAsyncSocketEx Helper Window");
    EXPECT_FALSE(platform::isVisible(helper));

    auto second = std::make_unique<RecordingSocket>();
    ASSERT_TRUE(second->Create());
    // The window outlives the first socket while the second still uses it. It goes away only when
    // the thread's last socket is destroyed.
    EXPECT_EQ(second->GetHelperWindowHandle(), helper) << "one window per thread";
    first.reset();
    EXPECT_TRUE(platform::isWindow(helper));
    second.reset();
    EXPECT_FALSE(platform::isWindow(helper));

    RecordingSocket next;
    ASSERT_TRUE(next.Create());
    // A later socket gets a new window rather than the destroyed one.
    EXPECT_NE(next.GetHelperWindowHandle(), helper);
    EXPECT_TRUE(platform::isWindow(next.GetHelperWindowHandle()));
}

TEST_F(AsyncSocketExTest, CreateAndBindRefuseWhatTheyCannotDo)
{
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create());
    // A second Create on an open socket fails with WSAEALREADY. Bind with the name "push.example"
    // fails with WSAEINVAL. A second Close is allowed, and after it Create works again.
    EXPECT_FALSE(socket.Create());
    EXPECT_EQ(platform::lastError(), platform::WSAEALREADY);
    EXPECT_FALSE(socket.Bind(0, "push.example"));
    EXPECT_EQ(platform::lastError(), platform::WSAEINVAL);
    socket.Close();
    socket.Close();
    EXPECT_TRUE(socket.Create()) << "a closed socket can be made again";
}

TEST_F(AsyncSocketExTest, NotificationsReachOnlyTheSocketOfTheirEntry)
{
    Listener listener;
    RecordingSocket socket;   // the thread's first socket: entry 0, message WM_USER+2
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", listener.port());
    const int peer = listener.accept();
    // After connecting, the socket hears "connect 0" and then "send 0".
    ASSERT_TRUE(runUntil([&] { return socket.log.size() == 2; }));
    ASSERT_EQ(socket.log, (std::vector<std::string>{"connect 0", "send 0"}));
    // From here on only the messages below reach it.
    ASSERT_TRUE(socket.AsyncSelect(0));
    socket.log.clear();

    const platform::Handle helper = socket.GetHelperWindowHandle();
    // `other` is a number that differs from the socket's own handle. It shows that an entry's
    // message with a foreign handle is ignored.
    const auto own = static_cast<platform::WParam>(socket.GetSocketHandle());
    const auto other = own + 100;
    struct Case {
        const char* what;
        std::uint32_t message;
        platform::WParam socket;
        long event;
        int error;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"write", WM_USER + 2, own, platform::FD_WRITE, 0, {"send 0"}},
        {"write error", WM_USER + 2, own, platform::FD_WRITE, 10054, {"send 10054"}},
        {"accept", WM_USER + 2, own, platform::FD_ACCEPT, 0, {"accept 0"}},
        {"connect error", WM_USER + 2, own, platform::FD_CONNECT, 10061, {"connect 10061"}},
        {"close", WM_USER + 2, own, platform::FD_CLOSE, 0, {"close 0"}},
        {"read with nothing pending", WM_USER + 2, own, platform::FD_READ, 0, {}},
        {"read error with nothing pending", WM_USER + 2, own, platform::FD_READ, 10053, {"receive 10053"}},
        {"out-of-band data", WM_USER + 2, own, platform::FD_OOB, 0, {}},
        {"another socket's handle", WM_USER + 2, other, platform::FD_CLOSE, 0, {}},
        {"no socket", WM_USER + 2, static_cast<platform::WParam>(-1), platform::FD_CLOSE, 0, {}},
        {"a free entry", WM_USER + 3, own, platform::FD_CLOSE, 0, {}},
        {"beyond the table", WM_USER + 2 + 512, own, platform::FD_CLOSE, 0, {}},
    };
    for (const Case& c : cases) {
        socket.log.clear();
        // The event and error code are packed into one LParam, as the helper window unpacks them.
        platform::post(helper, c.message, c.socket, platform::makeLParam(static_cast<int>(c.event), c.error));
        // Dispatches the posted message now, so each case's log shows only that message's effect.
        world.runUntilIdle();
        EXPECT_EQ(socket.log, c.calls) << c.what;
    }

    // Bytes pending: the read notification is passed on.
    ASSERT_EQ(::send(peer, "x", 1, 0), 1);
    // Loopback is a real network, so the test waits up to 500 times 2 ms for the byte to reach the
    // socket.
    for (int i = 0; i < 500 && platform::pendingBytes(socket.GetSocketHandle()).value_or(0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    socket.log.clear();
    // Now that a byte is pending, an FD_READ with no error reaches OnReceive.
    platform::post(helper, WM_USER + 2, own, platform::makeLParam(platform::FD_READ, 0));
    world.runUntilIdle();
    EXPECT_EQ(socket.log, (std::vector<std::string>{"receive 0"}));
    ::close(peer);
}

TEST_F(AsyncSocketExTest, ANotificationForTheEarlierSocketOfAReusedEntryIsDropped)
{
    RecordingSocket earlier;
    // As the thread's first socket, `earlier` takes entry 0, and `keeper` then takes entry 1.
    ASSERT_TRUE(earlier.Create());   // entry 0
    const auto earlierHandle = static_cast<platform::WParam>(earlier.GetSocketHandle());
    CAsyncSocketExHelperWindow& helper = helperOf(earlier);
    RecordingSocket keeper;          // entry 1; keeps the helper window while `earlier` is closed
    ASSERT_TRUE(keeper.Create());
    earlier.Close();
    // The search for a free entry goes round the table until it comes back to entry 0.
    for (int i = 2; i < helper.Capacity(); ++i) {
        CAsyncSocketEx passing;
        ASSERT_TRUE(helper.AddSocket(&passing));
        helper.RemoveSocket(&passing);
    }
    // The earlier socket's number stays taken, so that the new socket's differs from it.
    const platform::SocketHandle holder = platform::openAsyncSocket();
    RecordingSocket later;
    ASSERT_TRUE(later.Create());
    ASSERT_NE(static_cast<platform::WParam>(later.GetSocketHandle()), earlierHandle);
    // Only FD_CLOSE is selected, so the check below looks at close notifications alone.
    ASSERT_TRUE(later.AsyncSelect(platform::FD_CLOSE));

    // The message is the one for entry 0, but it carries the earlier socket's handle, which no
    // longer matches that entry.
    platform::post(helper.handle(), WM_USER + 2, earlierHandle, platform::makeLParam(platform::FD_CLOSE, 0));
    world.runUntilIdle();
    EXPECT_TRUE(later.log.empty()) << "the earlier socket's notification";
    platform::post(helper.handle(), WM_USER + 2, static_cast<platform::WParam>(later.GetSocketHandle()),
                   platform::makeLParam(platform::FD_CLOSE, 0));
    world.runUntilIdle();
    EXPECT_EQ(later.log, (std::vector<std::string>{"close 0"})) << "entry 0 is the later socket's now";
    // Frees the number that was held so that the later socket's handle would differ.
    platform::closeSocket(holder);
}

TEST_F(AsyncSocketExTest, ADottedAddressConnectsAtOnceAndANameAfterItsLookup)
{
    Listener listener;
    world.scriptHostLookup("push.example", kLoopback);

    RecordingSocket dotted;
    ASSERT_TRUE(dotted.Create());
    // A dotted address starts the connect at once. Connect returns false with WSAEWOULDBLOCK
    // because the connect is still pending.
    EXPECT_FALSE(dotted.Connect("127.0.0.1", listener.port()));
    EXPECT_EQ(platform::lastError(), platform::WSAEWOULDBLOCK);

    RecordingSocket named;
    ASSERT_TRUE(named.Create());
    // A name returns true while its lookup runs, yet still leaves WSAEWOULDBLOCK as the last
    // error.
    EXPECT_TRUE(named.Connect("push.example", listener.port()));
    EXPECT_EQ(platform::lastError(), platform::WSAEWOULDBLOCK);

    ASSERT_TRUE(runUntil([&] { return dotted.log.size() == 2 && named.log.size() == 2; }));
    EXPECT_EQ(dotted.log, (std::vector<std::string>{"connect 0", "send 0"}));
    EXPECT_EQ(named.log, (std::vector<std::string>{"connect 0", "send 0"}));
    // The listener accepts both connections, and each accepted handle is closed.
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(::close(listener.accept()), 0);
}

TEST_F(AsyncSocketExTest, AFailingLookupReachesOnConnectOnceAndNothingElse)
{
    // The lookup error code is handed to OnConnect as its error, even though Connect itself
    // returned true.
    world.scriptHostLookupFailure("gone.example", 11001);
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_TRUE(socket.Connect("gone.example", 8088));
    // Advances virtual time so that the scripted lookup result is delivered.
    world.advance(1000);
    EXPECT_EQ(socket.log, (std::vector<std::string>{"connect 11001"}));

    // A lookup cancelled by Close() reports nothing.
    world.scriptHostLookup("push.example", kLoopback);
    RecordingSocket closed;
    ASSERT_TRUE(closed.Create());
    EXPECT_TRUE(closed.Connect("push.example", 8088));
    // Close comes before the lookup ends, so the advance below delivers nothing to this socket.
    closed.Close();
    world.advance(1000);
    EXPECT_TRUE(closed.log.empty());
}

} // namespace
