// Message boxes and dialogs in the simulated world that wait in their modal loops until the test
// answers them, while the program's timers go on.

#include "platform/dialog.h"
#include "platform/dialogs.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/sim/world.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The two TEXT lines reach the open box joined by a line break, and the BUTTON lines give the ids
// 1 and 5. The dialog cases answer with 5 or IDCANCEL, and they are refused 4 and IDNO.
const char kDialog[] = "CAPTION 정보\nTEXT first line\nTEXT second line\nBUTTON 1 OK\nBUTTON 5 Retry\n";
// The length drops the terminating NUL, so the resource holds only the text.
const PlatformResource kEntries[] = {
    {"DIALOG", 100, reinterpret_cast<const unsigned char*>(kDialog), sizeof kDialog - 1},
};
// A table with one entry; showDialog(100, ...) finds this DIALOG resource by its id once
// withDialog puts the table into the world's options.
const PlatformResourceTable kTable{kResourceTableVersion, 1, kEntries};

// A window whose timer handler the test sets.
class Ticker : public Window {
public:
    // A failed create is reported through EXPECT_TRUE, but construction still finishes, so each
    // case goes on.
    Ticker()
    {
        CreateParams p;
        p.className = "Ticker";
        p.style = WS_POPUP;
        EXPECT_TRUE(create(p));
    }
    // Empty until the test sets it; a timer that fires before then reaches only defaultHandling.
    // It is called with the timer id.
    std::function<void(WParam)> onTimer;
    // The hook runs first, and every message, WM_TIMER included, still goes on to defaultHandling.
    LResult onMessage(std::uint32_t message, WParam w, LParam l) override
    {
        if (message == WM_TIMER && onTimer)
            onTimer(w);
        return defaultHandling(message, w, l);
    }
};

sim::World::Options withDialog()
{
    sim::World::Options options;
    options.programResources = &kTable;
    return options;
}

TEST(HeldBoxes, ABoxStaysOpenWhileTimersFireAndIsAnsweredFromInsideItsLoop)
{
    enum class Kind { YesNo, Ok, Dialog };
    struct Case {
        const char* name;
        Kind kind;
        int wrongAnswer;   // refused: the box has no such button
        int answer;
        std::string caption;
        std::string text;
    } cases[] = {
        {"yes/no box answered no", Kind::YesNo, IDOK, IDNO, "Tacklet", "종료할까요?"},
        {"ok box", Kind::Ok, IDYES, IDOK, "Tacklet", "종료할까요?"},
        {"dialog closed with its second button", Kind::Dialog, 4, 5, "정보", "first line\nsecond line"},
        {"dialog cancelled", Kind::Dialog, IDNO, IDCANCEL, "정보", "first line\nsecond line"},
    };
    // Each case gets a fresh world, so the recorded boxes and the clock start empty and at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::World world(withDialog());
        // Once boxes are held, messageBox and showDialog stay in their modal loops, and only the
        // timer handler below can answer them.
        world.holdBoxes();
        Ticker ticker;
        std::vector<std::int64_t> ticks;
        std::vector<sim::World::ModalBox> open;
        // With a 1000 ms period on the virtual clock, the ticks come at 1000, 2000 and 3000.
        setTimer(ticker.handle(), 1, 1000);
        // The first two ticks only record the time. The third, at 3000, snapshots the open box,
        // then tries the wrong answer, which is refused, then the right one, which is accepted,
        // and then the right one again, which is refused because no box is open any more.
        ticker.onTimer = [&](WParam) {
            ticks.push_back(nowMs());
            if (ticks.size() < 3)
                return;
            // Copied here because the box is gone once it returns; openBoxes() is empty
            // afterwards.
            open = world.openBoxes();
            EXPECT_FALSE(world.answerOpenBox(c.wrongAnswer));
            EXPECT_TRUE(world.answerOpenBox(c.answer));
            EXPECT_FALSE(world.answerOpenBox(c.answer));   // answered already
        };
        int result = 0;
        switch (c.kind) {
        case Kind::YesNo: result = messageBox(ticker.handle(), c.text, c.caption, Buttons::YesNo); break;
        case Kind::Ok: result = messageBox(ticker.handle(), c.text, c.caption, Buttons::Ok); break;
        case Kind::Dialog: result = showDialog(100, ticker.handle()); break;
        }
        EXPECT_EQ(result, c.answer);
        // The clock moved as run() moves it, from one timer to the next, while the box was open.
        EXPECT_EQ(ticks, (std::vector<std::int64_t>{1000, 2000, 3000}));
        // The clock stays at 3000 because the box returns right after the tick that answered it,
        // before any further timer.
        EXPECT_EQ(world.now(), 3000);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].caption, c.caption);
        EXPECT_EQ(open[0].text, c.text);
        EXPECT_TRUE(world.openBoxes().empty());
        // Dialogs and message boxes are recorded in separate lists, each entry with its answer.
        if (c.kind == Kind::Dialog) {
            ASSERT_EQ(world.dialogs().size(), 1u);
            EXPECT_EQ(world.dialogs()[0].answer, c.answer);
        } else {
            ASSERT_EQ(world.messageBoxes().size(), 1u);
            EXPECT_EQ(world.messageBoxes()[0].answer, c.answer);
        }
    }
}

TEST(HeldBoxes, AScriptedAnswerStillAnswersAtOnceAndQuitClosesAnOpenBox)
{
    sim::World world;
    world.holdBoxes();
    Ticker ticker;
    setTimer(ticker.handle(), 1, 500);
    // The scripted IDNO is taken at once, with no modal wait, so the clock stays at 0 even though
    // a 500 ms timer is armed.
    world.answerMessageBoxes({IDNO});
    EXPECT_EQ(messageBox(0, "a", "b", Buttons::YesNo), IDNO);
    EXPECT_EQ(world.now(), 0);

    // A box open inside run(): quit ends its loop and the program's loop; the box counts as closed.
    int answer = 0;
    // At 500, timer 1 kills itself, arms timer 2 for 1000 and opens a held box that has no
    // scripted answer left. Timer 2 fires inside that box's loop, and quit(4) ends both the box's
    // loop and run().
    ticker.onTimer = [&](WParam id) {
        if (id == 1) {
            killTimer(ticker.handle(), 1);
            setTimer(ticker.handle(), 2, 500);
            // Closed by quit rather than answered, this box still returns IDNO and is recorded
            // with it, as the checks after run() expect.
            answer = messageBox(0, "a", "b", Buttons::YesNo);
        } else {
            quit(4);
        }
    };
    EXPECT_EQ(run(), 4);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(world.messageBoxes().back().answer, IDNO);
}

TEST(HeldBoxesDeathTest, ABoxNothingCanAnswerFailsTheTestInsteadOfHanging)
{
    // The threadsafe style re-runs the test binary up to the death statement, so the world is
    // built fresh in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sim::World world;
            world.holdBoxes();
            messageBox(0, "nobody answers", "Tacklet", Buttons::Ok);
        },
        "a modal loop can never end");
}

} // namespace
