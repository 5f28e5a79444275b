// The bar as the program runs it: where the work area puts it, its tray icon and menu, the sound
// switch that the menu and the bar's button share with "pm.ini", close all, and the exit that
// alone ends the program.

#include "pickwren/dlg/work_area.h"
#include "pickwren/dlg/wt_dlg.h"
#include "pickwren/frame/main_frame.h"
#include "pickwren/frame/messages.h"
#include "pickwren/frame/pickwren_app.h"
#include "tests/pickwren/app/expected_bar.h"
#include "tests/pickwren/pickwren_world.h"

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace platform;
using namespace pickwren;

namespace {

TEST(WorkArea, TakesATaskbarAtTheBottomOrTheRightAndPutsTheBarInItsCorner)
{
    struct Case {
        const char* name;
        std::optional<Rect> taskbar;
        Rect area;
        Rect bar;
    } cases[] = {
        {"bottom", Rect{0, 1040, 1920, 1080}, {0, 0, 1920, 1040}, {1755, 1005, 1925, 1045}},
        {"right", Rect{1860, 0, 1920, 1080}, {0, 0, 1860, 1080}, {1695, 1045, 1865, 1085}},
        {"top", Rect{0, 0, 1920, 40}, {0, 0, 1920, 1080}, {1755, 1045, 1925, 1085}},
        {"left", Rect{0, 0, 60, 1080}, {0, 0, 1920, 1080}, {1755, 1045, 1925, 1085}},
        {"none", std::nullopt, {0, 0, 1920, 1080}, {1755, 1045, 1925, 1085}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = PickwrenWorld();
        if (c.taskbar)
            world->placeTaskbar(*c.taskbar);
        EXPECT_EQ(WorkArea(), c.area);
        CPickwrenApp app({world->modulePath()});
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(windowRect(app.MainFrame()->handle()), c.bar);
    }
}

class BarFrame : public ::testing::Test {
protected:
    void start()
    {
        app.emplace(std::vector<std::string>{world->modulePath()});
        ASSERT_TRUE(app->InitInstance());
        world->runUntilIdle();
    }
    // The program ends as at a restart; the next start() reads pm.ini again.
    void stop()
    {
        app.reset();
        world->runUntilIdle();
    }

    Handle bar() const { return app->MainFrame()->handle(); }
    Handle soundButton() const { return childById(app->MainFrame()->View().handle(), CChildView::kSoundButtonId); }

    // The tray menu as the user opens it with a right click, choosing `item` or nothing.
    sim::World::MenuCall openTrayMenu(std::optional<std::uint32_t> item = std::nullopt);

    std::string soundSetting() const { return profileString("PM", "SOUND", "(none)", 10, world->programFolder() + "/pm.ini"); }

    // The sound is on exactly while the flag is set, the file says 1 and the bar shows the
    // button's first face; the menu's check mark says the same.
    void expectSound(bool on)
    {
        EXPECT_EQ(app->SoundFlag() != 0, on);
        EXPECT_EQ(soundSetting(), on ? "1" : "0");
        EXPECT_EQ(app->MainFrame()->View().SoundButton().State(), on ? 0 : 1);
        const pickwren::testing::ExpectedBar picture(on ? CChildView::kSoundOnFace : CChildView::kSoundOffFace);
        const Handle view = app->MainFrame()->View().handle();
        for (int y = 0; y < CMainFrame::kHeight; ++y)
            for (int x = 0; x < CMainFrame::kWidth; ++x)
                ASSERT_EQ(world->pixelAt(view, {x, y}), picture.at(x, y)) << "at " << x << "," << y;
        const auto menu = openTrayMenu();
        EXPECT_EQ(menu.menu.items[1].checked, on);
    }

    std::unique_ptr<sim::World> world = PickwrenWorld();
    std::optional<CPickwrenApp> app;
};

sim::World::MenuCall BarFrame::openTrayMenu(std::optional<std::uint32_t> item)
{
    if (item)
        world->chooseMenuItems({*item});
    EXPECT_TRUE(world->clickTray(WM_RBUTTONUP));
    world->runUntilIdle();
    return world->menus().back();
}

TEST_F(BarFrame, TheTrayMenuIsThePopupWithItsItemsAndTheSoundCheckedBySound)
{
    struct Case {
        const char* sound;
        bool checked;
    } cases[] = {{nullptr, true}, {"1", true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound ? c.sound : "missing");
        world.reset();   // one world per thread at a time
        world = PickwrenWorld();
        if (c.sound)
            writeProfileString("PM", "SOUND", c.sound, world->programFolder() + "/pm.ini");
        start();
        const auto menu = openTrayMenu();
        EXPECT_EQ(menu.owner, bar());
        ASSERT_EQ(menu.menu.items.size(), 4u);
        EXPECT_EQ(menu.menu.items[0].id, ID_CLOSE_ALL);
        EXPECT_EQ(menu.menu.items[0].caption, "모든창닫기");
        EXPECT_FALSE(menu.menu.items[0].checked);
        EXPECT_EQ(menu.menu.items[1].id, ID_SOUND);
        EXPECT_EQ(menu.menu.items[1].caption, "알림음");
        EXPECT_EQ(menu.menu.items[1].checked, c.checked);
        EXPECT_TRUE(menu.menu.items[2].separator);
        EXPECT_EQ(menu.menu.items[3].id, ID_EXIT);
        EXPECT_EQ(menu.menu.items[3].caption, "종료");
        stop();
    }
}

TEST_F(BarFrame, TheSoundSwitchFromTheMenuAndFromTheButtonAgreesWithPmIniOverARestart)
{
    start();
    EXPECT_EQ(soundSetting(), "(none)");
    openTrayMenu(ID_SOUND);
    expectSound(false);
    stop();

    start();
    expectSound(false);
    world->leftButtonDown(soundButton(), {11, 11});
    world->leftButtonUp(soundButton(), {11, 11});
    world->runUntilIdle();
    expectSound(true);
    stop();

    start();
    expectSound(true);
    openTrayMenu(ID_SOUND);
    expectSound(false);
    world->leftButtonDown(soundButton(), {11, 11});
    world->leftButtonUp(soundButton(), {11, 11});
    world->runUntilIdle();
    expectSound(true);
}

TEST_F(BarFrame, CloseAllWithNoDialogOnlyHidesTheBarAndATrayClickShowsItAgain)
{
    start();
    openTrayMenu(ID_CLOSE_ALL);
    EXPECT_TRUE(isWindow(bar()));
    EXPECT_FALSE(isVisible(bar()));
    EXPECT_TRUE(world->trayIcon());
    EXPECT_TRUE(app->MainFrame()->Dialogs().empty());

    ASSERT_TRUE(world->clickTray(WM_LBUTTONDOWN));
    world->runUntilIdle();
    EXPECT_TRUE(isVisible(bar()));

    // The bar's own close-all button does the same; a double click on the icon brings it back.
    const Handle closeAll = childById(app->MainFrame()->View().handle(), CChildView::kCloseAllButtonId);
    world->leftButtonDown(closeAll, {11, 11});
    world->leftButtonUp(closeAll, {11, 11});
    world->runUntilIdle();
    EXPECT_FALSE(isVisible(bar()));
    ASSERT_TRUE(world->clickTray(WM_LBUTTONDBLCLK));
    world->runUntilIdle();
    EXPECT_TRUE(isVisible(bar()));

    // Other mouse messages on the icon do nothing.
    showWindow(bar(), Show::Hide);
    ASSERT_TRUE(world->clickTray(WM_LBUTTONUP));
    world->runUntilIdle();
    EXPECT_FALSE(isVisible(bar()));
    EXPECT_EQ(world->menus().size(), 1u);
}

TEST_F(BarFrame, ALeftDragOnTheBarMovesTheWholeBar)
{
    start();
    // The view asks for the drag without a position: it starts where the pointer is.
    world->setCursor({1795, 1020});
    world->mouseMove(app->MainFrame()->View().handle(), {40, 15}, MK_LBUTTON);
    world->runUntilIdle();
    ASSERT_EQ(world->drags().size(), 1u);
    EXPECT_EQ(world->drags()[0].window, bar());
    EXPECT_EQ(world->drags()[0].hitTest, HTCAPTION);
    EXPECT_EQ(world->drags()[0].screenPoint, (Point{1795, 1020}));
}

TEST_F(BarFrame, CloseRequestsDoNothingBeforeTheExit)
{
    start();
    world->advance(1000);   // connected or trying: the keep-alive timer runs
    world->closeByDesktop(bar());
    post(bar(), WM_CLOSE);
    world->runUntilIdle();
    EXPECT_TRUE(isWindow(bar()));
    EXPECT_TRUE(isVisible(bar()));
    EXPECT_TRUE(hasTimer(bar(), CMainFrame::kKeepAliveTimer));
    EXPECT_NE(app->MainFrame()->Connection(), nullptr);
    EXPECT_TRUE(world->trayIcon());
}

TEST_F(BarFrame, TheExitRemovesTheIconClosesTheBarAndEndsTheLoop)
{
    start();
    world->advance(1000);
    const Handle frame = bar();
    world->chooseMenuItems({ID_EXIT});
    ASSERT_TRUE(world->clickTray(WM_RBUTTONUP));
    // The loop runs until the bar has gone.
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(isWindow(frame));
    EXPECT_FALSE(world->trayIcon());
    EXPECT_EQ(world->trayRequests().back().action, NotifyAction::Delete);
    EXPECT_EQ(app->MainFrame()->Connection(), nullptr);
}

TEST_F(BarFrame, ASecondStartsMessageShowsTheHiddenBarAndTheMainPage)
{
    start();
    showWindow(bar(), Show::Hide);
    post(bar(), WM_SECOND_INSTANCE);
    world->runUntilIdle();
    EXPECT_TRUE(isVisible(bar()));
    ASSERT_EQ(app->MainFrame()->Dialogs().size(), 1u);
    EXPECT_EQ(windowText(app->MainFrame()->Dialogs()[0]->handle()), "Pickwren");
    EXPECT_TRUE(isVisible(app->MainFrame()->Dialogs()[0]->handle()));
}

TEST(StartArgument, TheFirstAttemptUsesItOnlyOutsideTheQuietReferences)
{
    struct Case {
        const char* rf;
        bool used;
    } cases[] = {{"0", true}, {"749", true}, {"750", false}, {"760", false}, {"800", false}, {"801", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rf);
        auto w = PickwrenWorld();
        writeProfileString("PM", "RF", c.rf, w->programFolder() + "/pm.ini");
        writeProfileString("PM", "URL", "127.0.0.1:1", w->programFolder() + "/pm.ini");
        CPickwrenApp started({w->modulePath(), "1"});
        ASSERT_TRUE(started.InitInstance());
        w->advance(999);
        EXPECT_TRUE(started.StartedWithArgument());
        w->advance(1);
        EXPECT_EQ(started.StartedWithArgument(), !c.used);
        EXPECT_EQ(started.MainFrame()->Dialogs().size(), c.used ? 1u : 0u) << "the main page";
    }
}

} // namespace
