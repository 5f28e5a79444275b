/*
 * Keeps a server's sizes and positions within the screen by clamping 64-bit values into int
 * ranges. Clamp is the single point where every limit is applied.
 */
#include "common/window_limits.h"

#include <algorithm>
#include <limits>

namespace {

int Clamp(std::int64_t value, std::int64_t low, std::int64_t high)
{
    // If the screen's extent is negative, high falls below low. Raising it to low keeps
    // std::clamp's precondition and gives low instead.
    return static_cast<int>(std::clamp(value, low, std::max(low, high)));
}

int ClampToInt(std::int64_t value)
{
    return Clamp(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace

platform::Size LimitSizeToScreen(std::int64_t width, std::int64_t height, const platform::Rect& screen)
{
    return {Clamp(width, 0, screen.width()), Clamp(height, 0, screen.height())};
}

platform::Rect BottomRightRect(const platform::Rect& area, platform::Size size)
{
    // Both corners come from the area's bottom-right. With a size from LimitSizeToScreen, the
    // subtraction stays within int.
    return {ClampToInt(std::int64_t{area.right} - size.cx), ClampToInt(std::int64_t{area.bottom} - size.cy), area.right,
            area.bottom};
}

platform::Rect RectAtPosition(std::int64_t left, std::int64_t top, platform::Size size, const platform::Rect& screen)
{
    // For a screen from 0 to 1920 and a width of 300, a left of -5000 becomes -300 and a left of
    // 10^12 becomes 1920. So x + size.cx always fits in an int.
    const int x = Clamp(left, std::int64_t{screen.left} - size.cx, screen.right);
    const int y = Clamp(top, std::int64_t{screen.top} - size.cy, screen.bottom);
    return {x, y, x + size.cx, y + size.cy};
}
