#pragma once
// The Pickwren main frame: the bar. A small always-on-top tool window in the bottom-right corner
// of the work area, 170 x 40 and cut to a rounded 160 x 30 rectangle, that shows the bar's view.
// It owns the tray icon and its menu, the list of open dialogs and the push connection, which its
// two timers keep up: the connect timer (101) makes a new connection object for every attempt;
// the keep-alive timer (102) sends a keep-alive every 10 seconds while connected, and otherwise
// hands over to the connect timer, so a lost or never-made connection is tried again about 11
// seconds after the last attempt, without end. While connected the keep-alive also brings a bar
// dragged out of the work area back to its corner. The window ignores close requests until the
// tray menu's exit has allowed them.
//
// Every packet, from the server or injected by a page, comes to OnPacket: the login reply numbers
// the PC and sets up the main page, a configuration changes it, and a message opens a popup at
// once or, on request, reaches the main page after a random delay (timer 104).
//
// Threads: the GUI thread only.

#include "common/packet.h"
#include "common/tray_icon.h"
#include "pickwren/app/bar_owner.h"
#include "pickwren/app/child_view.h"
#include "pickwren/dlg/dialog_owner.h"
#include "pickwren/net/wt_socket.h"
#include "pickwren/net/wt_socket_owner.h"
#include "platform/window.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace pickwren {

class CPickwrenApp;

// The view's identifier: the first pane of a frame.
inline constexpr int AFX_IDW_PANE_FIRST = 0xE900;

// The tray menu and its commands.
inline constexpr int IDR_TRAY_MENU = 312;
inline constexpr std::uint32_t ID_CLOSE_ALL = 32776;
inline constexpr std::uint32_t ID_SOUND = 32775;
inline constexpr std::uint32_t ID_EXIT = 32774;

// How long a message that asked for the main page waits, drawn afresh from a generator seeded with
// `seconds` (the time of day in seconds): 1,000 to 119,999 ms.
std::uint32_t PopupDelayMs(std::time_t seconds);

class CWTDlg;

class CMainFrame : public platform::Window, public CWTSocketOwner, public BarOwner, public DialogOwner {
public:
    static constexpr std::uintptr_t kConnectTimer = 101;
    static constexpr std::uintptr_t kKeepAliveTimer = 102;
    static constexpr std::uintptr_t kPopupDelayTimer = 104;
    static constexpr std::uint32_t kConnectMs = 1000;
    static constexpr std::uint32_t kKeepAliveMs = 10000;
    // Popups that closed on time stay, hidden, to be brought back by the same message; this many
    // of the most recent ones are kept.
    static constexpr std::size_t kHiddenDialogsKept = 20;
    static constexpr const char* kClassName = "PickwrenClass";
    static constexpr const char* kTitle = "Pickwren";
    // The bar's size, and the visible part of it: a rounded rectangle inset by the width of a
    // dialog frame.
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 40;
    static constexpr int kFrameInset = 3;
    static constexpr int kShownWidth = 160;
    static constexpr int kShownHeight = 30;

    explicit CMainFrame(CPickwrenApp& app);
    ~CMainFrame() override;

    // Creates the bar in the corner of the work area, with its view, tray icon and shape, and
    // starts the connect timer; false when any of them could not be made.
    bool Create();

    // The shape of the bar, in its own coordinates.
    static platform::Region BarRegion();

    // The current connection object; null before the first attempt.
    const CWTSocket* Connection() const { return m_socket.get(); }
    CChildView& View() { return m_view; }
    // The open dialogs, in the order they reported themselves.
    const std::vector<CWTDlg*>& Dialogs() const { return m_dialogs; }
    // Finds the main page, restoring it when minimised, or opens it; then gives it the focus.
    // With a pending message that asked for the main page, the page shows that message once it
    // has read its packet.
    void OpenMainPage(const Packet* pending);

    // BarOwner
    void OpenMainPage() override { OpenMainPage(nullptr); }
    void CloseAllWindows() override;
    platform::Handle MainWindow() const override { return handle(); }

    // CWTSocketOwner and DialogOwner
    int ClientNumber() const override;
    std::string MacAddress() const override;
    std::string SettingsPath() const override;
    void OnPacket(std::string packet) override;

    // DialogOwner
    platform::Handle BarWindow() const override { return handle(); }
    platform::Handle FrameWindow() const override { return handle(); }
    std::string ProgramTitle() const override { return kTitle; }
    std::string WebHost() const override;
    // The open dialog whose title is the packet's DLGTIT, the last one first; none when none is.
    CWTDlg* FindDialog(const Packet& packet) override;
    std::string PendingPacket() const override;

protected:
    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;

private:
    // Where the bar stands in `area`: 165 and 35 pixels inside its right and bottom edges.
    static platform::Point HomePosition(const platform::Rect& area);

    int OnCreate();
    void OnConnectTimer();
    void OnKeepAliveTimer();
    void KeepBarInCorner();
    void OnPopupDelayTimer();
    void OnLoginReply(const Packet& reply);
    void OnConfiguration(const Packet& configuration);
    void OnMessage(Packet& message);
    // The main page's size and address in the configuration packet.
    void SetMainPage(const Packet& settings, const std::string& url);
    void OnDialogOpened(platform::Handle window);
    void CloseOldHiddenDialogs(platform::Handle opening);
    void OnDialogClosed(CWTDlg* dialog);
    platform::LResult OnTrayNotify(platform::LParam lParam);
    void OnTrayMenu();
    bool OnCommand(std::uint32_t id);
    void OnSound();
    void OnExit();
    void OnClose();

    CPickwrenApp& m_app;
    // The bar's view; its window is a child of the frame's and goes with it.
    CChildView m_view;
    // The open modeless dialogs; the frame deletes each when its window has gone.
    std::vector<CWTDlg*> m_dialogs;
    std::unique_ptr<CWTSocket> m_socket;
    CTrayIcon m_trayIcon;
    bool m_exitAllowed = false;
};

} // namespace pickwren
