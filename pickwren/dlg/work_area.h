#pragma once
// The part of the screen the bar and its dialogs are kept in.
//
// Threads: the GUI thread only.

#include "platform/types.h"

namespace pickwren {

// The screen beside the taskbar (the window of class "Shell_TrayWnd" with an empty title): a
// taskbar at the bottom takes the bottom, one at the right takes the right; one at the top or
// left takes nothing.
platform::Rect WorkArea();

} // namespace pickwren
