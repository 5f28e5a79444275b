// Server sizes and positions limited to the screen: every extreme of the int range and beyond,
// with no arithmetic that overflows (the sanitizer build checks that), and the values within the
// screen unchanged.

#include "common/window_limits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using platform::Rect;
using platform::Size;

namespace {

constexpr Rect kScreen{0, 0, 1920, 1080};
constexpr std::int64_t kBeyondInt = std::int64_t{INT_MAX} + 15;   // a read viewer's 15 added to INT_MAX

TEST(WindowLimits, SizesStayBetweenNothingAndTheScreen)
{
    struct Case {
        std::int64_t width, height;
        Size limited;
    } cases[] = {
        {300, 200, {300, 200}},
        {0, 0, {0, 0}},
        {1920, 1080, {1920, 1080}},
        {1921, 1081, {1920, 1080}},
        {32768, 32768, {1920, 1080}},
        {-1, -1, {0, 0}},
        {INT_MIN, INT_MIN, {0, 0}},
        {INT_MAX, INT_MAX, {1920, 1080}},
        {kBeyondInt, -kBeyondInt, {1920, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitSizeToScreen(c.width, c.height, kScreen), c.limited) << c.width << " x " << c.height;
    // A screen whose origin is not 0 limits by its size.
    EXPECT_EQ(LimitSizeToScreen(5000, 5000, Rect{-1280, 100, 0, 1124}), (Size{1280, 1024}));
}

TEST(WindowLimits, TheCornerRectangleEndsAtTheAreasCorner)
{
    const Rect area{0, 0, 1920, 1040};
    EXPECT_EQ(BottomRightRect(area, {300, 200}), (Rect{1620, 840, 1920, 1040}));
    EXPECT_EQ(BottomRightRect(area, {0, 0}), (Rect{1920, 1040, 1920, 1040}));
    EXPECT_EQ(BottomRightRect(area, LimitSizeToScreen(INT_MAX, INT_MIN, kScreen)), (Rect{0, 1040, 1920, 1040}));
}

TEST(WindowLimits, PositionsBeyondTheScreenComeBackToJustBeyondItsEdge)
{
    const Size size{300, 200};
    struct Case {
        std::int64_t left, top;
        Rect rect;
    } cases[] = {
        {100, 50, {100, 50, 400, 250}},
        {0, 0, {0, 0, 300, 200}},
        {-1, -1, {-1, -1, 299, 199}},
        {-300, -200, {-300, -200, 0, 0}},           // just off the top-left corner: kept
        {1920, 1080, {1920, 1080, 2220, 1280}},     // just off the bottom-right corner: kept
        {-301, -201, {-300, -200, 0, 0}},
        {1921, 1081, {1920, 1080, 2220, 1280}},
        {INT_MIN, INT_MIN, {-300, -200, 0, 0}},
        {INT_MAX, INT_MAX, {1920, 1080, 2220, 1280}},
        {-kBeyondInt, kBeyondInt, {-300, 1080, 0, 1280}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectAtPosition(c.left, c.top, size, kScreen), c.rect) << c.left << ", " << c.top;
}

} // namespace
