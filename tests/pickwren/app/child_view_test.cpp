// The bar's view on the simulated desktop: its picture, its two buttons and its mouse handling.

#include "bar_fixture.h"
#include "pickwren/app/memory_dc.h"
#include "pickwren/resources/resources.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/sim/world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace platform;
using pickwren::CChildView;
using pickwren::testing::ExpectedBar;
using pickwren::testing::FakeFrame;

namespace {

// The bar's background and button faces are loaded by id from this table; the MemoryDC test needs
// no bitmaps and builds a world without it.
sim::World::Options withResources()
{
    sim::World::Options options;
    options.programResources = pickwren::pickwren_resource_table();
    return options;
}

// The world is declared before the frame, so the frame and its view are destroyed first, while the
// world still exists.
class Bar : public ::testing::Test {
protected:
    // The bar at the corner of the screen, its view `viewSize` large, with the sound flag given.
    void make(int soundFlag, Size viewSize = {170, 40})
    {
        frame.soundFlag = soundFlag;
        // Keeping the settings file in the world's program folder lets soundSetting read back
        // exactly what the view writes.
        frame.settingsPath = world.programFolder() + "/pm.ini";
        ASSERT_TRUE(frame.create(Rect{1755, 1005, 1925, 1045}, viewSize));
        // Handling the queued creation and paint messages first means every check below sees the
        // bar already drawn.
        world.runUntilIdle();
    }

    Handle view() const { return frame.view.handle(); }
    Handle button(int id) const { return childById(view(), id); }

    // Every pixel of the view against the expected picture; the first difference, if any.
    std::string differences(int soundFace)
    {
        const ExpectedBar expected(soundFace);
        const Rect area = clientRect(view());
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                // pixelAt shows the screen as composed, button faces included; a pixel with no
                // value still differs from any colour and is printed as 0.
                const auto shown = world.pixelAt(view(), {x, y});
                if (shown != expected.at(x, y)) {
                    std::ostringstream out;
                    out << "at " << x << "," << y << ": " << std::hex << (shown ? *shown : 0u) << " instead of "
                        << expected.at(x, y);
                    return out.str();
                }
            }
        return "";
    }

    // A click on a button: pressed at its middle, released at `release` of the button.
    void click(int id, Point release = {11, 11})
    {
        // The buttons are 22 by 22 pixels, so {11, 11} is their middle; a release at {30, 11}
        // falls outside the button.
        world.leftButtonDown(button(id), {11, 11});
        world.leftButtonUp(button(id), release);
        world.runUntilIdle();
    }

    // The "(none)" default tells a key that was never written apart from any value the view
    // stores.
    std::string soundSetting() { return profileString("PM", "SOUND", "(none)", 10, frame.settingsPath); }

    sim::World world{withResources()};
    FakeFrame frame;
};

TEST(BarPicture, IsTheBackgroundWithTheFacesAtTheirPlacesAndBlueBeyond)
{
    // The sizes put the view at 160 by 30, beyond it in both directions, and one row taller only,
    // so the corner pixel checked below is blue only where the view reaches past 160 by 30.
    for (const Size size : {Size{160, 30}, Size{170, 40}, Size{200, 31}}) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        sim::World world(withResources());
        FakeFrame frame;
        ASSERT_TRUE(frame.create(Rect{0, 0, 170, 40}, size));
        world.runUntilIdle();
        const Handle view = frame.view.handle();
        // The fixture asks for WS_BORDER, yet the view is expected to show a client edge in its
        // place.
        EXPECT_EQ(windowExStyle(view) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
        EXPECT_EQ(windowStyle(view) & WS_BORDER, 0u);

        const ExpectedBar expected(CChildView::kSoundOnFace);
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                ASSERT_EQ(world.pixelAt(view, {x, y}), expected.at(x, y)) << "at " << x << "," << y;
        // The view's own picture is whole: background and blue; the buttons draw their faces.
        const auto own = world.windowPixels(view);
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ(own->at(size.cx - 1, size.cy - 1), size.cx > 160 || size.cy > 30 ? rgb(0, 0, 255) : expected.at(159, 29));
        EXPECT_EQ(world.windowPixels(childById(view, CChildView::kSoundButtonId)), loadBitmap(CChildView::kSoundOnFace));
        EXPECT_EQ(world.windowPixels(childById(view, CChildView::kCloseAllButtonId)), loadBitmap(CChildView::kCloseAllFace));
        // With the frame at the screen's origin, these rectangles are the buttons' places inside
        // the view as well.
        EXPECT_EQ(windowRect(childById(view, CChildView::kSoundButtonId)), (Rect{106, 4, 128, 26}));
        EXPECT_EQ(windowRect(childById(view, CChildView::kCloseAllButtonId)), (Rect{133, 4, 155, 26}));
        EXPECT_EQ(windowText(childById(view, CChildView::kSoundButtonId)), "SOUND");
        EXPECT_EQ(windowText(childById(view, CChildView::kCloseAllButtonId)), "CLOSEALL");
    }
}

TEST_F(Bar, WithTheSoundOffTheSoundButtonStartsOnItsSecondFaceAndEachClickSwitchesTheSound)
{
    make(0);
    // State 1 is the second face; with the sound off the button starts there.
    EXPECT_EQ(frame.view.SoundButton().State(), 1);
    EXPECT_EQ(differences(CChildView::kSoundOffFace), "");
    EXPECT_EQ(soundSetting(), "(none)") << "the start writes nothing";

    // The first click turns the sound on: the face, the stored "1" and the frame's flag all change
    // together.
    click(CChildView::kSoundButtonId);
    EXPECT_EQ(differences(CChildView::kSoundOnFace), "");
    EXPECT_EQ(frame.view.SoundButton().State(), 0);
    EXPECT_EQ(soundSetting(), "1");
    EXPECT_EQ(frame.soundFlag, 1);

    click(CChildView::kSoundButtonId);
    EXPECT_EQ(differences(CChildView::kSoundOffFace), "");
    EXPECT_EQ(soundSetting(), "0");
    EXPECT_EQ(frame.soundFlag, 0);
    EXPECT_EQ(frame.mainPageOpened, 0) << "clicks on the buttons are the buttons' own";

    // The tray menu's sound command: the same button toggled, then its state applied.
    frame.view.SoundButton().Toggle();
    // OnSound applies whatever state the button now has, so the toggle must come first.
    frame.view.OnSound();
    world.runUntilIdle();
    EXPECT_EQ(differences(CChildView::kSoundOnFace), "");
    EXPECT_EQ(soundSetting(), "1");
    EXPECT_EQ(frame.soundFlag, 1);
    // The raw file is read to check that the setting went into a [PM] section of the settings
    // file.
    std::ifstream file(frame.settingsPath);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[PM]"), std::string::npos) << text;
}

TEST_F(Bar, AReleaseOutsideTheButtonFlipsItsFaceButSwitchesNothing)
{
    make(1);
    world.leftButtonDown(button(CChildView::kSoundButtonId), {5, 5});
    // Reported for the view, where the mouse is let go; the button holds the capture.
    world.leftButtonUp(view(), {20, 20});
    world.runUntilIdle();
    // With the sound on the button starts at state 0; the press and release outside leave it at 1,
    // showing the off face, while the setting and flag stay unchanged.
    EXPECT_EQ(frame.view.SoundButton().State(), 1);
    EXPECT_EQ(differences(CChildView::kSoundOffFace), "");
    EXPECT_EQ(soundSetting(), "(none)");
    EXPECT_EQ(frame.soundFlag, 1);
    EXPECT_EQ(frame.mainPageOpened, 0);
}

TEST_F(Bar, ATwoFaceButtonToggledTwiceIsBackOnItsFirstFaceAndAPlainOneNeverToggles)
{
    make(1);
    auto& sound = frame.view.SoundButton();
    sound.Toggle();
    EXPECT_EQ(sound.State(), 1);
    // No runUntilIdle comes between the toggle and this check, so the face must be painted within
    // Toggle itself.
    EXPECT_EQ(differences(CChildView::kSoundOffFace), "") << "a toggle is drawn at once";
    sound.Toggle();
    EXPECT_EQ(sound.State(), 0);
    EXPECT_EQ(differences(CChildView::kSoundOnFace), "");

    // The close-all button is reached through its window object; a single-face button keeps state
    // 0 when toggled.
    auto* closeAll = dynamic_cast<pickwren::CBitButton*>(windowObject(button(CChildView::kCloseAllButtonId)));
    ASSERT_NE(closeAll, nullptr);
    closeAll->Toggle();
    EXPECT_EQ(closeAll->State(), 0);
    EXPECT_EQ(differences(CChildView::kSoundOnFace), "");
}

TEST_F(Bar, TheCloseAllButtonClosesAllWindowsOnlyWhenReleasedOverIt)
{
    make(1);
    // The first click is released outside the button and must close nothing; only the second,
    // released at its middle, does.
    click(CChildView::kCloseAllButtonId, {30, 11});
    EXPECT_EQ(frame.closedAll, 0);
    click(CChildView::kCloseAllButtonId);
    EXPECT_EQ(frame.closedAll, 1);
    EXPECT_EQ(frame.mainPageOpened, 0);
    EXPECT_EQ(differences(CChildView::kSoundOnFace), "") << "the close-all face never changes";
}

TEST(BarMouse, PressesOpenTheMainPageAndALeftDragAloneMovesTheBar)
{
    struct Case {
        const char* name;
        std::function<void(sim::World&, Handle)> act;
        int opened;
        bool drags;
    };
    // A click opens the main page twice, once on the press and once on the release. Only a move
    // with the left button alone starts a drag.
    const std::vector<Case> cases{
        {"left press", [](sim::World& w, Handle v) { w.leftButtonDown(v, {10, 10}); }, 1, false},
        {"left release", [](sim::World& w, Handle v) { w.leftButtonUp(v, {10, 10}); }, 1, false},
        {"a click: both open it", [](sim::World& w, Handle v) { w.leftButtonDown(v, {10, 10}); w.leftButtonUp(v, {10, 10}); }, 2, false},
        {"double click", [](sim::World& w, Handle v) { w.leftButtonDoubleClick(v, {10, 10}); }, 1, false},
        {"move with the left button", [](sim::World& w, Handle v) { w.mouseMove(v, {12, 10}, MK_LBUTTON); }, 0, true},
        {"move with no button", [](sim::World& w, Handle v) { w.mouseMove(v, {12, 10}, 0); }, 0, false},
        {"move with left and shift", [](sim::World& w, Handle v) { w.mouseMove(v, {12, 10}, MK_LBUTTON | MK_SHIFT); }, 0, false},
        {"move with left and control", [](sim::World& w, Handle v) { w.mouseMove(v, {12, 10}, MK_LBUTTON | MK_CONTROL); }, 0, false},
        {"move with both buttons", [](sim::World& w, Handle v) { w.mouseMove(v, {12, 10}, MK_LBUTTON | MK_RBUTTON); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world and frame for each case keep drags and counts from earlier cases out of
        // the checks.
        sim::World world(withResources());
        FakeFrame frame;
        ASSERT_TRUE(frame.create(Rect{1755, 1005, 1925, 1045}, {170, 40}));
        world.runUntilIdle();
        c.act(world, frame.view.handle());
        world.runUntilIdle();
        EXPECT_EQ(frame.mainPageOpened, c.opened);
        if (c.drags) {
            ASSERT_EQ(world.drags().size(), 1u);
            EXPECT_EQ(world.drags()[0].window, frame.handle());
            // The drag belongs to the frame, not the view, and is hit-tested as its caption, so
            // the whole bar moves.
            EXPECT_EQ(world.drags()[0].hitTest, HTCAPTION);
        } else {
            EXPECT_TRUE(world.drags().empty());
        }
    }
}

TEST(MemoryDC, ComposesOffScreenAndPutsThePictureUpOnceWhenItGoes)
{
    sim::World world;
    struct Plain : Window {
    } window;
    CreateParams params;
    params.className = "Target";
    params.style = WS_POPUP;
    // The window is 4 by 3 pixels, so the memory DC's rectangle starts at 0,0 and holds 12 pixels.
    params.rect = {10, 10, 14, 13};
    ASSERT_TRUE(window.create(params));
    {
        pickwren::CMemoryDC dc(window.handle());
        EXPECT_EQ(dc.Rect(), (Rect{0, 0, 4, 3}));
        EXPECT_EQ(dc.Canvas().pixel({3, 2}), rgb(255, 255, 255)) << "starts in the background colour";
        dc.Canvas().fill({1, 1, 3, 2}, rgb(9, 8, 7));
        // Drawing goes only into the off-screen canvas until the memory DC is destroyed.
        EXPECT_FALSE(world.windowPixels(window.handle()).has_value()) << "nothing reaches the window while drawing";
    }
    const auto shown = world.windowPixels(window.handle());
    ASSERT_TRUE(shown.has_value());
    const Color w = rgb(255, 255, 255);
    const Color c = rgb(9, 8, 7);
    // Row by row, the fill {1, 1, 3, 2} covers x 1 and 2 of row 1, which are indices 5 and 6 of
    // the 12 pixels; all the others keep the white background.
    EXPECT_EQ(shown->pixels, (std::vector<Color>{w, w, w, w, w, c, c, w, w, w, w, w}));
}

} // namespace
