#pragma once
// What an HTML dialog needs of the program around it: the bar it is placed next to, the window
// that keeps the list of open dialogs, the packet handling that injected messages go to, the
// values the pages append to their links, and the lookup of an open dialog by its title.
//
// Threads: the GUI thread only.

#include "platform/messages.h"
#include "platform/types.h"

#include <cstdint>
#include <string>

class Packet;

namespace pickwren {

class CWTDlg;

// Sent (not posted) by a modeless dialog to FrameWindow(): wParam is the dialog's window once it
// has initialised, the dialog object (a CWTDlg*) once its window has been destroyed. The owner
// appends the dialog to its list on the first and, on the second, removes it and deletes it.
inline constexpr std::uint32_t kDialogOpened = platform::WM_USER + 1;
inline constexpr std::uint32_t kDialogClosed = platform::WM_USER + 2;

class DialogOwner {
public:
    // The bar: dialogs open directly below or above it.
    virtual platform::Handle BarWindow() const = 0;
    // The window that receives kDialogOpened and kDialogClosed.
    virtual platform::Handle FrameWindow() const = 0;
    // Handles a packet as if the server had sent it (a message a page injects).
    virtual void OnPacket(std::string packet) = 0;
    // The settings file ("pm.ini" beside the program).
    virtual std::string SettingsPath() const = 0;
    // The number the server gave this PC (0 before it gave one).
    virtual int ClientNumber() const = 0;
    // The PC's adapter address text.
    virtual std::string MacAddress() const = 0;
    // The caption of the program's message boxes.
    virtual std::string ProgramTitle() const = 0;
    // The operator's web server, "host[:port]": its pages get `window.external` as the program's
    // own pages do; pages of any other origin do not.
    virtual std::string WebHost() const = 0;
    // The open dialog whose title is the packet's DLGTIT, or null.
    virtual CWTDlg* FindDialog(const Packet& packet) = 0;
    // The last message that asked to be shown in the main page.
    virtual std::string PendingPacket() const = 0;

protected:
    ~DialogOwner() = default;
};

} // namespace pickwren
