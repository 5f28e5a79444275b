#include "pickwren/frame/main_frame.h"

#include "pickwren/dlg/work_area.h"
#include "pickwren/dlg/wt_dlg.h"
#include "pickwren/frame/messages.h"
#include "pickwren/frame/pickwren_app.h"
#include "pickwren/net/mac_address.h"
#include "platform/desktop.h"
#include "platform/loop.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/sound.h"

#include <algorithm>
#include <optional>
#include <random>

namespace pickwren {

namespace {

// A host name or dotted address, as the settings may hold it.
constexpr std::size_t kMaxHostLength = 511;
// Reference numbers in this range mark installations whose main page does not open by itself
// when the program is started with an argument.
constexpr int kQuietReferenceLow = 750;
constexpr int kQuietReferenceHigh = 800;

// The bar stands this far inside the work area's right and bottom edges, so that its visible
// part ends 2 pixels before them.
constexpr int kCornerLeft = 165;
constexpr int kCornerUp = 35;

// The main page's settings until the server sends its own, and its size when the server's
// settings leave it out.
constexpr int kMainPageWidth = 540;
constexpr int kMainPageHeight = 650;
constexpr int kServerMainPageHeight = 710;
constexpr const char* kVersionCode = "6";
constexpr const char* kMainPageUrl = "http://" PICKWREN_WEB_HOST "/pc/p00.aspx";

// The message popup's page.
constexpr int kMessagePage = 338;
// The arrival sound of a message popup.
constexpr int kArrivalSound = 314;

// The popup delay's range.
constexpr int kLongestPopupDelayMs = 119999;
constexpr std::uint32_t kShortestPopupDelayMs = 1000;

constexpr std::uint32_t kMouseMessageMask = 0xFFFF;

} // namespace

std::uint32_t PopupDelayMs(std::time_t seconds)
{
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(seconds));
    const int drawn = std::uniform_int_distribution<int>(0, kLongestPopupDelayMs)(generator);
    return std::max(static_cast<std::uint32_t>(drawn), kShortestPopupDelayMs);
}

CMainFrame::CMainFrame(CPickwrenApp& app) : m_app(app), m_view(*this, app) {}

CMainFrame::~CMainFrame()
{
    // The connection's socket goes before the window it reports to.
    m_socket.reset();
    // Dialogs still open go with the program; deleted from here they report nothing back.
    std::vector<CWTDlg*> dialogs;
    dialogs.swap(m_dialogs);
    for (CWTDlg* dialog : dialogs)
        delete dialog;
    if (handle()) {
        // A frame that goes without the exit command takes its icon along too.
        if (!m_exitAllowed)
            m_trayIcon.Remove();
        platform::destroyWindow(handle());
    }
}

platform::Region CMainFrame::BarRegion()
{
    // The corner ellipses are as small as the inset (3 x 3): each takes the corner pixel off.
    const int l = kFrameInset;
    const int t = kFrameInset;
    const int r = l + kShownWidth;
    const int b = t + kShownHeight;
    return platform::Region{{{l + 1, t}, {r - 1, t}, {r - 1, t + 1}, {r, t + 1}, {r, b - 1}, {r - 1, b - 1},
                             {r - 1, b}, {l + 1, b}, {l + 1, b - 1}, {l, b - 1}, {l, t + 1}, {l + 1, t + 1}}};
}

platform::Point CMainFrame::HomePosition(const platform::Rect& area)
{
    return {area.right - area.left - kCornerLeft, area.bottom - area.top - kCornerUp};
}

bool CMainFrame::Create()
{
    const auto [x, y] = HomePosition(WorkArea());
    platform::CreateParams params;
    params.className = kClassName;
    params.title = kTitle;
    params.style = platform::WS_POPUP | platform::WS_VISIBLE | platform::WS_SYSMENU;
    params.exStyle = platform::WS_EX_TOPMOST | platform::WS_EX_TOOLWINDOW | platform::WS_EX_WINDOWEDGE;
    params.rect = platform::Rect{x, y, x + kWidth, y + kHeight};
    if (!create(params))
        return false;
    // A second start of the program finds the bar by its class and title and wakes it. Should
    // another copy's bar hold the name, this one still runs; it only cannot be woken.
    platform::publishWindow(handle(), {WM_SECOND_INSTANCE});
    return true;
}

int CMainFrame::OnCreate()
{
    if (!m_view.Create(platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_BORDER, platform::Rect{}, handle(),
                       AFX_IDW_PANE_FIRST))
        return -1;
    if (!m_trayIcon.Create(handle(), WM_TRAY_NOTIFY, kTitle))
        return -1;
    m_trayIcon.SetProgramIcon();
    platform::setWindowRegion(handle(), BarRegion());
    m_app.SetMacAddress(MacAddressText());

    Packet& config = *m_app.ConfigPacket();
    config.SetTag("DLGTIT", kTitle);
    config.SetTagInt("WW", kMainPageWidth);
    config.SetTagInt("HH", kMainPageHeight);
    config.SetTag("URL", kMainPageUrl);
    config.SetTag("VERCODE", kVersionCode);

    platform::setTimer(handle(), kConnectTimer, kConnectMs);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The push connection

void CMainFrame::OnConnectTimer()
{
    platform::killTimer(handle(), kConnectTimer);
    // Every attempt starts from a new object: nothing of the last connection carries over.
    m_socket.reset();
    m_socket = std::make_unique<CWTSocket>(*this);
    const std::string host = platform::profileString("PM", "URL", PICKWREN_PUSH_HOST, kMaxHostLength, SettingsPath());
    m_socket->Open(host);
    platform::setTimer(handle(), kKeepAliveTimer, kKeepAliveMs);

    // A start with an argument opens the main page once, at the first attempt.
    const int reference = platform::profileInt("PM", "RF", 0, SettingsPath());
    if ((reference < kQuietReferenceLow || reference > kQuietReferenceHigh) && m_app.StartedWithArgument()) {
        m_app.ClearStartedWithArgument();
        OpenMainPage(nullptr);
    }
}

void CMainFrame::OnKeepAliveTimer()
{
    if (m_socket && m_socket->IsConnected()) {
        m_socket->SendText(Packet(PKT_PING).GetText());
        if (platform::isVisible(handle()))
            KeepBarInCorner();
        return;
    }
    platform::killTimer(handle(), kKeepAliveTimer);
    platform::setTimer(handle(), kConnectTimer, kConnectMs);
}

void CMainFrame::KeepBarInCorner()
{
    // A bar whose lower-right corner is inside the work area stays where the user put it and is
    // only kept on top; one dragged past the area's edge goes home. At home the corner lies just
    // outside the area, so home counts as outside and the bar is put where it already is.
    const platform::Rect area = WorkArea();
    const platform::Rect bar = platform::windowRect(handle());
    const std::uint32_t flags = platform::SWP_NOSIZE | platform::SWP_NOACTIVATE | platform::SWP_SHOWWINDOW;
    if (area.contains({bar.right, bar.bottom})) {
        platform::setWindowPos(handle(), platform::HWND_TOPMOST, 0, 0, 0, 0, flags | platform::SWP_NOMOVE);
        return;
    }
    const platform::Point home = HomePosition(area);
    platform::setWindowPos(handle(), platform::HWND_TOPMOST, home.x, home.y, 0, 0, flags);
}

void CMainFrame::OnPopupDelayTimer()
{
    platform::killTimer(handle(), kPopupDelayTimer);
    OpenMainPage(m_app.PendingPacket());
}

int CMainFrame::ClientNumber() const { return m_app.ClientNumber(); }

std::string CMainFrame::MacAddress() const { return m_app.MacAddress(); }

std::string CMainFrame::SettingsPath() const { return m_app.SettingsPath(); }

std::string CMainFrame::WebHost() const { return PICKWREN_WEB_HOST; }

std::string CMainFrame::PendingPacket() const { return m_app.PendingPacket()->GetText(); }

void CMainFrame::OnPacket(std::string packet)
{
    Packet p(std::move(packet));
    switch (p.GetTagInt("GBN", 0)) {
    case PKT_LOGIN:
        OnLoginReply(p);
        break;
    case PKT_CONFIG:
        OnConfiguration(p);
        break;
    case PKT_MSG:
        OnMessage(p);
        break;
    default:
        break;
    }
}

void CMainFrame::SetMainPage(const Packet& settings, const std::string& url)
{
    Packet& config = *m_app.ConfigPacket();
    config.SetTag("DLGTIT", kTitle);
    config.SetTagInt("WW", settings.GetTagInt("WW", kMainPageWidth));
    config.SetTagInt("HH", settings.GetTagInt("HH", kServerMainPageHeight));
    config.SetTag("URL", url);
}

void CMainFrame::OnLoginReply(const Packet& reply)
{
    // The server numbers a PC at its first login; the number is kept for every later one.
    const int number = reply.GetTagInt("p_seq", 0);
    if (number != m_app.ClientNumber()) {
        m_app.SetClientNumber(number);
        platform::writeProfileString("PM", "ID", reply.GetTag("p_seq", ""), SettingsPath());
    }
    // A test installation keeps the built-in main page whatever the server names. A main page
    // already open keeps what it has until it is opened anew.
    const bool test = platform::profileInt("PM", "TEST", 0, SettingsPath()) == 1;
    SetMainPage(reply, test ? kMainPageUrl : reply.GetTag("URL", ""));
}

void CMainFrame::OnConfiguration(const Packet& configuration)
{
    SetMainPage(configuration, configuration.GetTag("URL", ""));
    Packet& config = *m_app.ConfigPacket();
    if (CWTDlg* page = FindDialog(config)) {
        page->ResetPacket(&config);
        page->CallScript("setPacket", config.GetText());
    }
}

void CMainFrame::OnMessage(Packet& message)
{
    if (message.GetTagInt("INPOPUP", 0) == 1) {
        // Shown later in the main page; a later such message takes this one's place and delay.
        platform::setTimer(handle(), kPopupDelayTimer, PopupDelayMs(std::time(nullptr)));
        m_app.PendingPacket()->SetText(message.GetText());
        return;
    }
    // A popup is known by its title: the same message again only brings it to the front.
    message.SetTag("DLGTIT", message.GetTag("p_seq", "") + " " + message.GetTag("p_tit", ""));
    CWTDlg* popup = FindDialog(message);
    if (!popup) {
        auto created = std::make_unique<CWTDlg>(*this, kMessagePage, 0);
        // A dialog without a window never reported itself, so nobody else would delete it.
        if (!created->CreateWithPacket(&message, true))
            return;
        popup = created.release();
        if (m_app.SoundFlag() != 0 && message.GetTagInt("p_noalarm", 0) != 1) {
            if (const auto wave = platform::programModule().find("WAVE", kArrivalSound))
                platform::playSound(*wave);
        }
    }
    platform::showWindow(popup->handle(), platform::Show::Show);
    platform::setWindowPos(popup->handle(), platform::HWND_TOPMOST, 0, 0, 0, 0,
                           platform::SWP_NOACTIVATE | platform::SWP_NOMOVE | platform::SWP_NOSIZE);
}

// ---------------------------------------------------------------------------------------------
// Dialogs and the main page

CWTDlg* CMainFrame::FindDialog(const Packet& packet)
{
    const std::string title = packet.GetTag("DLGTIT", "");
    const auto found = std::find_if(m_dialogs.rbegin(), m_dialogs.rend(), [&title](const CWTDlg* dialog) {
        return dialog && platform::isWindow(dialog->handle()) && platform::windowText(dialog->handle()) == title;
    });
    return found == m_dialogs.rend() ? nullptr : *found;
}

void CMainFrame::OpenMainPage(const Packet* pending)
{
    CWTDlg* page = CWTDlg::ShowPageDialog(*this, *m_app.ConfigPacket());
    if (!page)
        return;
    platform::setFocus(page->handle());
    platform::setForegroundWindow(page->handle());
    if (pending && pending->GetTagInt("INPOPUP", 0) == 1)
        platform::setTimer(page->handle(), CWTDlg::kPendingMessageTimer, CWTDlg::kPendingMessageMs);
}

void CMainFrame::OnDialogOpened(platform::Handle window)
{
    m_dialogs.push_back(dynamic_cast<CWTDlg*>(platform::windowObject(window)));
    CloseOldHiddenDialogs(window);
}

void CMainFrame::CloseOldHiddenDialogs(platform::Handle opening)
{
    // A popup that closed on time is only hidden, so that the same message can bring it back;
    // each one keeps a window and a page. Without a bound, a day of distinct messages would keep
    // them all: the oldest hidden ones are closed for good beyond the most recent few. Posted, as
    // close all does, so the list does not change while it is walked. The dialog opening now is
    // not shown yet and does not count.
    const auto hiddenAndDone = [opening](const CWTDlg* dialog) {
        return dialog && dialog->handle() != opening && platform::isWindow(dialog->handle()) &&
               !platform::isVisible(dialog->handle());
    };
    std::size_t hidden = std::count_if(m_dialogs.begin(), m_dialogs.end(), hiddenAndDone);
    for (const CWTDlg* dialog : m_dialogs) {
        if (hidden <= kHiddenDialogsKept)
            break;
        if (hiddenAndDone(dialog)) {
            platform::post(dialog->handle(), platform::WM_CLOSE);
            --hidden;
        }
    }
}

void CMainFrame::OnDialogClosed(CWTDlg* dialog)
{
    // Every entry of the dialog goes; the object is deleted once, however often it was listed.
    if (std::erase(m_dialogs, dialog) > 0)
        delete dialog;
}

void CMainFrame::CloseAllWindows()
{
    // Posted, so that the list does not change while it is walked: each dialog leaves it when its
    // window has gone.
    for (const CWTDlg* dialog : m_dialogs)
        if (dialog)
            platform::post(dialog->handle(), platform::WM_CLOSE);
    platform::showWindow(handle(), platform::Show::Hide);
}

// ---------------------------------------------------------------------------------------------
// The tray icon, its menu and the commands

platform::LResult CMainFrame::OnTrayNotify(platform::LParam lParam)
{
    switch (static_cast<std::uint32_t>(lParam) & kMouseMessageMask) {
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONDBLCLK:
        OpenMainPage();
        platform::showWindow(handle(), platform::Show::Show);
        break;
    case platform::WM_RBUTTONUP:
        OnTrayMenu();
        break;
    default:
        break;
    }
    return 1;
}

void CMainFrame::OnTrayMenu()
{
    std::optional<platform::Menu> menu = platform::loadMenu(IDR_TRAY_MENU);
    if (!menu)
        return;
    platform::checkMenuItem(*menu, ID_SOUND, m_app.SoundFlag() != 0);
    platform::trackPopupMenu(*menu, platform::cursorPos(), handle());
}

bool CMainFrame::OnCommand(std::uint32_t id)
{
    switch (id) {
    case ID_CLOSE_ALL:
        CloseAllWindows();
        return true;
    case ID_SOUND:
        OnSound();
        return true;
    case ID_EXIT:
        OnExit();
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnSound()
{
    // The bar's sound button is the switch; the menu flips it and applies its state as a click
    // on it does, so the button, the flag and the settings file always agree.
    m_view.SoundButton().Toggle();
    m_view.OnSound();
}

void CMainFrame::OnExit()
{
    m_exitAllowed = true;
    m_trayIcon.Remove();
    platform::post(handle(), platform::WM_CLOSE);
}

void CMainFrame::OnClose()
{
    // Only the tray menu's exit ends the program; the window manager's close does nothing.
    if (!m_exitAllowed)
        return;
    platform::killTimer(handle(), kKeepAliveTimer);
    if (m_socket)
        m_socket->Close();
    // The bar is the main window: when it goes, the program's loop ends.
    platform::destroyWindow(handle());
    platform::quit(0);
}

// ---------------------------------------------------------------------------------------------

platform::LResult CMainFrame::onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case kDialogOpened:
        OnDialogOpened(static_cast<platform::Handle>(wParam));
        return 0;
    case kDialogClosed:
        OnDialogClosed(reinterpret_cast<CWTDlg*>(wParam));
        return 0;
    case WM_SECOND_INSTANCE:
        // Another start of the program: this one comes forward, and the message goes no further.
        OpenMainPage();
        platform::showWindow(handle(), platform::Show::Show);
        return 0;
    case platform::WM_CREATE:
        return OnCreate();
    case platform::WM_SIZE:
        platform::moveWindow(m_view.handle(), platform::clientRect(handle()));
        return defaultHandling(message, wParam, lParam);
    case platform::WM_SETFOCUS:
        platform::setFocus(m_view.handle());
        return 0;
    case platform::WM_CLOSE:
        OnClose();
        return 0;
    case platform::WM_TIMER:
        if (wParam == kConnectTimer)
            OnConnectTimer();
        else if (wParam == kKeepAliveTimer)
            OnKeepAliveTimer();
        else if (wParam == kPopupDelayTimer)
            OnPopupDelayTimer();
        return defaultHandling(message, wParam, lParam);
    case WM_TRAY_NOTIFY:
        return OnTrayNotify(lParam);
    case platform::WM_COMMAND:
        if (OnCommand(platform::loWord(wParam)))
            return 0;
        return defaultHandling(message, wParam, lParam);
    case platform::WM_DESTROY:
        platform::killTimer(handle(), kConnectTimer);
        platform::killTimer(handle(), kKeepAliveTimer);
        platform::killTimer(handle(), kPopupDelayTimer);
        m_socket.reset();
        return 0;
    default:
        return defaultHandling(message, wParam, lParam);
    }
}

} // namespace pickwren
