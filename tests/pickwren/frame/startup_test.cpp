// Pickwren start-up: one copy per user that wakes the first, the start-up checks with their
// messages, "pm.ini", the command-line argument, the bar as it is created, and program end.

#include "pickwren/frame/main_frame.h"
#include "pickwren/frame/pickwren_app.h"
#include "tests/pickwren/pickwren_world.h"

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using namespace pickwren;

namespace {

// Each test gets a world of its own; bar() finds the program's window by class and title and gives
// 0 when there is none.
struct Startup : ::testing::Test {
    std::unique_ptr<sim::World> world = PickwrenWorld();
    std::string ini() const { return world->programFolder() + "/pm.ini"; }
    Handle bar() const { return findWindow("PickwrenClass", "Pickwren"); }
};

TEST_F(Startup, FreshInstallCreatesAnEmptyPmIniAndShowsTheBarInTheCornerWithItsTrayIcon)
{
    world->placeTaskbar({0, 1040, 1920, 1080});
    CPickwrenApp app({world->modulePath()});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.SettingsPath(), ini());
    // The file exists but is empty: a first start creates pm.ini without writing any key.
    EXPECT_EQ(readWholeFile(ini()), "");
    // With no SOUND key the sound flag is 1.
    EXPECT_EQ(app.SoundFlag(), 1);
    EXPECT_EQ(app.ClientNumber(), 0);
    EXPECT_FALSE(app.StartedWithArgument());
    EXPECT_TRUE(world->messageBoxes().empty());

    // The bar: a topmost tool window without a menu, at (right - 165, bottom - 35) of the work area.
    ASSERT_NE(bar(), 0u);
    EXPECT_EQ(bar(), app.MainFrame()->handle());
    EXPECT_TRUE(isVisible(bar()));
    // From the work area's corner (1920, 1040): left 1920 - 165 = 1755, top 1040 - 35 = 1005, and
    // the 170 by 40 bar reaches 1925, five pixels past the area's right edge.
    EXPECT_EQ(windowRect(bar()), (Rect{1755, 1005, 1925, 1045}));
    EXPECT_EQ(windowStyle(bar()), WS_POPUP | WS_VISIBLE | WS_SYSMENU);
    EXPECT_EQ(windowExStyle(bar()), WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE);
    // Being topmost puts the bar first in the z-order.
    EXPECT_EQ(zOrder().front(), bar());
    // Cut to a rounded 160 x 30 rectangle three pixels in, each corner pixel taken off.
    EXPECT_EQ(windowRegion(bar()),
              (Region{{{4, 3}, {162, 3}, {162, 4}, {163, 4}, {163, 32}, {162, 32}, {162, 33}, {4, 33}, {4, 32}, {3, 32},
                       {3, 4}, {4, 4}}}));

    // The view fills the bar and takes the focus the bar gets.
    const Handle view = childById(bar(), AFX_IDW_PANE_FIRST);
    ASSERT_NE(view, 0u);
    EXPECT_EQ(view, app.MainFrame()->View().handle());
    EXPECT_EQ(windowRect(view), windowRect(bar()));
    setFocus(bar());
    // Focus given to the bar ends up on the view.
    EXPECT_EQ(focusWindow(), view);

    ASSERT_TRUE(world->trayIcon());
    EXPECT_EQ(world->trayIcon()->tip, "Pickwren");
    EXPECT_EQ(world->trayIcon()->callbackMessage, 1027u);
    EXPECT_FALSE(world->trayIcon()->icon.empty());

    EXPECT_EQ(app.MacAddress(), "00.1A.2B.3C.4D.5E");
    // The start-up config has 540 by 650 and the version code last, before any login reply
    // rewrites it.
    EXPECT_EQ(app.ConfigPacket()->GetText(), "<PKT><GBN>99</GBN><DLGTIT>Pickwren</DLGTIT><WW>540</WW><HH>650</HH><URL>http://" PICKWREN_WEB_HOST
                                             "/pc/p00.aspx</URL><VERCODE>6</VERCODE></PKT>");
    // Before any message arrives, the pending packet is a kind-3 packet with no fields.
    EXPECT_EQ(app.PendingPacket()->GetText(), "<PKT><GBN>3</GBN></PKT>");
    // The connect timer is armed at start-up, and the first connection attempt comes from it.
    EXPECT_TRUE(hasTimer(bar(), CMainFrame::kConnectTimer));
}

TEST_F(Startup, ExistingSettingsAreReadAndLeftUntouchedTillProgramEnd)
{
    // CRLF line ends and a comment line make any rewrite of the file show in the byte comparison
    // at the end.
    const std::string settings = "[PM]\r\nSOUND=0\r\nID=42\r\n; mine\r\n";
    ASSERT_TRUE(writeWholeFile(ini(), settings));
    {
        CPickwrenApp app({world->modulePath()});
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.SoundFlag(), 0);
        EXPECT_EQ(app.ClientNumber(), 42);
        // SOUND=0 shows as state 1 of the sound button.
        EXPECT_EQ(app.MainFrame()->View().SoundButton().State(), 1) << "the sound button shows the sound off";
        world->advance(100);
        // ExitInstance returns 0, releases both packets, shuts the component runtime down and
        // destroys the bar.
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(app.ConfigPacket(), nullptr);
        EXPECT_EQ(app.PendingPacket(), nullptr);
        EXPECT_FALSE(world->componentRuntimeActive());
        EXPECT_EQ(bar(), 0u);
    }
    // Read after the app is out of scope, so neither its exit nor its destruction rewrote the
    // file.
    EXPECT_EQ(readWholeFile(ini()), settings);
}

TEST(StartupFailure, EachFailedServiceShowsItsMessageAndEndsTheStart)
{
    struct Case {
        // A World member that makes one start-up service fail, called on the world through ->*.
        void (sim::World::*fail)();
        const char* text;
    } cases[] = {
        {&sim::World::failSocketSupport, "Windows 소켓을 초기화하지 못했습니다."},
        {&sim::World::failSockets, "소켓 버전이 낮습니다.1"},
        {&sim::World::failComponentRuntime, "OLE를 초기화할 수 없습니다. OLE 라이브러리 버전이 올바른지 확인하십시오."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto world = PickwrenWorld();
        (world.get()->*c.fail)();
        CPickwrenApp app({world->modulePath()});
        // The failure ends the start before settings are read, so no pm.ini is created and no bar
        // or tray icon appears.
        EXPECT_FALSE(app.InitInstance());
        ASSERT_EQ(world->messageBoxes().size(), 1u);
        EXPECT_EQ(world->messageBoxes()[0].text, c.text);
        EXPECT_EQ(world->messageBoxes()[0].caption, "Pickwren");
        EXPECT_EQ(world->messageBoxes()[0].buttons, Buttons::Ok);
        EXPECT_FALSE(fileExists(world->programFolder() + "/pm.ini"));
        EXPECT_EQ(findWindow("PickwrenClass", "Pickwren"), 0u);
        EXPECT_FALSE(world->trayIcon());
    }
}

TEST_F(Startup, NoTrayIconMeansNoBar)
{
    // Without a tray icon the start fails silently: no message box and no bar.
    world->failTray(true);
    CPickwrenApp app({world->modulePath()});
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(world->messageBoxes().empty());
    EXPECT_EQ(bar(), 0u);
}

TEST_F(Startup, ASecondStartWakesTheFirstsHiddenBarAndEndsAfterAbout100Ms)
{
    CPickwrenApp first({world->modulePath()});
    ASSERT_TRUE(first.InitInstance());
    const Handle firstBar = bar();
    // The first bar is hidden so the test can see the wake-up show it.
    showWindow(firstBar, Show::Hide);
    const auto trayRequests = world->trayRequests().size();

    CPickwrenApp second({world->modulePath(), "1"});
    const std::int64_t before = world->now();
    EXPECT_FALSE(second.InitInstance());
    // The second start waits at least 100 and under 200 ms of the simulated clock before it ends.
    EXPECT_GE(world->now() - before, 100);
    EXPECT_LT(world->now() - before, 200);
    EXPECT_EQ(second.MainFrame(), nullptr);
    EXPECT_EQ(bar(), firstBar);
    EXPECT_TRUE(isVisible(firstBar)) << "the first has taken the wake-up while the second waited";
    EXPECT_TRUE(world->messageBoxes().empty());
    // The second start adds no tray request of its own.
    EXPECT_EQ(world->trayRequests().size(), trayRequests);
    EXPECT_EQ(second.SettingsPath(), "") << "the second start ends before it reads any settings";
}

TEST_F(Startup, AHeldMutexWithoutABarStartsAFullInstance)
{
    // A copy that holds the name but has no bar: still starting, or gone without its window.
    NamedMutex other;
    // The name is held while no window of the program's class exists, so the start finds no bar to
    // wake and goes on without waiting.
    ASSERT_EQ(other.create("PickwrenByTessary"), 0u);
    CPickwrenApp app({world->modulePath()});
    const std::int64_t before = world->now();
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(world->now(), before) << "nothing to wait for";
    EXPECT_NE(bar(), 0u);
    EXPECT_TRUE(world->trayIcon());
}

TEST(CommandLine, OneTokenAfterTheFirstExeOrElseAfterTheProgramPathIsAnArgument)
{
    // Each case lists argv-style entries and whether they count as carrying an argument; the
    // remarks beside them tell how the entries read as one command line.
    struct Case {
        std::vector<std::string> arguments;
        bool argument;
    } cases[] = {
        {{"/opt/pw/pickwren"}, false},
        {{"/opt/pw/pickwren", "1"}, true},
        {{"/opt/pw/pickwren", "", ""}, false},   // only blanks follow
        {{"/opt/my pw/pickwren"}, false},        // quoted: the quote is part of the path
        {{"/opt/my pw/pickwren", "1"}, true},
        {{"/opt/x.exe/pickwren"}, true},         // read from the folder named "x.exe" on
        {{"C:/pw/pickwren.exe"}, false},
        {{"C:/pw/pickwren.exe", "1"}, true},
        {{"C:/my pw/pickwren.exe"}, false},      // ".exe" then the closing quote
        {{"C:/my pw/pickwren.exe", "-x"}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        // Bracketing each entry keeps empty entries and entries with blanks visible in a failure
        // message.
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += "[" + a + "]";
        EXPECT_EQ(CommandLineHasArgument(c.arguments), c.argument) << shown;
    }

    auto world = PickwrenWorld();
    // With "1" after the module path the started app reports an argument.
    CPickwrenApp app({world->modulePath(), "1"});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.StartedWithArgument());
}

} // namespace
