// TCP sockets and the socket event object, against a plain listening socket of the test's own.

#include "loopback_listener.h"
#include "platform/errors.h"
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr Ipv4Address kLoopback = 0x7F000001;

// A port on which nothing listens: bound once, then released.
std::uint16_t deadPort()
{
    // Once probe is destroyed at return, the port is released and a connect to it is refused.
    Listener probe;
    return probe.port();
}

TEST(Ipv4, OnlyDottedQuadsParse)
{
    struct Case {
        const char* text;
        std::optional<Ipv4Address> address;
    } cases[] = {
        {"127.0.0.1", kLoopback},
        {"10.1.2.3", 0x0A010203},
        {"255.255.255.255", 0xFFFFFFFF},
        {"0.0.0.0", 0},
        {"127.1", std::nullopt},
        {"256.0.0.1", std::nullopt},
        {" 127.0.0.1", std::nullopt},
        {"127.0.0.1 ", std::nullopt},
        {"localhost", std::nullopt},
        {"", std::nullopt},
        {"::1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseIpv4(c.text), c.address) << c.text;
    // The full 17 characters include a NUL; parsing must reject the whole string rather than stop
    // at the NUL.
    EXPECT_EQ(parseIpv4(std::string("127.0.0.1\0garbage", 17)), std::nullopt);
}

TEST(Ipv4, NamesResolveToTheirFirstIpv4Address)
{
    EXPECT_EQ(resolveIpv4("localhost"), kLoopback);
    EXPECT_EQ(resolveIpv4("127.0.0.1"), kLoopback);
    // Clearing the code first makes the next check see only what the failed lookup set; a .invalid
    // name is reserved and never resolves.
    setLastError(0);
    EXPECT_EQ(resolveIpv4("no-such-host.invalid"), std::nullopt);
    EXPECT_EQ(lastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(resolveIpv4(""), std::nullopt);
}

TEST(TcpSocket, ConnectsSendsAndReceivesWithoutWaiting)
{
    Listener listener;
    TcpSocket socket;
    ASSERT_TRUE(socket.create());
    // Only the request's success is checked, not the size the system grants.
    EXPECT_TRUE(socket.setReceiveBufferSize(4194304));
    ASSERT_TRUE(socket.connect(kLoopback, listener.port()));
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);

    EXPECT_EQ(socket.send("ping", 4), 4);
    char buffer[16] = {};
    EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");

    // Nothing has been sent to it yet, so a receive returns -1 with WSAEWOULDBLOCK at once instead
    // of waiting.
    EXPECT_EQ(socket.receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(lastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(::send(peer, "pong", 4, 0), 4);
    SocketEvent event;
    ASSERT_TRUE(event.isValid());
    EXPECT_EQ(event.wait(socket), SocketEvent::kReadable);
    EXPECT_EQ(socket.receive(buffer, sizeof buffer), 4);

    ::close(peer);
    // The peer's close makes the socket readable, and the receive then returns 0 for end of
    // stream.
    EXPECT_EQ(event.wait(socket), SocketEvent::kReadable);
    EXPECT_EQ(socket.receive(buffer, sizeof buffer), 0);
    // Sending to a connection the peer has ended fails sooner or later, without a signal that
    // would end the process.
    long result = 0;
    // Early sends may still be taken into the buffer before the peer's reset comes back, so up to
    // 100 tries are made until one fails.
    for (int i = 0; i < 100 && result >= 0; ++i)
        result = socket.send("x", 1);
    EXPECT_EQ(result, -1);
}

TEST(TcpSocket, ARefusedConnectReportsItsCode)
{
    TcpSocket socket;
    ASSERT_TRUE(socket.create());
    EXPECT_FALSE(socket.connect(kLoopback, deadPort()));
    EXPECT_EQ(lastError(), WSAECONNREFUSED);
    // After close, send reports -1 instead of writing anywhere.
    socket.close();
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.send("x", 1), -1);
}

TEST(SocketEvent, ASignalWakesAWaitOnASilentSocketAndIsNotLostBeforeIt)
{
    Listener listener;
    TcpSocket socket;
    ASSERT_TRUE(socket.create());
    ASSERT_TRUE(socket.connect(kLoopback, listener.port()));
    SocketEvent event;

    // Signalled before anyone waits: the next wait returns at once, and consumes it.
    event.signal();
    // The earlier signal is kept until a wait takes it, so this wait returns at once with
    // kSignalled.
    EXPECT_EQ(event.wait(socket), SocketEvent::kSignalled);

    std::promise<unsigned> woke;
    // Whether signal() lands before or after the waiter blocks, the wait must end with kSignalled;
    // the five-second bound turns a lost signal into a failure instead of a hang.
    std::thread waiter([&] { woke.set_value(event.wait(socket)); });
    event.signal();
    auto result = woke.get_future();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), SocketEvent::kSignalled);
    waiter.join();
}

TEST(SocketEvent, AWaitOnAClosedSocketFailsInsteadOfBlocking)
{
    TcpSocket closed;
    SocketEvent event;
    // A socket never created is no socket: the wait returns 0 at once with WSAENOTSOCK.
    EXPECT_EQ(event.wait(closed), 0u);
    EXPECT_EQ(lastError(), WSAENOTSOCK);
}

} // namespace
