// The Tacklet program end to end on the simulated desktop: the push simulator plays the server
// over loopback, the virtual clock drives the timers, and the test acts as the user (tray icon,
// menus, message boxes) and as the pages (page functions, window.external.jscommand). What is
// checked is what a user and the server see: windows, settings files, bytes on the wire, page
// calls and HTTP requests.

#include "common/packet.h"
#include "tacklet/app/messages.h"
#include "tacklet/core/main_frame.h"
#include "tacklet/core/orvane_app.h"
#include "tacklet/resources/resources.h"
#include "tacklet/web/my_web_wnd.h"
#include "tests/tacklet/tacklet_world.h"

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/sim/world.h"
#include "platform/window.h"
#include "pushsim/push_server.h"
#include "pushsim/web_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace tacklet;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

constexpr auto kWait = 5s;   // only reached when something is broken
const std::string kTerminator = "\r\n\0"s;
const Rect kTaskbar{0, 1040, 1920, 1080};

std::string packetText(PacketKind type, std::initializer_list<std::pair<const char*, std::string>> tags)
{
    Packet packet(type);
    for (const auto& [tag, value] : tags)
        packet.AddTag(tag, value);
    return packet.GetText();
}

using Args = std::vector<std::string>;

struct Tacklet : ::testing::Test {
    sim::World world{TackletWorld()};
    pushsim::PushServer server;
    std::optional<COrvaneApp> app;
    Handle frame = 0;

    void SetUp() override
    {
        world.placeTaskbar(kTaskbar);
        ASSERT_TRUE(server.listen());
        setting("IP", "127.0.0.1");
        setting("PORT", std::to_string(server.port()));
    }

    std::string ini() const { return world.programFolder() + "/Orvane.ini"; }
    std::string resourceIni() const { return world.programFolder() + "/Tacklet.ini"; }
    void setting(const char* key, const std::string& value) { writeProfileString("Orvane", key, value, ini()); }
    std::string stored(const char* key) const { return profileString("Orvane", key, "<none>", 100, ini()); }

    void start()
    {
        app.emplace();
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame()->handle();
    }
    // Starts and waits for the login, with the first page calls done.
    void startConnected()
    {
        start();
        ASSERT_TRUE(world.advanceUntil([&] { return server.settle(0ms) && server.acceptedCount() == 1; }, 1000, 10, 20ms));
        ASSERT_TRUE(server.nextPacket(kWait).has_value());   // the login
    }
    void restart()
    {
        app.reset();
        start();
    }
    CMainFrame& mainFrame() { return *app->MainFrame(); }
    Handle view() { return mainFrame().View().m_browser.handle(); }

    std::vector<Args> calls(std::string_view function)
    {
        std::vector<Args> out;
        for (const auto& call : world.pageCalls(view(), function))
            out.push_back(call.arguments);
        return out;
    }
    // The server sends `text` and, in the same write, a call of the page function "sync"; both
    // are dispatched in the same tick. Waits for that tick and returns its time.
    std::int64_t receive(const std::string& text)
    {
        const std::size_t before = calls("sync").size();
        const std::string marker = packetText(PKT_CALL, {{"FUNC", "sync"}});
        EXPECT_TRUE(server.sendRaw(text + kTerminator + marker + kTerminator));
        EXPECT_TRUE(world.advanceUntil([&] { return calls("sync").size() > before; }, 2000, 1, 5ms));
        const auto syncs = world.pageCalls(view(), "sync");
        return syncs.empty() ? -1 : syncs.back().time;
    }
    std::vector<int> serials()
    {
        std::vector<int> out;
        for (const auto& note : mainFrame().NoteWindows())
            out.push_back(note->m_nSerial);
        return out;
    }
    // The page calls window.external.jscommand(parameter, code).
    void jscommand(Handle browser, Args args)
    {
        ASSERT_EQ(world.callExternal(browser, "jscommand", args), sim::World::ExternalCall::Invoked);
        world.runUntilIdle();
    }
    void chooseFromTray(std::uint32_t command)
    {
        world.chooseMenuItems({command});
        ASSERT_TRUE(world.clickTray(WM_RBUTTONUP));
        world.runUntilIdle();
    }
};

TEST_F(Tacklet, FirstMinuteOfAFreshInstall)
{
    start();
    // A hidden 100 x 100 popup in the corner above the taskbar, the view filling it.
    EXPECT_EQ(windowRect(frame), (Rect{1820, 940, 1920, 1040}));
    EXPECT_FALSE(isVisible(frame));
    EXPECT_EQ(windowStyle(frame) & ~WS_VISIBLE, WS_POPUP | WS_SYSMENU);
    EXPECT_EQ(windowExStyle(frame) & WS_EX_CLIENTEDGE, 0u);
    EXPECT_EQ(windowText(frame), "veruvev");
    const Handle pane = childById(frame, AFX_IDW_PANE_FIRST);
    ASSERT_NE(pane, 0u);
    EXPECT_EQ(windowRect(pane), windowRect(frame));
    ASSERT_TRUE(world.trayIcon().has_value());
    EXPECT_EQ(world.trayIcon()->tip, "Tacklet V2.0");
    EXPECT_EQ(world.trayIcon()->callbackMessage, WM_TRAY_NOTIFY);
    EXPECT_FALSE(world.trayIcon()->icon.empty());

    // 100 ms: connect and log in; startPage with CP and page size, then with the banner a second
    // later; a keep-alive a minute after the login.
    world.advance(100);
    ASSERT_TRUE(server.settle(kWait));
    EXPECT_EQ(server.nextPacket(kWait),
              "<PKT><GBN>1</GBN><P-ID>0</P-ID><P-CP>5</P-CP><P-REF>0</P-REF><P-VER>2.0</P-VER></PKT>");
    EXPECT_EQ(calls("startPage"), (std::vector<Args>{{"5", "5"}}));
    world.advance(1000);
    EXPECT_EQ(calls("startPage"), (std::vector<Args>{{"5", "5"}, {"5", "5", ""}}));
    world.advance(59000);
    ASSERT_TRUE(server.settle(kWait));
    EXPECT_EQ(server.nextPacket(kWait), "<PKT><GBN>100</GBN></PKT>");
    EXPECT_FALSE(isVisible(frame));
    EXPECT_TRUE(world.messageBoxes().empty());
}

TEST_F(Tacklet, VersionPacketReachesTheNextLoginAndSizesTheFrame)
{
    startConnected();
    showWindow(frame, Show::Normal);
    receive(packetText(PKT_VER, {{"SEQ", "1234"}, {"CP", "7"}, {"VER", "2.0"}, {"WW", "300"}, {"HH", "200"},
                                 {"BNR", "<b>x</b>"}, {"RES_DLL", world.root() + "/missing.so"}}));
    EXPECT_EQ(stored("ID"), "1234");
    EXPECT_EQ(stored("CP"), "7");
    EXPECT_EQ(windowRect(frame), (Rect{1620, 840, 1920, 1040}));
    EXPECT_FALSE(isVisible(frame));
    // No page size means 5; a missing library means startPage at once, with the banner.
    EXPECT_EQ(calls("startPage").back(), (Args{"7", "5", "<b>x</b>"}));
    EXPECT_EQ(windowRect(childById(frame, AFX_IDW_PANE_FIRST)), windowRect(frame));

    restart();
    world.advance(100);
    ASSERT_TRUE(server.settle(kWait));
    EXPECT_EQ(server.receivedBytes(1),
              "<PKT><GBN>1</GBN><P-ID>1234</P-ID><P-CP>7</P-CP><P-REF>0</P-REF><P-VER>2.0</P-VER></PKT>" + kTerminator);
}

TEST_F(Tacklet, ServerTextCannotRewriteTheSettingsFiles)
{
    startConnected();
    receive(packetText(PKT_VER, {{"SEQ", "77\r\nALARM=0\r\n[Injected]\r\nKEY=1"},
                                 {"CP", "7\nIP=203.0.113.9"},
                                 {"VER", "2.0"},
                                 {"RES_DLL", "skin.so\r\n[Orvane]\r\nPORT=1"}}));
    EXPECT_EQ(stored("ID"), "77");
    EXPECT_EQ(stored("CP"), "7");
    EXPECT_EQ(stored("IP"), "127.0.0.1");
    EXPECT_EQ(stored("PORT"), std::to_string(server.port()));
    EXPECT_EQ(stored("ALARM"), "<none>");
    for (const std::string& file : {ini(), resourceIni()}) {
        const std::string text = readWholeFile(file).value_or("");
        EXPECT_EQ(text.find("Injected"), std::string::npos) << text;
        EXPECT_EQ(text.find("203.0.113.9"), std::string::npos) << text;
        EXPECT_EQ(text.find("PORT=1\n"), std::string::npos) << text;
    }
}

TEST_F(Tacklet, ResourceLibrariesFromVersionAndBannerPackets)
{
    startConnected();
    // A library that loads reloads the list page from it; the reload calls startPage.
    const std::size_t before = calls("startPage").size();
    const std::int64_t dispatched =
        receive(packetText(PKT_VER, {{"CP", "7"}, {"VER", "2.0"}, {"BNR", "ad"}, {"RES_DLL", SKIN_LIBRARY}}));
    world.runUntilIdle();
    const auto loads = world.navigations(view());
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back().modulePath, SKIN_LIBRARY);
    EXPECT_EQ(loads.back().id, 311);
    ASSERT_EQ(calls("startPage").size(), before + 1);
    EXPECT_EQ(calls("startPage").back(), (Args{"7", "5"}));
    world.advance(dispatched + 1000 - world.now());
    EXPECT_EQ(calls("startPage").back(), (Args{"7", "5", "ad"}));

    // A banner packet's library is loaded and stored only when it differs from the stored one.
    receive(packetText(PKT_BNR, {{"RES_DLL", SKIN_LIBRARY}}));
    EXPECT_EQ(profileString("TACKLET", "RES_DLL", "<none>", 1000, resourceIni()), SKIN_LIBRARY);
    const std::size_t reloads = world.navigations(view()).size();
    receive(packetText(PKT_BNR, {{"RES_DLL", SKIN_LIBRARY}}));
    world.runUntilIdle();
    EXPECT_EQ(world.navigations(view()).size(), reloads);
    // An empty one returns to the program's own resources.
    receive(packetText(PKT_BNR, {{"RES_DLL", ""}}));
    world.runUntilIdle();
    EXPECT_EQ(profileString("TACKLET", "RES_DLL", "<none>", 1000, resourceIni()), "");
    EXPECT_EQ(world.navigations(view()).back().modulePath, world.modulePath());
}

TEST_F(Tacklet, BannerPacketComparesItsLibraryWithAtMost255StoredCharacters)
{
    startConnected();
    // Paths of missing libraries: the comparison alone decides whether the page is reloaded.
    for (const std::size_t length : {std::size_t{255}, std::size_t{256}}) {
        const std::string library = world.root() + "/" + std::string(length - world.root().size() - 1, 'x');
        ASSERT_EQ(library.size(), length);
        receive(packetText(PKT_BNR, {{"RES_DLL", library}}));
        world.runUntilIdle();
        // The file keeps the whole path as the packet gave it.
        EXPECT_EQ(profileString("TACKLET", "RES_DLL", "", 1000, resourceIni()), library);
        const std::size_t reloads = world.navigations(view()).size();
        receive(packetText(PKT_BNR, {{"RES_DLL", library}}));
        world.runUntilIdle();
        // Read back, the stored value is cut at 255 characters: a longer path never matches.
        EXPECT_EQ(world.navigations(view()).size(), reloads + (length > 255 ? 1 : 0)) << length;
    }
}

TEST_F(Tacklet, SameVersionStartsOnlyTheNoOpTimer)
{
    startConnected();
    receive(packetText(PKT_VER, {{"VER", "2.0"}, {"PGSZ", "8"}}));
    EXPECT_TRUE(hasTimer(frame, TIMER_NO_UPDATE));
    EXPECT_FALSE(hasTimer(frame, TIMER_UPDATE));
    ASSERT_EQ(calls("startPage").back().size(), 3u);
    EXPECT_EQ(calls("startPage").back()[1], "8");
    world.advance(2000);
    EXPECT_FALSE(hasTimer(frame, TIMER_NO_UPDATE));
    EXPECT_FALSE(hasTimer(frame, TIMER_UPDATE));
}

TEST_F(Tacklet, AnotherVersionFetchesTheInstructionsTwoSecondsLater)
{
    pushsim::WebServer web;
    if (!web.listen(8090))
        GTEST_SKIP() << "the instruction address's port 8090 is taken on this machine";
    web.serve("/tackletSetup.aspx", "", "text/plain");
    startConnected();
    std::size_t fetched = 0;
    for (const std::string version : {"2.1", ""}) {
        const std::int64_t dispatched = receive(packetText(PKT_VER, {{"VER", version}}));
        world.advance(dispatched + 1999 - world.now());
        EXPECT_EQ(web.requests().size(), fetched) << version;
        world.advance(1);
        ASSERT_EQ(web.requests().size(), ++fetched) << version;
        EXPECT_EQ(web.requests().back().path, "/tackletSetup.aspx");
        EXPECT_FALSE(hasTimer(frame, TIMER_UPDATE));
    }
}

TEST_F(Tacklet, ThreeNotesClosedOneByOneByTheirPages)
{
    startConnected();
    for (int i = 0; i < 3; ++i)
        receive(packetText(PKT_MSG, {{"P-TIT", "note " + std::to_string(i)}}));
    ASSERT_EQ(serials(), (std::vector<int>{0, 1, 2}));
    std::vector<Handle> windows;
    for (const auto& note : mainFrame().NoteWindows())
        windows.push_back(note->handle());

    jscommand(mainFrame().NoteWindows()[1]->BrowserHandle(), {"1", "6"});
    EXPECT_EQ(serials(), (std::vector<int>{0, 2}));
    EXPECT_FALSE(isWindow(windows[1]));
    // A second close for the same serial finds nothing.
    jscommand(mainFrame().NoteWindows()[0]->BrowserHandle(), {"1", "6"});
    EXPECT_EQ(serials(), (std::vector<int>{0, 2}));
    jscommand(mainFrame().NoteWindows()[0]->BrowserHandle(), {"0", "6"});
    jscommand(mainFrame().NoteWindows()[0]->BrowserHandle(), {"2", "6"});
    EXPECT_TRUE(serials().empty());
    EXPECT_FALSE(isWindow(windows[0]) || isWindow(windows[2]));
}

TEST_F(Tacklet, BurstOfTenIsDispatchedFourFourTwo)
{
    startConnected();
    std::string burst;
    for (int i = 0; i < 10; ++i)
        burst += packetText(PKT_CALL, {{"FUNC", "f"}, {"P0", std::to_string(i)}}) + "\r\n\0"s;
    ASSERT_TRUE(server.sendRaw(burst));
    ASSERT_TRUE(world.advanceUntil([&] { return !calls("f").empty(); }, 2000, 1, 5ms));
    std::map<std::int64_t, int> perTick;
    world.advance(300);
    for (const auto& call : world.pageCalls(view(), "f"))
        ++perTick[call.time];
    std::vector<int> counts;
    for (const auto& [time, count] : perTick)
        counts.push_back(count);
    EXPECT_EQ(counts, (std::vector<int>{4, 4, 2}));
    ASSERT_EQ(calls("f").size(), 10u);
    EXPECT_EQ(calls("f")[9], (Args{"9"}));
}

TEST_F(Tacklet, AnIdleProgramIsNotWokenAndANoteThatArrivesGoesAtOnce)
{
    startConnected();
    world.advance(1000);
    EXPECT_FALSE(hasTimer(frame, TIMER_DISPATCH));
    // The note is handed over when it arrives, not at a tick; one tick follows to see whether
    // more came, and then the dispatch sleeps again.
    const std::int64_t arrived = receive(packetText(PKT_CALL, {{"FUNC", "f"}}));
    EXPECT_EQ(world.pageCalls(view(), "f").back().time, arrived);
    EXPECT_TRUE(hasTimer(frame, TIMER_DISPATCH));
    world.advance(100);
    EXPECT_FALSE(hasTimer(frame, TIMER_DISPATCH));
}

TEST_F(Tacklet, ABurstOfFiveMegabytesOfNotesIsShownWholeAndInOrder)
{
    startConnected();
    // More than the receive queue holds, arriving at once: nothing may be lost.
    std::string burst;
    int count = 0;
    while (burst.size() < 5 * 1024 * 1024) {
        burst += packetText(PKT_MSG, {{"P-TIT", "note " + std::to_string(count)}, {"P-WW", "300"}, {"P-HH", "200"},
                                      {"P-MSG", std::string(100000, 'x')}}) + kTerminator;
        ++count;
    }
    std::thread sender([&] { EXPECT_TRUE(server.sendRaw(burst)); });
    EXPECT_TRUE(world.advanceUntil([&] { return mainFrame().NoteWindows().size() >= static_cast<std::size_t>(count); },
                                   60000, 10, 5ms));
    sender.join();
    ASSERT_EQ(mainFrame().NoteWindows().size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(mainFrame().NoteWindows()[i]->m_nSerial, i);
        EXPECT_EQ(windowText(mainFrame().NoteWindows()[i]->handle()), "note " + std::to_string(i));
    }
}

TEST_F(Tacklet, AfterFiveMegabytesWithoutATerminatorTheNextNoteIsShown)
{
    startConnected();
    // Text that can never become a packet is dropped, up to its end; the note behind it is not.
    const std::string junk = "<PKT><GBN>3</GBN><P-TIT>lost</P-TIT>" + std::string(5 * 1024 * 1024, 'x');
    const std::string note = packetText(PKT_MSG, {{"P-TIT", "kept"}});
    std::thread sender([&] { EXPECT_TRUE(server.sendRaw(junk + kTerminator + note + kTerminator)); });
    // The event thread works through the 5 MB in real time (slowly under the sanitizers), while
    // its wake-ups move the virtual clock on in short steps: the wait is bounded in real time.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (mainFrame().NoteWindows().empty() && std::chrono::steady_clock::now() < giveUp)
        world.advanceUntil([&] { return !mainFrame().NoteWindows().empty(); }, 100, 10, 5ms);
    EXPECT_FALSE(mainFrame().NoteWindows().empty());
    sender.join();
    world.advance(1000);
    ASSERT_EQ(mainFrame().NoteWindows().size(), 1u);
    EXPECT_EQ(windowText(mainFrame().NoteWindows()[0]->handle()), "kept");
}

TEST_F(Tacklet, FailureDuringDispatchShowsOneErrorAndTheRestWaitsForTheNextTick)
{
    startConnected();
    // The page object model fails inside the first call.
    world.definePageFunction(view(), "boom", [](const Args&) -> sim::World::PageValue {
        throw std::runtime_error("the page object model failed");
    });
    std::string burst;
    for (const char* function : {"boom", "f", "f"})
        burst += packetText(PKT_CALL, {{"FUNC", function}}) + kTerminator;
    ASSERT_TRUE(server.sendRaw(burst));
    ASSERT_TRUE(world.advanceUntil([&] { return !world.messageBoxes().empty(); }, 2000, 1, 5ms));
    ASSERT_EQ(world.messageBoxes().size(), 1u);
    EXPECT_EQ(world.messageBoxes()[0].text, "ERROR");
    EXPECT_EQ(world.messageBoxes()[0].caption, loadString(IDS_APP_TITLE));
    EXPECT_EQ(world.messageBoxes()[0].buttons, Buttons::Ok);
    EXPECT_TRUE(calls("f").empty());
    world.advance(100);
    EXPECT_EQ(calls("f").size(), 2u);
    EXPECT_EQ(world.messageBoxes().size(), 1u);
}

TEST_F(Tacklet, CallSkipsEmptyArgumentsAndOtherKindsAreIgnored)
{
    startConnected();
    receive(packetText(PKT_CALL, {{"FUNC", "setView"}, {"P0", ""}, {"P1", "3"}}));
    EXPECT_EQ(calls("setView"), (std::vector<Args>{{"3"}}));
    const Rect place = windowRect(frame);
    receive("<PKT><GBN>1</GBN><FUNC>setView</FUNC></PKT>");
    receive("<PKT><GBN>100</GBN><FUNC>setView</FUNC></PKT>");
    receive("<PKT><FUNC>setView</FUNC></PKT>");
    EXPECT_EQ(calls("setView").size(), 1u);
    EXPECT_EQ(windowRect(frame), place);
    EXPECT_TRUE(mainFrame().NoteWindows().empty());
}

TEST_F(Tacklet, BannerWithTheCurrentAndWithANewSize)
{
    startConnected();
    receive(packetText(PKT_VER, {{"VER", "2.0"}, {"WW", "300"}, {"HH", "200"}}));
    showWindow(frame, Show::Normal);
    // The user has moved the frame; the same size leaves it there.
    moveWindow(frame, {100, 100, 400, 300});
    receive(packetText(PKT_BNR, {{"WW", "300"}, {"HH", "200"}, {"BNR", "b1"}, {"PGSZ", "0"}}));
    EXPECT_EQ(windowRect(frame), (Rect{100, 100, 400, 300}));
    EXPECT_EQ(calls("setBnr").back(), (Args{"b1", "0"}));
    // A new size goes back to the corner; visibility stays.
    receive(packetText(PKT_BNR, {{"WW", "500"}, {"HH", "400"}, {"BNR", "b2"}}));
    EXPECT_EQ(windowRect(frame), (Rect{1420, 640, 1920, 1040}));
    EXPECT_TRUE(isVisible(frame));
    EXPECT_EQ(calls("setBnr").back(), (Args{"b2", ""}));
    // The stored library was empty and so was the packet's: nothing written.
    EXPECT_EQ(profileString("TACKLET", "RES_DLL", "<none>", 100, resourceIni()), "<none>");
}

TEST_F(Tacklet, FrameSizesFromTheServerAreLimitedToTheScreenWhateverTheirValue)
{
    startConnected();
    // Beyond the int range, a size saturates; either way the frame is no larger than the screen
    // (1920 x 1080) and no smaller than nothing, and stands in the corner above the taskbar.
    receive(packetText(PKT_VER, {{"VER", "2.0"}, {"WW", "2147483648"}, {"HH", "-2147483649"}}));
    EXPECT_EQ(windowRect(frame), (Rect{0, 1040, 1920, 1040}));
    receive(packetText(PKT_BNR, {{"WW", "-2147483648"}, {"HH", "99999999999999999999"}}));
    EXPECT_EQ(windowRect(frame), (Rect{1920, -40, 1920, 1040}));
    // The same size again leaves the frame where the user put it.
    moveWindow(frame, {10, 10, 10, 1090});
    receive(packetText(PKT_BNR, {{"WW", "-2147483648"}, {"HH", "2147483647"}}));
    EXPECT_EQ(windowRect(frame), (Rect{10, 10, 10, 1090}));
    jscommand(view(), {"1", "7"});
    EXPECT_EQ(windowRect(frame), (Rect{1920, -40, 1920, 1040}));
    // A size within the screen is taken exactly.
    receive(packetText(PKT_BNR, {{"WW", "1920"}, {"HH", "-1"}}));
    EXPECT_EQ(windowRect(frame), (Rect{0, 1040, 1920, 1040}));
}

TEST_F(Tacklet, ReadViewerIsSharedByTwoReads)
{
    startConnected();
    world.definePageFunction(view(), "getPacket", [](const Args& args) {
        return sim::World::PageValue::Text(args[0] == "9" ? "" : packetText(PKT_MSG, {{"P-TIT", "row " + args[0]}}));
    });
    jscommand(view(), {"2", "8"});
    jscommand(view(), {"3", "8"});
    EXPECT_EQ(serials(), (std::vector<int>{kReadViewerSerial}));
    EXPECT_EQ(calls("getPacket"), (std::vector<Args>{{"2"}, {"3"}}));
    // An empty row opens nothing.
    jscommand(mainFrame().NoteWindows()[0]->BrowserHandle(), {std::to_string(kReadViewerSerial), "6"});
    jscommand(view(), {"9", "8"});
    EXPECT_TRUE(serials().empty());
}

TEST_F(Tacklet, TheLowerRightCornerSizesTheMainWindowDownTo430By270)
{
    startConnected();
    receive(packetText(PKT_VER, {{"VER", "2.0"}, {"WW", "520"}, {"HH", "420"}}));
    showWindow(frame, Show::ShowNA);
    const Rect start = windowRect(frame);
    ASSERT_EQ(start.width(), 520);
    // Presses inside the page: only the corner square of the bottom bar starts a sizing drag.
    const Handle page = view();
    for (const Point at : {Point{400, 300}, Point{496, 396}, Point{519, 419}, Point{497, 419}}) {
        const std::size_t before = world.drags().size();
        world.leftButtonDown(page, at);
        world.runUntilIdle();
        const bool corner = at.x >= 520 - 23 && at.y >= 420 - 23;
        ASSERT_EQ(world.drags().size(), before + (corner ? 1 : 0)) << at.x << "," << at.y;
        if (corner) {
            EXPECT_EQ(world.drags().back().hitTest, HTGROWBOX);
        }
    }
    // The desktop sizes the window as the pointer moves; too small a size is refused.
    const struct {
        int width, height;
        Rect expected;
    } steps[] = {
        {600, 500, {start.left, start.top, start.left + 600, start.top + 500}},
        {430, 270, {start.left, start.top, start.left + 430, start.top + 270}},
        {429, 300, {start.left, start.top, start.left + 430, start.top + 270}},
        {500, 269, {start.left, start.top, start.left + 430, start.top + 270}},
    };
    for (const auto& step : steps) {
        world.moveByDesktop(frame, {start.left, start.top, start.left + step.width, start.top + step.height});
        EXPECT_EQ(windowRect(frame), step.expected) << step.width << "x" << step.height;
        EXPECT_EQ(clientRect(view()), (Rect{0, 0, step.expected.width(), step.expected.height()}));
    }
}

TEST_F(Tacklet, ReadViewerAndCalendarClosedByTheDesktopOpenAgain)
{
    startConnected();
    world.definePageFunction(view(), "getPacket", [](const Args& args) {
        return sim::World::PageValue::Text(packetText(PKT_MSG, {{"P-TIT", "row " + args[0]}, {"P-WND", "1"}}));
    });
    const std::string calendar = packetText(PKT_MSG, {{"IDX", "30001"}, {"P-WND", "9"}, {"P-TIT", "cal"}});
    // A note that stays open while the others come and go.
    receive(packetText(PKT_MSG, {{"P-TIT", "note"}}));
    for (int round = 1; round <= 2; ++round) {
        jscommand(view(), {"2", "8"});
        jscommand(view(), {calendar, "9"});
        world.advance(200);
        ASSERT_EQ(serials(), (std::vector<int>{0, kReadViewerSerial, 30001})) << "round " << round;
        const Handle viewer = mainFrame().NoteWindows()[1]->handle();
        const Handle page = mainFrame().NoteWindows()[2]->handle();
        EXPECT_TRUE(isVisible(viewer) && isVisible(page)) << "round " << round;
        // Alt+F4, or the window manager's close button, on each.
        world.closeByDesktop(viewer);
        world.closeByDesktop(page);
        world.runUntilIdle();
        EXPECT_FALSE(isWindow(viewer) || isWindow(page)) << "round " << round;
        EXPECT_EQ(serials(), (std::vector<int>{0})) << "round " << round;
    }
    EXPECT_TRUE(isVisible(mainFrame().NoteWindows()[0]->handle()));
}

TEST_F(Tacklet, OpenPacketRaisesAnOpenWindowWithoutNewContent)
{
    startConnected();
    const std::string calendar = packetText(PKT_MSG, {{"IDX", "40001"}, {"P-TIT", "cal"}});
    jscommand(view(), {calendar, "9"});
    ASSERT_EQ(serials(), (std::vector<int>{40001}));
    const Handle window = mainFrame().NoteWindows()[0]->handle();
    const Handle browser = mainFrame().NoteWindows()[0]->BrowserHandle();
    world.advance(200);
    const std::size_t loads = world.navigations(browser).size();
    const Rect place = windowRect(window);
    receive(packetText(PKT_MSG, {{"P-TIT", "other"}}));
    world.advance(200);
    ASSERT_NE(zOrder().front(), window);

    jscommand(view(), {packetText(PKT_MSG, {{"IDX", "40001"}, {"P-TIT", "new"}}), "9"});
    world.advance(200);
    EXPECT_EQ(serials(), (std::vector<int>{40001, 0}));
    EXPECT_EQ(zOrder().front(), window);
    EXPECT_TRUE(isVisible(window));
    EXPECT_EQ(windowRect(window), place);
    EXPECT_EQ(world.navigations(browser).size(), loads);
}

TEST_F(Tacklet, ShowMainSetsTheViewAndShowsTheFrameInTheCorner)
{
    startConnected();
    receive(packetText(PKT_VER, {{"VER", "2.0"}, {"WW", "400"}, {"HH", "300"}}));
    const Handle other = world.placeTaskbar(kTaskbar);
    ASSERT_TRUE(setForegroundWindow(other));
    // Hidden: shown in the corner without being activated.
    jscommand(view(), {"4", "7"});
    EXPECT_EQ(calls("setView").back(), (Args{"4"}));
    EXPECT_TRUE(isVisible(frame));
    EXPECT_EQ(windowRect(frame), (Rect{1520, 740, 1920, 1040}));
    EXPECT_EQ(zOrder().front(), frame);
    EXPECT_NE(foregroundWindow(), frame);
    // Visible, moved away by the user: back to the corner and activated.
    moveWindow(frame, {10, 10, 410, 310});
    jscommand(view(), {"2", "7"});
    EXPECT_EQ(windowRect(frame), (Rect{1520, 740, 1920, 1040}));
    EXPECT_EQ(foregroundWindow(), frame);
    // The focus goes on to the list page's view.
    setFocus(frame);
    EXPECT_EQ(focusWindow(), childById(frame, AFX_IDW_PANE_FIRST));
    // Page numbers change nothing.
    const std::size_t pageCalls = world.pageCalls().size();
    jscommand(view(), {"3", "5"});
    EXPECT_EQ(world.pageCalls().size(), pageCalls);
    EXPECT_EQ(windowRect(frame), (Rect{1520, 740, 1920, 1040}));
}

TEST_F(Tacklet, ExitAnsweredNoChangesNothingAndYesEndsTheProgram)
{
    startConnected();
    world.answerMessageBoxes({IDNO});
    chooseFromTray(ID_EXIT);
    ASSERT_EQ(world.messageBoxes().size(), 1u);
    EXPECT_EQ(world.messageBoxes()[0].text, "Tacklet를 종료 하시겠습니까?");
    EXPECT_EQ(world.messageBoxes()[0].buttons, Buttons::YesNo);
    EXPECT_TRUE(isWindow(frame));
    EXPECT_TRUE(world.trayIcon().has_value());
    EXPECT_TRUE(mainFrame().IsConnected());
    EXPECT_TRUE(hasTimer(frame, TIMER_KEEPALIVE) && hasTimer(frame, TIMER_RECONNECT));

    world.answerMessageBoxes({IDYES});
    world.chooseMenuItems({ID_EXIT});
    ASSERT_TRUE(world.clickTray(WM_RBUTTONUP));
    // The loop ends by itself once the frame is gone.
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(isWindow(frame));
    EXPECT_FALSE(world.trayIcon().has_value());
    EXPECT_TRUE(server.waitForPeerClose(kWait));
}

TEST_F(Tacklet, AlarmSwitchedOffSurvivesARestart)
{
    start();
    chooseFromTray(ID_ALARM);
    ASSERT_EQ(world.menus().size(), 1u);
    const auto checked = [](const Menu& menu) {
        for (const auto& item : menu.items)
            if (item.id == ID_ALARM)
                return item.checked;
        ADD_FAILURE() << "no alarm item";
        return false;
    };
    EXPECT_TRUE(checked(world.menus()[0].menu));
    EXPECT_EQ(stored("ALARM"), "0");

    restart();
    chooseFromTray(ID_ALARM);
    EXPECT_FALSE(checked(world.menus()[1].menu));
    EXPECT_EQ(stored("ALARM"), "1");
    ASSERT_TRUE(world.clickTray(WM_RBUTTONUP));
    world.runUntilIdle();
    EXPECT_TRUE(checked(world.menus()[2].menu));
}

TEST_F(Tacklet, CloseAllNotes)
{
    startConnected();
    chooseFromTray(ID_CLOSE_ALL_NOTES);   // with none open
    EXPECT_TRUE(serials().empty());
    receive(packetText(PKT_MSG, {{"P-TIT", "a"}}));
    receive(packetText(PKT_MSG, {{"P-TIT", "b"}}));
    const Handle first = mainFrame().NoteWindows()[0]->handle();
    const Handle second = mainFrame().NoteWindows()[1]->handle();
    chooseFromTray(ID_CLOSE_ALL_NOTES);
    EXPECT_TRUE(serials().empty());
    EXPECT_FALSE(isWindow(first) || isWindow(second));
    // Serials go on counting.
    receive(packetText(PKT_MSG, {{"P-TIT", "c"}}));
    EXPECT_EQ(serials(), (std::vector<int>{2}));
}

TEST_F(Tacklet, TrayClicksCloseAboutAndMinimumSize)
{
    start();
    ASSERT_TRUE(world.clickTray(WM_LBUTTONUP));
    world.runUntilIdle();
    EXPECT_TRUE(isVisible(frame));
    post(frame, WM_CLOSE);
    world.runUntilIdle();
    EXPECT_TRUE(isWindow(frame));
    EXPECT_FALSE(isVisible(frame));
    ASSERT_TRUE(world.clickTray(WM_LBUTTONDBLCLK));
    world.runUntilIdle();
    EXPECT_TRUE(isVisible(frame));
    EXPECT_EQ(foregroundWindow(), frame);

    chooseFromTray(ID_APP_ABOUT);
    ASSERT_EQ(world.dialogs().size(), 1u);
    EXPECT_EQ(world.dialogs()[0].dialog.caption, "Tacklet 정보");

    moveWindow(frame, {1000, 500, 1500, 900});
    struct Case {
        Rect proposed;
        Rect expected;
    };
    for (const Case& c : {Case{{0, 0, 429, 400}, {1000, 500, 1500, 900}}, Case{{0, 0, 600, 269}, {1000, 500, 1500, 900}},
                          Case{{0, 0, 430, 270}, {0, 0, 430, 270}}}) {
        Rect rect = c.proposed;
        send(frame, WM_SIZING, 0, reinterpret_cast<LParam>(&rect));
        EXPECT_EQ(rect, c.expected);
    }
}

} // namespace
