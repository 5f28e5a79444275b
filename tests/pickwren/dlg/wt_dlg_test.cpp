// The HTML dialogs on the simulated desktop, the test acting as their pages: what initialisation
// gives the page and the window, placement next to the bar, the page commands, the ways a dialog
// ends, its timers, and which pages may command it.

#include "pickwren/dlg/wt_dlg.h"
#include "pickwren/resources/resources.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/sim/world.h"
#include "test_owner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace platform;
using pickwren::CWTDlg;
using pickwren::testing::TestOwner;
using Call = sim::World::ExternalCall;

namespace {

constexpr Rect kScreen{0, 0, 1920, 1080};
constexpr Rect kBottomTaskbar{0, 1040, 1920, 1080};
constexpr Rect kBar{800, 400, 970, 440};
const std::string kWebHost = "http://" PICKWREN_WEB_HOST;

sim::World::Options withResources()
{
    sim::World::Options options;
    options.screen = kScreen;
    options.programResources = pickwren::pickwren_resource_table();
    return options;
}

std::string packet(const std::string& fields) { return "<PKT><GBN>3</GBN>" + fields + "</PKT>"; }

std::string command(int code, const std::string& more = "")
{
    return "<PKT><GBN>0</GBN><CMD>" + std::to_string(code) + "</CMD>" + more + "</PKT>";
}

class Dialogs : public ::testing::Test {
protected:
    Dialogs()
    {
        world.placeTaskbar(kBottomTaskbar);
        owner.settingsPath = world.programFolder() + "/pm.ini";
        writeProfileString("PM", "RF", "7", owner.settingsPath);
        EXPECT_TRUE(owner.create(kBar));
    }

    // A modeless dialog with a private copy of `text`, as the frame opens message popups; the
    // owner's list holds it from now on.
    CWTDlg* open(const std::string& text, int page = 338)
    {
        auto* dialog = new CWTDlg(owner, page, 0);
        Packet copy(text);
        EXPECT_TRUE(dialog->CreateWithPacket(&copy, true));
        return dialog;
    }

    // The page inside `dialog` calls `window.external.<name>(arguments)`.
    Call page(CWTDlg* dialog, const std::string& name, std::vector<std::string> arguments = {},
              std::optional<std::string> document = std::nullopt)
    {
        return world.callExternal(dialog->BrowserHandle(), name, arguments, std::move(document));
    }

    std::string callPacket(CWTDlg* dialog)
    {
        return world.browser(dialog->BrowserHandle())->externalValues.at(CWTDlg::kCallPacket);
    }

    sim::World world{withResources()};
    TestOwner owner;
};

TEST_F(Dialogs, InitialisationGivesThePageItsPacketAndTheWindowItsTitleIconAndTimers)
{
    CWTDlg* dialog = open(packet("<DLGTIT>7 abc</DLGTIT><WW>300</WW><HH>200</HH><p_closesec>5</p_closesec>"));
    const Handle window = dialog->handle();
    ASSERT_EQ(owner.dialogs, std::vector<CWTDlg*>{dialog});

    const auto pages = world.navigations(dialog->BrowserHandle());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].url, "res://" + programModule().path() + "/338");
    EXPECT_EQ(pages[0].type, "HTML");
    const std::string expected = packet("<DLGTIT>7 abc</DLGTIT><WW>300</WW><HH>200</HH><p_closesec>5</p_closesec>"
                                        "<p_rf>7</p_rf><p_seq>42</p_seq><p_mac>00.1A.2B.3C.4D.5E</p_mac>");
    EXPECT_EQ(dialog->CurrentPacket()->GetText(), expected);
    EXPECT_EQ(callPacket(dialog), expected);
    EXPECT_FALSE(dialog->PageAsked());

    EXPECT_EQ(windowText(window), "7 abc");
    EXPECT_EQ(windowIcon(window), std::string(*programModule().find("ICON", 128)));
    EXPECT_EQ(windowExStyle(window) & (WS_EX_APPWINDOW | WS_EX_NOACTIVATE | WS_EX_CLIENTEDGE),
              WS_EX_APPWINDOW | WS_EX_NOACTIVATE | WS_EX_CLIENTEDGE);
    // Created hidden; the caller shows it, and showing it takes no focus from the user.
    EXPECT_FALSE(isVisible(window));
    const Handle before = foregroundWindow();
    showWindow(window, Show::Show);
    EXPECT_EQ(foregroundWindow(), before);
    world.runUntilIdle();

    // The browser: no border, no scroll bars on the page, the engine's menus left to the pages,
    // inside a flat slate edge.
    const auto browser = world.browser(dialog->BrowserHandle());
    EXPECT_EQ(browser->hostUi.flags, kHostUiNo3DBorder | kHostUiScrollNo);
    EXPECT_EQ(browser->hostUi.engineMenus, BrowserHostUi{}.engineMenus);
    EXPECT_EQ(windowRect(dialog->BrowserHandle()), (Rect{802, 443, 1098, 639}));
    EXPECT_EQ(world.pixelAt(window, {0, 0}), rgb(59, 67, 90));
    EXPECT_EQ(world.pixelAt(window, {299, 199}), rgb(59, 67, 90));

    // Script errors are silenced 100 ms on; the dialog closes itself after p_closesec.
    EXPECT_TRUE(hasTimer(window, CWTDlg::kAutoCloseTimer));
    world.advance(99);
    EXPECT_FALSE(world.browser(dialog->BrowserHandle())->silent);
    world.advance(1);
    EXPECT_TRUE(world.browser(dialog->BrowserHandle())->silent);
    EXPECT_FALSE(hasTimer(window, CWTDlg::kSilenceTimer));
}

TEST_F(Dialogs, OpenBelowOrAboveTheBarAlignedWithItWhereThereIsRoom)
{
    struct Case {
        const char* name;
        Rect taskbar;
        Rect bar;
        std::string fields;
        Rect expected;
    } cases[] = {
        {"below, left-aligned", kBottomTaskbar, kBar, "<WW>300</WW><HH>200</HH>", {800, 441, 1100, 641}},
        {"XX and YY 0 keep the place", kBottomTaskbar, kBar, "<WW>300</WW><HH>200</HH><XX>0</XX><YY>0</YY>",
         {800, 441, 1100, 641}},
        {"XX and YY replace it", kBottomTaskbar, kBar, "<WW>300</WW><HH>200</HH><XX>10</XX><YY>20</YY>",
         {10, 20, 310, 220}},
        {"only YY replaces", kBottomTaskbar, kBar, "<WW>300</WW><HH>200</HH><YY>20</YY>", {800, 20, 1100, 220}},
        // The bar's bottom 40 pixels above the taskbar: a dialog 200 high goes above the bar.
        {"above", kBottomTaskbar, {800, 960, 970, 1000}, "<WW>300</WW><HH>200</HH>", {800, 759, 1100, 959}},
        {"exactly room below", kBottomTaskbar, {800, 800, 970, 839}, "<WW>300</WW><HH>200</HH>",
         {800, 840, 1100, 1040}},
        {"right-aligned", kBottomTaskbar, {1700, 400, 1870, 440}, "<WW>300</WW><HH>200</HH>", {1570, 441, 1870, 641}},
        {"taskbar at the right", {1860, 0, 1920, 1080}, {1700, 400, 1870, 440}, "<WW>200</WW><HH>200</HH>",
         {1670, 441, 1870, 641}},
        {"taskbar at the left", {0, 0, 60, 1080}, {1700, 400, 1870, 440}, "<WW>200</WW><HH>200</HH>",
         {1700, 441, 1900, 641}},
        {"no size", kBottomTaskbar, kBar, "", {800, 441, 800, 441}},
    };
    for (const Case& c : cases) {
        world.placeTaskbar(c.taskbar);
        moveWindow(owner.handle(), c.bar);
        CWTDlg* dialog = open(packet("<DLGTIT>" + std::string(c.name) + "</DLGTIT>" + c.fields));
        EXPECT_EQ(windowRect(dialog->handle()), c.expected) << c.name;
    }
}

TEST_F(Dialogs, TwoPopupsOfOneSizeOpenAtOnePlaceTheLaterInFront)
{
    CWTDlg* first = open(packet("<DLGTIT>1 a</DLGTIT><WW>300</WW><HH>200</HH>"));
    showWindow(first->handle(), Show::Show);
    CWTDlg* second = open(packet("<DLGTIT>1 b</DLGTIT><WW>300</WW><HH>200</HH>"));
    showWindow(second->handle(), Show::Show);
    EXPECT_EQ(windowRect(first->handle()), windowRect(second->handle()));
    const auto order = zOrder();
    EXPECT_LT(std::find(order.begin(), order.end(), second->handle()) - order.begin(),
              std::find(order.begin(), order.end(), first->handle()) - order.begin());
}

TEST_F(Dialogs, CloseCommandDestroysTheDialogOnceThePagesCallHasReturned)
{
    CWTDlg* keep = open(packet("<DLGTIT>keep</DLGTIT><WW>300</WW><HH>200</HH>"));
    CWTDlg* dialog = open(packet("<DLGTIT>go</DLGTIT><WW>300</WW><HH>200</HH>"));
    const Handle window = dialog->handle();
    ASSERT_EQ(owner.dialogs.size(), 2u);

    EXPECT_EQ(page(dialog, "JSPacket", {command(1)}), Call::Invoked);
    // Still there while the page's call returns.
    EXPECT_TRUE(isWindow(window));
    EXPECT_EQ(owner.dialogs.size(), 2u);
    world.runUntilIdle();
    EXPECT_FALSE(isWindow(window));
    EXPECT_EQ(owner.dialogs, std::vector<CWTDlg*>{keep});
}

TEST_F(Dialogs, AnInjectedMessageReachesTheOwnerMarkedSilent)
{
    CWTDlg* dialog = open(packet("<DLGTIT>t</DLGTIT>"));
    const std::string message = "<PKT><GBN>3</GBN><p_tit>x</p_tit><p_noalarm>0</p_noalarm></PKT>";
    EXPECT_EQ(page(dialog, "jspacket", {message}), Call::Invoked);
    // Any other kind without a command is nothing.
    EXPECT_EQ(page(dialog, "JSPACKET", {"<PKT><GBN>99</GBN><URL>x</URL></PKT>"}), Call::Invoked);
    EXPECT_EQ(page(dialog, "JSPacket", {"<PKT><GBN>3</GBN><CMD>0</CMD></PKT>"}), Call::Invoked);
    ASSERT_EQ(owner.injected.size(), 2u);
    // Appended before "</PKT>"; an earlier p_noalarm stays, so reading finds that one first.
    EXPECT_EQ(owner.injected[0], "<PKT><GBN>3</GBN><p_tit>x</p_tit><p_noalarm>0</p_noalarm><p_noalarm>1</p_noalarm></PKT>");
    EXPECT_EQ(owner.injected[1], "<PKT><GBN>3</GBN><CMD>0</CMD><p_noalarm>1</p_noalarm></PKT>");
}

TEST_F(Dialogs, CommandsWithoutAnActionChangeNothing)
{
    CWTDlg* dialog = open(packet("<DLGTIT>t</DLGTIT><WW>300</WW><HH>200</HH>"));
    const Handle window = dialog->handle();
    showWindow(window, Show::ShowNA);
    const Rect rect = windowRect(window);
    const Handle foreground = foregroundWindow();
    const auto pageCalls = world.pageCalls().size();
    for (int code : {7, 8, 19, 100, 101, 200, 300, 400, 6000}) {
        EXPECT_EQ(page(dialog, "JSPacket", {command(code)}), Call::Invoked) << code;
        world.runUntilIdle();
        EXPECT_TRUE(isWindow(window)) << code;
        EXPECT_TRUE(isVisible(window)) << code;
        EXPECT_FALSE(isMinimized(window) || isMaximized(window)) << code;
        EXPECT_EQ(windowRect(window), rect) << code;
        EXPECT_EQ(foregroundWindow(), foreground) << code;
    }
    EXPECT_EQ(owner.dialogs.size(), 1u);
    EXPECT_TRUE(owner.injected.empty());
    EXPECT_TRUE(world.drags().empty());
    EXPECT_EQ(world.pageCalls().size(), pageCalls);
}

TEST_F(Dialogs, WindowCommandsMinimiseMaximiseAndStartTheMouseLoopsWhereThePointerIs)
{
    CWTDlg* dialog = open(packet("<DLGTIT>t</DLGTIT><WW>300</WW><HH>200</HH>"));
    const Handle window = dialog->handle();
    showWindow(window, Show::ShowNA);

    page(dialog, "JSPacket", {command(2)});
    EXPECT_TRUE(isMinimized(window));
    page(dialog, "JSPacket", {command(3)});
    EXPECT_FALSE(isMinimized(window));
    EXPECT_FALSE(isMaximized(window));
    EXPECT_EQ(foregroundWindow(), window);
    page(dialog, "JSPacket", {command(3)});
    EXPECT_TRUE(isMaximized(window));
    showWindow(window, Show::Restore);

    // Commands 10 to 18 in order: move, then the edges and corners.
    const std::uintptr_t hits[] = {HTCAPTION, HTTOP,         HTBOTTOM, HTTOPLEFT, HTBOTTOMRIGHT,
                                   HTTOPRIGHT, HTBOTTOMLEFT, HTLEFT,   HTRIGHT};
    world.setCursor({950, 460});
    setForegroundWindow(owner.handle());
    for (int code = 10; code <= 18; ++code) {
        page(dialog, "JSPacket", {command(code)});
        EXPECT_EQ(foregroundWindow(), window) << code;
        world.runUntilIdle();
        ASSERT_EQ(world.drags().size(), static_cast<std::size_t>(code - 9)) << code;
        EXPECT_EQ(world.drags().back().window, window) << code;
        EXPECT_EQ(world.drags().back().hitTest, hits[code - 10]) << code;
        EXPECT_EQ(world.drags().back().screenPoint, (Point{950, 460})) << code;
    }
}

TEST_F(Dialogs, CommandNineHandsTheCommandBackToThePage)
{
    CWTDlg* dialog = open(packet("<DLGTIT>t</DLGTIT>"));
    std::vector<std::string> received;
    world.definePageFunction(dialog->BrowserHandle(), "setPacket", [&](const std::vector<std::string>& arguments) {
        received = arguments;
        return sim::World::PageValue::NonText();
    });
    page(dialog, "JSPacket", {command(9, "<X>1</X>")});
    EXPECT_EQ(received, std::vector<std::string>{command(9, "<X>1</X>")});
}

TEST_F(Dialogs, AutoCloseHidesTheDialogButKeepsItListedAndHugeTimesDoNotWrap)
{
    CWTDlg* dialog = open(packet("<DLGTIT>soon</DLGTIT><WW>300</WW><HH>200</HH><p_closesec>3</p_closesec>"));
    // 4294968 s is 4294968000 ms: cut to 32 bits that would be 704 ms.
    CWTDlg* later = open(packet("<DLGTIT>later</DLGTIT><WW>300</WW><HH>200</HH><p_closesec>4294968</p_closesec>"));
    CWTDlg* never = open(packet("<DLGTIT>never</DLGTIT><WW>300</WW><HH>200</HH><p_closesec>-1</p_closesec>"));
    for (CWTDlg* d : {dialog, later, never})
        showWindow(d->handle(), Show::ShowNA);
    EXPECT_FALSE(hasTimer(never->handle(), CWTDlg::kAutoCloseTimer));

    world.advance(2999);
    EXPECT_TRUE(isVisible(dialog->handle()));
    world.advance(1);
    EXPECT_FALSE(isVisible(dialog->handle()));
    EXPECT_TRUE(isWindow(dialog->handle()));
    EXPECT_EQ(owner.dialogs.size(), 3u);
    EXPECT_EQ(owner.FindDialog(Packet(packet("<DLGTIT>soon</DLGTIT>"))), dialog);
    EXPECT_FALSE(hasTimer(dialog->handle(), CWTDlg::kAutoCloseTimer));

    world.advance(3600 * 1000);
    EXPECT_TRUE(isVisible(later->handle()));
    EXPECT_TRUE(isVisible(never->handle()));

    // A close request ends it for good.
    post(dialog->handle(), WM_CLOSE);
    world.runUntilIdle();
    EXPECT_EQ(owner.dialogs, (std::vector<CWTDlg*>{later, never}));
}

// Runs `steps` one after another from a timer of a window of its own, so that they happen inside
// a modal loop.
class Steps : public Window {
public:
    explicit Steps(std::vector<std::function<void()>> steps) : steps_(std::move(steps))
    {
        CreateParams params;
        params.className = "Steps";
        params.style = WS_POPUP;
        EXPECT_TRUE(create(params));
        setTimer(handle(), 1, 100);
    }
    LResult onMessage(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == WM_TIMER && next_ < steps_.size())
            steps_[next_++]();
        return defaultHandling(message, wParam, lParam);
    }
    std::size_t done() const { return next_; }

private:
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
};

TEST_F(Dialogs, AModalDialogAsksCMSGBeforeItIsCancelled)
{
    struct Case {
        const char* name;
        const char* cmsg;   // null: no CMSG
        std::vector<int> answers;
        int closesBeforeEnd;   // close requests until it ends; the last one ends it unless 0
        int expectedBoxes;
    } cases[] = {
        {"no CMSG", nullptr, {}, 0, 0},
        {"empty CMSG", "", {}, 0, 0},
        {"dash", "-", {}, 1, 0},
        {"question, No then Yes", "Close?", {IDNO, IDYES}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packet borrowed(packet(std::string("<DLGTIT>alert</DLGTIT><WW>300</WW><HH>200</HH>") +
                               (c.cmsg ? "<CMSG>" + std::string(c.cmsg) + "</CMSG>" : "")));
        CWTDlg dialog(owner, 339, 0);
        const auto boxesBefore = world.messageBoxes().size();
        for (int answer : c.answers)
            world.answerMessageBoxes({answer});
        bool stillOpen = false;
        std::vector<std::function<void()>> steps;
        for (int i = 0; i < 3; ++i)
            steps.push_back([&] { post(dialog.handle(), WM_CLOSE); });
        steps.push_back([&] {
            // Every close request that could end it has been made: command 5 ends it without asking.
            stillOpen = isWindow(dialog.handle());
            world.callExternal(dialog.BrowserHandle(), "JSPacket", {command(5)});
        });
        Steps script(steps);
        const int result = dialog.DoModalWithPacket(&borrowed);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(stillOpen, c.closesBeforeEnd == 0);
        EXPECT_EQ(script.done(), c.closesBeforeEnd == 0 ? 4u : static_cast<std::size_t>(c.closesBeforeEnd));
        ASSERT_EQ(world.messageBoxes().size() - boxesBefore, static_cast<std::size_t>(c.expectedBoxes));
        for (std::size_t i = boxesBefore; i < world.messageBoxes().size(); ++i) {
            EXPECT_EQ(world.messageBoxes()[i].text, "Close?");
            EXPECT_EQ(world.messageBoxes()[i].caption, "Pickwren");
            EXPECT_EQ(world.messageBoxes()[i].buttons, Buttons::YesNo);
        }
        // The caller's packet was lent and given the link values; a modal dialog is never listed.
        EXPECT_EQ(borrowed.GetTag("p_seq"), "42");
        EXPECT_TRUE(owner.dialogs.empty());
    }
}

TEST_F(Dialogs, AModalDialogEndsWithOkOrItsAutoCloseAndWithoutPacketCancelsAtOnce)
{
    {
        CWTDlg dialog(owner, 339, 0);
        Packet borrowed(packet("<DLGTIT>alert</DLGTIT>"));
        Steps script({[&] { world.callExternal(dialog.BrowserHandle(), "JSPacket", {command(4)}); }});
        EXPECT_EQ(dialog.DoModalWithPacket(&borrowed), IDOK);
    }
    {
        CWTDlg dialog(owner, 339, 0);
        Packet borrowed(packet("<DLGTIT>alert</DLGTIT><p_closesec>2</p_closesec>"));
        const auto start = world.now();
        EXPECT_EQ(dialog.DoModalWithPacket(&borrowed), IDOK);
        EXPECT_EQ(world.now() - start, 2000);
    }
    {
        CWTDlg dialog(owner, 339, 0);
        Steps script({[&] { post(dialog.handle(), WM_CLOSE); }});
        EXPECT_EQ(dialog.DoModalWithPacket(nullptr), IDCANCEL);
    }
    EXPECT_TRUE(world.messageBoxes().empty());
    EXPECT_TRUE(owner.dialogs.empty());
}

TEST_F(Dialogs, CallPacketWithoutAPacketIsEmptyAndTheFirstReadMarksThePageAsHavingAsked)
{
    auto* dialog = new CWTDlg(owner, 338, 0);
    ASSERT_TRUE(dialog->CreateWithPacket(nullptr, true));
    // No title, no timers, no placement: the template's size at 0, 0.
    EXPECT_EQ(windowText(dialog->handle()), "");
    EXPECT_EQ(windowRect(dialog->handle()), (Rect{0, 0, 476, 297}));
    EXPECT_FALSE(hasTimer(dialog->handle(), CWTDlg::kSilenceTimer));
    EXPECT_EQ(callPacket(dialog), "");
    EXPECT_FALSE(dialog->PageAsked());
    EXPECT_EQ(page(dialog, "callpacket"), Call::ReadValue);
    EXPECT_TRUE(dialog->PageAsked());
}

TEST_F(Dialogs, ThePendingMessageWaitsUntilThePageHasAsked)
{
    owner.pending = packet("<INPOPUP>1</INPOPUP><p_msg>hello</p_msg>");
    CWTDlg* dialog = open(packet("<DLGTIT>Pickwren</DLGTIT><URL>" + kWebHost + "/pc/p00.aspx</URL>"), 336);
    std::vector<std::string> shown;
    world.definePageFunction(dialog->BrowserHandle(), "msg_show", [&](const std::vector<std::string>& arguments) {
        shown.push_back(arguments.at(0));
        return sim::World::PageValue::NonText();
    });
    setTimer(dialog->handle(), CWTDlg::kPendingMessageTimer, CWTDlg::kPendingMessageMs);
    world.advance(5000);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(hasTimer(dialog->handle(), CWTDlg::kPendingMessageTimer));

    // The operator's page behind the main page reads its packet.
    EXPECT_EQ(page(dialog, "CallPacket", {}, kWebHost + "/pc/p00.aspx"), Call::ReadValue);
    world.advance(1000);
    EXPECT_EQ(shown, std::vector<std::string>{"hello"});
    world.advance(5000);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(hasTimer(dialog->handle(), CWTDlg::kPendingMessageTimer));
}

TEST_F(Dialogs, ResetPacketAppliesTheNewPacketWithoutReloadingThePage)
{
    CWTDlg* dialog = open(packet("<DLGTIT>Pickwren</DLGTIT><WW>300</WW><HH>200</HH><p_closesec>100</p_closesec>"), 336);
    Packet next(packet("<DLGTIT>Pickwren</DLGTIT><WW>540</WW><HH>300</HH><URL>u</URL>"));
    dialog->ResetPacket(&next);
    EXPECT_EQ(dialog->CurrentPacket()->GetText(), next.GetText());
    EXPECT_NE(dialog->CurrentPacket(), &next);
    EXPECT_EQ(callPacket(dialog), next.GetText());
    EXPECT_EQ(windowRect(dialog->handle()), (Rect{800, 441, 1340, 741}));
    EXPECT_EQ(world.navigations(dialog->BrowserHandle()).size(), 1u);
    // Without p_closesec the running auto-close timer runs on.
    EXPECT_TRUE(hasTimer(dialog->handle(), CWTDlg::kAutoCloseTimer));
}

TEST_F(Dialogs, CommandTwentyBringsAnOpenTitleForwardOrOpensTheMainPage)
{
    CWTDlg* main = open(packet("<DLGTIT>Pickwren</DLGTIT><WW>540</WW><HH>650</HH>"), 336);
    CWTDlg* popup = open(packet("<DLGTIT>7 abc</DLGTIT><WW>300</WW><HH>200</HH>"));
    showWindow(main->handle(), Show::Minimize);
    showWindow(popup->handle(), Show::ShowNA);

    page(popup, "JSPacket", {command(20, "<DLGTIT>Pickwren</DLGTIT>")});
    EXPECT_EQ(owner.dialogs.size(), 2u);
    EXPECT_FALSE(isMinimized(main->handle()));
    EXPECT_EQ(foregroundWindow(), main->handle());

    page(popup, "JSPacket", {command(20, "<DLGTIT>other</DLGTIT><WW>200</WW><HH>100</HH>")});
    ASSERT_EQ(owner.dialogs.size(), 3u);
    CWTDlg* opened = owner.dialogs.back();
    EXPECT_EQ(windowText(opened->handle()), "other");
    EXPECT_EQ(parentWindow(opened->handle()), desktopWindow());
    EXPECT_TRUE(isVisible(opened->handle()));
    EXPECT_EQ(foregroundWindow(), opened->handle());
    EXPECT_EQ(world.navigations(opened->BrowserHandle()).back().id, 336);
}

TEST_F(Dialogs, OnlyTheProgramsPagesAndTheOperatorsWebServerCommandTheDialog)
{
    CWTDlg* dialog = open(packet("<DLGTIT>Pickwren</DLGTIT><WW>300</WW><HH>200</HH>"), 336);
    const Handle window = dialog->handle();
    const std::string open20 = command(20, "<DLGTIT>new</DLGTIT>");
    const std::string message = "<PKT><GBN>3</GBN><p_tit>x</p_tit></PKT>";
    for (const std::string document : {"http://evil.example/pc/p00.aspx", "https://" PICKWREN_WEB_HOST "/pc/p00.aspx",
                                       "http://" PICKWREN_WEB_HOST ".evil.example/", "about:blank",
                                       "file:///tmp/p.html"}) {
        for (const std::string& text : {open20, message, command(1), command(5), command(6, "<EXEFILE>x</EXEFILE>")})
            EXPECT_EQ(page(dialog, "JSPacket", {text}, document), Call::NoExternal) << document;
        EXPECT_EQ(page(dialog, "CallPacket", {}, document), Call::NoExternal) << document;
    }
    world.runUntilIdle();
    EXPECT_TRUE(isWindow(window));
    EXPECT_EQ(owner.dialogs.size(), 1u);
    EXPECT_TRUE(owner.injected.empty());
    EXPECT_FALSE(dialog->PageAsked());
    EXPECT_TRUE(world.starts().empty());

    // The operator's server and the program's own pages may.
    EXPECT_EQ(page(dialog, "JSPacket", {message}, kWebHost + "/pc/p00.aspx"), Call::Invoked);
    EXPECT_EQ(page(dialog, "JSPacket", {message}, "res://" + programModule().path() + "/336"), Call::Invoked);
    EXPECT_EQ(owner.injected.size(), 2u);
}

TEST_F(Dialogs, ALaunchRequestFromThePageHandsOverToTheUpdaterOrAdvisesAReinstallation)
{
    world.setOsMajorVersion(6);
    CWTDlg* dialog = open(packet("<DLGTIT>Pickwren</DLGTIT><WW>540</WW><HH>650</HH>"), 336);
    const std::string operatorPage = kWebHost + "/pc/p00.aspx";
    const std::string target = world.programFolder() + "/app.exe";
    const std::string updater = world.programFolder() + "/RVU.exe";
    ASSERT_TRUE(writeWholeFile(target, "123456789"));
    ASSERT_TRUE(writeWholeFile(updater, "updater"));

    // A damaged target: the updater starts elevated with the update address.
    EXPECT_EQ(page(dialog, "JSPacket", {command(6, "<EXEFILE>app.exe</EXEFILE><CRC>1</CRC>")}, operatorPage),
              Call::Invoked);
    ASSERT_EQ(world.starts().size(), 1u);
    EXPECT_EQ(world.starts()[0].kind, sim::World::Start::Kind::Elevated);
    EXPECT_EQ(world.starts()[0].commandLine, updater);
    EXPECT_EQ(world.starts()[0].params, PICKWREN_UPDATE_URL);

    // Without the updater the alert is shown, modal, centred; the installation page opens only
    // once it has been closed.
    ASSERT_TRUE(std::filesystem::remove(updater));
    std::optional<Rect> alert;
    std::size_t startsWhileOpen = 0;
    Steps script({[&] {
        const auto& shown = world.navigations();
        ASSERT_EQ(shown.back().id, 339);
        const Handle window = parentWindow(shown.back().browser);
        alert = windowRect(window);
        EXPECT_TRUE(isVisible(window));
        EXPECT_EQ(parentWindow(window), 0u);
        startsWhileOpen = world.starts().size();
        world.callExternal(shown.back().browser, "JSPacket", {command(4)});
    }});
    EXPECT_EQ(page(dialog, "JSPacket", {command(6, "<EXEFILE>gone.exe</EXEFILE>")}, operatorPage), Call::Invoked);
    EXPECT_EQ(script.done(), 1u);
    EXPECT_EQ(alert, (Rect{810, 465, 1110, 615}));
    EXPECT_EQ(startsWhileOpen, 1u);
    ASSERT_EQ(world.starts().size(), 2u);
    EXPECT_EQ(world.starts()[1].kind, sim::World::Start::Kind::Desktop);
    EXPECT_EQ(world.starts()[1].commandLine, PICKWREN_INSTALL_URL);
    EXPECT_TRUE(isWindow(dialog->handle()));
    EXPECT_EQ(owner.dialogs.size(), 1u) << "the alert is never listed";
}

TEST_F(Dialogs, TheDialogThatAskedForALaunchMayCloseWhileTheReinstallAlertIsOpen)
{
    CWTDlg* dialog = open(packet("<DLGTIT>Pickwren</DLGTIT><WW>540</WW><HH>650</HH>"), 336);
    const Handle window = dialog->handle();
    Steps script({[&] { post(window, WM_CLOSE); },
                  [&] {
                      EXPECT_FALSE(isWindow(window));
                      EXPECT_TRUE(owner.dialogs.empty());
                      world.callExternal(world.navigations().back().browser, "JSPacket", {command(5)});
                  }});
    EXPECT_EQ(page(dialog, "JSPacket", {command(6, "<EXEFILE>gone.exe</EXEFILE><INSTALLURL>http://i/</INSTALLURL>")}),
              Call::Invoked);
    EXPECT_EQ(script.done(), 2u);
    ASSERT_EQ(world.starts().size(), 1u);
    EXPECT_EQ(world.starts()[0].commandLine, "http://i/");
}

} // namespace
