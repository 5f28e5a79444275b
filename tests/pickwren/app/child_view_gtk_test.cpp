// The bar's view on the real desktop under Xvfb: what the X server shows, read back from a
// screenshot of the root window, and a click on the sound button made with XTest.

#include "bar_fixture.h"
#include "platform/profile.h"
#include "tests/pickwren/pickwren_desktop.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <sstream>

using namespace platform;
using pickwren::CChildView;
using pickwren::testing::ExpectedBar;
using pickwren::testing::FakeFrame;
using pickwren::testing::PickwrenDesktop;

namespace {

class BarOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PickwrenDesktop::available())
            GTEST_SKIP() << "no X display";
        desktop = std::make_unique<PickwrenDesktop>("pickwren-bar-test");
        ASSERT_TRUE(desktop->ready());
        session = desktop->session();
        folder = desktop->folder();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
    }

    void TearDown() override
    {
        frame.reset();
        if (x)
            XCloseDisplay(x);
        desktop.reset();
    }

    // The first pixel of `area` (screen coordinates) where the screen differs from the bar's
    // picture, or "" when it shows exactly that picture.
    std::string screenDiffers(const Rect& area, const ExpectedBar& expected)
    {
        XImage* image = XGetImage(x, DefaultRootWindow(x), area.left, area.top, static_cast<unsigned>(area.width()),
                                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
        if (!image)
            return "no screenshot";
        std::string difference;
        for (int y = 0; y < area.height() && difference.empty(); ++y)
            for (int x0 = 0; x0 < area.width() && difference.empty(); ++x0) {
                const unsigned long shown = XGetPixel(image, x0, y) & 0xFFFFFF;
                const unsigned long wanted = expected.at(x0, y) & 0xFFFFFF;
                if (shown != wanted) {
                    std::ostringstream out;
                    out << "at " << x0 << "," << y << ": " << std::hex << shown << " instead of " << wanted;
                    difference = out.str();
                }
            }
        XDestroyImage(image);
        return difference;
    }

    // Waits until the screen shows the bar's picture; the last difference when it does not.
    std::string waitForPicture(const Rect& area, int soundFace)
    {
        const ExpectedBar expected(soundFace);
        std::string difference;
        session->pumpUntil([&] { return (difference = screenDiffers(area, expected)).empty(); }, 5000);
        return difference;
    }

    std::unique_ptr<PickwrenDesktop> desktop;
    gtk::DesktopSession* session = nullptr;
    std::string folder;
    std::unique_ptr<FakeFrame> frame = std::make_unique<FakeFrame>();
    Display* x = nullptr;
};

TEST_F(BarOnScreen, ShowsItsPictureAtItsPlaceAndItsSoundButtonSwitchesOnAClick)
{
    frame->soundFlag = 0;
    frame->settingsPath = folder + "/pm.ini";
    const Rect bar{300, 200, 470, 240};
    ASSERT_TRUE(frame->create(bar, {170, 40}));
    EXPECT_EQ(waitForPicture(bar, CChildView::kSoundOffFace), "");

    // A click in the middle of the sound button, on the X server.
    XTestFakeMotionEvent(x, -1, bar.left + 117, bar.top + 15, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    EXPECT_EQ(waitForPicture(bar, CChildView::kSoundOnFace), "");
    EXPECT_EQ(profileInt("PM", "SOUND", -1, frame->settingsPath), 1);
    EXPECT_EQ(frame->soundFlag, 1);
}

} // namespace
