// Message queue and timer semantics, driven by the simulated clock.

#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/post_target.h"
#include "platform/sim/world.h"
#include "platform/window.h"
#include "recorder_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// The loop tests here read the virtual time of each timer.
class Recorder : public RecorderWindow {
public:
    // Times::With adds the virtual time to each logged line, as in "timer 2 @100".
    explicit Recorder(std::vector<std::string>& log) : RecorderWindow(log, Times::With) {}
};

TEST(Loop, TimersFireAtTheirPeriodsInDeadlineThenSetOrder)
{
    sim::World world;
    std::vector<std::string> log;
    Recorder w(log);
    // 2 and 1 share the deadlines 100, 200 and 300, and 2 was set first, so at each of them it
    // fires first; timer 3 at 250 falls between two pairs.
    setTimer(w.handle(), 2, 100);
    setTimer(w.handle(), 1, 100);   // same deadline, set later: fires second
    setTimer(w.handle(), 3, 250);
    // Fires everything due up to and including 300.
    world.advance(300);
    EXPECT_EQ(log, (std::vector<std::string>{"timer 2 @100", "timer 1 @100", "timer 2 @200", "timer 1 @200",
                                             "timer 3 @250", "timer 2 @300", "timer 1 @300"}));
}

TEST(Loop, RearmingRestartsAndKillingInsideAHandlerStopsAtOnce)
{
    sim::World world;
    std::vector<std::string> log;
    Recorder w(log);
    setTimer(w.handle(), 1, 1000);
    world.advance(600);
    setTimer(w.handle(), 1, 1000);   // restarts: next at 1600, not 1000
    // Set at 600, so timer 2 is due at 2200; timer 1's firing at 1600 comes first, and its handler
    // removes timer 2 before then.
    setTimer(w.handle(), 2, 1600);
    w.react = [&](std::uint32_t message, WParam id) {
        if (message == WM_TIMER && id == 1)
            killTimer(w.handle(), 2);   // due at the same moment, must not fire any more
    };
    // Advancing to 2600 gives timer 1 at 1600 and 2600 and nothing from timer 2.
    world.advance(2000);
    EXPECT_EQ(log, (std::vector<std::string>{"timer 1 @1600", "timer 1 @2600"}));
    EXPECT_FALSE(hasTimer(w.handle(), 2));
}

TEST(Loop, PostedMessagesComeInOrderAndBeforeDueTimers)
{
    sim::World world;
    std::vector<std::string> log;
    Recorder w(log);
    setTimer(w.handle(), 9, 0);   // raised to the 10 ms minimum
    post(w.handle(), WM_USER + 1, 1);
    post(w.handle(), WM_USER + 2, 2);
    w.react = [&](std::uint32_t message, WParam) {
        if (message == WM_USER + 1)
            post(w.handle(), WM_USER + 3, 3);   // posted while dispatching: still before the timer
    };
    // Dispatches only what is queued, including the message posted during dispatch, without moving
    // the clock, so timer 9 at 10 ms has not fired yet.
    world.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"msg 1:1", "msg 2:2", "msg 3:3"}));
    post(w.handle(), WM_USER + 4, 4);
    // The message posted at time 0 is still delivered before the timer that falls due at 10.
    world.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"msg 1:1", "msg 2:2", "msg 3:3", "msg 4:4", "timer 9 @10"}));
}

TEST(Loop, ADestroyedWindowLosesItsMessagesAndTimers)
{
    sim::World world;
    std::vector<std::string> log;
    // Held by pointer so that the window can be destroyed partway through the test.
    auto w = std::make_unique<Recorder>(log);
    const Handle h = w->handle();
    setTimer(h, 1, 100);
    post(h, WM_USER + 1);
    // Destroying the window drops its queued message and its timer; later posts to the handle
    // fail, and advancing the clock delivers nothing.
    w.reset();
    EXPECT_FALSE(post(h, WM_USER + 2));
    world.advance(500);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(isWindow(h));
}

TEST(Loop, PostFromAnotherThreadWakesTheLoopAndQuitEndsRun)
{
    sim::World world;
    std::vector<std::string> log;
    Recorder w(log);
    w.react = [](std::uint32_t message, WParam code) {
        if (message == WM_USER + 5)
            quit(static_cast<int>(code));
    };
    const PostTarget target = postTarget(w.handle());
    // The PostTarget is captured by value for the other thread. run() waits until the post
    // arrives, and quit(42) makes run() return 42; the join comes after run().
    std::thread poster([target] { target.post(WM_USER + 5, 42); });
    EXPECT_EQ(run(), 42);
    poster.join();
    EXPECT_EQ(log, (std::vector<std::string>{"msg 5:42"}));
}

TEST(Loop, RunJumpsTheVirtualClockToTheNextTimer)
{
    sim::World world;
    std::vector<std::string> log;
    Recorder w(log);
    // The only timer is 300000 ms away. run() jumps the virtual clock straight to it instead of
    // waiting, as the logged @300000 shows.
    setTimer(w.handle(), 7, 300000);
    w.react = [](std::uint32_t message, WParam) {
        if (message == WM_TIMER)
            quit(0);
    };
    run();
    EXPECT_EQ(log, (std::vector<std::string>{"timer 7 @300000"}));
}

} // namespace
