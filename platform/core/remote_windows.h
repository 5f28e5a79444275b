#pragma once
// Stand-ins for windows that other processes of the same user published (PublishedWindows). A
// stand-in is a handle of this process that names "the window published under this class name
// and title": posting to it connects to that window's socket, writes one record and closes, so a
// process that has stopped accepting never holds the poster up. A handle found once stays the
// stand-in for its class and title; it is a window while some process listens under that name.
//
// GUI thread only.

#include "desktop_service.h"
#include "platform/types.h"

#include <cstdint>
#include <map>
#include <string>

namespace platform {

class RemoteWindows {
public:
    explicit RemoteWindows(DesktopService& desktop) : desktop_(desktop) {}
    RemoteWindows(const RemoteWindows&) = delete;
    RemoteWindows& operator=(const RemoteWindows&) = delete;

    // The stand-in for the window another process published with this class name and title; 0
    // when no live process has (a socket file left by a process that died included).
    Handle find(const std::string& className, const std::string& title);
    // True while `handle` is a stand-in and a process listens under its name.
    bool alive(Handle handle) const;
    // Hands the message to the window's process; false when `handle` is no stand-in, the message
    // may not cross (CrossPost), or the window cannot be reached now.
    bool post(Handle handle, std::uint32_t message, WParam wParam, LParam lParam) const;

private:
    struct Remote {
        std::string folder;
        std::string name;
    };

    std::map<Handle, Remote> remotes_;
    DesktopService& desktop_;
};

} // namespace platform
