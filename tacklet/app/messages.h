#pragma once
// The program's own window messages, each defined here once. Their numbers are fixed relative to
// WM_USER; WM_USER+7 is common's WM_RESOURCES_CHANGED (common/launcher.h).

#include "platform/messages.h"

#include <cstdint>

namespace tacklet {

// The tray icon's callback message; lParam carries the mouse message in its low word.
inline constexpr std::uint32_t WM_TRAY_NOTIFY = platform::WM_USER + 1;

// Posted by the script bridge to the main window; wParam as noted.
inline constexpr std::uint32_t WM_NOTE_CLOSED = platform::WM_USER + 2;   // a popup's serial number: close it
inline constexpr std::uint32_t WM_PAGE = platform::WM_USER + 8;          // a page number; no action
inline constexpr std::uint32_t WM_SHOW_MAIN = platform::WM_USER + 9;     // a category: show the list at it
inline constexpr std::uint32_t WM_READ_EXT = platform::WM_USER + 10;     // a list row: open it in the read viewer
inline constexpr std::uint32_t WM_OPEN_PACKET = platform::WM_USER + 11;  // a heap Packet, freed by the receiver

// Posted by a socket event thread when its peer has ended the connection; wParam is the
// connection's serial number, so a note about a connection already replaced is ignored.
inline constexpr std::uint32_t WM_SOCKET_CLOSED = platform::WM_USER + 0x100;
// Posted by a socket event thread when it has put received bytes into the receive queue, unless
// such a note is still waiting to be handled; wParam is the connection's serial number. It wakes
// the dispatch, which otherwise sleeps while nothing arrives.
inline constexpr std::uint32_t WM_SOCKET_RECEIVED = platform::WM_USER + 0x102;
// Posted by the main window to itself behind the close requests of the close-all command: by the
// time it arrives, the note windows asked to close have handled their requests.
inline constexpr std::uint32_t WM_FREE_CLOSED_NOTES = platform::WM_USER + 0x101;

} // namespace tacklet
