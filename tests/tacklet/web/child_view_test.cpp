// The main list view: its browser and page, the header height it reads from the page, dragging
// the main window by the header, and the browser following the view's size.

#include "tests/tacklet/web/web_fixture.h"

#include "platform/loop.h"
#include "tacklet/web/child_view.h"

#include <optional>

using namespace platform;
using namespace tacklet;
using namespace webtest;

namespace {

using Value = sim::World::PageValue;

// Builds a fresh list view filling the main window's client area before each test.
struct ListView : WebTest {
    std::unique_ptr<CChildView> view;

    void SetUp() override
    {
        WebTest::SetUp();
        view = std::make_unique<CChildView>(app);
        ASSERT_TRUE(view->Create(main->handle(), clientRect(main->handle()), 59648));
    }
    // Reset here so the view and its browser are destroyed before the fixture's own members.
    void TearDown() override { view.reset(); }

    Handle browser() const { return view->m_browser.handle(); }
};

TEST_F(ListView, HostsTheMainListPageInASilentBrowserFillingIt)
{
    EXPECT_EQ(windowStyle(view->handle()) & WS_BORDER, 0u);
    EXPECT_TRUE(windowStyle(view->handle()) & WS_VISIBLE);
    EXPECT_EQ(childById(view->handle(), CChildView::kBrowserId), browser());
    // The browser fills the view, which fills the client area.
    EXPECT_EQ(windowRect(browser()), kMainRect);
    EXPECT_TRUE(world.browser(browser())->silent);
    ASSERT_EQ(world.navigations(browser()).size(), 1u);
    EXPECT_EQ(world.navigations(browser())[0].url, "res://" + world.modulePath() + "/311");
    EXPECT_EQ(world.navigations(browser())[0].modulePath, world.modulePath());
    EXPECT_EQ(world.navigations(browser())[0].id, 311);

    // The frame keeps its view filling it; the browser follows the view.
    setWindowPos(view->handle(), HWND_TOP, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    // Only the size changes, so the origin stays at 1500,600 and 700 by 500 gives a right edge of
    // 2200 and a bottom of 1100.
    EXPECT_EQ(windowRect(browser()), (Rect{1500, 600, 2200, 1100}));
}

TEST_F(ListView, ReadsTheHeaderHeightFromThePageASecondAfterLoading)
{
    // The reading parses leading digits after spaces, so " 36px" gives 36. Anything that is not a
    // usable text number, including a missing function, a throw or a page that is not ready,
    // stores 0.
    struct Case {
        const char* name;
        std::optional<Value> answer;   // nothing: the page has no getTopHeight
        bool ready;
        int height;
    } cases[] = {
        {"text", Value::Text("57"), true, 57},
        {"text with a unit", Value::Text(" 36px"), true, 36},
        {"not a number", Value::Text("tall"), true, 0},
        {"a number, not a text", Value::NonText(), true, 0},
        {"the function throws", Value::Throws(), true, 0},
        {"no such function", std::nullopt, true, 0},
        {"the page is not ready", Value::Text("57"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        // Each case starts from the start-up height of 41, so a value that is left unchanged would
        // show.
        app.m_topBarHeight = 41;
        view = std::make_unique<CChildView>(app);
        ASSERT_TRUE(view->Create(main->handle(), clientRect(main->handle()), 59648));
        if (c.answer)
            world.definePageFunction(browser(), "getTopHeight", [answer = *c.answer](const auto&) { return answer; });
        world.setDocumentReady(browser(), c.ready);
        // At 999 ms the timer has not fired. At exactly 1000 ms it reads the height once.
        world.advance(999);
        EXPECT_EQ(app.m_topBarHeight, 41);
        world.advance(1);
        EXPECT_EQ(app.m_topBarHeight, c.height);
        ASSERT_EQ(world.pageCalls(browser(), "getTopHeight").size(), 1u);
        EXPECT_TRUE(world.pageCalls(browser(), "getTopHeight")[0].arguments.empty());
        // The timer is one-shot: five more seconds bring no second call.
        world.advance(5000);
        EXPECT_EQ(world.pageCalls(browser(), "getTopHeight").size(), 1u);
    }
}

TEST_F(ListView, ReadsAgainWhenTheMainWindowReArmsTheTimer)
{
    int height = 41;
    world.definePageFunction(browser(), "getTopHeight", [&](const auto&) { return Value::Text(std::to_string(height)); });
    height = 30;
    world.advance(1000);
    EXPECT_EQ(app.m_topBarHeight, 30);
    height = 60;
    // Re-arming the timer, as the main window does, triggers exactly one more reading.
    setTimer(view->handle(), CChildView::kTopHeightTimer, CChildView::kTopHeightDelayMs);
    world.advance(1000);
    EXPECT_EQ(app.m_topBarHeight, 60);
}

TEST_F(ListView, ClicksOnTheHeaderDragTheMainWindow)
{
    struct Case {
        int y;
        bool onBrowser;
        // With a header of 41, y from 0 to 40 drags the window and 41 does not. A click on the
        // view itself also drags.
        bool drags;
    } cases[] = {
        {0, true, true},
        {40, true, true},
        {41, true, false},
        {200, true, false},
        {10, false, true},   // on the view itself
    };
    // Before the first reading the header is as tall as at start-up.
    ASSERT_EQ(app.m_topBarHeight, 41);
    for (const Case& c : cases) {
        SCOPED_TRACE("y " + std::to_string(c.y));
        const std::size_t before = world.drags().size();
        world.leftButtonDown(c.onBrowser ? browser() : view->handle(), {120, c.y});
        world.runUntilIdle();
        ASSERT_EQ(world.drags().size(), before + (c.drags ? 1 : 0));
        if (c.drags) {
            EXPECT_EQ(world.drags().back().window, main->handle());
            EXPECT_EQ(world.drags().back().hitTest, HTCAPTION);
            // The screen point is the view's origin plus the click, so 1500 + 120 gives 1620.
            EXPECT_EQ(world.drags().back().screenPoint, (Point{1620, 600 + c.y}));
        }
    }

    // A page that could not say how tall its header is turns dragging off.
    world.advance(1000);
    // No getTopHeight is defined here, so the reading stores 0, and with a zero-height header even
    // y 0 no longer drags.
    ASSERT_EQ(app.m_topBarHeight, 0);
    const std::size_t before = world.drags().size();
    world.leftButtonDown(browser(), {120, 0});
    world.runUntilIdle();
    EXPECT_EQ(world.drags().size(), before);
}

} // namespace
