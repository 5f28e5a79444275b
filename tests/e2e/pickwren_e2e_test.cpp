// The real Pickwren program on an X display (Xvfb in the test command), against the simulator's
// Pickwren push server: its bar in the corner above the panel with its picture and rounded shape,
// a drag that moves it, its tray icon with the menu's close all and exit, checked from outside the
// program.

#include "pickwren/app/child_view.h"
#include "pickwren/resources/resources.h"
#include "platform/resources.h"
#include "pushsim/pickwren_server.h"
#include "tests/e2e/harness.h"
#include "tests/pickwren/app/expected_bar.h"
#include "traypanel/tray_watcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using pickwren::CChildView;

namespace {

constexpr int kPanelHeight = 40;

// The bar's rounded shape in its own coordinates, as the X server keeps it: a row of 158 pixels,
// 28 rows of 160, and a row of 158 again.
const std::vector<e2e::Box> kShape{{4, 3, 158, 1}, {3, 4, 160, 28}, {4, 32, 158, 1}};

bool inShape(int x, int y)
{
    for (const e2e::Box& part : kShape)
        if (part.contains(x, y))
            return true;
    return false;
}

// The bar's picture with the bitmaps of the program's own resources.
pickwren::testing::ExpectedBar expectedBar(int soundFace)
{
    const platform::ResourceModule resources("pickwren", pickwren::pickwren_resource_table());
    return pickwren::testing::ExpectedBar(
        soundFace, [&](int id) { return *platform::decodeBitmap(*resources.find("BITMAP", id)); });
}

class PickwrenDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(x.open());
        screen = x.screen();
        // A bottom panel: the bar must stand above it.
        x.setWorkArea(e2e::Box{0, 0, screen.width, screen.height - kPanelHeight});
        bar = e2e::Box{screen.width - 165, screen.height - kPanelHeight - 35, 170, 40};
        // The bar reaches 5 pixels past the screen's right edge; its shape ends before it.
        onScreen = e2e::Box{bar.x, bar.y, screen.width - bar.x, bar.height};
        before = x.pixels(onScreen);
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(server.push().listen(0));
        std::ofstream(folder.root() + "/program/pm.ini") << "[PM]\nURL=127.0.0.1:" << server.push().port() << "\n";
        program = std::make_unique<e2e::Program>(folder);
        ASSERT_GT(program->pid(), 0);
        ASSERT_TRUE(server.nextLogin(20s)) << program->output();
    }

    void TearDown() override
    {
        if (HasFailure() && program)
            std::cerr << "program output:\n" << program->output();
        program.reset();
        x.clearWorkArea();
    }

    // The first pixel of `at` (the bar's box, where it is on the screen) where the screen is not
    // what it should be: the bar's picture inside its shape, and what was there before the
    // program started outside it.
    std::string pictureDiffers(const e2e::Box& at, int soundFace)
    {
        const auto expected = expectedBar(soundFace);
        const std::vector<std::uint32_t> shown = x.pixels(at);
        if (shown.empty() || shown.size() != before.size())
            return "no screenshot";
        for (int y = 0; y < at.height; ++y)
            for (int x0 = 0; x0 < at.width; ++x0) {
                const std::size_t i = static_cast<std::size_t>(y * at.width + x0);
                const std::uint32_t wanted = inShape(x0, y) ? expected.at(x0, y) & 0xFFFFFF : before[i];
                if (shown[i] != wanted) {
                    std::ostringstream out;
                    out << "at " << x0 << "," << y << (inShape(x0, y) ? " (inside)" : " (outside)") << ": " << std::hex
                        << shown[i] << " instead of " << wanted;
                    return out.str();
                }
            }
        return "";
    }

    e2e::XDesktop x;
    e2e::Box screen, bar, onScreen;
    std::vector<std::uint32_t> before;
    traypanel::TrayWatcher tray;
    pushsim::PickwrenServer server{pushsim::PickwrenServer::Options{}};
    e2e::ProgramFolder folder{e2e::kPickwrenProgram};
    std::unique_ptr<e2e::Program> program;
};

TEST_F(PickwrenDesktop, TheBarStandsInTheCornerAboveThePanelWithItsPictureAndRoundedShape)
{
    const auto shown = x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s);
    ASSERT_TRUE(shown) << "no window at " << e2e::describe(bar);
    EXPECT_EQ(x.shape(shown->id), kShape);
    std::string difference;
    EXPECT_TRUE(e2e::waitUntil([&] { return (difference = pictureDiffers(onScreen, CChildView::kSoundOnFace)).empty(); }, 10s))
        << difference;
}

TEST_F(PickwrenDesktop, ALeftDragMovesTheBarWithThePointerFromWhereItWasPressed)
{
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));
    // Pressed on the logo, away from the buttons. The first move starts the drag from where the
    // pointer is then; from there on the bar goes with the pointer, moved in steps as a hand does.
    const int fromX = bar.x + 30, fromY = bar.y + 18;
    x.button(fromX, fromY, true);
    x.move(fromX - 1, fromY);
    std::this_thread::sleep_for(300ms);
    for (int step = 1; step <= 10; ++step) {
        x.move(fromX - 1 - 30 * step, fromY - 40 * step);
        std::this_thread::sleep_for(20ms);
    }
    x.button(fromX - 301, fromY - 400, false);
    const e2e::Box moved{bar.x - 300, bar.y - 400, bar.width, bar.height};
    const bool followed = x.waitForWindow([&](const e2e::Box& box) { return box == moved; }, 10s).has_value();
    std::string windows;
    for (const e2e::ShownWindow& w : x.shownWindows())
        windows += " " + e2e::describe(w.box);
    EXPECT_TRUE(followed) << "the bar did not follow the pointer to " << e2e::describe(moved) << "; shown:" << windows;
}

TEST_F(PickwrenDesktop, CloseAllFromTheTrayMenuHidesTheBarAndAClickOnTheIconBringsItBack)
{
    ASSERT_TRUE(tray.running());
    const auto item = tray.waitForItem(15s);
    ASSERT_TRUE(item) << "no tray icon registered";
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));

    // The menu's first item closes all windows, which hides the bar.
    ASSERT_TRUE(tray.contextMenu(*item, screen.width - 40, screen.height - 10));
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            x.pressKey("Down");
            x.pressKey("Return");
            return x.waitUntilGone(bar, 1s);
        },
        15s))
        << "the bar is still shown";
    EXPECT_FALSE(program->waitForExit(0ms));

    ASSERT_TRUE(tray.activate(*item, screen.width - 40, screen.height - 10));
    EXPECT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 10s));
}

TEST_F(PickwrenDesktop, CloseRequestsLeaveTheBarAndTheTrayMenusExitEndsTheProgram)
{
    ASSERT_TRUE(tray.running());
    const auto item = tray.waitForItem(15s);
    ASSERT_TRUE(item) << "no tray icon registered";
    const auto shown = x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s);
    ASSERT_TRUE(shown);

    // What the window manager sends for Alt+F4: the bar stays.
    x.askToClose(shown->id);
    EXPECT_FALSE(program->waitForExit(1s));
    EXPECT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 1s));

    // The menu opens at the point the panel gives; its last item is the exit.
    ASSERT_TRUE(tray.contextMenu(*item, screen.width - 40, screen.height - 10));
    std::optional<int> status;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            x.pressKey("Up");
            x.pressKey("Return");
            return (status = program->waitForExit(1s)).has_value();
        },
        15s))
        << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(tray.waitUntilGone(*item, 5s));
    EXPECT_TRUE(x.waitUntilGone(bar, 5s));
}

} // namespace
