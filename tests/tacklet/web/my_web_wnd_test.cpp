// Popup windows: creation, placement per kind, hand-over, closing, sounds, fade-in, shape, the
// read viewer and dragging.

#include "tests/tacklet/web/web_fixture.h"

#include "platform/files.h"
#include "platform/loop.h"
#include "platform/resources.h"
#include "tacklet/web/imp_idispatch.h"

#include <algorithm>
#include <optional>

using namespace platform;
using namespace tacklet;
using namespace webtest;

namespace {

using Popups = WebTest;

// True when the extended style carries WS_EX_TOPMOST; placed notes are expected to have it, and
// the read viewer is not.
bool IsTopmost(Handle window) { return (windowExStyle(window) & WS_EX_TOPMOST) != 0; }
// True while WS_EX_LAYERED is set; the fade-in keeps it through the last step and drops it one
// tick later.
bool IsLayered(Handle window) { return (windowExStyle(window) & WS_EX_LAYERED) != 0; }

// Open only creates and numbers the popup, so this is its state before any packet. It is hidden
// and 500 x 500 off screen, layered with no opacity set yet, and its browser child has loaded
// nothing.
TEST_F(Popups, AreCreatedHiddenOffScreenAsLayeredToolWindowsWithASilentBrowser)
{
    CMyWebWnd& popup = main->Open(0);
    const Handle w = popup.handle();
    EXPECT_EQ(findWindow("Orvane-BrowserWnd", "Orvane-BrowserWnd"), w);
    EXPECT_FALSE(isVisible(w));
    EXPECT_EQ(windowRect(w), (Rect{-1000, -1000, -500, -500}));
    EXPECT_EQ(windowStyle(w), WS_POPUP);
    EXPECT_EQ(windowExStyle(w), WS_EX_TOOLWINDOW | WS_EX_LAYERED);
    EXPECT_EQ(parentWindow(w), desktopWindow());
    EXPECT_FALSE(windowOpacity(w));

    // The browser child is found by its fixed id and must cover the popup's rectangle exactly.
    const Handle browser = childById(w, CMyWebWnd::kBrowserId);
    ASSERT_NE(browser, 0u);
    EXPECT_EQ(browser, popup.BrowserHandle());
    EXPECT_EQ(windowRect(browser), windowRect(w));
    EXPECT_TRUE(world.browser(browser)->silent);
    EXPECT_TRUE(world.navigations(browser).empty());
}

// Each case runs twice, once above a 40 px taskbar at the bottom and once with none. Kinds none
// and 1 ignore P-LEFT/P-TOP and take the bottom-right corner at 300 x 200. Kinds 2 and 3 get 237 x
// 125 and 237 x 30 there, whatever P-WW/P-HH say. Only kind 9 uses the given place, or 0, 0
// without one, and takes the foreground.
TEST_F(Popups, EachKindTakesItsPageSizeAndPlaceAboveTheTaskbar)
{
    struct Case {
        const char* kind;   // P-WND, or nullptr for none
        bool position;      // P-LEFT 100 and P-TOP 50 given
        // Resource id of the page the browser is sent to for this kind.
        int page;
        Rect withTaskbar;
        Rect withoutTaskbar;
        // Whether the popup ends up as the foreground window.
        bool activated;
    } cases[] = {
        {nullptr, true, 326, {1620, 840, 1920, 1040}, {1620, 880, 1920, 1080}, false},
        {"1", false, 326, {1620, 840, 1920, 1040}, {1620, 880, 1920, 1080}, false},
        {"2", true, 327, {1683, 915, 1920, 1040}, {1683, 955, 1920, 1080}, false},
        {"3", true, 345, {1683, 1010, 1920, 1040}, {1683, 1050, 1920, 1080}, false},
        {"9", true, 346, {100, 50, 400, 250}, {100, 50, 400, 250}, true},
        {"9", false, 346, {0, 0, 300, 200}, {0, 0, 300, 200}, true},
    };
    // Each popup gets its own serial number, which comes back as the second argument of every
    // setPacket call.
    int serial = 0;
    for (bool taskbar : {true, false}) {
        if (taskbar)
            world.placeTaskbar({0, 1040, 1920, 1080});
        else
            world.removeTaskbar();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.kind ? c.kind : "none") + (c.position ? " placed" : "") +
                         (taskbar ? " with taskbar" : " without taskbar"));
            // The main window is made foreground first, so the check after placement tells whether
            // the popup itself took the foreground.
            setForegroundWindow(main->handle());
            CMyWebWnd& popup = main->Open(serial);
            Packet packet(Note({{"P-TIT", "제목"}, {"P-WW", "300"}, {"P-HH", "200"}}));
            if (c.position) {
                packet.AddTag("P-LEFT", "100");
                packet.AddTag("P-TOP", "50");
            }
            if (c.kind)
                packet.AddTag("P-WND", c.kind);
            // The time of the show; placement and both hand-overs are measured from it.
            const std::int64_t shown = world.now();
            popup.ShowPacket(packet.GetText());
            const Handle b = popup.BrowserHandle();
            // ShowPacket navigates at once, exactly one time, to a page in the program's own
            // module.
            ASSERT_EQ(world.navigations(b).size(), 1u);
            EXPECT_EQ(world.navigations(b)[0].modulePath, world.modulePath());
            EXPECT_EQ(world.navigations(b)[0].id, c.page);
            EXPECT_EQ(windowText(popup.handle()), "제목");

            // Placement waits exactly 100 ms: the popup is still hidden at 99 and shown at 100.
            world.advance(99);
            EXPECT_FALSE(isVisible(popup.handle()));
            world.advance(1);
            EXPECT_TRUE(isVisible(popup.handle()));
            // For kind 1 with the taskbar, the right edge is at 1920 and the bottom on the
            // taskbar's top at 1040, so 300 x 200 gives (1620, 840)-(1920, 1040); without the
            // taskbar the bottom is the screen's 1080.
            EXPECT_EQ(windowRect(popup.handle()), taskbar ? c.withTaskbar : c.withoutTaskbar);
            EXPECT_TRUE(IsTopmost(popup.handle()));
            EXPECT_EQ(foregroundWindow() == popup.handle(), c.activated);
            EXPECT_EQ(windowRect(b), windowRect(popup.handle()));

            // The page gets the packet at placement and once more a second later.
            world.advance(1000);
            const auto handOvers = world.pageCalls(b, "setPacket");
            ASSERT_EQ(handOvers.size(), 2u);
            for (const auto& call : handOvers)
                EXPECT_EQ(call.arguments, (std::vector<std::string>{packet.GetText(), std::to_string(serial)}));
            EXPECT_EQ(handOvers[0].time, shown + 100);
            EXPECT_EQ(handOvers[1].time, shown + 1100);
            ++serial;
        }
    }
}

// On a 1280 x 1024 screen a 300 x 200 note takes the bottom-right corner of what the panel leaves.
// A bottom panel lifts it to end at 984, and a right panel moves its right edge to 1220. A top or
// left panel leaves it at (1280, 1024).
TEST_F(Popups, StayOnTheScreenBesideAPanelOnAnyEdge)
{
    world.setScreen({0, 0, 1280, 1024});
    struct Case {
        const char* edge;
        Rect panel;
        Rect note;
    } cases[] = {
        {"bottom", {0, 984, 1280, 1024}, {980, 784, 1280, 984}},
        {"right", {1220, 0, 1280, 1024}, {920, 824, 1220, 1024}},
        {"top", {0, 0, 1280, 32}, {980, 824, 1280, 1024}},
        {"left", {0, 0, 64, 1024}, {980, 824, 1280, 1024}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        world.placeTaskbar(c.panel);
        CMyWebWnd& popup = main->Open(serial++);
        popup.ShowPacket(Note({{"P-WW", "300"}, {"P-HH", "200"}}));
        // 100 ms is the placement delay after the show.
        world.advance(100);
        EXPECT_EQ(windowRect(popup.handle()), c.note) << c.edge;
    }
}

// The second note is opened 40 ms after the first, before the first is placed at 100 ms. Both
// still land on the same corner rectangle, with the newer one above.
TEST_F(Popups, NotesArrivingTogetherShareTheCornerWithTheNewestOnTop)
{
    world.placeTaskbar({0, 1040, 1920, 1080});
    const std::string note = Note({{"P-WW", "300"}, {"P-HH", "200"}});
    CMyWebWnd& first = main->Open(0);
    first.ShowPacket(note);
    world.advance(40);
    CMyWebWnd& second = main->Open(1);
    second.ShowPacket(note);
    world.advance(200);
    EXPECT_EQ(windowRect(first.handle()), windowRect(second.handle()));
    const auto order = zOrder();
    // Index of a window in zOrder; a smaller index means higher up, so the newer note must come
    // first.
    const auto at = [&](Handle h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
    EXPECT_LT(at(second.handle()), at(first.handle()));
}

// A positive P-CLOSESEC asks the page to close through onWebExit that many seconds after the show.
// With 0, negative or too-large values nothing is asked within the minute watched here.
TEST_F(Popups, CloseAfterPCloseSecThroughTheirPage)
{
    struct Case {
        const char* closeSec;
        // Time from placement to the onWebExit call, or nullopt when no call may come.
        std::optional<std::int64_t> askedAfterPlacement;
    } cases[] = {
        {"5", 4900},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        // 4294968 s in milliseconds does not fit 32 bits: the window waits as long as a timer can.
        {"4294968", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeSec);
        CMyWebWnd& popup = main->Open(12);
        const Handle w = popup.handle();
        const Handle b = popup.BrowserHandle();
        // The page answers onWebExit with the close command carrying serial 12, and that is how
        // the close reaches the main window.
        ActAsPopupPage(b);
        // Clearing the log first means only this case's messages are compared.
        main->posted.clear();
        popup.ShowPacket(Note({{"P-WW", "300"}, {"P-HH", "200"}, {"P-CLOSESEC", c.closeSec}}));
        // Placement comes 100 ms after the show, so P-CLOSESEC 5 gives 5000 - 100 = 4900 ms after
        // placement.
        const std::int64_t placed = world.now() + 100;
        world.advance(60'000);
        const auto asked = world.pageCalls(b, "onWebExit");
        if (!c.askedAfterPlacement) {
            EXPECT_TRUE(asked.empty());
            EXPECT_TRUE(isWindow(w));
            // No close came, so the popup is dropped here; the closing cases expect the list to be
            // empty after their own close.
            main->popups.clear();
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].time - placed, *c.askedAfterPlacement);
        EXPECT_EQ(main->posted, (std::vector<TestMainWindow::Posted>{{WM_NOTE_CLOSED, 12, ""}}));
        EXPECT_FALSE(isWindow(w));
        EXPECT_TRUE(main->popups.empty());
    }
}

TEST_F(Popups, ATimedNoteWhosePageIsSlowToLoadIsClosedByItsOwnSerialWheneverThePageComesUp)
{
    // While the page is away the packet is handed over again every second (0.1, 1.1, 2.1 s ...)
    // and the close is asked again every second from its time on.
    struct Case {
        const char* closeSec;
        std::int64_t pageUp;     // ms after the packet was shown
        std::int64_t closed;     // when the close request reaches the page
        std::int64_t handedTo;   // when the packet first reaches the page
    } cases[] = {
        // Up after a hand-over and a close request both found no page: the hand-over at 3.1 s
        // reaches it, the close at 4 s.
        {"1", 3'050, 4'000, 3'100},
        // Up between the hand-over at 1.1 s and the close request at 2 s: the packet goes with
        // the close request, or the page's answer would name no window and the note would stay.
        {"2", 1'500, 2'000, 2'000},
        // Up long before its time.
        {"5", 3'050, 5'000, 3'100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("P-CLOSESEC ") + c.closeSec + ", page up at " + std::to_string(c.pageUp));
        CMyWebWnd& popup = main->Open(7);
        const Handle w = popup.handle();
        const Handle b = popup.BrowserHandle();
        ActAsPopupPage(b);
        main->posted.clear();
        const std::int64_t shown = world.now();
        popup.ShowPacket(Note({{"P-WW", "300"}, {"P-HH", "200"}, {"P-CLOSESEC", c.closeSec}}));
        // The document goes away right after the show, so every call from the hand-over at 100 ms
        // on finds no page until pageUp.
        world.setDocumentReady(b, false);
        world.advance(c.pageUp);
        world.setDocumentReady(b, true);
        world.advance(10'000);

        const auto handedOver = world.pageCalls(b, "setPacket");
        // Earlier calls failed for lack of a document; the first call that reached the page is the
        // one timed.
        const auto reached = std::find_if(handedOver.begin(), handedOver.end(),
                                          [](const auto& call) { return call.status == CallStatus::Ok; });
        ASSERT_NE(reached, handedOver.end());
        EXPECT_EQ(reached->time - shown, c.handedTo);
        // The packet that reached the page names serial 7, so the page's close answer names this
        // window.
        EXPECT_EQ(reached->arguments[1], "7");
        const auto asked = world.pageCalls(b, "onWebExit");
        ASSERT_FALSE(asked.empty());
        // The close is asked again after each failure; only the last request reaches the page.
        EXPECT_EQ(asked.back().status, CallStatus::Ok);
        EXPECT_EQ(asked.back().time - shown, c.closed);
        // However many times the close was asked, the main window hears of it once.
        EXPECT_EQ(main->posted, (std::vector<TestMainWindow::Posted>{{WM_NOTE_CLOSED, 7, ""}}));
        EXPECT_FALSE(isWindow(w));
        main->popups.clear();
    }
}

// The ALARM key is rewritten before each case and the sounds follow it, so the setting is read
// when a note is shown. Every sound is expected to start at placement.
TEST_F(Popups, SoundAlertsByKindAlertLevelAndTheAlarmSettingReadEachTime)
{
    struct Case {
        const char* alarm;   // ALARM in Orvane.ini; nullptr: the key is missing (on)
        const char* kind;
        const char* alert;   // P-ALM
        std::vector<int> sounds;
        // Whether the first sound is cut off the moment it starts; the table expects this only
        // where two sounds play.
        bool firstCutAtOnce;
    } cases[] = {
        {"0", "1", "2", {316}, false},
        {"1", "1", "2", {316, 316}, true},
        {"1", "2", "2", {316, 351}, true},
        {"0", "1", "1", {}, false},
        {nullptr, "1", "1", {316}, false},
        {"1", "0", "1", {316}, false},
        {"1", "2", "1", {351}, false},
        {"1", "3", "5", {351}, false},
        {"1", "9", "1", {}, false},
        {"0", "9", "2", {316}, false},
        {"1", "1", "0", {}, false},
        {"1", "3", "-1", {}, false},
    };
    const std::string settings = app.MainSettingsPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ALARM ") + (c.alarm ? c.alarm : "missing") + ", P-WND " + c.kind + ", P-ALM " + c.alert);
        // Writing an empty file leaves the key missing; with kind 1 and P-ALM 1 that plays one
        // sound, where ALARM=0 plays none.
        ASSERT_TRUE(writeWholeFile(settings, c.alarm ? std::string("[Orvane]\nALARM=") + c.alarm + "\n" : ""));
        // Sounds pile up across cases, so only those after this count belong to this note.
        const std::size_t before = world.sounds().size();
        CMyWebWnd& popup = main->Open(1);
        popup.ShowPacket(Note({{"P-WND", c.kind}, {"P-ALM", c.alert}, {"P-WW", "300"}, {"P-HH", "200"}}));
        // Sounds are expected at placement, 100 ms after the show.
        const std::int64_t placed = world.now() + 100;
        world.advance(3000);
        const std::vector<sim::World::Sound> played(world.sounds().begin() + static_cast<long>(before), world.sounds().end());
        std::vector<int> ids;
        for (const auto& sound : played) {
            ids.push_back(sound.programWave);
            EXPECT_EQ(sound.start, placed);
        }
        EXPECT_EQ(ids, c.sounds);
        if (!played.empty()) {
            EXPECT_EQ(played[0].cutOffAt == placed, c.firstCutAtOnce);
        }
        // Drops this case's popup so that the next Open with serial 1 is the only one.
        main->popups.clear();
    }
    // The flag the tray menu shows is not what decides.
    EXPECT_EQ(app.m_alarm, 1);
}

// With a resource library loaded, the page is navigated from that library and its script resolves
// to the library's copy. The sound still comes from the program's own waves.
TEST_F(Popups, TakePagesFromTheResourceLibraryButSoundsFromTheProgram)
{
    app.LoadResourceDll(SKIN_LIBRARY);
    ASSERT_NE(&currentResourceModule(), &programModule());
    CMyWebWnd& popup = main->Open(0);
    popup.ShowPacket(Note({{"P-ALM", "1"}}));
    world.advance(100);
    ASSERT_EQ(world.navigations(popup.BrowserHandle()).size(), 1u);
    EXPECT_EQ(world.navigations(popup.BrowserHandle())[0].modulePath, SKIN_LIBRARY);
    // The browser resolves the script reference against the module it navigated from.
    const auto script = world.resolveResource(popup.BrowserHandle(), "res:/JS/#313");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->bytes, "var skin = true;\n");
    ASSERT_EQ(world.sounds().size(), 1u);
    EXPECT_EQ(world.sounds()[0].programWave, 316);
}

// After placement at 100 ms the window is layered with no opacity. Each following 100 ms tick then
// sets one step: 51 twice, then up by 23 from 71 to 255. One tick after 255, the layered style and
// the opacity are removed and the fade timer is gone.
TEST_F(Popups, FadeInOverElevenStepsThenBecomeOrdinaryWindows)
{
    CMyWebWnd& popup = main->Open(0);
    const Handle w = popup.handle();
    popup.ShowPacket(Note({{"P-WW", "300"}, {"P-HH", "200"}}));
    world.advance(100);
    EXPECT_TRUE(IsLayered(w));
    EXPECT_FALSE(windowOpacity(w));   // not drawn before the first step
    std::vector<int> steps;
    for (int tick = 0; tick < 11; ++tick) {
        world.advance(100);
        ASSERT_TRUE(windowOpacity(w));
        steps.push_back(*windowOpacity(w));
    }
    EXPECT_EQ(steps, (std::vector<int>{51, 51, 71, 94, 117, 140, 163, 186, 209, 232, 255}));
    EXPECT_TRUE(IsLayered(w));
    world.advance(100);
    EXPECT_FALSE(IsLayered(w));
    EXPECT_FALSE(windowOpacity(w));
    // The fade timer, checked under its id, is no longer running.
    EXPECT_FALSE(hasTimer(w, 2506));
}

// Without opacity support the popup is shown plain and never layered, and no fade timer runs even
// two seconds later.
TEST_F(Popups, AreOpaqueAtOnceWhereTheDisplayCannotFade)
{
    world.setOpacitySupported(false);
    CMyWebWnd& popup = main->Open(0);
    popup.ShowPacket(Note({{"P-WW", "300"}, {"P-HH", "200"}}));
    world.advance(200);
    EXPECT_FALSE(IsLayered(popup.handle()));
    EXPECT_TRUE(isVisible(popup.handle()));
    world.advance(2000);
    EXPECT_FALSE(hasTimer(popup.handle(), 2506));
}

// Both kinds are placed together at 100 ms; only kind 3, the 237 x 30 strip, gets a window region.
TEST_F(Popups, OnlyTheAlarmStripHasThePointerShape)
{
    CMyWebWnd& strip = main->Open(0);
    strip.ShowPacket(Note({{"P-WND", "3"}}));
    CMyWebWnd& box = main->Open(1);
    box.ShowPacket(Note({{"P-WND", "2"}}));
    world.advance(100);
    // The strip's body spans 5..232 by 0..25, with a point running down to (118, 30) on the
    // strip's bottom edge; kind 2 keeps no region at all.
    const Region pointer{{{5, 0}, {5, 25}, {113, 25}, {118, 30}, {123, 25}, {232, 25}, {232, 0}, {5, 0}}};
    EXPECT_EQ(windowRegion(strip.handle()), pointer);
    EXPECT_EQ(windowRegion(box.handle()), Region{});
}

// The page is made not ready right after the show, so the hand-over at placement fails with
// NoDocument while the window is shown anyway. The hand-over a second later reaches the page,
// which is ready by then.
TEST_F(Popups, APageNotReadyAtPlacementGetsThePacketASecondLater)
{
    CMyWebWnd& popup = main->Open(3);
    const Handle b = popup.BrowserHandle();
    ActAsPopupPage(b);
    popup.ShowPacket(Note({{"P-WW", "300"}, {"P-HH", "200"}}));
    world.setDocumentReady(b, false);
    world.advance(100);
    EXPECT_TRUE(isVisible(popup.handle()));
    world.setDocumentReady(b, true);
    world.advance(1000);
    const auto calls = world.pageCalls(b, "setPacket");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].status, CallStatus::NoDocument);
    EXPECT_EQ(calls[1].status, CallStatus::Ok);
}

// The viewer keeps one object and one window, and each ShowReadPacket navigates it again to the
// same page. Its bottom-right corner sits at the main window's (1500, 1000). Kinds none and 0 grow
// the 300 x 200 size by 15 x 86 to 315 x 286, while kinds 1 and 9 keep it.
TEST_F(Popups, TheReadViewerSitsLeftOfTheMainWindowAndIsReloadedEachTime)
{
    struct Case {
        const char* kind;   // P-WND of the row's packet, nullptr for none
        Rect rect;
    } cases[] = {
        {nullptr, {1185, 714, 1500, 1000}},   // 300 x 200 grown by 15 x 86
        {"0", {1185, 714, 1500, 1000}},
        {"1", {1200, 800, 1500, 1000}},
        {"9", {1200, 800, 1500, 1000}},
    };
    // Serial 30000 is the number the viewer is opened with here and in the other viewer tests.
    CMyWebWnd& viewer = main->Open(30000);
    const Handle w = viewer.handle();
    const Handle b = viewer.BrowserHandle();
    std::size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind ? c.kind : "none");
        Packet row(Note({{"P-WW", "300"}, {"P-HH", "200"}, {"P-TIT", "row"}}));
        if (c.kind)
            row.AddTag("P-WND", c.kind);
        viewer.ShowReadPacket(row.GetText());
        ++shown;
        // Each show adds one navigation, so the count equals the number of rows shown so far.
        ASSERT_EQ(world.navigations(b).size(), shown);
        EXPECT_EQ(world.navigations(b).back().id, 326);
        world.advance(100);
        EXPECT_TRUE(isVisible(w));
        EXPECT_EQ(windowRect(w), c.rect);
        // Unlike notes, the viewer is neither topmost nor faded in.
        EXPECT_FALSE(IsTopmost(w));
        EXPECT_FALSE(IsLayered(w));
        world.advance(1000);
        const auto calls = world.pageCalls(b, "setPacket");
        ASSERT_GE(calls.size(), 2u);
        // The last two hand-overs belong to this row: one at placement and one a second later.
        for (auto it = calls.end() - 2; it != calls.end(); ++it)
            EXPECT_EQ(it->arguments, (std::vector<std::string>{row.GetText(), "30000"}));
    }
    // The viewer was reused for every row and never opened again.
    EXPECT_EQ(main->popups.size(), 1u);
}

TEST_F(Popups, ServerSizesAndPositionsAreLimitedToTheScreenWhateverTheirValue)
{
    // The screen is 1920 x 1080 with the taskbar from 1040 down; the main window stands at
    // (1500, 600)-(1900, 1000). A size is limited to the screen's, a position to just beyond the
    // screen's edge; values beyond the int range saturate first.
    world.placeTaskbar({0, 1040, 1920, 1080});
    struct Case {
        const char* width;
        const char* height;
        const char* left;
        const char* top;
        // INT_MAX sizes are limited to 1920 x 1080, so the note fills the screen down to the
        // taskbar's top at 1040 and begins at -40. INT_MAX positions stop at 1920 and 1080, one
        // screen beyond the edge, and -99999999999999999999 stops at -1920. Negative sizes become
        // 0, but the viewer adds 15 x 86 first, so width -1 gives 14.
        Rect note, page, viewer;   // P-WND 1, P-WND 9 at (P-LEFT, P-TOP), the read viewer
    } cases[] = {
        {"300", "200", "100", "50", {1620, 840, 1920, 1040}, {100, 50, 400, 250}, {1185, 714, 1500, 1000}},
        {"-2147483648", "-2147483648", "-2147483648", "-2147483648", {1920, 1040, 1920, 1040}, {0, 0, 0, 0},
         {1500, 1000, 1500, 1000}},
        {"2147483647", "2147483647", "2147483647", "2147483647", {0, -40, 1920, 1040}, {1920, 1080, 3840, 2160},
         {-420, -80, 1500, 1000}},
        {"99999999999999999999", "2147483648", "-99999999999999999999", "-2147483649", {0, -40, 1920, 1040},
         {-1920, -1080, 0, 0}, {-420, -80, 1500, 1000}},
        {"-1", "0", "-1", "0", {1920, 1040, 1920, 1040}, {0, 0, 0, 0}, {1486, 914, 1500, 1000}},
        {"32768", "40000", "5", "7", {0, -40, 1920, 1040}, {5, 7, 1925, 1087}, {-420, -80, 1500, 1000}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height + " at " + c.left + ", " + c.top);
        // Builds the same size and place for each kind, so the three windows can be compared.
        const auto packet = [&](const char* kind) {
            Packet p(Note({{"P-WW", c.width}, {"P-HH", c.height}, {"P-LEFT", c.left}, {"P-TOP", c.top}}));
            if (kind)
                p.AddTag("P-WND", kind);
            return p.GetText();
        };
        CMyWebWnd& note = main->Open(serial++);
        note.ShowPacket(packet("1"));
        CMyWebWnd& page = main->Open(serial++);
        page.ShowPacket(packet("9"));
        // Numbered from 30000 up, like the viewer in the other tests.
        CMyWebWnd& viewer = main->Open(30000 + serial++);
        viewer.ShowReadPacket(packet(nullptr));
        // All three windows are placed at the same 100 ms mark.
        world.advance(100);
        EXPECT_EQ(windowRect(note.handle()), c.note);
        EXPECT_EQ(windowRect(page.handle()), c.page);
        EXPECT_EQ(windowRect(viewer.handle()), c.viewer);
    }
}

// A press in the browser's top 41 pixels, y 0 to 40, starts a caption drag only for popups
// numbered 30000 or more. Serials 0 and 29999 never drag, and y 41 is already outside the strip.
TEST_F(Popups, OnlyViewersAndPageWindowsAreDraggedByTheirTopStrip)
{
    struct Case {
        int serial;
        int y;
        bool drags;
    } cases[] = {
        {0, 10, false},
        {29999, 0, false},
        {30000, 0, true},
        {30000, 40, true},
        {30000, 41, false},
        {30001, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("serial " + std::to_string(c.serial) + " at y " + std::to_string(c.y));
        CMyWebWnd& popup = main->Open(c.serial);
        popup.ShowPacket(Note({{"P-WND", "9"}, {"P-LEFT", "200"}, {"P-TOP", "100"}, {"P-WW", "730"}, {"P-HH", "540"}}));
        world.advance(100);
        const std::size_t before = world.drags().size();
        // The press is at (30, y) in the browser's client area; the 730 x 540 page window stands
        // at (200, 100).
        world.leftButtonDown(popup.BrowserHandle(), {30, c.y});
        world.runUntilIdle();
        ASSERT_EQ(world.drags().size(), before + (c.drags ? 1 : 0));
        if (c.drags) {
            EXPECT_EQ(world.drags().back().window, popup.handle());
            // HTCAPTION makes the move act as a drag of the title bar.
            EXPECT_EQ(world.drags().back().hitTest, HTCAPTION);
            // The drag starts from the same point in screen terms: (200 + 30, 100 + y).
            EXPECT_EQ(world.drags().back().screenPoint, (Point{230, 100 + c.y}));
        }
        main->popups.clear();
    }
}

// WM_CLOSE destroys the popup and its browser, while the CMyWebWnd object stays in the main
// window's list.
TEST_F(Popups, CloseMessageDestroysTheWindowAndLeavesTheObject)
{
    CMyWebWnd& popup = main->Open(4);
    popup.ShowPacket(Note({{"P-WW", "300"}, {"P-HH", "200"}, {"P-CLOSESEC", "5"}}));
    // By now the popup is placed and fading, with its 5 s close still pending.
    world.advance(300);
    const Handle w = popup.handle();
    const Handle b = popup.BrowserHandle();
    ASSERT_TRUE(post(w, WM_CLOSE));
    world.runUntilIdle();
    EXPECT_FALSE(isWindow(w));
    EXPECT_FALSE(world.browser(b));
    world.advance(10'000);   // no timer of the gone window fires into the object
    EXPECT_TRUE(world.pageCalls(b, "onWebExit").empty());
    // The close does not free the object; it stays in the list until the main window releases it.
    EXPECT_EQ(main->popups.size(), 1u);
    // The main window hears that the window went, so that it can release the object.
    EXPECT_EQ(main->windowsGone, (std::vector<std::pair<int, Handle>>{{4, w}}));
}

} // namespace
