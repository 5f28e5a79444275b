#include "pickwren/frame/main_frame.h"

#include "pickwren/frame/messages.h"
#include "pickwren/frame/pickwren_app.h"
#include "pickwren/net/mac_address.h"
#include "platform/desktop.h"
#include "platform/loop.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/profile.h"

#include <algorithm>
#include <optional>

namespace pickwren {

namespace {

constexpr int kLoginReply = 1;
constexpr int kKeepAlive = 100;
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

// The main page's settings until the server sends its own.
constexpr int kMainPageWidth = 540;
constexpr int kMainPageHeight = 650;
constexpr const char* kVersionCode = "6";
constexpr const char* kMainPageUrl = "http://" PICKWREN_WEB_HOST "/pc/p00.aspx";

constexpr std::uint32_t kMouseMessageMask = 0xFFFF;

} // namespace

CMainFrame::CMainFrame(CPickwrenApp& app) : m_app(app), m_view(*this, app) {}

CMainFrame::~CMainFrame()
{
    // The connection's socket goes before the window it reports to.
    m_socket.reset();
    if (handle()) {
        // A frame that goes without the exit command takes its icon along too.
        if (!m_exitAllowed)
            m_trayIcon.Remove();
        platform::destroyWindow(handle());
    }
}

platform::Rect CMainFrame::WorkArea()
{
    platform::Rect area = platform::windowRect(platform::desktopWindow());
    const platform::Handle taskbar = platform::findWindow("Shell_TrayWnd", "");
    if (taskbar == 0)
        return area;
    const platform::Rect bar = platform::windowRect(taskbar);
    if (bar.top > area.top)
        area.bottom = bar.top;
    else if (bar.bottom >= area.bottom && area.right <= bar.right)
        area.right = bar.left;
    return area;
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

bool CMainFrame::Create()
{
    const platform::Rect area = WorkArea();
    const int x = area.right - area.left - kCornerLeft;
    const int y = area.bottom - area.top - kCornerUp;
    platform::CreateParams params;
    params.className = kClassName;
    params.title = kTitle;
    params.style = platform::WS_POPUP | platform::WS_VISIBLE | platform::WS_SYSMENU;
    params.exStyle = platform::WS_EX_TOPMOST | platform::WS_EX_TOOLWINDOW | platform::WS_EX_WINDOWEDGE;
    params.rect = platform::Rect{x, y, x + kWidth, y + kHeight};
    return create(params);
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
        OpenMainPage();
    }
}

void CMainFrame::OnKeepAliveTimer()
{
    if (m_socket && m_socket->IsConnected()) {
        m_socket->SendText(Packet(kKeepAlive).GetText());
        return;
    }
    platform::killTimer(handle(), kKeepAliveTimer);
    platform::setTimer(handle(), kConnectTimer, kConnectMs);
}

int CMainFrame::ClientNumber() const { return m_app.ClientNumber(); }

std::string CMainFrame::MacAddress() const { return m_app.MacAddress(); }

std::string CMainFrame::SettingsPath() const { return m_app.SettingsPath(); }

void CMainFrame::OnPacket(std::string packet)
{
    if (Packet(packet).GetTagInt("GBN", 0) == kLoginReply)
        OnLoginReply(packet);
}

void CMainFrame::OnLoginReply(const std::string& packet)
{
    // The server numbers a PC at its first login; the number is kept for every later one.
    const Packet reply(packet);
    const int number = reply.GetTagInt("p_seq", 0);
    if (number == m_app.ClientNumber())
        return;
    m_app.SetClientNumber(number);
    platform::writeProfileString("PM", "ID", reply.GetTag("p_seq", ""), SettingsPath());
}

// ---------------------------------------------------------------------------------------------
// Dialogs and the main page

platform::Window* CMainFrame::FindDialog(const Packet& packet) const
{
    const std::string title = packet.GetTag("DLGTIT", "");
    const auto found = std::find_if(m_dialogs.rbegin(), m_dialogs.rend(), [&title](const platform::Window* dialog) {
        return dialog && platform::isWindow(dialog->handle()) && platform::windowText(dialog->handle()) == title;
    });
    return found == m_dialogs.rend() ? nullptr : *found;
}

void CMainFrame::OpenMainPage()
{
    // The main page is a dialog of its own; while none is open there is nothing to bring forward.
    platform::Window* page = FindDialog(*m_app.ConfigPacket());
    if (!page)
        return;
    if (platform::isMinimized(page->handle()))
        platform::showWindow(page->handle(), platform::Show::Restore);
    platform::setFocus(page->handle());
    platform::setForegroundWindow(page->handle());
}

void CMainFrame::CloseAllWindows()
{
    // Posted, so that the list does not change while it is walked: each dialog leaves it when its
    // window has gone.
    for (const platform::Window* dialog : m_dialogs)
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
        m_socket.reset();
        return 0;
    default:
        return defaultHandling(message, wParam, lParam);
    }
}

} // namespace pickwren
