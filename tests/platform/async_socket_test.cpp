// Sockets whose events arrive as window messages, on loopback against a peer of the test's own:
// the notifications and their re-enabling rules, the same on the simulated pump (virtual clock)
// and, in the build with the real backend, on the GLib one. Host-name lookups are scripted, so
// they are tested on the simulated backend only.

#include "platform/async_socket.h"
#include "platform/errors.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "loopback_listener.h"

#ifdef ASYNC_SOCKET_GTK
#include "platform/gtk/desktop_app.h"
#include "scratch_home.h"
#else
#include "platform/sim/world.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr std::uint32_t kSocketMessage = WM_USER + 7;
constexpr std::uint32_t kLookupMessage = WM_USER + 1;
constexpr Ipv4Address kLoopback = 0x7F000001;

// Writes down every socket and lookup notification as "connect 0", "read 0", "lookup 11001" ...
class EventLog : public Window {
public:
    EventLog()
    {
        CreateParams p;
        p.className = "EventLog";
        p.style = WS_POPUP;
        EXPECT_TRUE(create(p));
    }

    LResult onMessage(std::uint32_t message, WParam w, LParam l) override
    {
        static const std::vector<std::pair<long, std::string>> kNames = {
            {FD_READ, "read"}, {FD_WRITE, "write"}, {FD_OOB, "oob"}, {FD_ACCEPT, "accept"}, {FD_CONNECT, "connect"}, {FD_CLOSE, "close"}};
        const auto lp = static_cast<std::uintptr_t>(l);
        if (message == kSocketMessage) {
            sockets.push_back(static_cast<SocketHandle>(w));
            for (const auto& [bit, name] : kNames)
                if (loWord(lp) == bit)
                    events.push_back(name + " " + std::to_string(hiWord(lp)));
        } else if (message == kLookupMessage) {
            lookups.push_back(w);
            events.push_back("lookup " + std::to_string(hiWord(lp)));
        }
        return defaultHandling(message, w, l);
    }

    std::size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }

    std::vector<std::string> events;
    std::vector<SocketHandle> sockets;
    std::vector<WParam> lookups;
};

class AsyncSocketTest : public ::testing::Test {
protected:
    AsyncSocketTest()
    {
#ifdef ASYNC_SOCKET_GTK
        int argc = 0;
        char** argv = nullptr;
        session_ = std::make_unique<gtk::DesktopSession>(argc, argv, nullptr, "async-socket");
#else
        world_ = std::make_unique<sim::World>();
#endif
        log_ = std::make_unique<EventLog>();
    }

    // Serves the loop until `done()` holds; false after five seconds of real time.
    bool pumpUntil(const std::function<bool()>& done)
    {
#ifdef ASYNC_SOCKET_GTK
        return session_->pumpUntil(done, 5000);
#else
        return world_->advanceUntil(done, 5000, 1, std::chrono::milliseconds(1));
#endif
    }

    // Serves what the loop has for a moment, so that a notification that must not come would.
    void settle()
    {
#ifdef ASYNC_SOCKET_GTK
        session_->pumpUntil([] { return false; }, 50);
#else
        // Virtual time passes at once; the real wait between steps lets the network catch up.
        world_->advanceUntil([] { return false; }, 20, 1, std::chrono::milliseconds(2));
#endif
    }

    EventLog& log() { return *log_; }
#ifndef ASYNC_SOCKET_GTK
    sim::World& world() { return *world_; }
#endif

private:
#ifdef ASYNC_SOCKET_GTK
    ScratchHome home_;
    std::unique_ptr<gtk::DesktopSession> session_;
#else
    std::unique_ptr<sim::World> world_;
#endif
    std::unique_ptr<EventLog> log_;
};

// Reads what the peer has without waiting; the number of bytes.
std::size_t drain(int peer)
{
    std::size_t total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return total;
        total += static_cast<std::size_t>(n);
    }
}

TEST_F(AsyncSocketTest, NotificationsFollowTheReEnablingRules)
{
    Listener listener;
    const SocketHandle s = openAsyncSocket();
    ASSERT_NE(s, INVALID_SOCKET_HANDLE);
    ASSERT_TRUE(selectSocketEvents(s, log().handle(), kSocketMessage, FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE));
    if (!connectSocket(s, {kLoopback, listener.port()})) {
        EXPECT_EQ(lastError(), WSAEWOULDBLOCK);
    }
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);

    // The connection stands: FD_CONNECT, then FD_WRITE once.
    ASSERT_TRUE(pumpUntil([&] { return log().events.size() >= 2; }));
    settle();
    EXPECT_EQ(log().events, (std::vector<std::string>{"connect 0", "write 0"}));
    EXPECT_EQ(log().sockets, (std::vector<SocketHandle>{s, s}));

    // Bytes arrive: one FD_READ until a receive; another after a receive that left bytes; none
    // after the receive that took the rest.
    ASSERT_EQ(::send(peer, "hello world", 11, 0), 11);
    ASSERT_TRUE(pumpUntil([&] { return log().count("read 0") == 1; }));
    settle();
    EXPECT_EQ(log().count("read 0"), 1u);
    EXPECT_EQ(pendingBytes(s), std::optional<std::size_t>(11));
    char buffer[16];
    EXPECT_EQ(receiveSocket(s, buffer, 4), 4);
    ASSERT_TRUE(pumpUntil([&] { return log().count("read 0") == 2; }));
    EXPECT_EQ(receiveSocket(s, buffer, sizeof buffer), 7);
    settle();
    EXPECT_EQ(log().count("read 0"), 2u);

    // FD_WRITE comes again only after a send failed with "would block", once there is room.
    const std::string chunk(65536, 'x');
    std::size_t sent = 0;
    while (sendSocket(s, chunk.data(), chunk.size()) > 0)
        sent += chunk.size();
    EXPECT_EQ(lastError(), WSAEWOULDBLOCK);
    EXPECT_GT(sent, 0u);
    settle();
    EXPECT_EQ(log().count("write 0"), 1u);
    ASSERT_TRUE(pumpUntil([&] {
        drain(peer);
        return log().count("write 0") == 2;
    }));

    // The peer ends the connection: FD_CLOSE once, and nothing after it.
    ::close(peer);
    ASSERT_TRUE(pumpUntil([&] { return log().count("close 0") == 1; }));
    settle();
    EXPECT_EQ(log().count("close 0"), 1u);
    EXPECT_EQ(log().count("write 0"), 2u);
    EXPECT_EQ(log().events.size(), 6u);

    EXPECT_TRUE(closeSocket(s));
    EXPECT_FALSE(closeSocket(s));
    EXPECT_EQ(lastError(), WSAENOTSOCK);
}

TEST_F(AsyncSocketTest, ARefusedConnectIsReportedOnceWithItsError)
{
    std::uint16_t port;
    {
        Listener gone;
        port = gone.port();
    }
    const SocketHandle s = openAsyncSocket();
    ASSERT_TRUE(selectSocketEvents(s, log().handle(), kSocketMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE));
    EXPECT_FALSE(connectSocket(s, {kLoopback, port}));
    ASSERT_TRUE(pumpUntil([&] { return !log().events.empty(); }));
    settle();
    EXPECT_EQ(log().events, (std::vector<std::string>{"connect " + std::to_string(WSAECONNREFUSED)}));
    closeSocket(s);
}

TEST_F(AsyncSocketTest, AListeningSocketAnnouncesEachWaitingConnection)
{
    const SocketHandle server = openAsyncSocket();
    ASSERT_TRUE(bindSocket(server, {kLoopback, 0}));
    ASSERT_TRUE(listenSocket(server, 4));
    ASSERT_TRUE(selectSocketEvents(server, log().handle(), kSocketMessage, FD_ACCEPT));
    // The port the system picked, from a connect of the test's own to it.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    const SocketHandle a = openAsyncSocket();
    const SocketHandle b = openAsyncSocket();
    connectSocket(a, {kLoopback, ntohs(bound.sin_port)});
    connectSocket(b, {kLoopback, ntohs(bound.sin_port)});

    ASSERT_TRUE(pumpUntil([&] { return log().count("accept 0") == 1; }));
    settle();
    EXPECT_EQ(log().count("accept 0"), 1u);
    SocketAddress peer;
    const SocketHandle first = acceptSocket(server, &peer);
    EXPECT_NE(first, INVALID_SOCKET_HANDLE);
    EXPECT_EQ(peer.address, kLoopback);
    ASSERT_TRUE(pumpUntil([&] { return log().count("accept 0") == 2; }));
    const SocketHandle second = acceptSocket(server, nullptr);
    EXPECT_NE(second, INVALID_SOCKET_HANDLE);
    EXPECT_EQ(acceptSocket(server, nullptr), INVALID_SOCKET_HANDLE);
    EXPECT_EQ(lastError(), WSAEWOULDBLOCK);
    for (SocketHandle s : {server, a, b, first, second})
        EXPECT_TRUE(closeSocket(s));
}

#ifdef ASYNC_SOCKET_GTK

// The system's resolver runs on a thread of its own; its answer comes back as the loop's message.
TEST_F(AsyncSocketTest, TheSystemLookupCompletesOnTheLoopAndACancelledOneIsNeverHeardOf)
{
    const LookupHandle cancelled = lookUpHost(log().handle(), kLookupMessage, "localhost");
    const LookupHandle found = lookUpHost(log().handle(), kLookupMessage, "localhost");
    ASSERT_NE(found, 0u);
    EXPECT_TRUE(cancelHostLookup(cancelled));
    ASSERT_TRUE(pumpUntil([&] { return !log().lookups.empty(); }));
    settle();
    EXPECT_EQ(log().lookups, (std::vector<WParam>{found}));
    EXPECT_EQ(log().events, (std::vector<std::string>{"lookup 0"}));
    EXPECT_EQ(hostLookupResult(found), std::optional<Ipv4Address>(kLoopback));
    EXPECT_TRUE(cancelHostLookup(found));
}

#else

TEST_F(AsyncSocketTest, ClosingASocketDropsItsWaitingNotifications)
{
    const SocketHandle s = openAsyncSocket();
    ASSERT_TRUE(selectSocketEvents(s, log().handle(), kSocketMessage, FD_READ));
    post(log().handle(), kSocketMessage, static_cast<WParam>(s), makeLParam(FD_READ, 0));
    post(log().handle(), kSocketMessage, static_cast<WParam>(s) + 1000, makeLParam(FD_READ, 0));
    closeSocket(s);
    world().runUntilIdle();
    // The system gives the number to the next socket at once: only the other socket's message stays.
    EXPECT_EQ(log().sockets, (std::vector<SocketHandle>{s + 1000}));
}

TEST_F(AsyncSocketTest, LookupsCompleteAsMessagesWithTheirHandleAndError)
{
    world().scriptHostLookup("push.example", 0x0A000005);
    world().scriptHostLookupFailure("down.example", 11004);

    const LookupHandle found = lookUpHost(log().handle(), kLookupMessage, "push.example");
    const LookupHandle failed = lookUpHost(log().handle(), kLookupMessage, "down.example");
    const LookupHandle unknown = lookUpHost(log().handle(), kLookupMessage, "nowhere.example");
    const LookupHandle cancelled = lookUpHost(log().handle(), kLookupMessage, "push.example");
    ASSERT_NE(found, 0u);
    EXPECT_TRUE(cancelHostLookup(cancelled));
    world().runUntilIdle();

    EXPECT_EQ(log().lookups, (std::vector<WParam>{found, failed, unknown}));
    EXPECT_EQ(log().events, (std::vector<std::string>{"lookup 0", "lookup 11004", "lookup " + std::to_string(WSAHOST_NOT_FOUND)}));
    EXPECT_EQ(hostLookupResult(found), std::optional<Ipv4Address>(0x0A000005));
    EXPECT_EQ(hostLookupResult(failed), std::nullopt);
    EXPECT_TRUE(cancelHostLookup(found));
    EXPECT_EQ(hostLookupResult(found), std::nullopt) << "forgotten";
    EXPECT_FALSE(cancelHostLookup(found));
    EXPECT_EQ(lookUpHost(log().handle(), kLookupMessage, ""), 0u);
}

#endif

} // namespace
