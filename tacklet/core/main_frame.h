#pragma once
// The Tacklet main window: a borderless popup in the bottom-right corner of the screen that shows
// the main list page. Mostly hidden; the tray icon is what the user sees.
//
// The frame also owns the push connection (CPushConnection) and drives it: its timers connect,
// log in, keep alive, dispatch the received packets and reconnect. It owns the note, viewer and
// packet windows it opens, acts on the packets the server sends, on the messages the pages post
// through the script bridge and on the tray icon and its menu. Every member function runs on the
// GUI thread; only the connection is shared with another thread.

#include "common/my_queue.h"
#include "common/packet.h"
#include "common/tray_icon.h"
#include "platform/window.h"
#include "tacklet/core/push_connection.h"
#include "tacklet/web/child_view.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tacklet {

class COrvaneApp;
class CMyWebWnd;

// The frame's timers.
inline constexpr std::uintptr_t TIMER_CONNECT = 1000;
inline constexpr std::uintptr_t TIMER_KEEPALIVE = 1001;
inline constexpr std::uintptr_t TIMER_DISPATCH = 1002;
inline constexpr std::uintptr_t TIMER_RECONNECT = 1003;
inline constexpr std::uintptr_t TIMER_UPDATE = 1004;
inline constexpr std::uintptr_t TIMER_START_PAGE = 1005;
inline constexpr std::uintptr_t TIMER_NO_UPDATE = 1006;

// The view's identifier: the first pane of a frame.
inline constexpr int AFX_IDW_PANE_FIRST = 59648;
// The read viewer's serial number.
inline constexpr int kReadViewerSerial = 30000;

// The tray menu and its commands.
inline constexpr int IDR_TRAY_MENU = 314;
inline constexpr std::uint32_t ID_CLOSE_ALL_NOTES = 32777;
inline constexpr std::uint32_t ID_ALARM = 32779;
inline constexpr std::uint32_t ID_EXIT = 32780;
inline constexpr std::uint32_t ID_APP_ABOUT = 57664;
inline constexpr int IDD_ABOUTBOX = 100;

// The smallest size the user can give the frame.
inline constexpr int kMinFrameWidth = 430;
inline constexpr int kMinFrameHeight = 270;

class CMainFrame : public platform::Window {
public:
    explicit CMainFrame(COrvaneApp& app);
    ~CMainFrame() override;

    // Creates the window at the corner position with the initial 100 x 100 size.
    bool Create();

    // The frame's rectangle in the bottom-right corner of the work area, its size (the server's)
    // limited to the screen.
    platform::Rect CornerRect(int width, int height) const;

    // Connects to the push server named by IP and PORT in Orvane.ini (read at every attempt),
    // logs in and starts the connection's event thread. True when the TCP connection stands,
    // also when the login could not be sent. Blocks while the name is looked up and while
    // connecting. Whatever an earlier attempt left behind is closed first.
    bool Connect();
    // Sends the keep-alive packet; when that fails, closes the connection and makes the
    // reconnect timer try every 10 seconds.
    void KeepAlive();
    // Ends the connection for good, at exit: closes it, discards the received bytes and stops
    // the keep-alive and reconnect timers.
    void ShutdownConnection();
    bool IsConnected() const { return m_connection.IsConnected(); }

    // Takes one packet popped from the receive queue, decodes it and acts on its kind.
    void Dispatch(const char* bytes, std::size_t length);

    // Calls a function of the main list page; the result is not waited for.
    void CallPage(const std::string& name, const std::vector<std::string>& args);
    // startPage with CP (read from Orvane.ini now) and the page size, and the banner when asked.
    void CallStartPage(bool withBanner);

    // The open note, viewer and packet windows, in creation order.
    const std::vector<std::unique_ptr<CMyWebWnd>>& NoteWindows() const { return m_notes; }
    CChildView& View() { return m_view; }

    // Received bytes not dispatched yet.
    CMyQueue& ReceiveQueue() { return m_connection.ReceiveQueue(); }

    int m_nWidth = 100;
    int m_nHeight = 100;
    int m_nPageSize = 5;
    std::string m_strBanner;
    int m_nNextSerial = 0;
    // The client version, sent with the login.
    std::string m_strVersion = "2.0";

protected:
    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;

private:
    int OnCreate();
    // False when the timer message is to get no further handling.
    bool OnTimer(std::uintptr_t id);
    bool OnConnectTimer();
    void OnReconnectTimer();
    void OnDispatchTimer();
    void OnSocketReceived();
    void OnSocketClosed(unsigned serial);
    void OnUpdateTimer();
    // Pops and dispatches up to four packets; how many it popped, a failed one included.
    int DispatchStep();
    // `windowGone`: the note reports that its window was destroyed without the frame asking.
    void OnNoteClosed(int serial, bool windowGone);
    void OnResourcesChanged();
    void BringForward();
    void OnReadExt(int row);
    void OnOpenPacket(Packet* packet);
    platform::LResult OnTrayNotify(platform::LParam lParam);
    void OnTrayMenu();
    bool OnCommand(std::uint32_t id);
    void OnCloseAllNotes();
    void OnSwitchAlarm();
    void OnExit();
    void OnSizing(platform::Rect& proposed);
    // The last note window with `serial`, or none.
    CMyWebWnd* FindNote(int serial) const;
    // A new note window owned by the desktop, appended to the list; none when it cannot be made.
    CMyWebWnd* AddNote(int serial);
    void DispatchVersion(const Packet& packet);
    void DispatchNote(const Packet& packet);
    void DispatchBanner(const Packet& packet);
    void DispatchCall(const Packet& packet);

    // Sends the login packet; true when it was sent.
    bool Login();
    // When there is a socket, stops the keep-alive timer and closes the connection.
    void CloseConnection();

    COrvaneApp& m_app;
    CTrayIcon m_trayIcon;
    std::vector<std::unique_ptr<CMyWebWnd>> m_notes;
    // Note windows asked to close by the close-all command, freed once their windows are gone.
    std::vector<std::unique_ptr<CMyWebWnd>> m_closing;

    // The push connection; its event thread posts WM_SOCKET_CLOSED to this window.
    CPushConnection m_connection;

    // The main list view; its window is a child of the frame's and goes with it.
    CChildView m_view;
};

} // namespace tacklet
