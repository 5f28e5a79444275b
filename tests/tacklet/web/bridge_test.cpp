// The browser host and the script bridge: what every browser of the program gets, what the
// pages' commands do, and the program's page calls and page loads.

#include "tests/tacklet/web/web_fixture.h"

#include "platform/browser.h"
#include "platform/loop.h"
#include "platform/resources.h"
#include "tacklet/web/child_view.h"
#include "tacklet/web/imp_idispatch.h"
#include "tacklet/web/web_browser2.h"

#include <climits>

using namespace platform;
using namespace tacklet;
using namespace webtest;

namespace {

using Bridge = WebTest;
using Call = sim::World::ExternalCall;
using Posted = TestMainWindow::Posted;
using Value = sim::World::PageValue;

// The result one page call reports: whether the call produced a value, and its text.
struct Outcome {
    bool found;
    std::string text;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

TEST_F(Bridge, EveryBrowserOfTheProgramGetsTheCustomSiteAndTheOneBridge)
{
    CChildView view(app);
    ASSERT_TRUE(view.Create(main->handle(), clientRect(main->handle()), 59648));
    CMyWebWnd& popup = main->Open(0);
    ASSERT_NE(app.ScriptBridge(), nullptr);
    // The list view's browser and a popup browser must share the same external object and the same
    // host UI settings.
    for (Handle b : {view.m_browser.handle(), popup.BrowserHandle()}) {
        const auto state = world.browser(b);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->external, app.ScriptBridge());
        EXPECT_EQ(state->hostUi.flags, kHostUiNo3DBorder);
        EXPECT_EQ(state->hostUi.doubleClick, kHostUiDoubleClickDefault);
        // The context menu is the browser's own everywhere but on the plain page.
        EXPECT_FALSE(state->hostUi.showsEngineMenu(PageElement::Background));
        for (PageElement e : {PageElement::Image, PageElement::Link, PageElement::Control, PageElement::Selection,
                              PageElement::Table, PageElement::ScrollBar, PageElement::Other})
            EXPECT_TRUE(state->hostUi.showsEngineMenu(e)) << static_cast<int>(e);
    }
}

TEST_F(Bridge, IsOnlyInstalledByTheRunningCopyAndGoesAtExit)
{
    {
        // A second instance fails to initialise, so only the running copy installs the bridge.
        COrvaneApp second;
        EXPECT_FALSE(second.InitInstance());   // the first copy holds the mutex
    }
    Browser during;
    ASSERT_TRUE(during.create(main->handle(), 1, {}, true));
    EXPECT_EQ(world.browser(during.handle())->external, app.ScriptBridge());

    // After ExitInstance, a newly created browser gets neither the bridge nor any host UI
    // settings, and compares equal to a default BrowserHostUi.
    app.ExitInstance();
    Browser after;
    ASSERT_TRUE(after.create(main->handle(), 2, {}, true));
    EXPECT_EQ(world.browser(after.handle())->external, nullptr);
    EXPECT_EQ(world.browser(after.handle())->hostUi, BrowserHostUi{});
}

TEST_F(Bridge, JscommandsActOnTheMainWindowOrArePostedToIt)
{
    // The last argument is the command code, and the one before it, if any, is its parameter.
    // Codes 5 to 9 post a message carrying the parameter as an int, clamped to the int range, so
    // 99999999999 becomes INT_MAX. Leading spaces and a plus sign are accepted. Code 9 instead
    // posts the parameter's text with the number 0. Codes 0 and 2 hide and minimise the window
    // directly.
    struct Case {
        std::vector<std::string> args;   // as the page passes them to window.external.jscommand
        std::vector<Posted> posted;
        bool visible = true;
        bool minimized = false;
    } cases[] = {
        {{"0"}, {}, false},
        {{"abc"}, {}, false},   // no digits read as 0
        {{"2"}, {}, true, true},
        {{"4"}, {}},
        {{"6"}, {}},            // codes 5 to 9 need their parameter
        {{"9"}, {}},
        {{"10", "12"}, {}},
        {{"12", "6"}, {{WM_NOTE_CLOSED, 12, ""}}},
        {{"3", " 7"}, {{WM_SHOW_MAIN, 3, ""}}},
        {{"1", "+6"}, {{WM_NOTE_CLOSED, 1, ""}}},
        {{"-4", "8"}, {{WM_READ_EXT, -4, ""}}},
        {{"99999999999", "5"}, {{WM_PAGE, INT_MAX, ""}}},
        {{"-99999999999", "5"}, {{WM_PAGE, INT_MIN, ""}}},
        {{"p2", "p1", "7"}, {{WM_SHOW_MAIN, 0, ""}}},   // only the last two count
        {{"<PKT><GBN>3</GBN><IDX>30001</IDX></PKT>", "9"}, {{WM_OPEN_PACKET, 0, "<PKT><GBN>3</GBN><IDX>30001</IDX></PKT>"}}},
    };
    Browser page;
    ASSERT_TRUE(page.create(main->handle(), 1, {}, true));
    ASSERT_TRUE(page.navigate("res://" + world.modulePath() + "/326"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + " with " + std::to_string(c.args.size()) + " arguments");
        // Restoring and clearing before each case keeps a hide, a minimise or a post from an
        // earlier case out of this one.
        showWindow(main->handle(), Show::Restore);
        main->posted.clear();
        ASSERT_EQ(world.callExternal(page.handle(), "jscommand", c.args), Call::Invoked);
        // Posted, never sent: nothing has arrived while the script is still running.
        EXPECT_TRUE(main->posted.empty());
        // Posted messages only reach the main window once the loop runs.
        world.runUntilIdle();
        EXPECT_EQ(main->posted, c.posted);
        EXPECT_EQ(isVisible(main->handle()), c.visible);
        EXPECT_EQ(isMinimized(main->handle()), c.minimized);
    }
}

TEST_F(Bridge, MaximizeTogglesAndRestoreComesBack)
{
    Browser page;
    ASSERT_TRUE(page.create(main->handle(), 1, {}, true));
    ASSERT_TRUE(page.navigate("res://" + world.modulePath() + "/326"));
    showWindow(main->handle(), Show::Normal);
    world.callExternal(page.handle(), "jscommand", {"1"});
    EXPECT_TRUE(isMaximized(main->handle()));
    world.callExternal(page.handle(), "jscommand", {"1"});
    EXPECT_FALSE(isMaximized(main->handle()));
    // Code 1 toggles the maximised state. Toggling it back returns the window to its original
    // rectangle, and codes 2 then 3 minimise and restore it.
    EXPECT_EQ(windowRect(main->handle()), kMainRect);
    world.callExternal(page.handle(), "jscommand", {"2"});
    world.callExternal(page.handle(), "jscommand", {"3"});
    EXPECT_FALSE(isMinimized(main->handle()));
    EXPECT_TRUE(isVisible(main->handle()));
}

TEST_F(Bridge, KnowsJscommandOnlyWrittenExactly)
{
    Browser page;
    ASSERT_TRUE(page.create(main->handle(), 1, {}, true));
    ASSERT_TRUE(page.navigate("res://" + world.modulePath() + "/326"));
    showWindow(main->handle(), Show::Normal);
    for (const char* name : {"JSCommand", "JSCOMMAND", "jscommand ", "jsCommand", ""})
        EXPECT_EQ(world.callExternal(page.handle(), name, {"0"}), Call::UnknownName) << name;
    // Name lookup is exact and case-sensitive, and the one name the bridge declares maps to
    // DISPID_JSCOMMAND.
    EXPECT_EQ(externalMemberId(app.ScriptBridge()->declaration(), "jscommand"), CImpIDispatch::DISPID_JSCOMMAND);
    // None of the misspelled calls ran code 0, so the window is still shown.
    world.runUntilIdle();
    EXPECT_TRUE(isVisible(main->handle()));
}

TEST_F(Bridge, OnlyTheProgramsPagesAndTheOperatorsWebServerHaveIt)
{
    Browser page;
    ASSERT_TRUE(page.create(main->handle(), 1, {}, true));
    ASSERT_TRUE(page.navigate("res://" + world.modulePath() + "/326"));
    // The deployment's web host, as the program was built with it.
    const auto& hosts = app.ScriptBridge()->declaration().webHosts;
    ASSERT_EQ(hosts.size(), 1u);
    const std::string web = hosts[0];
    // The port is stripped so that the ":1" case differs from the allowed host only in its port.
    // The cases show that scheme, host and port must all match.
    const std::string hostName = web.substr(0, web.find(':'));
    const struct {
        std::string document;
        Call expected;
    } cases[] = {
        {"res://" + world.modulePath() + "/311", Call::Invoked},
        {"http://" + web + "/appCal.aspx?cp=5", Call::Invoked},
        // A link followed inside the calendar's frame, or a redirect to another server.
        {"http://" + hostName + ":1/appCal.aspx", Call::NoExternal},
        {"http://elsewhere.example/", Call::NoExternal},
        {"https://" + web + "/", Call::NoExternal},
    };
    for (const auto& c : cases) {
        showWindow(main->handle(), Show::Normal);
        EXPECT_EQ(world.callExternal(page.handle(), "jscommand", {"0"}, c.document), c.expected) << c.document;
        // Code 0 hides the main window: only a page that has the bridge can.
        EXPECT_EQ(isVisible(main->handle()), c.expected == Call::NoExternal) << c.document;
    }
}

TEST_F(Bridge, APacketThatCannotBePostedIsFreed)
{
    Browser page;
    ASSERT_TRUE(page.create(main->handle(), 1, {}, true));
    ASSERT_TRUE(page.navigate("res://" + world.modulePath() + "/326"));
    // With no main window there is nowhere to post the packet, so the bridge must free it itself.
    app.SetMainWindow(0);
    // Under the sanitizer a packet that nobody frees shows as a leak.
    EXPECT_EQ(world.callExternal(page.handle(), "jscommand", {"<PKT></PKT>", "9"}), Call::Invoked);
    world.runUntilIdle();
    EXPECT_TRUE(main->posted.empty());
}

TEST_F(Bridge, PageCallsPassTheirArgumentsInOrderAndReportWhatHappened)
{
    CWebBrowser2 browser;
    ASSERT_TRUE(browser.Create(main->handle(), {0, 0, 100, 100}, 90002));
    const Handle b = browser.handle();
    ASSERT_TRUE(NavigateResource(browser, 326));
    world.definePageFunction(b, "startPage", [](const auto&) { return Value::NonText(); });
    world.definePageFunction(b, "getPacket", [](const std::vector<std::string>& args) {
        return Value::Text(args.empty() ? "" : "<PKT><IDX>" + args[0] + "</IDX></PKT>");
    });
    world.definePageFunction(b, "fails", [](const auto&) { return Value::Throws(); });

    std::vector<Outcome> outcomes;
    // Each callback appends to outcomes, so its order shows the order of completion.
    const PageResult record = [&](bool found, const std::string& text) { outcomes.push_back({found, text}); };
    CallPageFunction(browser, "startPage", {"5", "10", "<b>배너</b>"}, record);
    CallPageFunction(browser, "getPacket", {"3"}, record);
    CallPageFunction(browser, "fails", {}, record);
    CallPageFunction(browser, "setView", {"1"}, record);
    // A call with no callback still runs on the page but adds nothing to outcomes.
    CallPageFunction(browser, "startPage", {});   // nobody waits for this one
    // Once the document is not ready, the next call reports failure.
    world.setDocumentReady(b, false);
    CallPageFunction(browser, "getPacket", {"3"}, record);

    // A non-text return counts as found with empty text. A throw, an undefined function and a
    // document that is not ready all report false with empty text.
    EXPECT_EQ(outcomes, (std::vector<Outcome>{{true, ""}, {true, "<PKT><IDX>3</IDX></PKT>"}, {false, ""}, {false, ""}, {false, ""}}));
    const auto started = world.pageCalls(b, "startPage");
    // Both startPage calls reached the page, including the one nobody waited for.
    ASSERT_EQ(started.size(), 2u);
    // Arguments arrive in order and unchanged, including markup and non-ASCII text.
    EXPECT_EQ(started[0].arguments, (std::vector<std::string>{"5", "10", "<b>배너</b>"}));
}

TEST_F(Bridge, PagesLoadFromTheCurrentResourceModule)
{
    CWebBrowser2 browser;
    ASSERT_TRUE(browser.Create(main->handle(), {0, 0, 100, 100}, 90002));
    // Checks that the navigation URL is built from the module path and the resource id, and
    // returns the module it came from.
    auto loadedFrom = [&](int id) {
        EXPECT_TRUE(NavigateResource(browser, id));
        const auto n = world.navigations(browser.handle()).back();
        EXPECT_EQ(n.url, "res://" + n.modulePath + "/" + std::to_string(id));
        EXPECT_EQ(n.id, id);
        return n.modulePath;
    };
    EXPECT_EQ(loadedFrom(326), world.modulePath());
    // After a skin library is loaded, resource pages come from it instead of the program.
    app.LoadResourceDll(SKIN_LIBRARY);
    EXPECT_EQ(loadedFrom(326), SKIN_LIBRARY);
    // Back to the program's own pages, though the library stays loaded.
    app.LoadResourceDll("");
    EXPECT_NE(moduleByPath(SKIN_LIBRARY), nullptr);
    EXPECT_EQ(loadedFrom(311), world.modulePath());
}

} // namespace
