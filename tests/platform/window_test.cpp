// The shared window table: creation, placement, z-order, visibility, lookup.

#include "platform/desktop.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/sim/world.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace platform;

namespace {

// Logs every message in `seen` and each WM_SIZE size in `sizes`, can refuse its creation, and
// destroys its window on destruction if it is still alive.
class Probe : public Window {
public:
    explicit Probe(bool failCreate = false) : failCreate_(failCreate) {}
    ~Probe() override
    {
        if (handle())
            destroyWindow(handle());
    }
    std::vector<std::uint32_t> seen;
    std::vector<Size> sizes;

    LResult onMessage(std::uint32_t message, WParam w, LParam l) override
    {
        seen.push_back(message);
        // Returning -1 from WM_CREATE is what makes create() fail in the refusal test.
        if (message == WM_CREATE && failCreate_)
            return -1;
        if (message == WM_SIZE)
            sizes.push_back({xFromLParam(l), yFromLParam(l)});
        return defaultHandling(message, w, l);
    }

private:
    bool failCreate_;
};

// WS_POPUP without WS_VISIBLE, so every window made through this helper starts hidden.
CreateParams popup(const char* cls, const char* title, Rect r)
{
    CreateParams p;
    p.className = cls;
    p.title = title;
    p.style = WS_POPUP;
    p.rect = r;
    return p;
}

TEST(Window, CreatedHiddenWithCreateThenSizeAndFoundByClassAndTitle)
{
    sim::World world;
    Probe w;
    ASSERT_TRUE(w.create(popup("Frame", "veruvev", {10, 20, 110, 120})));
    EXPECT_EQ(w.seen.front(), WM_CREATE);
    // {10, 20, 110, 120} gives a width of 110 - 10 = 100 and a height of 120 - 20 = 100, the one
    // size WM_SIZE reports.
    EXPECT_EQ(w.sizes, (std::vector<Size>{{100, 100}}));
    EXPECT_FALSE(isVisible(w.handle()));
    EXPECT_EQ(windowRect(w.handle()), (Rect{10, 20, 110, 120}));
    EXPECT_EQ(findWindow("Frame", "veruvev"), w.handle());
    EXPECT_EQ(findWindow("Frame", "other"), 0u);
    // Lookup by class is case-sensitive: "frame" misses "Frame".
    EXPECT_EQ(findWindow("frame", "veruvev"), 0u);
}

TEST(Window, CreationFailsWhenTheHandlerRefuses)
{
    sim::World world;
    Probe w(true);
    EXPECT_FALSE(w.create(popup("Frame", "", {0, 0, 1, 1})));
    // A refused creation leaves the handle at 0 and nothing in the table to find.
    EXPECT_EQ(w.handle(), 0u);
    EXPECT_EQ(findWindow("Frame", ""), 0u);
}

TEST(Window, SetWindowPosMovesSizesShowsAndOrders)
{
    sim::World world;
    Probe a, b;
    ASSERT_TRUE(a.create(popup("A", "", {0, 0, 10, 10})));
    ASSERT_TRUE(b.create(popup("B", "", {0, 0, 10, 10})));
    // Position 5, 6 and size 30 by 40 give {5, 6, 35, 46}; SWP_NOACTIVATE keeps the window out of
    // the foreground even as it is shown.
    setWindowPos(a.handle(), HWND_TOPMOST, 5, 6, 30, 40, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    EXPECT_TRUE(isVisible(a.handle()));
    EXPECT_EQ(windowRect(a.handle()), (Rect{5, 6, 35, 46}));
    EXPECT_NE(foregroundWindow(), a.handle());
    EXPECT_TRUE(windowExStyle(a.handle()) & WS_EX_TOPMOST);
    // A plain window brought to the top stays behind the topmost one.
    setWindowPos(b.handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_EQ(foregroundWindow(), b.handle());
    auto order = zOrder();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], a.handle());
    EXPECT_EQ(order[1], b.handle());
    // Keep size and position: only the z-order may change.
    setWindowPos(b.handle(), HWND_TOPMOST, 99, 99, 1, 1, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(zOrder()[0], b.handle());
    EXPECT_EQ(windowRect(b.handle()), (Rect{0, 0, 10, 10}));
}

TEST(Window, MaximizeRestoreAndMinimizeKeepTheNormalRectangle)
{
    // On an 800 by 600 screen with the taskbar from y 560 down, maximising fills {0, 0, 800, 560}.
    sim::World world(sim::World::Options{{0, 0, 800, 600}});
    world.placeTaskbar({0, 560, 800, 600});
    Probe w;
    ASSERT_TRUE(w.create(popup("W", "", {100, 100, 300, 200})));
    showWindow(w.handle(), Show::Maximize);
    EXPECT_TRUE(isMaximized(w.handle()));
    EXPECT_EQ(windowRect(w.handle()), (Rect{0, 0, 800, 560}));
    showWindow(w.handle(), Show::Restore);
    EXPECT_FALSE(isMaximized(w.handle()));
    EXPECT_EQ(windowRect(w.handle()), (Rect{100, 100, 300, 200}));
    showWindow(w.handle(), Show::Minimize);
    EXPECT_TRUE(isMinimized(w.handle()));
    showWindow(w.handle(), Show::Restore);
    // Minimising and restoring returns the same normal rectangle as maximising did.
    EXPECT_EQ(windowRect(w.handle()), (Rect{100, 100, 300, 200}));
}

TEST(Window, MovesByTheDesktopFollowTheTableRules)
{
    // What a window hears and keeps when the window manager moves or sizes it, by the state it
    // is in: the normal rectangle follows only a window in its normal state.
    struct Case {
        const char* name;
        Show state;
        Rect to;
        std::vector<std::uint32_t> heard;
        Rect normalAfter;   // where a restore puts the window afterwards
    };
    const Rect start{100, 100, 300, 200};
    const Rect maximized{0, 0, 800, 560};
    const std::vector<Case> cases{
        {"moved", Show::ShowNA, {150, 120, 350, 220}, {WM_MOVE}, {150, 120, 350, 220}},
        {"sized", Show::ShowNA, {100, 100, 400, 250}, {WM_SIZE}, {100, 100, 400, 250}},
        {"moved and sized", Show::ShowNA, {0, 0, 50, 50}, {WM_MOVE, WM_SIZE}, {0, 0, 50, 50}},
        {"unchanged", Show::ShowNA, start, {}, start},
        {"minimised", Show::Minimize, {150, 120, 350, 220}, {WM_MOVE}, start},
        {"maximised", Show::Maximize, {10, 10, 810, 570}, {WM_MOVE}, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::World world(sim::World::Options{{0, 0, 800, 600}});
        world.placeTaskbar({0, 560, 800, 600});
        Probe w;
        ASSERT_TRUE(w.create(popup("W", "", start)));
        showWindow(w.handle(), c.state);
        // Maximising fills the area above the taskbar; the other states leave the start rectangle
        // in place.
        ASSERT_EQ(windowRect(w.handle()), c.state == Show::Maximize ? maximized : start);
        // Cleared so only what the desktop's move causes is compared.
        w.seen.clear();
        w.sizes.clear();
        world.moveByDesktop(w.handle(), c.to);
        EXPECT_EQ(w.seen, c.heard);
        EXPECT_EQ(windowRect(w.handle()), c.to);
        const bool sized = std::find(c.heard.begin(), c.heard.end(), WM_SIZE) != c.heard.end();
        // A case that hears WM_SIZE expects one size, the target's: {100, 100, 400, 250} gives 300
        // by 150.
        const std::vector<Size> sizes = sized ? std::vector<Size>{{c.to.width(), c.to.height()}} : std::vector<Size>{};
        EXPECT_EQ(w.sizes, sizes);
        // Restoring exposes the normal rectangle: it followed the move only for the ShowNA cases,
        // while the minimised and maximised ones go back to start.
        showWindow(w.handle(), Show::Restore);
        EXPECT_EQ(windowRect(w.handle()), c.normalAfter);
    }
}

TEST(Window, TheDesktopsCloseButtonAsksTheWindow)
{
    sim::World world;
    Probe w;
    ASSERT_TRUE(w.create(popup("W", "", {0, 0, 10, 10})));
    world.closeByDesktop(w.handle());
    // Asked, not told: the request is posted, and the window's default handling then destroys it.
    EXPECT_TRUE(isWindow(w.handle()));
    world.runUntilIdle();
    // The Probe's handle reads 0 once its window is destroyed.
    EXPECT_EQ(w.handle(), 0u);
}

TEST(Window, ChildrenGoWithTheirParentAndCloseDestroysByDefault)
{
    sim::World world;
    auto parent = std::make_unique<Probe>();
    ASSERT_TRUE(parent->create(popup("P", "", {50, 60, 250, 260})));
    Probe child;
    CreateParams c;
    c.className = "C";
    c.style = WS_CHILD | WS_VISIBLE;
    c.rect = {0, 0, 200, 200};
    c.parent = parent->handle();
    c.controlId = 90001;
    ASSERT_TRUE(child.create(c));
    EXPECT_EQ(childById(parent->handle(), 90001), child.handle());
    // The child sits at 0, 0 inside a parent at 50, 60, so client point 1, 2 maps to 51, 62 on
    // screen.
    EXPECT_EQ(clientToScreen(child.handle(), {1, 2}), (Point{51, 62}));
    EXPECT_FALSE(isVisible(child.handle()));   // the parent is still hidden
    const Handle childHandle = child.handle();
    // The posted WM_CLOSE reaches the parent's default handling, which destroys it and its child
    // with it.
    post(parent->handle(), WM_CLOSE);
    world.runUntilIdle();
    EXPECT_FALSE(isWindow(childHandle));
    EXPECT_EQ(child.handle(), 0u);
    EXPECT_EQ(parent->handle(), 0u);
}

TEST(Window, TaskbarIsAWindowTheTestPlacesAndRemoves)
{
    sim::World world(sim::World::Options{{0, 0, 1280, 1024}});
    // A fresh world has no taskbar until the test places one.
    EXPECT_EQ(findWindow("Shell_TrayWnd", ""), 0u);
    world.placeTaskbar({0, 984, 1280, 1024});
    const Handle bar = findWindow("Shell_TrayWnd", "");
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(windowRect(bar).top, 984);
    // The desktop window covers the world's whole screen.
    EXPECT_EQ(windowRect(desktopWindow()), (Rect{0, 0, 1280, 1024}));
    world.removeTaskbar();
    EXPECT_EQ(findWindow("Shell_TrayWnd", ""), 0u);
}

TEST(Window, OpacityNeedsTheLayeredStyleAndADisplayThatCanDoIt)
{
    sim::World world;
    Probe w;
    CreateParams p = popup("L", "", {0, 0, 10, 10});
    ASSERT_TRUE(w.create(p));
    // Without WS_EX_LAYERED the opacity is refused.
    EXPECT_FALSE(setWindowOpacity(w.handle(), 51));
    setWindowExStyle(w.handle(), windowExStyle(w.handle()) | WS_EX_LAYERED);
    EXPECT_TRUE(setWindowOpacity(w.handle(), 51));
    EXPECT_EQ(windowOpacity(w.handle()), 51);
    setWindowExStyle(w.handle(), windowExStyle(w.handle()) & ~WS_EX_LAYERED);
    // Clearing the layered style drops the stored opacity.
    EXPECT_EQ(windowOpacity(w.handle()), std::nullopt);
    // A display without opacity support refuses it even for a layered window.
    world.setOpacitySupported(false);
    setWindowExStyle(w.handle(), windowExStyle(w.handle()) | WS_EX_LAYERED);
    EXPECT_FALSE(setWindowOpacity(w.handle(), 100));
}

} // namespace
