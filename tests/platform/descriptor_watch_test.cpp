// Descriptor watches in the simulated world: real sockets on loopback against the virtual clock.

#include "loopback_listener.h"
#include "platform/descriptor_watch.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/sim/world.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A client connected to a listener on 127.0.0.1 (loopback connects at once).
class LoopbackPair {
public:
    LoopbackPair()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(listener_.port());
        client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(client_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ~LoopbackPair()
    {
        ::close(client_);
        ::close(server_);
    }
    int client() const { return client_; }
    // The server's side of the connection (accepted on first use).
    int server()
    {
        if (server_ < 0)
            server_ = listener_.accept();
        return server_;
    }

private:
    Listener listener_;
    int client_ = -1;
    int server_ = -1;
};

// A window with a 10 s timer, and the reply read from the client socket when it is ready.
class Client : public Window {
public:
    explicit Client(int fd) : fd_(fd)
    {
        CreateParams p;
        p.className = "Client";
        p.style = WS_POPUP;
        EXPECT_TRUE(create(p));
        setTimer(handle(), 1, 10000);
        EXPECT_TRUE(watchDescriptor(fd, kDescriptorReadable, [this](int ready, unsigned) {
            char buffer[64];
            const ssize_t n = ::read(ready, buffer, sizeof buffer);
            if (n > 0) {
                reply.append(buffer, static_cast<std::size_t>(n));
                replyAt = nowMs();
            }
        }));
    }
    ~Client() override { unwatchDescriptor(fd_); }

    LResult onMessage(std::uint32_t message, WParam w, LParam l) override
    {
        if (message == WM_TIMER && !timerAt)
            timerAt = nowMs();
        return defaultHandling(message, w, l);
    }

    std::string reply;
    std::optional<std::int64_t> replyAt;
    std::optional<std::int64_t> timerAt;

private:
    int fd_;
};

TEST(DescriptorWatch, AReplyThereWhenTheClockStepsIsServedBeforeALaterTimer)
{
    sim::World world;
    LoopbackPair pair;
    Client client(pair.client());
    ASSERT_EQ(::write(pair.server(), "pong", 4), 4);
    world.advance(10000);
    EXPECT_EQ(client.reply, "pong");
    EXPECT_EQ(client.replyAt, 0);
    EXPECT_EQ(client.timerAt, 10000);
}

// A client that has sent "ping" to a server that answers "pong" from a thread of its own.
struct PingingClient : ::testing::Test {
    sim::World world;
    LoopbackPair pair;
    Client client{pair.client()};
    std::thread peer;

    void SetUp() override
    {
        peer = std::thread([server = pair.server()] {
            char request[4];
            if (::read(server, request, sizeof request) == 4) {
                EXPECT_EQ(::write(server, "pong", 4), 4);
            }
        });
        ASSERT_EQ(::write(pair.client(), "ping", 4), 4);
    }
    void TearDown() override
    {
        // Ends the peer's wait should the request never have gone out.
        ::shutdown(pair.client(), SHUT_RDWR);
        peer.join();
    }
};

TEST_F(PingingClient, ALoopbackReplyArrivingInRealTimeIsSeenBeforeATenSecondVirtualTimer)
{
    EXPECT_TRUE(world.runUntilDescriptorServed(5s));
    EXPECT_EQ(client.reply, "pong");
    EXPECT_EQ(client.replyAt, 0);
    EXPECT_FALSE(client.timerAt);
    world.advance(10000);
    EXPECT_EQ(client.timerAt, 10000);
}

TEST_F(PingingClient, AdvanceUntilWakesForAWatchedDescriptorRatherThanAtTheEndOfItsRealWait)
{
    const auto start = std::chrono::steady_clock::now();
    // Each step may wait up to 20 s of real time: only the descriptor's readiness ends it early.
    EXPECT_TRUE(world.advanceUntil([&] { return !client.reply.empty(); }, 60000, 100, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(client.reply, "pong");
    EXPECT_FALSE(client.timerAt);
}

TEST(DescriptorWatch, TheBoundedRealWaitGivesUpWhenNothingArrives)
{
    sim::World world;
    LoopbackPair pair;
    Client client(pair.client());
    EXPECT_FALSE(world.runUntilDescriptorServed(50ms));
    EXPECT_EQ(world.now(), 0);
    EXPECT_TRUE(client.reply.empty());
}

} // namespace
