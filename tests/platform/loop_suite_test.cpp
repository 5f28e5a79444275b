// The loop's semantics, the same tests against every pump: the simulated one (virtual clock) and,
// in the build with the real backend, the GLib one (real time). The tests drive everything through
// run() and the handlers, so they hold on either clock; periods are short for the real one.

#include "platform/descriptor_watch.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/post_target.h"
#include "platform/window.h"
#include "recorder_window.h"

#ifdef LOOP_SUITE_GTK
#include "platform/gtk/desktop_app.h"
#include "scratch_home.h"
#else
#include "platform/sim/world.h"
#endif

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// One loop on the test's thread, on the pump under test.
class LoopSuite : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
#ifdef LOOP_SUITE_GTK
        int argc = 0;
        char** argv = nullptr;
        session_ = std::make_unique<gtk::DesktopSession>(argc, argv, nullptr, "loop-suite");
#else
        world_ = std::make_unique<sim::World>();
#endif
    }

    // A pipe whose ends close with the test.
    struct Pipe {
        Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
        ~Pipe()
        {
            ::close(fds[0]);
            ::close(fds[1]);
        }
        int fds[2] = {-1, -1};
    };

    std::vector<std::string> log;

private:
#ifdef LOOP_SUITE_GTK
    ScratchHome home_;
    std::unique_ptr<gtk::DesktopSession> session_;
#else
    std::unique_ptr<sim::World> world_;
#endif
};

TEST_P(LoopSuite, TimersFireByDeadlineThenByTheOrderTheyWereSet)
{
    RecorderWindow w(log);
    setTimer(w.handle(), 3, 70);
    setTimer(w.handle(), 2, 20);
    setTimer(w.handle(), 1, 20);   // the same deadline as 2, set later: always after it
    w.react = [&](std::uint32_t message, WParam id) {
        if (message == WM_TIMER && id == 3)
            quit(0);
    };
    EXPECT_EQ(run(), 0);
    // However late the loop wakes, the short timers come in pairs, 2 before 1, and 3 ends it.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.size() % 2, 1u);
    for (std::size_t i = 0; i + 1 < log.size(); i += 2) {
        EXPECT_EQ(log[i], "timer 2");
        EXPECT_EQ(log[i + 1], "timer 1");
    }
    EXPECT_EQ(log.back(), "timer 3");
}

TEST_P(LoopSuite, RearmingRestartsTheWaitAndKillingInsideAHandlerStopsATimerAtOnce)
{
    RecorderWindow w(log);
    std::int64_t lastRearm = 0;
    std::int64_t firedAt = 0;
    int rearms = 0;
    setTimer(w.handle(), 5, 10);
    w.react = [&](std::uint32_t message, WParam id) {
        if (message != WM_TIMER)
            return;
        if (id == 5 && ++rearms <= 3) {
            // Every re-arm pushes the first firing out again. 2 is due with 1 (or just after it),
            // and 1's handler kills it first.
            setTimer(w.handle(), 1, 200);
            setTimer(w.handle(), 2, 200);
            lastRearm = nowMs();
        } else if (id == 5) {
            killTimer(w.handle(), 5);
        } else if (id == 1) {
            firedAt = nowMs();
            killTimer(w.handle(), 2);
            killTimer(w.handle(), 1);
            setTimer(w.handle(), 6, 30);
        } else if (id == 6) {
            quit(0);
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"timer 5", "timer 5", "timer 5", "timer 5", "timer 1", "timer 6"}));
    EXPECT_GE(firedAt - lastRearm, 200);
    EXPECT_FALSE(hasTimer(w.handle(), 2));
}

TEST_P(LoopSuite, PostedMessagesComeInOrderBeforeDueTimersAndSentOnesAtOnce)
{
    RecorderWindow w(log);
    setTimer(w.handle(), 9, 0);   // raised to the 10 ms minimum
    post(w.handle(), WM_USER + 1, 1);
    post(w.handle(), WM_USER + 2, 2);
    w.react = [&](std::uint32_t message, WParam) {
        if (message == WM_USER + 1) {
            post(w.handle(), WM_USER + 3, 3);   // posted while dispatching: still before the timer
            send(w.handle(), WM_USER + 4, 4);   // sent: handled inside this handler
        } else if (message == WM_TIMER) {
            quit(0);
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"msg 1:1", "msg 4:4", "msg 2:2", "msg 3:3", "timer 9"}));
}

TEST_P(LoopSuite, APostFromAnotherThreadWakesTheLoopAndQuitEndsRunWithItsCode)
{
    RecorderWindow w(log);
    const PostTarget target = postTarget(w.handle());
    std::thread poster;
    setTimer(w.handle(), 1, 10);   // the loop waits without a deadline once this is killed
    w.react = [&](std::uint32_t message, WParam code) {
        if (message == WM_TIMER) {
            killTimer(w.handle(), 1);
            poster = std::thread([target] { target.post(WM_USER + 5, 42); });
        } else if (message == WM_USER + 5) {
            quit(static_cast<int>(code));
        }
    };
    EXPECT_EQ(run(), 42);
    poster.join();
    EXPECT_EQ(log, (std::vector<std::string>{"timer 1", "msg 5:42"}));
    // The loop is ready for another run, which again ends only with quit.
    post(w.handle(), WM_USER + 5, 8);
    EXPECT_EQ(run(), 8);
}

TEST_P(LoopSuite, AModalLoopEndsOnlyItselfWithItsCodeAndTheOuterLoopGoesOn)
{
    RecorderWindow w(log);
    RecorderWindow dialog(log);
    setTimer(w.handle(), 1, 10);      // opens the modal loop
    setTimer(w.handle(), 2, 500);     // armed before the modal loop, due after it has ended
    setTimer(dialog.handle(), 3, 30);   // ends the modal loop from inside
    int modalCode = 0;
    w.react = [&](std::uint32_t message, WParam id) {
        if (message == WM_TIMER && id == 1) {
            killTimer(w.handle(), 1);
            modalCode = runModal(dialog.handle());
            log.push_back("modal " + std::to_string(modalCode));
        } else if (message == WM_TIMER && id == 2) {
            quit(3);
        }
    };
    dialog.react = [&](std::uint32_t message, WParam) {
        if (message == WM_TIMER) {
            killTimer(dialog.handle(), 3);
            post(dialog.handle(), WM_USER + 1);   // delivered only once the modal loop has returned
            EXPECT_TRUE(endModal(dialog.handle(), 7));
            EXPECT_FALSE(endModal(dialog.handle(), 8));   // ended already: the code stays 7
        }
    };
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(modalCode, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"timer 1", "timer 3", "modal 7", "msg 1:0", "timer 2"}));
    EXPECT_FALSE(endModal(dialog.handle(), 1));
}

TEST_P(LoopSuite, QuitInsideNestedModalLoopsUnwindsThemAllAndRunReturnsItsCode)
{
    RecorderWindow w(log);
    RecorderWindow outer(log);
    RecorderWindow inner(log);
    setTimer(w.handle(), 1, 10);
    w.react = [&](std::uint32_t message, WParam id) {
        if (message != WM_TIMER)
            return;
        killTimer(w.handle(), id);
        if (id == 1) {
            setTimer(w.handle(), 2, 10);
            log.push_back("outer " + std::to_string(runModal(outer.handle())));
        } else if (id == 2) {
            setTimer(w.handle(), 3, 10);
            log.push_back("inner " + std::to_string(runModal(inner.handle())));
        } else if (id == 3) {
            post(w.handle(), WM_USER + 1);   // never delivered: the loops are ending
            quit(5);
        }
    };
    EXPECT_EQ(run(), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"timer 1", "timer 2", "timer 3", "inner -1", "outer -1"}));
}

TEST_P(LoopSuite, AModalLoopOfADestroyedWindowEnds)
{
    RecorderWindow w(log);
    auto dialog = std::make_unique<RecorderWindow>(log);
    const Handle h = dialog->handle();
    setTimer(w.handle(), 1, 10);
    w.react = [&](std::uint32_t message, WParam id) {
        if (message != WM_TIMER)
            return;
        killTimer(w.handle(), id);
        if (id == 1) {
            setTimer(w.handle(), 2, 10);
            log.push_back("modal " + std::to_string(runModal(h)));
            quit(0);
        } else {
            dialog.reset();
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"timer 1", "timer 2", "modal -1"}));
    EXPECT_EQ(runModal(h), -1);   // no window: nothing to wait for
}

TEST_P(LoopSuite, AReadyDescriptorIsServedInsideAModalLoopWhileItStaysReady)
{
    RecorderWindow w(log);
    Pipe pipe;
    std::string received;
    int callbacks = 0;
    ASSERT_TRUE(watchDescriptor(pipe.fds[0], kDescriptorReadable, [&](int fd, unsigned ready) {
        ++callbacks;
        EXPECT_EQ(fd, pipe.fds[0]);
        EXPECT_EQ(ready, kDescriptorReadable);
        char byte;
        if (::read(fd, &byte, 1) == 1)
            received += byte;
        if (received == "ab") {
            // Unwatched from inside its own callback: it is not called again, though "c" waits.
            EXPECT_TRUE(unwatchDescriptor(fd));
            endModal(w.handle(), 1);
        }
    }));
    std::thread writer;
    setTimer(w.handle(), 1, 10);
    w.react = [&](std::uint32_t message, WParam) {
        if (message != WM_TIMER)
            return;
        killTimer(w.handle(), 1);
        // The modal loop has nothing but the descriptor to wait for when the bytes come.
        writer = std::thread([fd = pipe.fds[1]] { EXPECT_EQ(::write(fd, "abc", 3), 3); });
        EXPECT_EQ(runModal(w.handle()), 1);
        quit(0);
    };
    EXPECT_EQ(run(), 0);
    writer.join();
    EXPECT_EQ(received, "ab");
    EXPECT_EQ(callbacks, 2);
    EXPECT_FALSE(unwatchDescriptor(pipe.fds[0]));
}

TEST_P(LoopSuite, AWritableDescriptorIsReportedAndRewatchingReplacesTheEvents)
{
    Pipe pipe;
    std::vector<unsigned> seen;
    ASSERT_FALSE(watchDescriptor(-1, kDescriptorReadable, [](int, unsigned) {}));
    ASSERT_FALSE(watchDescriptor(pipe.fds[1], 0, [](int, unsigned) {}));
    ASSERT_TRUE(watchDescriptor(pipe.fds[1], kDescriptorReadable, [&](int, unsigned ready) { seen.push_back(ready + 100); }));
    // The write end is never readable; watched again for writing it is ready at once.
    ASSERT_TRUE(watchDescriptor(pipe.fds[1], kDescriptorWritable, [&](int fd, unsigned ready) {
        seen.push_back(ready);
        unwatchDescriptor(fd);
        quit(0);
    }));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(seen, (std::vector<unsigned>{kDescriptorWritable}));
}

std::string pumpName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

#ifdef LOOP_SUITE_GTK
INSTANTIATE_TEST_SUITE_P(Pumps, LoopSuite, ::testing::Values("glib"), pumpName);
#else
INSTANTIATE_TEST_SUITE_P(Pumps, LoopSuite, ::testing::Values("sim"), pumpName);
#endif

} // namespace
