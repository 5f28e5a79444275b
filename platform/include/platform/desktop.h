#pragma once
// The desktop: the screen, the taskbar and window lookup by class and title.

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The desktop window; its rectangle is the whole screen.
Handle desktopWindow();
Rect screenRect();

// The first top-level window with exactly this class name and title. On a Linux desktop the
// taskbar is the pseudo-window of class "Shell_TrayWnd" with an empty title whose rectangle is
// the part of the monitor outside its work area.
//
// When this thread's loop has no such window, the windows that other processes of the same user
// published (publishWindow) are looked at: the handle returned then stands for that window. It
// takes post() of the messages the window accepts, delivered in the other process's loop as
// posted messages (each travels on its own, so posts in a row may arrive in another order);
// isWindow() holds while that process still listens; everything else (send(), post targets,
// geometry, text) acts only on windows of this loop.
Handle findWindow(const std::string& className, const std::string& title);

// Lets other processes of the same user find `window`, a top-level window of this thread's loop,
// by its class name (not empty) and title, and post it the given messages, and only those. Only
// the program's own message numbers (WM_USER up to 0xBFFF) may be listed, and only their numbers
// and parameters cross, so a message may cross only when its parameters are not pointers. A
// published window stays findable while it is hidden, is found by its new title once it is
// retitled, and is found no more from the moment it is destroyed.
//
// Publishing again replaces the list. False for a handle that is no such window, an empty list or
// one with another message, and when a window of another loop or process (alive) was published
// with the same class name and title first.
bool publishWindow(Handle window, const std::vector<std::uint32_t>& messages);

Point cursorPos();

} // namespace platform
