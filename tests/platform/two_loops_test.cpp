// Two loops in one process, one per thread, as two program instances in one test process live:
// each owns its windows and timers, and other threads reach each through its post targets.

#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/post_target.h"
#include "platform/sim/world.h"
#include "platform/window.h"
#include "recorder_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// One program instance on a thread of its own.
struct Instance {
    std::promise<PostTarget> target;
    std::vector<std::string> log;
    int exitCode = 0;
    std::vector<Handle> handles;
    bool postToDestroyedWindow = true;

    void operator()()
    {
        sim::World world;
        RecorderWindow window(log);
        RecorderWindow other(log);
        handles = {window.handle(), other.handle()};
        setTimer(window.handle(), 1, 1000);
        window.react = [&](std::uint32_t message, WParam w) {
            if (message == WM_TIMER) {
                // The target goes to the test's worker once the timer has fired inside run().
                killTimer(window.handle(), w);
                target.set_value(postTarget(window.handle()));
            } else if (message == WM_USER + 1) {
                quit(static_cast<int>(w));
            }
        };
        exitCode = run();
        // A target taken for a window that is then destroyed posts nowhere.
        const PostTarget gone = postTarget(other.handle());
        destroyWindow(other.handle());
        postToDestroyedWindow = gone.post(WM_USER + 1, 1);
    }
};

TEST(TwoLoops, EachLoopOwnsItsWindowsAndGetsOnlyWhatIsPostedToItsTargets)
{
    Instance a;
    Instance b;
    std::future<PostTarget> toA = a.target.get_future();
    std::future<PostTarget> toB = b.target.get_future();
    std::thread threadA(std::ref(a));
    std::thread threadB(std::ref(b));
    const PostTarget targetA = toA.get();
    const PostTarget targetB = toB.get();
    // A worker thread of the test posts to both.
    std::thread worker([targetA, targetB] {
        EXPECT_TRUE(targetB.post(WM_USER + 1, 22));
        EXPECT_TRUE(targetA.post(WM_USER + 1, 11));
    });
    worker.join();
    threadA.join();
    threadB.join();

    EXPECT_EQ(a.exitCode, 11);
    EXPECT_EQ(b.exitCode, 22);
    EXPECT_EQ(a.log, (std::vector<std::string>{"timer 1", "msg 1:11"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"timer 1", "msg 1:22"}));
    // Handles are unique in the process, so no handle of one loop names a window of the other.
    std::vector<Handle> all = a.handles;
    all.insert(all.end(), b.handles.begin(), b.handles.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_FALSE(a.postToDestroyedWindow);
    EXPECT_FALSE(b.postToDestroyedWindow);
    // Both loops are gone: their targets fail instead of reaching anything.
    EXPECT_FALSE(targetA.post(WM_USER + 1, 1));
    EXPECT_FALSE(targetB.post(WM_USER + 1, 1));
    EXPECT_FALSE(PostTarget().post(WM_USER + 1));
}

TEST(TwoLoops, ALoopRefusesTheHandlesOfAnotherAndPostWorksOnTheGuiThreadOnly)
{
    sim::World world;
    std::vector<std::string> log;
    RecorderWindow mine(log);
    Handle foreign = 0;
    bool postedFromWorker = true;
    std::thread other([&] {
        sim::World otherWorld;
        std::vector<std::string> otherLog;
        RecorderWindow theirs(otherLog);
        foreign = theirs.handle();
        // A thread without its own loop cannot post by handle: it takes a post target instead.
        std::thread worker([&, h = theirs.handle()] { postedFromWorker = post(h, WM_USER + 1, 5); });
        worker.join();
    });
    other.join();
    EXPECT_FALSE(postedFromWorker);
    EXPECT_FALSE(post(foreign, WM_USER + 1, 3));
    EXPECT_FALSE(postTarget(foreign).post(WM_USER + 1, 3));
    EXPECT_FALSE(isWindow(foreign));
    EXPECT_TRUE(post(mine.handle(), WM_USER + 1, 4));
    world.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"msg 1:4"}));
}

} // namespace
