// The real Tacklet program on an X display (Xvfb in the test command), against the push
// simulator: what a user sees and does, checked from outside the program.

#include "pushsim/tacklet_service.h"
#include "pushsim/web_server.h"
#include "tests/e2e/harness.h"
#include "traypanel/tray_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kPanelHeight = 40;

class TackletDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(x.open());
        // The program's list service is built in at this address.
        service.install(web);
        if (!web.listen(8090))
            GTEST_SKIP() << "the list service's port 8090 is taken on this machine";
        screen = x.screen();
        // A bottom panel: notes must sit on it, not on the screen's edge.
        workArea = e2e::Box{0, 0, screen.width, screen.height - kPanelHeight};
        x.setWorkArea(workArea);
        ASSERT_TRUE(push.listen());
        folder.configure(push.port(), false);
        program = std::make_unique<e2e::Program>(folder);
        ASSERT_GT(program->pid(), 0);
        const auto login = push.nextPacket(20s);
        ASSERT_TRUE(login && login->find("<GBN>1</GBN>") != std::string::npos) << program->output();
        ASSERT_TRUE(push.send(versionPacket()));
        // The version packet hides the main window and sizes it: nothing the tests do may come
        // before it, or the program would undo it. Taking the packet stores its ID.
        ASSERT_TRUE(e2e::waitUntil([&] { return folder.setting("ID") == e2e::kVersionPacketId; }, 20s))
            << "the program never took the version packet\n" << program->output();
    }

    void TearDown() override
    {
        if (HasFailure() && program)
            std::cerr << "program output:\n" << program->output();
        program.reset();
    }

    // What the server answers the login with.
    virtual std::string versionPacket() const { return e2e::versionPacket(520, 420, 10); }

    // Where a popup of this size sits: the right edge, its bottom on the panel.
    e2e::Box corner(int width, int height) const
    {
        return e2e::Box{workArea.right() - width, workArea.bottom() - height, width, height};
    }

    std::optional<e2e::ShownWindow> waitForWindowAt(const e2e::Box& box)
    {
        return x.waitForWindow([&](const e2e::Box& shown) { return shown == box; }, 15s);
    }

    // The note's own HTML is on the screen: the marker block's pixels are there.
    bool showsMark(const e2e::Box& area, int markPixels)
    {
        return e2e::waitUntil([&] { return x.countPixels(area, e2e::kMarkColour) >= markPixels * 9 / 10; }, 15s);
    }

    e2e::XDesktop x;
    e2e::Box screen, workArea;
    traypanel::TrayWatcher tray;
    pushsim::TackletService service;
    pushsim::WebServer web;
    pushsim::PushServer push;
    e2e::ProgramFolder folder;
    std::unique_ptr<e2e::Program> program;
};

} // namespace

TEST_F(TackletDesktop, NoteShowsItsHtmlAtTheCornerAboveThePanelAndClosesOnTime)
{
    const auto sent = e2e::Clock::now();
    ASSERT_TRUE(push.send(e2e::notePacket(1, e2e::markBlock(120, 60), 3)));
    const e2e::Box expected = corner(300, 200);
    const auto note = waitForWindowAt(expected);
    ASSERT_TRUE(note) << "no note at " << e2e::describe(expected);
    EXPECT_TRUE(showsMark(expected, 120 * 60));
    ASSERT_TRUE(x.waitUntilGone(expected, 15s));
    const auto shownFor = e2e::Clock::now() - sent;
    EXPECT_GE(shownFor, 3s);
    EXPECT_LT(shownFor, 10s);
}

TEST_F(TackletDesktop, ThePagesCloseButtonRemovesItsNote)
{
    ASSERT_TRUE(push.send(e2e::notePacket(1, e2e::markBlock(120, 60), 0)));
    const e2e::Box expected = corner(300, 200);
    ASSERT_TRUE(waitForWindowAt(expected));
    ASSERT_TRUE(showsMark(expected, 120 * 60));
    x.click(expected.right() - e2e::kCloseButtonFromRight, expected.y + e2e::kCloseButtonY);
    EXPECT_TRUE(x.waitUntilGone(expected, 10s));
}

TEST_F(TackletDesktop, ANoteLargerThanTheScreenReachesTheDisplayNoLargerThanTheScreen)
{
    // A size the X server would work on for seconds is limited to the screen's before it gets
    // there: the note fills the screen in the corner, and the next note follows without delay.
    ASSERT_TRUE(push.send(e2e::notePacket(1, e2e::markBlock(120, 60), 0, 40000, 2147483647)));
    const e2e::Box limited = corner(screen.width, screen.height);
    ASSERT_TRUE(waitForWindowAt(limited)) << "no note at " << e2e::describe(limited);
    ASSERT_TRUE(push.send(e2e::notePacket(1, e2e::markBlock(120, 60), 0)));
    EXPECT_TRUE(waitForWindowAt(corner(300, 200)));
}

TEST_F(TackletDesktop, AlarmStripHasItsPointerShape)
{
    ASSERT_TRUE(push.send(e2e::notePacket(3, "", 0)));
    const e2e::Box expected = corner(237, 30);
    const auto strip = waitForWindowAt(expected);
    ASSERT_TRUE(strip);
    const auto shape = x.shape(strip->id);
    auto inside = [&](int px, int py) {
        for (const e2e::Box& box : shape)
            if (box.contains(px, py))
                return true;
        return false;
    };
    // The strip is 5 pixels narrower at each side, 5 pixels short of the bottom, except for the
    // pointer in the middle of its lower edge.
    struct Case { int x, y; bool in; };
    for (const Case c : {Case{2, 10, false}, Case{10, 10, true}, Case{234, 10, false}, Case{10, 27, false},
                         Case{118, 27, true}, Case{100, 27, false}})
        EXPECT_EQ(inside(c.x, c.y), c.in) << c.x << "," << c.y;
}

TEST_F(TackletDesktop, MainListFromTheTrayShowsTheServiceRowsAndARowOpensTheReadViewerBesideIt)
{
    ASSERT_TRUE(tray.running());
    const auto item = tray.waitForItem(15s);
    ASSERT_TRUE(item) << "the program's icon never registered";

    // The page asks for the categories, then for the first one's first page.
    const auto categories = web.waitForRequest("/V2.aspx", 20s);
    const auto rows = web.waitForRequest("/V2.aspx", 20s);
    ASSERT_TRUE(categories && rows);
    EXPECT_EQ(categories->form.find("ps")->second, "cat_lst");
    EXPECT_EQ(rows->form.find("ps")->second, "msg_lst");
    const int first = service.categories().front().seq;
    EXPECT_EQ(rows->form.find("catSeq")->second, std::to_string(first));

    ASSERT_TRUE(tray.activate(*item, screen.width - 20, screen.height - 20));
    const e2e::Box mainBox = corner(520, 420);
    ASSERT_TRUE(waitForWindowAt(mainBox)) << "no main list at " << e2e::describe(mainBox);

    // The first row of the list (below the 41-pixel header) is the marked message. A right click
    // there brings no menu of the engine's and leaves the list taking clicks.
    const int rowX = mainBox.x + 40, rowY = mainBox.y + 1 + 41 + 17;
    x.click(rowX, rowY, 3);
    const e2e::Box viewer{mainBox.x - 300, mainBox.bottom() - 200, 300, 200};
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            x.click(rowX, rowY);
            return x.waitForWindow([&](const e2e::Box& shown) { return shown == viewer; }, 1s).has_value();
        },
        15s))
        << "no read viewer at " << e2e::describe(viewer);
    EXPECT_TRUE(showsMark(viewer, 120 * 60));

    // Closed by the window manager (Alt+F4), the viewer opens again for the next row click.
    const auto shown = x.waitForWindow([&](const e2e::Box& box) { return box == viewer; }, 1s);
    ASSERT_TRUE(shown);
    x.askToClose(shown->id);
    ASSERT_TRUE(x.waitUntilGone(viewer, 10s));
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            x.click(rowX, rowY);
            return x.waitForWindow([&](const e2e::Box& box) { return box == viewer; }, 1s).has_value();
        },
        15s))
        << "the read viewer did not open again";
}

namespace {

constexpr std::uint32_t kFrameBorderColour = 0x444444;   // the main list's frame

} // namespace

TEST_F(TackletDesktop, TheMainWindowsLowerRightCornerSizesItDownTo430By270)
{
    const auto item = tray.waitForItem(15s);
    ASSERT_TRUE(item) << "the program's icon never registered";
    ASSERT_TRUE(web.waitForRequest("/V2.aspx", 20s));   // the page is there
    ASSERT_TRUE(tray.activate(*item, screen.width - 20, screen.height - 20));
    const e2e::Box mainBox = corner(520, 420);
    ASSERT_TRUE(waitForWindowAt(mainBox)) << "no main list at " << e2e::describe(mainBox);

    // The user presses once the page is drawn there: before its first layout the corner belongs
    // to the window, not yet to the page. The page's frame border runs along the bottom row.
    const e2e::Box bottomRow{mainBox.x, mainBox.bottom() - 1, mainBox.width, 1};
    ASSERT_TRUE(e2e::waitUntil([&] { return x.countPixels(bottomRow, kFrameBorderColour) >= mainBox.width * 9 / 10; }, 15s))
        << "the page's frame never showed along the bottom";

    // Pressed in the corner of the page's bottom bar, the pointer drags the lower-right corner.
    const int fromX = mainBox.right() - 5, fromY = mainBox.bottom() - 5;
    const auto sizedTo = [&](int width, int height) {
        return e2e::Box{mainBox.x, mainBox.y, width, height};
    };
    x.button(fromX, fromY, true);
    for (const auto& [dx, dy] : {std::pair{-45, -75}, std::pair{-90, -150}}) {
        x.move(fromX + dx, fromY + dy);
        const e2e::Box expected = sizedTo(520 + dx, 420 + dy);
        EXPECT_TRUE(waitForWindowAt(expected)) << "not sized to " << e2e::describe(expected);
    }
    // Further in, the window comes back to its smallest size and stays there. The program takes
    // the pointer's steps after the test has sent them, so the window may pass through a refused
    // size on the way; what counts is where it comes to rest.
    x.move(fromX - 150, fromY - 200);
    x.move(fromX - 60, fromY - 180);
    x.button(fromX - 60, fromY - 180, false);
    const auto mainWindowBox = [&]() -> std::optional<e2e::Box> {
        for (const auto& w : x.shownWindows())
            if (w.box.x == mainBox.x && w.box.y == mainBox.y)
                return w.box;
        return std::nullopt;
    };
    std::optional<e2e::Box> atRest;
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            const auto before = mainWindowBox();
            std::this_thread::sleep_for(1s);
            atRest = mainWindowBox();
            return before == atRest;
        },
        20s));
    ASSERT_TRUE(atRest) << "the main window is gone";
    EXPECT_TRUE(*atRest == sizedTo(430, 270)) << "the main window came to rest at " << e2e::describe(*atRest);
}

namespace {

constexpr std::uint32_t kBannerColour = 0x343736;   // the banner row's background

// A fresh install (CP 5 until told otherwise) whose account the version packet sets: CP 7, ten
// rows a page and a banner.
class TackletFreshAccount : public TackletDesktop {
protected:
    std::string versionPacket() const override
    {
        return e2e::versionPacket(520, 420, 10, "7", "<span style=\"color:#ffffff\">banner</span>");
    }
};

} // namespace

TEST_F(TackletFreshAccount, TheVersionPacketsAccountPageSizeAndBannerReachTheMainList)
{
    // Every request of the list page is for the account and page size of the version packet.
    std::optional<pushsim::HttpRequest> list;
    while (!list) {
        const auto request = web.waitForRequest("/V2.aspx", 20s);
        ASSERT_TRUE(request) << "the list page never asked for its rows";
        EXPECT_EQ(request->form.find("cp")->second, "7") << request->form.find("ps")->second;
        if (request->form.find("ps")->second == "msg_lst")
            list = request;
    }
    EXPECT_EQ(list->form.find("pgSz")->second, "10");

    const auto item = tray.waitForItem(15s);
    ASSERT_TRUE(item) << "the program's icon never registered";
    ASSERT_TRUE(tray.activate(*item, screen.width - 20, screen.height - 20));
    const e2e::Box mainBox = corner(520, 420);
    ASSERT_TRUE(waitForWindowAt(mainBox)) << "no main list at " << e2e::describe(mainBox);
    // The banner row is 80 pixels high plus its margins, along the whole width.
    const e2e::Box column{mainBox.x + 10, mainBox.y, 1, mainBox.height};
    EXPECT_TRUE(e2e::waitUntil([&] { return x.countPixels(column, kBannerColour, 2) >= 80; }, 10s))
        << x.countPixels(column, kBannerColour, 2) << " banner pixels";
    // No other request came in the meantime (a second list for another account).
    EXPECT_FALSE(web.waitForRequest("/V2.aspx", 0ms));
}

TEST_F(TackletDesktop, TrayMenuExitAnsweredYesEndsTheProgramAndTakesItsIconAway)
{
    ASSERT_TRUE(tray.running());
    const auto item = tray.waitForItem(15s);
    ASSERT_TRUE(item);
    // The menu opens at the point the panel gives; the last item is the exit.
    ASSERT_TRUE(tray.contextMenu(*item, screen.width - 40, screen.height - 10));
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            x.pressKey("Up");
            x.pressKey("Return");
            // The exit box is centred on the screen; keys go to the window under the pointer.
            return x.waitForWindow([&](const e2e::Box& shown) { return shown.contains(screen.width / 2, screen.height / 2); },
                                   1s).has_value();
        },
        15s))
        << "no exit box";
    const auto box = x.waitForWindow([&](const e2e::Box& shown) { return shown.contains(screen.width / 2, screen.height / 2); }, 1s);
    ASSERT_TRUE(box);
    std::optional<int> status;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            x.move(box->box.x + box->box.width / 2, box->box.y + box->box.height / 2);
            x.pressKey("Return");
            return (status = program->waitForExit(1s)).has_value();
        },
        15s));
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(tray.waitUntilGone(*item, 5s));
}

// Every note makes a window and a browser control and takes them away again; nothing of them may
// stay behind in the program. The growth is read from the program's own process after hundreds
// of notes, so that a few kilobytes per note stand well above what the allocator and the toolkit's
// caches move by themselves. On a busy machine the program still holds memory for a while after a
// burst (calls and loads pile up while the web process lags), so each reading is the least of
// several over a few seconds, and a round over the limit is followed by a second: memory kept for
// every note shows in both. Sanitizer builds keep freed memory in quarantine and give every block
// red zones, so their figures say nothing about growth: the check runs in the plain build.
TEST_F(TackletDesktop, NotesThatOpenAndCloseLeaveNoMemoryBehindInTheProgram)
{
    if (E2E_SANITIZED)
        GTEST_SKIP() << "growth figures are meaningless under the sanitizers' allocator";
    constexpr int kWarmUpNotes = 100;   // fonts, the note page's first load, the allocator's pools
    constexpr int kNotes = 500;
    constexpr int kNotesAtOnce = 25;
    constexpr long kMostKbPerNote = 5;
    const auto settledKb = [&] {
        long least = e2e::memoryOf(program->pid()).uiKb;
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(500ms);
            least = std::min(least, e2e::memoryOf(program->pid()).uiKb);
        }
        return least;
    };
    x.watchMaps();
    ASSERT_EQ(e2e::showAndCloseNotes(push, x, kWarmUpNotes, kNotesAtOnce), "");
    std::string rounds;
    for (int round = 0; round < 2; ++round) {
        const long before = settledKb();
        ASSERT_EQ(e2e::showAndCloseNotes(push, x, kNotes, kNotesAtOnce), "");
        const long after = settledKb();
        std::printf("the program grew by %ld KB over %d notes\n", after - before, kNotes);
        if (after - before < kMostKbPerNote * kNotes)
            return;
        rounds += " from " + std::to_string(before) + " KB to " + std::to_string(after) + " KB;";
    }
    ADD_FAILURE() << "over " << kNotes << " notes, twice, the program grew" << rounds;
}
