#pragma once
// Window sizes and positions that come from a server, made fit for the window system.
//
// A server may send any number: a size of -2^31, one far larger than the display, a position at
// either end of the int range. A window larger than the display makes the X server work for
// seconds and stalls the whole desktop, and the far edge of a rectangle at an extreme position
// does not fit in an int. So a server's size is limited to the screen's before it reaches the
// window system, and a position to where the window still touches or just leaves the screen.
// Every sum with a server's number is taken here, in 64 bits, so none of them can overflow.
// Sizes and positions within the screen come out exactly as they went in.

#include "platform/types.h"

#include <cstdint>

// A server's width and height limited to the screen's: each at least 0 and at most the screen's.
platform::Size LimitSizeToScreen(std::int64_t width, std::int64_t height, const platform::Rect& screen);

// The rectangle of a window of `size` whose bottom-right corner is the bottom-right corner of
// `area` (the work area, for windows that stand above the taskbar in the screen's corner); `size`
// is one LimitSizeToScreen gave.
platform::Rect BottomRightRect(const platform::Rect& area, platform::Size size);

// The rectangle of a window of `size` at a server's position (left, top). A position beyond the
// screen is moved back to just beyond its edge: left at most the screen's right and at least its
// left minus the width, top likewise. `size` is one LimitSizeToScreen gave.
platform::Rect RectAtPosition(std::int64_t left, std::int64_t top, platform::Size size, const platform::Rect& screen);
