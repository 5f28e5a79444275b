// Two Tacklet program instances in one process, each on a thread of its own with its own
// simulated desktop and push server, as two programs on one machine: a server's close reaches
// only the instance it served, through the post target its socket event thread was given.

#include "tests/tacklet/tacklet_world.h"
#include "tacklet/core/main_frame.h"
#include "tacklet/core/orvane_app.h"

#include "platform/loop.h"
#include "platform/profile.h"
#include "platform/sim/world.h"
#include "pushsim/push_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>

using namespace platform;
using namespace tacklet;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 5s;   // only reached when something is broken

struct Instance {
    pushsim::PushServer server;
    bool loggedIn = false;
    bool closeNoticed = false;
    bool stillConnected = false;
};

TEST(TwoInstances, EachInstanceHearsOnlyOfItsOwnConnectionsClose)
{
    Instance closing;
    Instance staying;
    ASSERT_TRUE(closing.server.listen());
    ASSERT_TRUE(staying.server.listen());
    std::latch bothLoggedIn(2);
    std::atomic<bool> closeDone{false};

    // Starts the program in a world of the calling thread, against `instance`'s server.
    auto start = [&](Instance& instance, sim::World& world, COrvaneApp& app) {
        const std::string ini = world.programFolder() + "/Orvane.ini";
        writeProfileString("Orvane", "IP", "127.0.0.1", ini);
        writeProfileString("Orvane", "PORT", std::to_string(instance.server.port()), ini);
        EXPECT_TRUE(app.InitInstance());
        world.advance(100);
        instance.loggedIn = instance.server.waitForConnections(1, kWait) && instance.server.nextPacket(kWait).has_value();
        bothLoggedIn.arrive_and_wait();
    };

    std::thread first([&] {
        sim::World world(TackletWorld());
        COrvaneApp app;
        start(closing, world, app);
        const Handle frame = app.MainFrame()->handle();
        EXPECT_TRUE(closing.server.closeClient());
        closing.closeNoticed = world.advanceUntil([&] { return !hasTimer(frame, TIMER_KEEPALIVE); }, 100, 1, 50ms);
        closeDone = true;
    });
    std::thread second([&] {
        sim::World world(TackletWorld());
        COrvaneApp app;
        start(staying, world, app);
        const Handle frame = app.MainFrame()->handle();
        // Keeps its loop running while the other instance loses its connection.
        world.advanceUntil([&] { return closeDone.load(); }, 60000, 1, 50ms);
        world.advance(10);
        staying.stillConnected = hasTimer(frame, TIMER_KEEPALIVE);
    });
    first.join();
    second.join();

    EXPECT_TRUE(closing.loggedIn);
    EXPECT_TRUE(staying.loggedIn);
    EXPECT_TRUE(closing.closeNoticed);
    EXPECT_TRUE(staying.stillConnected);
    EXPECT_TRUE(staying.server.settle(kWait));
    EXPECT_EQ(staying.server.acceptedCount(), 1u);
}

} // namespace
