#pragma once
// The Pickwren program's own window messages, each defined here once.

#include "platform/messages.h"

#include <cstdint>

namespace pickwren {

// The tray icon's callback message; lParam carries the mouse message in its low word.
inline constexpr std::uint32_t WM_TRAY_NOTIFY = platform::WM_USER + 3;
// Posted to the bar by a second start of the program: the running one comes forward instead.
inline constexpr std::uint32_t WM_SECOND_INSTANCE = platform::WM_USER + 4;

} // namespace pickwren
