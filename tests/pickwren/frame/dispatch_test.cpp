// What the main frame does with each packet: the login reply numbering the PC and setting up the
// main page, the configuration changing an open main page, message popups with their title and
// sound, messages kept for the main page after a random delay; the dialog list the dialogs keep
// with the frame; and the keep-alive's check that brings a dragged bar back to its corner.

#include "pickwren/dlg/wt_dlg.h"
#include "pickwren/frame/main_frame.h"
#include "pickwren/frame/pickwren_app.h"
#include "pushsim/pickwren_server.h"
#include "tests/pickwren/pickwren_world.h"

#include "platform/desktop.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace pickwren;
using Call = sim::World::ExternalCall;

namespace {

// The page the program falls back to when it keeps its built-in address; the host comes from the
// PICKWREN_WEB_HOST macro, pasted between the two literals at compile time.
const std::string kBuiltInPage = "http://" PICKWREN_WEB_HOST "/pc/p00.aspx";

// Wraps fields in a packet of kind 3, the kind these tests send as a message; for example
// message("<p_msg>x</p_msg>") gives "<PKT><GBN>3</GBN><p_msg>x</p_msg></PKT>".
std::string message(const std::string& fields) { return "<PKT><GBN>3</GBN>" + fields + "</PKT>"; }

// Each case gets a simulated world with a taskbar along the bottom and settings that point the
// connection at a closed port; the program starts only when a test calls start, so a test can
// write settings first.
class Dispatch : public ::testing::Test {
protected:
    Dispatch() { prepare(); }

    // A desktop of its own for each case of a table: the last one goes first.
    void freshWorld()
    {
        // The app goes before the world because it was built inside that world and runs against
        // its desktop.
        app.reset();
        world.reset();
        // A new world is assigned right after the reset so that prepare writes into the new
        // world's program folder.
        world = PickwrenWorld();
        prepare();
    }

    void prepare()
    {
        // A 40-pixel bar at the bottom of a 1920 x 1080 screen leaves a work area ending at (1920,
        // 1040), from which the popup and bar positions below are worked out.
        world->placeTaskbar({0, 1040, 1920, 1080});
        // Nothing listens there: the connection attempts fail and no server's reply interferes.
        writeProfileString("PM", "URL", "127.0.0.1:1", settings());
    }

    // Starts the program, with key "TEST" set to `test` unless it is empty.
    void start(const std::string& test = "")
    {
        // An empty string leaves any "TEST" value already in the file as it is, rather than
        // clearing it.
        if (!test.empty())
            writeProfileString("PM", "TEST", test, settings());
        // The app gets only the module path, so it starts without a command-line argument.
        app.emplace(std::vector<std::string>{world->modulePath()});
        ASSERT_TRUE(app->InitInstance());
    }

    std::string settings() const { return world->programFolder() + "/pm.ini"; }
    CMainFrame& frame() { return *app->MainFrame(); }
    const std::vector<CWTDlg*>& dialogs() { return frame().Dialogs(); }
    // Looks a dialog up the way the frame does, through a packet whose DLGTIT tag carries the
    // title; the result is null when no listed dialog has that title.
    CWTDlg* dialogTitled(const std::string& title)
    {
        Packet p(0);
        p.SetTag("DLGTIT", title);
        return frame().FindDialog(p);
    }
    // Counts the played sounds whose programWave is 314; each comparison adds 1 when it matches
    // and 0 when it does not.
    std::size_t arrivalSounds() const
    {
        std::size_t n = 0;
        for (const auto& sound : world->sounds())
            n += sound.programWave == 314;
        return n;
    }

    // Declared before app, so it is built first and destroyed last.
    std::unique_ptr<sim::World> world = PickwrenWorld();
    // Optional so that freshWorld can destroy the app and start can build it again in place.
    std::optional<CPickwrenApp> app;
};

TEST_F(Dispatch, TheLoginReplyNumbersThePcOnceAndSetsUpTheMainPage)
{
    // Each case gives the "TEST" key, the login reply's fields, and the expected number and config
    // fields; when the reply has no size, the config gets 540 by 710.
    struct Case {
        const char* name;
        const char* test;   // key "TEST"
        std::string reply;
        int number;
        std::string config;
    } cases[] = {
        {"numbered, with size and address", "", "<p_seq>42</p_seq><WW>300</WW><HH>200</HH><URL>http://op/x</URL>", 42,
         "<WW>300</WW><HH>200</HH><URL>http://op/x</URL>"},
        {"without size", "", "<p_seq>42</p_seq><URL>u</URL>", 42, "<WW>540</WW><HH>710</HH><URL>u</URL>"},
        {"TEST 1 keeps the built-in page", "1", "<p_seq>42</p_seq><URL>u</URL>", 42,
         "<WW>540</WW><HH>710</HH><URL>" + kBuiltInPage + "</URL>"},
        {"TEST 2 is no test", "2", "<p_seq>42</p_seq><URL>u</URL>", 42, "<WW>540</WW><HH>710</HH><URL>u</URL>"},
        {"without number or address", "", "", 0, "<WW>540</WW><HH>710</HH><URL></URL>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case, so an ID one case writes is not read back by the next.
        freshWorld();
        start(c.test);
        // A kind-1 packet is the login reply; the case's fields go between the kind and the
        // closing tag.
        frame().OnPacket("<PKT><GBN>1</GBN>" + c.reply + "</PKT>");
        EXPECT_EQ(app->ClientNumber(), c.number);
        // "(none)" is returned only when the key is missing, so a zero number checks that no ID
        // was written at all.
        EXPECT_EQ(profileString("PM", "ID", "(none)", 20, settings()), c.number ? std::to_string(c.number) : "(none)");
        // After the login the version code and title come first and the reply's size and address
        // follow.
        EXPECT_EQ(app->ConfigPacket()->GetText(),
                  "<PKT><GBN>99</GBN><VERCODE>6</VERCODE><DLGTIT>Pickwren</DLGTIT>" + c.config + "</PKT>");
        // The login reply only changes the number, settings and config; it opens no main page.
        EXPECT_TRUE(dialogs().empty()) << "nothing is shown";
    }
}

TEST_F(Dispatch, TheNumberIsWrittenAsTheReplysTextOnlyWhenItChanges)
{
    start();
    // The leading zero separates the number from its text: the app holds 42 while the file gets
    // "042".
    frame().OnPacket("<PKT><GBN>1</GBN><p_seq>042</p_seq></PKT>");
    EXPECT_EQ(app->ClientNumber(), 42);
    EXPECT_EQ(profileString("PM", "ID", "", 20, settings()), "042");
    // The same number again writes nothing, however it is spelt.
    writeProfileString("PM", "ID", "mine", settings());
    frame().OnPacket("<PKT><GBN>1</GBN><p_seq>42</p_seq></PKT>");
    EXPECT_EQ(profileString("PM", "ID", "", 20, settings()), "mine");
    // A reply without a number takes the number away, and writes it empty.
    frame().OnPacket("<PKT><GBN>1</GBN></PKT>");
    EXPECT_EQ(app->ClientNumber(), 0);
    // The key now exists with an empty value, since its default "(none)" is not returned.
    EXPECT_EQ(profileString("PM", "ID", "(none)", 20, settings()), "");
}

TEST_F(Dispatch, AConfigurationChangesAnOpenMainPageAtOnceAndOtherwiseOnlyTheSettings)
{
    start("1");
    const std::string configuration = "<PKT><GBN>99</GBN><WW>600</WW><HH>300</HH><URL>http://op/y</URL></PKT>";
    const std::string expected =
        "<PKT><GBN>99</GBN><VERCODE>6</VERCODE><DLGTIT>Pickwren</DLGTIT><WW>600</WW><HH>300</HH><URL>http://op/y</URL></PKT>";
    // Without a main page; "TEST" does not hold it back.
    frame().OnPacket(configuration);
    EXPECT_EQ(app->ConfigPacket()->GetText(), expected);
    EXPECT_TRUE(dialogs().empty());

    frame().OpenMainPage();
    ASSERT_EQ(dialogs().size(), 1u);
    CWTDlg* page = dialogs()[0];
    std::vector<std::string> received;
    // setPacket is defined in the simulated page so the test captures what the frame pushes into
    // an open page; a non-text return is all the frame gets back.
    world->definePageFunction(page->BrowserHandle(), "setPacket", [&](const std::vector<std::string>& arguments) {
        received = arguments;
        return sim::World::PageValue::NonText();
    });
    const std::string smaller =
        "<PKT><GBN>99</GBN><VERCODE>6</VERCODE><DLGTIT>Pickwren</DLGTIT><WW>540</WW><HH>710</HH><URL>http://op/z</URL></PKT>";
    // Only an address is sent, so the size falls back to 540 by 710 instead of keeping the 600 by
    // 300 of the previous configuration.
    frame().OnPacket("<PKT><GBN>99</GBN><URL>http://op/z</URL></PKT>");
    EXPECT_EQ(app->ConfigPacket()->GetText(), smaller);
    EXPECT_EQ(received, std::vector<std::string>{smaller});
    EXPECT_EQ(page->CurrentPacket()->GetText(), smaller);
    // The value the page reads through its CallPacket external is refreshed too, so a later read
    // sees the same text setPacket delivered.
    EXPECT_EQ(world->browser(page->BrowserHandle())->externalValues.at(CWTDlg::kCallPacket), smaller);
    EXPECT_EQ(windowRect(page->handle()).width(), 540);
    EXPECT_EQ(windowRect(page->handle()).height(), 710);
    // The one navigation is the first load; the configuration is delivered in place.
    EXPECT_EQ(world->navigations(page->BrowserHandle()).size(), 1u) << "not reloaded";
}

TEST_F(Dispatch, TheMainPageOpensOnceBesideTheDesktopAndIsBroughtBack)
{
    start();
    frame().OpenMainPage();
    ASSERT_EQ(dialogs().size(), 1u);
    CWTDlg* page = dialogs()[0];
    const Handle window = page->handle();
    EXPECT_EQ(world->navigations(page->BrowserHandle()).back().id, 336);
    EXPECT_EQ(parentWindow(window), desktopWindow());
    EXPECT_TRUE(isVisible(window));
    EXPECT_EQ(foregroundWindow(), window);
    EXPECT_EQ(focusWindow(), window);
    EXPECT_EQ(page->CurrentPacket()->GetTag("URL"), kBuiltInPage);
    // Compares pointers: the page holds a packet of its own, separate from the app's config.
    EXPECT_NE(page->CurrentPacket(), app->ConfigPacket()) << "a copy of its own";
    // A page opened directly has no pending message to deliver, so no delivery timer runs.
    EXPECT_FALSE(hasTimer(window, CWTDlg::kPendingMessageTimer));

    showWindow(window, Show::Minimize);
    // A left click on the tray icon restores the existing page instead of opening another.
    ASSERT_TRUE(world->clickTray(WM_LBUTTONDOWN));
    world->runUntilIdle();
    EXPECT_EQ(dialogs(), std::vector<CWTDlg*>{page});
    EXPECT_FALSE(isMinimized(window));
}

TEST_F(Dispatch, AMessageOpensAPopupTitledBySeqAndTitleOnceWithTheArrivalSound)
{
    start();
    const Handle foreground = foregroundWindow();
    frame().OnPacket(message("<p_seq>7</p_seq><p_tit>abc</p_tit><WW>300</WW><HH>200</HH><p_closesec>5</p_closesec>"));
    ASSERT_EQ(dialogs().size(), 1u);
    CWTDlg* popup = dialogs()[0];
    const Handle window = popup->handle();
    // The title joins the sequence number and the title with a single blank.
    EXPECT_EQ(windowText(window), "7 abc");
    EXPECT_EQ(world->navigations(popup->BrowserHandle()).back().id, 338);
    EXPECT_EQ(parentWindow(window), 0u);
    EXPECT_TRUE(isVisible(window));
    EXPECT_TRUE(windowExStyle(window) & WS_EX_TOPMOST);
    EXPECT_EQ(foregroundWindow(), foreground) << "shown without taking the focus";
    // WW 300 and HH 200 give the size; the right edge 1925 is the bar's right edge and the bottom
    // 1004 lies one pixel above the bar's top at 1005, so the popup spans 1625..1925 by 804..1004.
    EXPECT_EQ(windowRect(window), (Rect{1625, 804, 1925, 1004})) << "above the bar, right-aligned";
    EXPECT_EQ(arrivalSounds(), 1u);

    // Hidden by its own end, it is still found: the same message only brings it back, unchanged
    // and silent.
    world->advance(5000);
    EXPECT_FALSE(isVisible(window));
    frame().OnPacket(message("<p_seq>7</p_seq><p_tit>abc</p_tit><p_msg>new</p_msg>"));
    EXPECT_EQ(dialogs(), std::vector<CWTDlg*>{popup});
    EXPECT_TRUE(isVisible(window));
    // The default "(none)" shows the new p_msg was not copied into the existing popup's packet.
    EXPECT_EQ(popup->CurrentPacket()->GetTag("p_msg", "(none)"), "(none)");
    EXPECT_EQ(arrivalSounds(), 1u);

    // Without number and title the title is one blank; a title that merely differs is another popup.
    frame().OnPacket(message("<p_msg>x</p_msg>"));
    // The trailing blank gives the title "7 abc ", so the lookup by title misses and a third popup
    // opens with a sound of its own.
    frame().OnPacket(message("<p_seq>7</p_seq><p_tit>abc </p_tit>"));
    ASSERT_EQ(dialogs().size(), 3u);
    EXPECT_EQ(windowText(dialogs()[1]->handle()), " ");
    EXPECT_EQ(windowText(dialogs()[2]->handle()), "7 abc ");
    EXPECT_EQ(arrivalSounds(), 3u);
}

TEST_F(Dispatch, PopupsOpenSilentlyWithTheSoundOffOrWhenTheyAskOrAPageInjectedThem)
{
    struct Case {
        const char* name;
        const char* sound;   // key "SOUND"
        std::string fields;
        bool injected;
        bool heard;
    } cases[] = {
        {"sound on", "1", "", false, true},
        {"p_noalarm 0", "1", "<p_noalarm>0</p_noalarm>", false, true},
        {"sound off", "0", "", false, false},
        {"p_noalarm 1", "1", "<p_noalarm>1</p_noalarm>", false, false},
        {"injected by a page", "1", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshWorld();
        // The sound key is written before start, since the app reads its settings while starting.
        writeProfileString("PM", "SOUND", c.sound, settings());
        start();
        const std::string text = message("<p_seq>1</p_seq><p_tit>t</p_tit>" + c.fields);
        if (c.injected) {
            frame().OpenMainPage();
            // JSPacket is the external the page calls to hand the frame a packet, so the message
            // arrives through the main page rather than through the connection.
            ASSERT_EQ(world->callExternal(dialogs()[0]->BrowserHandle(), "JSPacket", {text}), Call::Invoked);
        } else {
            frame().OnPacket(text);
        }
        // In every case the popup opens; only the sound differs.
        EXPECT_NE(dialogTitled("1 t"), nullptr);
        EXPECT_EQ(arrivalSounds(), c.heard ? 1u : 0u);
    }
}

TEST_F(Dispatch, OnlyTheLastMessageForTheMainPageIsShownAfterItsOwnDelayOnceThePageHasAsked)
{
    start();
    // The delay is drawn from the time in seconds; the test learns it when the second did not
    // turn while the message was handled.
    std::uint32_t delay = 0;
    std::int64_t sent = 0;
    // An INPOPUP message is held for the main page instead of opening a popup, and the frame arms
    // its delay timer.
    frame().OnPacket(message("<INPOPUP>1</INPOPUP><p_msg>first</p_msg>"));
    EXPECT_TRUE(hasTimer(frame().handle(), CMainFrame::kPopupDelayTimer));
    world->advance(500);
    // The second message is repeated until one call finishes within a single wall-clock second, so
    // PopupDelayMs(before) gives the delay the frame drew; each repeat only replaces the pending
    // packet again.
    for (;;) {
        const std::time_t before = std::time(nullptr);
        sent = world->now();
        frame().OnPacket(message("<INPOPUP>1</INPOPUP><p_msg>second</p_msg>"));
        if (std::time(nullptr) == before) {
            delay = PopupDelayMs(before);
            break;
        }
    }
    EXPECT_GE(delay, 1000u);
    EXPECT_LE(delay, 119999u);
    // The pending packet holds only the later message; the first is gone.
    EXPECT_EQ(app->PendingPacket()->GetText(), message("<INPOPUP>1</INPOPUP><p_msg>second</p_msg>"));
    EXPECT_TRUE(dialogs().empty()) << "nothing is shown at once";

    // Moves to one millisecond before sent + delay: with sent at 1500 and a delay of 4000, the
    // clock goes to 5499 and nothing opens; the next millisecond opens the page.
    world->advance(sent + delay - 1 - world->now());
    EXPECT_TRUE(dialogs().empty());
    world->advance(1);
    ASSERT_EQ(dialogs().size(), 1u);
    CWTDlg* page = dialogs()[0];
    // The page opened for a pending message carries the program's title, not a popup title.
    EXPECT_EQ(windowText(page->handle()), "Pickwren");
    EXPECT_FALSE(hasTimer(frame().handle(), CMainFrame::kPopupDelayTimer));
    std::vector<std::string> shown;
    world->definePageFunction(page->BrowserHandle(), "msg_show", [&](const std::vector<std::string>& arguments) {
        shown.push_back(arguments.at(0));
        return sim::World::PageValue::NonText();
    });
    // Three seconds pass without msg_show, because the frame waits for the page to read its packet
    // through CallPacket.
    world->advance(3000);
    EXPECT_TRUE(shown.empty()) << "the page has not read its packet yet";
    // The call comes from the built-in page's address; ReadValue means the page read a value
    // rather than invoking a function.
    ASSERT_EQ(world->callExternal(page->BrowserHandle(), "CallPacket", {}, kBuiltInPage), Call::ReadValue);
    world->advance(1000);
    EXPECT_EQ(shown, std::vector<std::string>{"second"});
    // 200 seconds later the message has still been shown once and no second page has opened.
    world->advance(200000);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(dialogs().size(), 1u);
}

TEST_F(Dispatch, OtherKindsChangeNothing)
{
    start();
    const std::string config = app->ConfigPacket()->GetText();
    // A packet without a kind, kind 2, kind 100 and text that is no packet: none sets a number,
    // changes the config, opens a dialog or arms the delay timer.
    for (const std::string text : {"<PKT><p_seq>5</p_seq></PKT>", "<PKT><GBN>2</GBN><p_seq>5</p_seq></PKT>",
                                   "<PKT><GBN>100</GBN><URL>u</URL></PKT>", "not a packet"}) {
        frame().OnPacket(text);
        EXPECT_EQ(app->ClientNumber(), 0) << text;
        EXPECT_EQ(app->ConfigPacket()->GetText(), config) << text;
        EXPECT_TRUE(dialogs().empty()) << text;
        EXPECT_FALSE(hasTimer(frame().handle(), CMainFrame::kPopupDelayTimer)) << text;
    }
}

TEST_F(Dispatch, DialogsLeaveTheListWhenTheirWindowsGoAndCloseAllClosesEveryOne)
{
    start();
    for (const char* title : {"a", "b", "c"})
        frame().OnPacket(message("<p_seq>1</p_seq><p_tit>" + std::string(title) + "</p_tit>"));
    ASSERT_EQ(dialogs().size(), 3u);
    CWTDlg* first = dialogs()[0];
    CWTDlg* last = dialogs()[2];
    // A packet with CMD 1 from the middle popup's page closes that popup; runUntilIdle lets its
    // window go, which takes it off the list.
    ASSERT_EQ(world->callExternal(dialogs()[1]->BrowserHandle(), "JSPacket", {"<PKT><CMD>1</CMD></PKT>"}), Call::Invoked);
    world->runUntilIdle();
    // The dialogs that remain keep their order.
    EXPECT_EQ(dialogs(), (std::vector<CWTDlg*>{first, last}));
    EXPECT_EQ(dialogTitled("1 b"), nullptr);

    // The menu choice is queued before the click, so the menu the right-button release opens picks
    // Close All.
    world->chooseMenuItems({ID_CLOSE_ALL});
    ASSERT_TRUE(world->clickTray(WM_RBUTTONUP));
    world->runUntilIdle();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(isVisible(frame().handle()));
}

TEST_F(Dispatch, OnlyTheMostRecentPopupsThatClosedOnTimeAreKept)
{
    start();
    // With N kept, N+5 popups each close after a second; the next popup closes the five oldest
    // hidden ones, leaving N hidden plus the new one, N+1 in all.
    const std::size_t kept = CMainFrame::kHiddenDialogsKept;
    const auto popup = [](std::size_t n) {
        return message("<p_seq>" + std::to_string(n) + "</p_seq><p_tit>t</p_tit><p_closesec>1</p_closesec>");
    };
    for (std::size_t n = 0; n < kept + 5; ++n)
        frame().OnPacket(popup(n));
    world->advance(1000);
    for (const CWTDlg* dialog : dialogs())
        ASSERT_FALSE(isVisible(dialog->handle()));
    ASSERT_EQ(dialogs().size(), kept + 5) << "hidden popups stay listed until a new one opens";

    // The next popup closes the five oldest hidden ones; the rest still come back by their title.
    frame().OnPacket(popup(kept + 5));
    world->runUntilIdle();
    EXPECT_EQ(dialogs().size(), kept + 1);
    // Titles "0 t" to "4 t" were the oldest and are gone; "5 t" is the oldest left.
    EXPECT_EQ(dialogTitled("0 t"), nullptr);
    EXPECT_EQ(dialogTitled("4 t"), nullptr);
    ASSERT_NE(dialogTitled("5 t"), nullptr);
    const Handle fifth = dialogTitled("5 t")->handle();
    // Popup 5's message again finds the hidden popup by its title and shows it.
    frame().OnPacket(popup(5));
    EXPECT_TRUE(isVisible(fifth));
}

// The keep-alive, while connected, keeps the bar where the user dragged it inside the work area
// and brings it home when its lower-right corner has left the area.
TEST(BarCorner, ADraggedBarStaysInsideTheWorkAreaAndComesHomeFromItsEdge)
{
    auto world = PickwrenWorld();
    world->placeTaskbar({0, 1040, 1920, 1080});
    // A real push server on a free port lets the connection come up, since the keep-alive checks
    // the bar only while connected.
    pushsim::PickwrenServer server{pushsim::PickwrenServer::Options{}};
    ASSERT_TRUE(server.push().listen(0));
    writeProfileString("PM", "URL", "127.0.0.1:" + std::to_string(server.push().port()), world->programFolder() + "/pm.ini");
    CPickwrenApp app({world->modulePath()});
    ASSERT_TRUE(app.InitInstance());
    const Handle bar = app.MainFrame()->handle();
    // The bar's start-up rectangle: 1920 - 165 = 1755, 1040 - 35 = 1005, 170 by 40.
    const Rect home{1755, 1005, 1925, 1045};
    world->advance(1000);
    ASSERT_TRUE(world->advanceUntil([&] { return server.nextLogin(std::chrono::milliseconds(0)).has_value(); }, 5000, 100,
                                    std::chrono::milliseconds(20)));
    ASSERT_TRUE(app.MainFrame()->Connection()->IsConnected());
    // The first keep-alive tick falls at 11000 ms of the clock, the first attempt at 1000 plus ten
    // seconds; later ticks follow every 10000 ms.
    const std::int64_t firstTick = 11000;

    struct Case {
        const char* name;
        Rect dragged;
        Rect after;
    } cases[] = {
        {"in the middle", {900, 500, 1070, 540}, {900, 500, 1070, 540}},
        {"half off the right edge", {1835, 500, 2005, 540}, home},
        {"at home", home, home},
        {"corner on the area's edge", {1750, 1000, 1920, 1040}, home},
        {"corner just inside", {1749, 999, 1919, 1039}, {1749, 999, 1919, 1039}},
    };
    std::int64_t tick = firstTick;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world->moveByDesktop(bar, c.dragged);
        // Dropping the topmost style lets each case check that the tick sets it again.
        setWindowPos(bar, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // One millisecond before the tick, the dragged position must still stand.
        world->advance(tick - 1 - world->now());
        EXPECT_EQ(windowRect(bar), c.dragged);
        world->advance(1);
        EXPECT_EQ(windowRect(bar), c.after);
        EXPECT_TRUE(windowExStyle(bar) & WS_EX_TOPMOST) << "on top again";
        tick += 10000;
    }

    // A hidden bar is left where it is.
    world->moveByDesktop(bar, {1835, 500, 2005, 540});
    showWindow(bar, Show::Hide);
    world->advance(tick - world->now());
    EXPECT_EQ(windowRect(bar), (Rect{1835, 500, 2005, 540}));
    EXPECT_FALSE(isVisible(bar));
}

} // namespace
