// Tacklet start-up: one copy per user, the start-up checks with their messages, the settings
// files, the hidden main window.

#include "tacklet/core/main_frame.h"
#include "tacklet/core/orvane_app.h"
#include "tacklet/resources/resources.h"
#include "tests/tacklet/tacklet_world.h"

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/sim/world.h"
#include "platform/window.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace tacklet;

namespace {

// Checks start-up of the application object, each test in a fresh simulated world. The tests cover
// what InitInstance() creates on a clean install, that existing settings are read but not
// rewritten, and that a second copy gives up without touching the first. They also cover which
// failures show a message box and which stay silent, and that closing the main window only hides
// it while ExitInstance() tears everything down. ini() joins a file name to the world's program
// folder.
struct Startup : ::testing::Test {
    sim::World world{TackletWorld()};
    std::string ini(const char* name) { return world.programFolder() + "/" + name; }
};

TEST_F(Startup, FreshInstallCreatesEmptySettingsAndAHiddenFrameAtTheCorner)
{
    // A 40-pixel taskbar along the bottom of a 1920 by 1080 screen.
    world.placeTaskbar({0, 1040, 1920, 1080});
    COrvaneApp app;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.MainSettingsPath(), ini("Orvane.ini"));
    EXPECT_EQ(readWholeFile(ini("Orvane.ini")), "");
    EXPECT_EQ(readWholeFile(ini("Tacklet.ini")), "");
    EXPECT_EQ(app.m_alarm, 1);
    EXPECT_TRUE(world.messageBoxes().empty());

    const Handle frame = findWindow("TackletMainFrame", "veruvev");
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(frame, app.MainFrame()->handle());
    EXPECT_FALSE(isVisible(frame));
    // 100 by 100 in the corner just above the taskbar: right edge 1920, bottom 1040 where the
    // taskbar starts, so left 1820 and top 940.
    EXPECT_EQ(windowRect(frame), (Rect{1820, 940, 1920, 1040}));
    // WS_VISIBLE is masked off so the check concerns only the fixed style bits.
    EXPECT_EQ(windowStyle(frame) & ~WS_VISIBLE, WS_POPUP | WS_SYSMENU);
    ASSERT_TRUE(world.trayIcon());
    EXPECT_EQ(world.trayIcon()->tip, "Tacklet V2.0");
    EXPECT_EQ(world.trayIcon()->callbackMessage, 1025u);
    EXPECT_FALSE(world.trayIcon()->icon.empty());
}

TEST_F(Startup, ExistingSettingsAreReadAndLeftUntouched)
{
    // The CRLF endings and the comment line make any rewrite of the file show up in the byte
    // comparison below.
    const std::string orvane = "[Orvane]\r\nALARM=0\r\nIP=10.1.2.3\r\n; mine\r\n";
    ASSERT_TRUE(writeWholeFile(ini("Orvane.ini"), orvane));
    ASSERT_TRUE(writeWholeFile(ini("Tacklet.ini"), "[TACKLET]\nRES_DLL=skin.so\n"));
    COrvaneApp app;
    ASSERT_TRUE(app.InitInstance());
    // ALARM=0 from the file replaces the 1 that a fresh install gets.
    EXPECT_EQ(app.m_alarm, 0);
    EXPECT_EQ(readWholeFile(ini("Orvane.ini")), orvane);
    EXPECT_EQ(readWholeFile(ini("Tacklet.ini")), "[TACKLET]\nRES_DLL=skin.so\n");
}

TEST_F(Startup, ASecondCopyEndsSilentlyAndLeavesTheFirstAlone)
{
    COrvaneApp first;
    ASSERT_TRUE(first.InitInstance());
    const Handle frame = first.MainFrame()->handle();
    // Taken before the second copy starts, so the check below shows it made no tray request.
    const auto trayRequests = world.trayRequests().size();

    COrvaneApp second;
    EXPECT_FALSE(second.InitInstance());
    EXPECT_TRUE(world.messageBoxes().empty());
    EXPECT_EQ(second.MainFrame(), nullptr);
    EXPECT_TRUE(isWindow(frame));
    EXPECT_EQ(world.trayRequests().size(), trayRequests);
}

TEST(StartupFailure, EachFailedServiceShowsItsMessage)
{
    struct Case {
        void (sim::World::*fail)();
        const char* text;
    } cases[] = {
        {&sim::World::failSocketSupport, "Windows 소켓을 초기화하지 못했습니다."},
        {&sim::World::failSockets, "소켓 버전이 낮습니다.1"},
        {&sim::World::failComponentRuntime,
         "OLE를 초기화할 수 없습니다. OLE 라이브러리 버전이 올바른지 확인하십시오."},
    };
    for (const Case& c : cases) {
        // Each case gets its own world, which is why this is a plain TEST without the fixture; the
        // member pointer breaks one service before start-up.
        sim::World w{TackletWorld()};
        (w.*c.fail)();
        COrvaneApp app;
        EXPECT_FALSE(app.InitInstance());
        ASSERT_EQ(w.messageBoxes().size(), 1u) << c.text;
        EXPECT_EQ(w.messageBoxes()[0].text, c.text);
        EXPECT_EQ(w.messageBoxes()[0].caption, "Tacklet");
        EXPECT_EQ(w.messageBoxes()[0].buttons, Buttons::Ok);
        // The failure comes before the settings file is written and before the main window exists.
        EXPECT_FALSE(fileExists(w.programFolder() + "/Orvane.ini"));
        EXPECT_EQ(findWindow("TackletMainFrame", "veruvev"), 0u);
    }
}

TEST_F(Startup, NoTrayIconMeansNoMainFrameAndNoMessage)
{
    world.failTray(true);
    COrvaneApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(world.messageBoxes().empty());
    EXPECT_EQ(findWindow("TackletMainFrame", "veruvev"), 0u);
}

TEST_F(Startup, ClosingTheMainWindowOnlyHidesItAndExitEndsTheComponentRuntime)
{
    COrvaneApp app;
    ASSERT_TRUE(app.InitInstance());
    const Handle frame = app.MainFrame()->handle();
    showWindow(frame, Show::Show);
    post(frame, WM_CLOSE);
    // Runs the posted WM_CLOSE to completion before the window is checked.
    world.runUntilIdle();
    EXPECT_TRUE(isWindow(frame));
    EXPECT_FALSE(isVisible(frame));
    EXPECT_TRUE(world.componentRuntimeActive());
    app.ExitInstance();
    EXPECT_FALSE(world.componentRuntimeActive());
    EXPECT_FALSE(isWindow(frame));
}

} // namespace
