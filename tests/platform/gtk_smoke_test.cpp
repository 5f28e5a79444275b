// The real desktop backend. Tests that need an X display (run under Xvfb) skip without DISPLAY;
// the rest (geometry, folders, programs, signals) run anywhere.

#include "geometry.h"
#include "platform/browser.h"
#include "platform/button.h"
#include "platform/canvas.h"
#include "platform/desktop.h"
#include "platform/dialog.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/gtk/desktop_app.h"
#include "platform/loop.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/post_target.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/sound.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "pushsim/web_server.h"
#include "scratch_home.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gtk/gtk.h>

// After GoogleTest: Xlib's macros (None, Bool ...) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {
// Readable failures for rectangles.
void PrintTo(const Rect& r, std::ostream* os) { *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}"; }
} // namespace platform

// The process environment, handed to posix_spawnp so the compositor started by the opacity test
// inherits DISPLAY and every other variable the test runs with.
extern char** environ;

namespace fs = std::filesystem;
using platform::Handle;
using platform::LParam;
using platform::Rect;
using platform::WParam;

namespace {

// Upper bound in milliseconds for every wait in these tests: loop pumping, FIFO reads, D-Bus
// replies and the fake device's file. It is also the period of the guard timers that end a loop
// whose awaited event never comes, so a broken case fails instead of hanging.
constexpr int kWaitMs = 5000;

// ---------------------------------------------------------------------------------------------
// Helpers

// A window that remembers what it was sent. WM_CLOSE is only recorded, so the window stays.
class Recorder : public platform::Window {
public:
    // One delivered message as onMessage saw it. `at` is platform::nowMs() taken at recording
    // time, so a test can subtract a time it took before arming a timer and check the delay.
    struct Message {
        std::uint32_t message;
        WParam wParam;
        LParam lParam;
        std::int64_t at;
    };

    // Destroys the native window only when handle() is nonzero, so a Recorder whose create failed
    // is left alone.
    ~Recorder() override
    {
        if (handle())
            platform::destroyWindow(handle());
    }

    // Defaults to a parentless popup at screen coordinates. A child passes WS_CHILD and a parent,
    // and its rect is then in the parent's client coordinates: {20,30,70,70} in a parent at
    // (100,100) is shown at {120,130,170,170}.
    bool create(const Rect& rect, std::uint32_t style = platform::WS_POPUP, Handle parent = 0)
    {
        platform::CreateParams params;
        params.className = "SmokeRecorder";
        params.title = "smoke";
        params.style = style;
        params.rect = rect;
        params.parent = parent;
        return platform::Window::create(params);
    }

    // Every message in arrival order. Tests clear it before a step so that got(), mouse() and
    // moves() see only what that step caused.
    std::vector<Message> received;
    // Called for every message after it has been recorded.
    std::function<void(const Message&)> react;

    // The button messages, without the moves between them.
    std::vector<Message> mouse() const
    {
        // Relies on message numbering: every message strictly above WM_MOUSEMOVE and up to
        // WM_RBUTTONUP counts as a button message. The click tests expect exactly left and right
        // down, up and double-click messages in that range.
        std::vector<Message> picked;
        for (const Message& m : received)
            if (m.message > platform::WM_MOUSEMOVE && m.message <= platform::WM_RBUTTONUP)
                picked.push_back(m);
        return picked;
    }
    // Only pointer motion. The move test compares the last entry's lParam, because several motions
    // may arrive before the pointer settles.
    std::vector<Message> moves() const
    {
        std::vector<Message> picked;
        for (const Message& m : received)
            if (m.message == platform::WM_MOUSEMOVE)
                picked.push_back(m);
        return picked;
    }
    // True once any recorded message has this number. It is the usual condition handed to waitFor,
    // so it must be cheap and have no side effects.
    bool got(std::uint32_t message) const
    {
        return std::any_of(received.begin(), received.end(), [message](const Message& m) { return m.message == message; });
    }

protected:
    // Records before reacting, so a react callback finds its own message as received.back().
    // Returning 0 for WM_CLOSE skips default handling, which is what keeps the window alive after
    // a close request, as the close test checks.
    platform::LResult onMessage(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        received.push_back({message, wParam, lParam, platform::nowMs()});
        if (react)
            react(received.back());
        if (message == platform::WM_CLOSE)
            return 0;
        return defaultHandling(message, wParam, lParam);
    }
};

// The contents a program writes into a FIFO, awaited without sleeping; nothing when no writer
// comes within the time.
std::optional<std::string> readFifo(const std::string& path, int timeoutMs)
{
    // A FIFO opened for reading without O_NONBLOCK would block until a writer opens it.
    // Non-blocking lets poll carry the timeout instead, so a program that never starts costs
    // timeoutMs, not a hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string data;
    // Before any writer has opened the FIFO, read may also return 0. End of file is therefore
    // trusted only after data has arrived or poll has reported a hang-up.
    bool sawWriter = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each poll gets the full timeout again. The loop ends after timeoutMs of silence, on a
        // poll error, or at a trusted end of file. A negative read such as EAGAIN just polls
        // again.
        if (::poll(&p, 1, timeoutMs) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, static_cast<std::size_t>(n));
            sawWriter = true;
        } else if (n == 0 && (sawWriter || (p.revents & POLLHUP))) {
            break;
        }
    }
    ::close(fd);
    // A writer that opened and closed without writing counts as no writer: the result is nullopt,
    // not an empty string, so "nothing written" and "program ran with no arguments" both compare
    // unequal to any expected text.
    return sawWriter ? std::optional<std::string>(data) : std::nullopt;
}

// The ofstream is a temporary destroyed at the end of its full expression, so the script is
// flushed and closed before chmod makes it executable (owner rwx, others rx).
void writeScript(const std::string& path, const std::string& body)
{
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

// Stand-ins for programs the desktop would run, first on the PATH; the PATH is put back as it was
// when the object goes.
class FakePrograms {
public:
    // Takes the PATH in force at construction, and the destructor writes it back whatever add()
    // did in between. Copying and assignment are deleted so two objects never restore the same
    // PATH.
    explicit FakePrograms(std::string folder) : folder_(std::move(folder)), path_(std::getenv("PATH")) {}
    ~FakePrograms() { setenv("PATH", path_.c_str(), 1); }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    // Each call sets PATH to the fake folder, then /usr/bin and /bin only. Fakes are found first
    // and the system tools the scripts use are still reachable; anything else on the old PATH is
    // not. Adding a name again overwrites that script, which is how the elevation test swaps
    // pkexec behaviours.
    void add(const std::string& name, const std::string& body)
    {
        fs::create_directories(folder_);
        writeScript(folder_ + "/" + name, body);
        setenv("PATH", (folder_ + ":/usr/bin:/bin").c_str(), 1);
    }

private:
    std::string folder_;
    std::string path_;
};

// Closes the popup menu on the screen, if there is one, and says where it was.
std::optional<platform::Point> closeShownMenu()
{
    // Scans every GTK toplevel. A popup menu lives in a toplevel whose single child is the
    // GtkMenu, and only a mapped one counts. Every such menu is deactivated; the origin of the
    // last one found is returned.
    std::optional<platform::Point> shownAt;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
        if (!GTK_IS_MENU(child) || !gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            continue;
        platform::Point origin;
        // Root-window coordinates of the menu's toplevel. The tray and browser tests compare these
        // with the point the menu was asked to open at.
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w->data)), &origin.x, &origin.y);
        shownAt = origin;
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(child));
    }
    // Frees only the list; the toplevel windows it points to are not released here.
    g_list_free(windows);
    return shownAt;
}

// A second connection to the X server for what the desktop itself does in these tests: synthetic
// input (XTest), a window manager's requests and properties, a tray host.
class XClient {
public:
    // Opens the display named by DISPLAY. A null result is caught by GtkDesktop::SetUp before any
    // test uses it, and the destructor closes only a connection that opened.
    XClient() : display_(XOpenDisplay(nullptr)) {}
    ~XClient()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    Display* display() const { return display_; }
    ::Window root() const { return DefaultRootWindow(display_); }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // Moves the pointer first so the presses land at (x, y). The press/release pairs are sent back
    // to back, so times=2 is a double click within any double-click time. XSync makes the server
    // carry out the fakes before the call returns.
    void click(int x, int y, unsigned button, int times = 1)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        for (int i = 0; i < times; ++i) {
            XTestFakeButtonEvent(display_, button, True, CurrentTime);
            XTestFakeButtonEvent(display_, button, False, CurrentTime);
        }
        XSync(display_, False);
    }

    // Pointer motion only. The move test uses it before and after a press from button() to check
    // which buttons the window sees held.
    void move(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    // The left button pressed or released at (x, y).
    void button(int x, int y, bool down)
    {
        // The pointer moves before the button changes, so the press or release is reported at (x,
        // y) rather than wherever the pointer last was.
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        XSync(display_, False);
    }

    // The colour (0xRRGGBB) the screen shows at (x, y), as a screenshot of the root window has it.
    unsigned long pixel(int x, int y)
    {
        XImage* image = XGetImage(display_, root(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0UL;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }

    // Replaces the property on this test's own connection. Xlib takes format-32 data as an array
    // of long, which is why the values are longs. XSync ensures the change is on the server before
    // the session is asked to notice it.
    void setCardinals(::Window window, const char* property, std::vector<long> values)
    {
        XChangeProperty(display_, window, atom(property), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
        XSync(display_, False);
    }

private:
    Display* display_;
};

// ---------------------------------------------------------------------------------------------
// Fixtures

// A session with or without a display.
class GtkServices : public ::testing::Test {
protected:
    // Every test starts with a fresh session named "gtk-smoke". The folder tests expect that name
    // in the data path.
    void SetUp() override { makeSession("gtk-smoke"); }
    // Ends the session explicitly in TearDown, before the fixture's members are destroyed, so the
    // scratch home still exists while the session shuts down.
    void TearDown() override { session.reset(); }

    // Resets the old session first so two sessions never exist at once. argc 0 with a null argv
    // gives the session no command-line options. `name` selects the data folder (data/<name>, as
    // the folder tests check), and `resources` is where resource pages and dialogs come from.
    void makeSession(const std::string& name, const PlatformResourceTable* resources = nullptr)
    {
        session.reset();
        int argc = 0;
        char** argv = nullptr;
        session = std::make_unique<platform::gtk::DesktopSession>(argc, argv, resources, name);
    }

    // Its root() is where the tests expect the session's data and run folders. Declared before the
    // session, so it is constructed first and destroyed after it.
    ScratchHome home;
    // Owned here so makeSession can replace it within a test, for example to restart with a
    // watcher already on the bus or with another resource table.
    std::unique_ptr<platform::gtk::DesktopSession> session;
};

// A session on a real display.
class GtkDesktop : public GtkServices {
protected:
    // Skips before making any session, so machines without a display never try to open one. With
    // DISPLAY set, the session must report a display and the test's own XClient must have
    // connected.
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        GtkServices::SetUp();
        ASSERT_TRUE(session->hasDisplay());
        ASSERT_NE(x.display(), nullptr);
    }

    // Pumps the session's loop until done() returns true or kWaitMs elapses, and returns whether
    // it succeeded. The conditions are re-evaluated while the loop runs, so they may read X or
    // D-Bus state the loop is changing.
    bool waitFor(const std::function<bool()>& done) { return session->pumpUntil(done, kWaitMs); }

    // Presses at `from` and moves the pointer by (dx, dy) in steps, each awaited in the window's
    // place: `placeAfter` gives where the window is once the pointer has moved by so much.
    void drag(Recorder& window, int fromX, int fromY, int dx, int dy, const std::function<Rect(int, int)>& placeAfter)
    {
        // Cleared so the WM_NCLBUTTONDOWN awaited below can only come from this drag's press. It
        // also makes the WM_SIZING lookup in the edge test see only this drag.
        window.received.clear();
        // The press goes straight through XTest, not through XClient::button, so the pointer can
        // then be moved in steps while the button stays down.
        XTestFakeMotionEvent(x.display(), -1, fromX, fromY, CurrentTime);
        XTestFakeButtonEvent(x.display(), 1, True, CurrentTime);
        XSync(x.display(), False);
        // The drag starts when the window has handled the hit it posted itself.
        ASSERT_TRUE(waitFor([&] { return window.got(platform::WM_NCLBUTTONDOWN); }));
        // Four steps, each a quarter of the way with integer division: dx=100 gives 25, 50, 75,
        // 100, and dx=20 gives 5, 10, 15, 20. Each step waits for the window to reach placeAfter,
        // so the window never falls behind the pointer.
        for (int step = 1; step <= 4; ++step) {
            const int byX = dx * step / 4;
            const int byY = dy * step / 4;
            XTestFakeMotionEvent(x.display(), -1, fromX + byX, fromY + byY, CurrentTime);
            XSync(x.display(), False);
            ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), placeAfter(byX, byY)); })) << "step " << step;
        }
        // Released at the final pointer position, so the window's last place equals placeAfter(dx,
        // dy).
        XTestFakeButtonEvent(x.display(), 1, False, CurrentTime);
        XSync(x.display(), False);
        // The drag holds the pointer until it has seen the release.
        ASSERT_TRUE(waitFor([&] {
            // While another client holds an active pointer grab, XGrabPointer fails. A successful
            // grab shows the drag has let go; it is released at once so later steps and tests have
            // the pointer free.
            if (XGrabPointer(x.display(), x.root(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0,
                             CurrentTime) != GrabSuccess)
                return false;
            XUngrabPointer(x.display(), CurrentTime);
            XSync(x.display(), False);
            return true;
        }));
    }

    // Asks the native side, not the platform's own window table: the window must be mapped and
    // exactly at rect, in screen coordinates, even for a child window.
    bool shownAt(Handle window, const Rect& rect)
    {
        auto native = session->nativeGeometry(window);
        return native && native->mapped && native->rect == rect;
    }

    XClient x;
};

// ---------------------------------------------------------------------------------------------
// Geometry worked out without a display

TEST(GtkGeometry, TaskbarIsTheStripOfTheMonitorOutsideTheWorkArea)
{
    // One 1920x1080 monitor at the origin. Each case supplies a work area and the taskbar
    // rectangle expected from it.
    const Rect monitor{0, 0, 1920, 1080};
    struct Case {
        const char* name;
        Rect workArea;
        std::optional<Rect> taskbar;
    } cases[] = {
        {"no panel", monitor, std::nullopt},
        {"bottom panel", {0, 0, 1920, 1040}, Rect{0, 1040, 1920, 1080}},
        {"right panel", {0, 0, 1860, 1080}, Rect{1860, 0, 1920, 1080}},
        {"top panel only", {0, 32, 1920, 1080}, std::nullopt},
        {"left panel only", {64, 0, 1920, 1080}, std::nullopt},
        {"bottom and right: bottom wins", {0, 0, 1860, 1040}, Rect{0, 1040, 1920, 1080}},
        {"top and bottom panels", {0, 32, 1920, 1040}, Rect{0, 1040, 1920, 1080}},
    };
    // Only a strip cut off the bottom or right edge is a taskbar; top or left strips alone give
    // none. When both bottom and right are cut, the bottom strip wins: work area {0,0,1860,1040}
    // gives {0,1040,1920,1080}.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::gtk::taskbarRect(monitor, c.workArea), c.taskbar);
    }
    // A second monitor to the right of the first keeps its own coordinates.
    EXPECT_EQ(platform::gtk::taskbarRect({1920, 0, 3200, 1024}, {1920, 0, 3200, 984}), (Rect{1920, 984, 3200, 1024}));
}

// Polygons become lists of rectangles, row by row, with equal neighbouring rows merged into one
// rectangle.
TEST(GtkGeometry, PolygonBecomesRowsOfRectangles)
{
    using platform::Point;
    struct Case {
        const char* name;
        std::vector<Point> polygon;
        std::vector<Rect> rects;
    } cases[] = {
        {"too few points", {{0, 0}, {10, 10}}, {}},
        {"axis-aligned rectangle: one rectangle, right and bottom edges outside",
         {{0, 0}, {10, 0}, {10, 5}, {0, 5}},
         {{0, 0, 10, 5}}},
        {"right triangle: a pixel counts when its centre is inside",
         {{0, 0}, {4, 0}, {0, 4}},
         {{0, 0, 3, 1}, {0, 1, 2, 2}, {0, 2, 1, 3}}},
        {"U shape: two runs in the arms' rows, merged over equal rows",
         {{0, 0}, {2, 0}, {2, 3}, {4, 3}, {4, 0}, {6, 0}, {6, 5}, {0, 5}},
         {{0, 0, 2, 3}, {4, 0, 6, 3}, {0, 3, 6, 5}}},
        {"offset rectangle keeps its place", {{5, 7}, {8, 7}, {8, 9}, {5, 9}}, {{5, 7, 8, 9}}},
        {"flat polygon has no pixels", {{0, 3}, {5, 3}, {9, 3}}, {}},
    };
    // Worked example, the triangle (0,0),(4,0),(0,4): pixel centres in row 0 lie at y=0.5 and are
    // inside while x+0.5+0.5<4, so x<3, giving {0,0,3,1}. Row 1 gives width 2, row 2 width 1, and
    // row 3 none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::gtk::polygonRectangles(c.polygon), c.rects);
    }
}

// ---------------------------------------------------------------------------------------------
// Native windows

TEST_F(GtkDesktop, HiddenWindowIsNotMappedAndShownWindowSitsExactlyWhereAsked)
{
    // The Recorder owns the native window, so it is destroyed when the test returns, even after a
    // failed ASSERT.
    Recorder window;
    ASSERT_TRUE(window.create(Rect{123, 45, 323, 145}));
    // The native window already exists before it is shown: it has geometry and an X window id, but
    // is not mapped until showWindow.
    auto hidden = session->nativeGeometry(window.handle());
    ASSERT_TRUE(hidden.has_value());
    EXPECT_FALSE(hidden->mapped);
    EXPECT_NE(session->nativeWindowId(window.handle()), 0u);

    // Show::Show maps the window at the rectangle given to create, exactly, without any
    // window-manager offset.
    platform::showWindow(window.handle(), platform::Show::Show);
    EXPECT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{123, 45, 323, 145}); }));

    // Moving a shown window follows the table, and the table stays where it was put.
    platform::moveWindow(window.handle(), Rect{200, 150, 320, 230});
    EXPECT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{200, 150, 320, 230}); }));
    // The platform's table agrees with the native position after the move, so code reading
    // windowRect sees what the screen shows.
    EXPECT_EQ(platform::windowRect(window.handle()), (Rect{200, 150, 320, 230}));

    platform::showWindow(window.handle(), platform::Show::Hide);
    // Hiding unmaps the native window but keeps it, so its geometry is still available.
    EXPECT_TRUE(waitFor([&] { return !session->nativeGeometry(window.handle())->mapped; }));

    // Pseudo-windows have no native side.
    EXPECT_FALSE(session->nativeGeometry(platform::desktopWindow()).has_value());
}

// Without a compositing manager, opacity changes are refused and reported as failures rather than
// faked.
TEST_F(GtkDesktop, OpacityIsRefusedWithoutACompositor)
{
    // Xvfb has no compositing manager: the window stays opaque and the caller hears so.
    Recorder window;
    ASSERT_TRUE(window.create(Rect{10, 10, 60, 60}));
    // The layered style is set first because opacity applies only to layered windows in this API;
    // the refusal here must come from the missing compositor.
    platform::setWindowExStyle(window.handle(), platform::WS_EX_LAYERED);
    platform::showWindow(window.handle(), platform::Show::ShowNA);
    // Both the setter and the getter report the refusal: false, and no stored opacity to read
    // back.
    EXPECT_FALSE(platform::setWindowOpacity(window.handle(), 128));
    EXPECT_FALSE(platform::windowOpacity(window.handle()).has_value());
}

// Checks that a region set while the window is being sized is already in force when the window
// first appears.
TEST_F(GtkDesktop, AWindowShapedWhenItIsSizedAppearsWithItsShape)
{
    // A popup that gives itself a pointer-shaped region whenever it is sized, as the alarm strip
    // does, and is then placed and shown in one go.
    Recorder window;
    ASSERT_TRUE(window.create(Rect{0, 0, 10, 10}));
    // The region is set from inside WM_SIZE, which setWindowPos below triggers before the window
    // is mapped. The polygon is a 100x50 body with a point reaching down to y=60.
    window.react = [&](const Recorder::Message& m) {
        if (m.message == platform::WM_SIZE)
            platform::setWindowRegion(window.handle(), platform::Region{{{0, 0}, {100, 0}, {100, 50}, {55, 50}, {50, 60},
                                                                         {45, 50}, {0, 50}, {0, 0}}});
    };
    // The shape the X server holds at the moment GTK maps the window: asked on GTK's own
    // connection, so every request made before the map has been carried out.
    struct AtMap {
        // Filled by the map-signal callback, which gets a pointer to this struct; `rectangles`
        // stays empty if the map signal never fires.
        Display* display;
        ::Window xid;
        std::optional<int> rectangles;
    } atMap{nullptr, session->nativeWindowId(window.handle()), std::nullopt};
    // Finds GTK's GdkWindow for the native id on GTK's own display, so the shape can be queried on
    // the same connection GTK uses to map the window.
    GdkWindow* gdkWindow = gdk_x11_window_lookup_for_display(gdk_display_get_default(), atMap.xid);
    ASSERT_NE(gdkWindow, nullptr);
    // GTK's Display, not the test's XClient: a query on this connection is ordered after every
    // request GTK sent before it, including the shape.
    atMap.display = GDK_WINDOW_XDISPLAY(gdkWindow);
    gpointer widget = nullptr;
    // A GTK widget's GdkWindow carries the widget as user data; that widget is the one whose "map"
    // signal is hooked.
    gdk_window_get_user_data(gdkWindow, &widget);
    ASSERT_NE(widget, nullptr);
    // The unary + turns the capture-free lambda into a plain function pointer, as G_CALLBACK
    // needs. It counts the bounding shape's rectangles at the moment of mapping.
    g_signal_connect(widget, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* seen = static_cast<AtMap*>(data);
                         int count = 0;
                         int ordering = 0;
                         // A round trip on GTK's connection. `count` stays 0 if the window has no
                         // rectangles, and the expectation below then fails.
                         XRectangle* rectangles = XShapeGetRectangles(seen->display, seen->xid, ShapeBounding, &count, &ordering);
                         if (rectangles)
                             XFree(rectangles);
                         seen->rectangles = count;
                     }),
                     &atMap);

    // Moves, sizes to 100x60 and shows in a single call, as the strip does. The WM_SIZE it causes
    // sets the region before the map happens.
    platform::setWindowPos(window.handle(), platform::HWND_TOPMOST, 300, 200, 100, 60,
                           platform::SWP_SHOWWINDOW | platform::SWP_NOACTIVATE);
    ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{300, 200, 400, 260}); }));
    // The map signal must have fired while waitFor pumped the loop.
    ASSERT_TRUE(atMap.rectangles.has_value());
    // The body is one rectangle; the pointer below it adds rows of its own.
    EXPECT_GT(*atMap.rectangles, 1);
    // Disconnected before atMap goes out of scope, so no later map can write into a dead stack
    // frame.
    g_signal_handlers_disconnect_by_data(widget, &atMap);
}

TEST_F(GtkDesktop, UnderACompositorTheWindowManagerKnowsTheOpacityWhenTheWindowIsMapped)
{
    // A compositing manager on the display for this test only.
    char program[] = "xcompmgr";
    // posix_spawnp wants a null-terminated argv of mutable strings, hence the char array instead
    // of a literal.
    char* argv[] = {program, nullptr};
    pid_t compositor = -1;
    // posix_spawnp searches PATH for the program; a nonzero result skips nothing but fails here
    // with the reason.
    ASSERT_EQ(posix_spawnp(&compositor, program, nullptr, nullptr, argv, environ), 0) << "xcompmgr is not installed";
    // Declared right after the spawn, so the compositor is signalled and reaped when the test
    // returns, including after a failed ASSERT, and it does not outlive this one test.
    struct Ending {
        pid_t pid;
        ~Ending()
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } ending{compositor};
    // Waits until GDK itself reports a composited screen, because the platform's opacity calls
    // depend on that check.
    ASSERT_TRUE(waitFor([] { return gdk_screen_is_composited(gdk_screen_get_default()) != FALSE; }));

    Recorder window;
    ASSERT_TRUE(window.create(Rect{10, 10, 60, 60}));
    // Opacity applies only to layered windows; without this style the setter below would be
    // refused even under a compositor.
    platform::setWindowExStyle(window.handle(), platform::WS_EX_LAYERED);
    // The opacity the window manager is told, as a fraction of 0xffffffff; nothing for opaque.
    auto toldFor = [&](Window id) -> std::optional<unsigned long> {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x.display(), id, x.atom("_NET_WM_WINDOW_OPACITY"), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &left, &data);
        std::optional<unsigned long> value;
        if (data && count == 1)
            value = *reinterpret_cast<unsigned long*>(data) & 0xffffffffUL;
        if (data)
            XFree(data);
        return value;
    };
    // Reads the property on the native window behind the Recorder each time, so it follows
    // whatever the session last wrote.
    auto told = [&] { return toldFor(session->nativeWindowId(window.handle())); };
    // Set before the window is shown, as a fade-in's first step is: it takes effect on the map.
    EXPECT_TRUE(platform::setWindowOpacity(window.handle(), 51));
    EXPECT_EQ(platform::windowOpacity(window.handle()), std::optional<std::uint8_t>(51));
    platform::showWindow(window.handle(), platform::Show::ShowNA);
    ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{10, 10, 60, 60}); }));
    // The property appears only after the map, so this waits for it rather than reading it once.
    EXPECT_TRUE(waitFor([&] { return told() == 0xffffffffUL / 5; }));

    // Full opacity removes the property instead of writing 0xffffffff; the window manager then
    // treats the window as opaque.
    EXPECT_TRUE(platform::setWindowOpacity(window.handle(), 255));
    EXPECT_TRUE(waitFor([&] { return !told().has_value(); }));

    // A layered window shown before its first opacity step is not drawn: when the window
    // manager sees it mapped, it is already told opacity 0.
    Recorder fading;
    ASSERT_TRUE(fading.create(Rect{80, 10, 130, 60}));
    platform::setWindowExStyle(fading.handle(), platform::WS_EX_LAYERED);
    const Window id = session->nativeWindowId(fading.handle());
    // SubstructureNotify on the root delivers MapNotify for top-level windows to this connection.
    // XSync makes the selection take effect before the show, so the map event cannot be missed.
    XSelectInput(x.display(), x.root(), SubstructureNotifyMask);
    XSync(x.display(), False);
    platform::showWindow(fading.handle(), platform::Show::ShowNA);
    ASSERT_TRUE(waitFor([&] {
        XEvent event{};
        // Drains MapNotify events, which may include other windows' maps, until the fading
        // window's own map is found.
        while (XCheckTypedEvent(x.display(), MapNotify, &event))
            if (event.xmap.window == id)
                return true;
        return false;
    }));
    // At the moment of the map the property already says 0, so a compositor never draws the window
    // fully opaque for even a frame.
    EXPECT_EQ(toldFor(id), 0UL);
    // Its first step makes it 20 % opaque; dropping the layered style, fully opaque.
    EXPECT_TRUE(platform::setWindowOpacity(fading.handle(), 51));
    // The first real opacity step replaces the 0 with one fifth, as for the first window.
    EXPECT_TRUE(waitFor([&] { return toldFor(id) == 0xffffffffUL / 5; }));
    // Dropping WS_EX_LAYERED clears the opacity and removes the property, making the window fully
    // opaque.
    platform::setWindowExStyle(fading.handle(), 0);
    EXPECT_TRUE(waitFor([&] { return !toldFor(id).has_value(); }));
}

TEST_F(GtkDesktop, ChildWindowSitsInsideItsParentAndGetsItsOwnClicks)
{
    Recorder parent;
    Recorder child;
    ASSERT_TRUE(parent.create(Rect{100, 100, 400, 300}));
    // WS_VISIBLE makes the child shown as soon as its parent is; only the parent is shown
    // explicitly below.
    ASSERT_TRUE(child.create(Rect{20, 30, 70, 70}, platform::WS_CHILD | platform::WS_VISIBLE, parent.handle()));
    platform::showWindow(parent.handle(), platform::Show::Show);
    // Screen position of the child is the parent's origin (100,100) plus its client offset
    // (20,30).
    ASSERT_TRUE(waitFor([&] { return shownAt(child.handle(), Rect{120, 130, 170, 170}); }));

    // Screen (125,140) falls inside the child; its client coordinates are (125-120, 140-130) =
    // (5,10).
    x.click(125, 140, 1);
    ASSERT_TRUE(waitFor([&] { return child.mouse().size() >= 2; }));
    EXPECT_EQ(child.mouse()[0].message, platform::WM_LBUTTONDOWN);
    EXPECT_EQ(child.mouse()[0].lParam, platform::makeLParam(5, 10));
    // The press went to the child's own native window, so the parent heard nothing.
    EXPECT_TRUE(parent.mouse().empty());

    // Moving the child within its parent.
    platform::moveWindow(child.handle(), Rect{200, 100, 260, 150});
    // Child coordinates are relative to the parent: (200,100) inside a parent at (100,100) is
    // (300,200) on screen.
    EXPECT_TRUE(waitFor([&] { return shownAt(child.handle(), Rect{300, 200, 360, 250}); }));
}

TEST_F(GtkDesktop, ClicksReachTheWindowAsMouseMessagesWithClientCoordinates)
{
    Recorder window;
    ASSERT_TRUE(window.create(Rect{123, 45, 323, 145}));
    platform::showWindow(window.handle(), platform::Show::Show);
    ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{123, 45, 323, 145}); }));

    // Client coordinates of (133,65) are (10,20), since the window's origin is (123,45).
    x.click(133, 65, 1, 2);   // a double click
    x.click(300, 140, 3);
    // The pointer position reported by cursorPos matches the last XTest motion once XSync has run.
    EXPECT_EQ(platform::cursorPos(), (platform::Point{300, 140}));
    // Seven button messages: the double click gives down, up, down, double-click, up, and the
    // right click adds down and up.
    ASSERT_TRUE(waitFor([&] { return window.mouse().size() >= 7; }));
    const auto mouse = window.mouse();
    const std::vector<std::uint32_t> expected{platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP,   platform::WM_LBUTTONDOWN,
                                              platform::WM_LBUTTONDBLCLK, platform::WM_LBUTTONUP, platform::WM_RBUTTONDOWN,
                                              platform::WM_RBUTTONUP};
    std::vector<std::uint32_t> got;
    for (const auto& m : mouse)
        got.push_back(m.message);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(mouse[0].lParam, platform::makeLParam(10, 20));
    EXPECT_EQ(mouse[0].wParam & 1u, 1u);   // the left button is down
    EXPECT_EQ(mouse[1].wParam & 1u, 0u);   // and up again
    // The right click at (300,140) is at client (177,95).
    EXPECT_EQ(mouse[5].lParam, platform::makeLParam(177, 95));
}

TEST_F(GtkDesktop, MovesReachTheWindowWithTheButtonsHeldAndClientCoordinates)
{
    Recorder window;
    ASSERT_TRUE(window.create(Rect{123, 45, 323, 145}));
    platform::showWindow(window.handle(), platform::Show::Show);
    ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{123, 45, 323, 145}); }));

    // Screen (140,60) is client (17,15) for a window at (123,45).
    x.move(140, 60);
    ASSERT_TRUE(waitFor([&] {
        const auto moves = window.moves();
        return !moves.empty() && moves.back().lParam == platform::makeLParam(17, 15);
    }));
    // No button is held, so the motion's wParam carries no flags.
    EXPECT_EQ(window.moves().back().wParam, 0u);

    // Presses the left button at the current point. The following motion must then carry
    // MK_LBUTTON.
    x.button(140, 60, true);
    x.move(150, 70);
    ASSERT_TRUE(waitFor([&] {
        const auto moves = window.moves();
        return !moves.empty() && moves.back().lParam == platform::makeLParam(27, 25);
    }));
    // While the button is held, motion carries exactly the left-button flag; (150,70) is client
    // (27,25).
    EXPECT_EQ(window.moves().back().wParam, platform::MK_LBUTTON);
    // Releases the button so no press is left held for later tests.
    x.button(150, 70, false);
}

TEST_F(GtkDesktop, PressesPostedAsCaptionAndGrowBoxHitsDragAndSizeTheWindow)
{
    // Pages do this: a press on a header moves the window, a press on the corner sizes it.
    Recorder window;
    ASSERT_TRUE(window.create(Rect{100, 100, 300, 250}));
    // A press in the bottom-right 20x20 corner of the 200x150 client area (x>180, y>130) posts a
    // grow-box hit; any other press posts a caption hit.
    window.react = [&](const Recorder::Message& m) {
        if (m.message != platform::WM_LBUTTONDOWN)
            return;
        const bool corner = platform::xFromLParam(m.lParam) > 180 && platform::yFromLParam(m.lParam) > 130;
        // The hit is posted, not sent, so it arrives after the press handler returns. That is why
        // drag() waits for WM_NCLBUTTONDOWN before moving.
        platform::post(window.handle(), platform::WM_NCLBUTTONDOWN, corner ? platform::HTGROWBOX : platform::HTCAPTION,
                       m.lParam);
    };
    platform::showWindow(window.handle(), platform::Show::Show);
    ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{100, 100, 300, 250}); }));

    // Press at client (50,10), a caption hit; moving by (100,50) carries the window from
    // {100,100,300,250} to {200,150,400,300}.
    drag(window, 150, 110, 100, 50, [](int dx, int dy) { return Rect{100 + dx, 100 + dy, 300 + dx, 250 + dy}; });
    // The table and the window hear of it, as of any move the desktop makes.
    EXPECT_EQ(platform::windowRect(window.handle()), (Rect{200, 150, 400, 300}));
    EXPECT_TRUE(window.got(platform::WM_MOVE));

    // Press at screen (390,290), which is client (190,140), a grow-box hit; moving by (40,40)
    // grows the window from the bottom-right corner to {200,150,440,340}.
    drag(window, 390, 290, 40, 40, [](int dx, int dy) { return Rect{200, 150, 400 + dx, 300 + dy}; });
    EXPECT_EQ(platform::windowRect(window.handle()), (Rect{200, 150, 440, 340}));
    EXPECT_TRUE(window.got(platform::WM_SIZE));
}

TEST_F(GtkDesktop, PressesPostedAsEdgeAndCornerHitsSizeTheWindowFromThatEdge)
{
    struct Case {
        std::uintptr_t hit;
        platform::Point from;   // where the press is, on that edge or corner
        Rect after;   // the window once the pointer has moved by (20, 20)
    } cases[] = {
        {platform::HTLEFT, {402, 370}, {420, 300, 600, 450}},
        {platform::HTRIGHT, {598, 370}, {400, 300, 620, 450}},
        {platform::HTTOP, {500, 302}, {400, 320, 600, 450}},
        {platform::HTBOTTOM, {500, 448}, {400, 300, 600, 470}},
        {platform::HTTOPLEFT, {402, 302}, {420, 320, 600, 450}},
        {platform::HTTOPRIGHT, {598, 302}, {400, 320, 620, 450}},
        {platform::HTBOTTOMLEFT, {402, 448}, {420, 300, 600, 470}},
        {platform::HTBOTTOMRIGHT, {598, 448}, {400, 300, 620, 470}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        // Each case starts from the same rectangle, in a fresh window destroyed at the end of the
        // iteration.
        const Rect start{400, 300, 600, 450};
        Recorder window;
        ASSERT_TRUE(window.create(start));
        // Posts the case's hit code for any press, wherever in the window it lands.
        window.react = [&](const Recorder::Message& m) {
            if (m.message == platform::WM_LBUTTONDOWN)
                platform::post(window.handle(), platform::WM_NCLBUTTONDOWN, c.hit, m.lParam);
        };
        platform::showWindow(window.handle(), platform::Show::Show);
        ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), start); }));
        // Each step moves the dragged edges by a quarter of the way.
        drag(window, c.from.x, c.from.y, 20, 20, [&](int dx, int dy) {
            return Rect{start.left + (c.after.left - start.left) * dx / 20, start.top + (c.after.top - start.top) * dy / 20,
                        start.right + (c.after.right - start.right) * dx / 20,
                        start.bottom + (c.after.bottom - start.bottom) * dy / 20};
        });
        EXPECT_EQ(platform::windowRect(window.handle()), c.after);
        // The window is offered each size with the edge being dragged.
        const auto sizing = std::find_if(window.received.begin(), window.received.end(),
                                         [](const Recorder::Message& m) { return m.message == platform::WM_SIZING; });
        ASSERT_NE(sizing, window.received.end());
        // Assumes the HT edge codes and the WMSZ codes run in the same order, so HTLEFT maps to
        // WMSZ_LEFT and each later hit to the matching later WMSZ value.
        EXPECT_EQ(sizing->wParam, platform::WMSZ_LEFT + (c.hit - platform::HTLEFT));
    }
}

TEST_F(GtkDesktop, CloseRequestBecomesWmCloseAndTheWindowStays)
{
    Recorder window;
    ASSERT_TRUE(window.create(Rect{50, 50, 150, 150}));
    platform::showWindow(window.handle(), platform::Show::Show);
    ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{50, 50, 150, 150}); }));

    // What a window manager sends for its close button.
    XEvent event{};
    // A ClientMessage of type WM_PROTOCOLS carrying WM_DELETE_WINDOW is what a window manager
    // sends when its close button is used.
    event.xclient.type = ClientMessage;
    event.xclient.window = session->nativeWindowId(window.handle());
    event.xclient.message_type = x.atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // Sent with no event mask to the window itself, so only the window's owner, GTK's connection,
    // receives it.
    XSendEvent(x.display(), event.xclient.window, False, NoEventMask, &event);
    // XFlush is enough: waitFor then pumps the session's loop until the message has been turned
    // into WM_CLOSE.
    XFlush(x.display());

    ASSERT_TRUE(waitFor([&] { return window.got(platform::WM_CLOSE); }));
    // Recorder returns 0 for WM_CLOSE, so the window survives the close request and stays mapped.
    EXPECT_TRUE(platform::isWindow(window.handle()));
    EXPECT_TRUE(session->nativeGeometry(window.handle())->mapped);
}

// ---------------------------------------------------------------------------------------------
// Pictures

// A window that composes its picture on a canvas when its background is erased: its left half in
// one colour and its right half in another.
class TwoColours : public platform::Window {
public:
    // Colours checked on screen; the redraw test changes `left` and expects the new value after a
    // redraw.
    platform::Color left = platform::rgb(0xC0, 0x10, 0x20);
    platform::Color right = platform::rgb(0x10, 0x20, 0xC0);

    bool create(const Rect& rect)
    {
        platform::CreateParams params;
        params.className = "SmokePicture";
        params.style = platform::WS_POPUP;
        params.rect = rect;
        // The probes below require the canvas put up during WM_ERASEBKGND to be what the screen
        // shows.
        params.painted = true;
        return platform::Window::create(params);
    }

protected:
    // Everything except WM_ERASEBKGND goes to default handling.
    platform::LResult onMessage(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message != platform::WM_ERASEBKGND)
            return defaultHandling(message, wParam, lParam);
        // The canvas is sized to the client area. For the 80x40 window below, the left half covers
        // x 0..39 and the right half x 40..79, which is screen x 200..239 and 240..279.
        const Rect area = platform::clientRect(handle());
        platform::Canvas canvas(area.width(), area.height());
        canvas.fill(Rect{0, 0, area.width() / 2, area.height()}, left);
        canvas.fill(Rect{area.width() / 2, 0, area.width(), area.height()}, right);
        platform::putCanvas(handle(), canvas);
        // Returning 1 reports the background as erased.
        return 1;
    }
};

class GreenButton : public platform::Button {
protected:
    // Fills the whole 20x20 face of the button created below, so every pixel inside the button
    // shows this green.
    void drawItem(platform::Canvas& canvas) override { canvas.fill(Rect{0, 0, 20, 20}, platform::rgb(0x20, 0xB0, 0x30)); }
};

TEST_F(GtkDesktop, APictureComposedOnACanvasIsWhatTheScreenShowsWithItsButtonsOnTop)
{
    TwoColours window;
    ASSERT_TRUE(window.create(Rect{200, 150, 280, 190}));
    GreenButton button;
    // The button is at client {50,10,70,30}, which is screen x 250..269 and y 160..179 for a
    // parent at (200,150).
    ASSERT_TRUE(button.create("B", platform::WS_CHILD | platform::WS_VISIBLE | platform::BS_OWNERDRAW, Rect{50, 10, 70, 30},
                              window.handle(), 5));
    platform::showWindow(window.handle(), platform::Show::ShowNA);
    ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{200, 150, 280, 190}); }));

    // A screen point and the 0xRRGGBB colour expected there, as XClient::pixel returns it.
    struct Probe {
        int x, y;
        unsigned long colour;
    };
    // Waits until every probe matches at once, so a picture still on its way up does not fail the
    // test.
    auto shows = [&](const std::vector<Probe>& probes) {
        return waitFor([&] {
            return std::all_of(probes.begin(), probes.end(), [&](const Probe& p) { return x.pixel(p.x, p.y) == p.colour; });
        });
    };
    // Probes the corners of each half, the button's corners, and (270,179), the first pixel right
    // of the button, which must be the right half's colour again.
    EXPECT_TRUE(shows({{200, 150, 0xC01020}, {239, 189, 0xC01020}, {240, 150, 0x1020C0}, {279, 189, 0x1020C0},
                       {250, 160, 0x20B030}, {269, 179, 0x20B030}, {270, 179, 0x1020C0}}));

    // A redraw puts the new picture up; the button keeps its face.
    window.left = platform::rgb(0xF0, 0xE0, 0x00);
    // The redraw sends a new erase; the new left colour must appear while the button still covers
    // its square.
    platform::redrawWindow(window.handle());
    EXPECT_TRUE(shows({{200, 150, 0xF0E000}, {239, 189, 0xF0E000}, {240, 150, 0x1020C0}, {260, 170, 0x20B030}}));
}

// ---------------------------------------------------------------------------------------------
// The loop

TEST_F(GtkServices, PostedMessageAndTimerArriveInOrderThroughRun)
{
    Recorder window;
    ASSERT_TRUE(window.create(Rect{0, 0, 10, 10}));
    // Cleared so that only the posted message and the timer are counted below.
    window.received.clear();
    const std::int64_t armed = platform::nowMs();
    // Timer id 7, 50 ms. It is armed before the post, yet the post arrives first because the timer
    // only fires after its delay.
    platform::setTimer(window.handle(), 7, 50);
    platform::post(window.handle(), platform::WM_USER + 1, 11, 12);
    window.react = [&](const Recorder::Message& m) {
        if (m.message == platform::WM_TIMER) {
            // Killed so it cannot fire again, and quit(5) makes run() return 5.
            platform::killTimer(window.handle(), m.wParam);
            platform::quit(5);
        }
    };
    EXPECT_EQ(platform::run(), 5);

    // Exactly two messages: nothing else reached the window during run().
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.received[0].message, platform::WM_USER + 1);
    EXPECT_EQ(window.received[0].wParam, 11u);
    EXPECT_EQ(window.received[1].message, platform::WM_TIMER);
    EXPECT_EQ(window.received[1].wParam, 7u);
    // The timer fired no earlier than its 50 ms, measured from just before it was armed.
    EXPECT_GE(window.received[1].at - armed, 50);
}

TEST_F(GtkServices, MessagePostedFromAnotherThreadWakesAnIdleLoop)
{
    Recorder window;
    ASSERT_TRUE(window.create(Rect{0, 0, 10, 10}));
    // Copied for the thread's capture; the Recorder itself is only touched on this thread.
    const Handle handle = window.handle();
    std::thread poster;
    platform::setTimer(handle, 1, 10);        // starts the other thread once the loop runs
    platform::setTimer(handle, 2, kWaitMs);   // a guard: without a wake-up the loop sleeps until it
    window.react = [&](const Recorder::Message& m) {
        if (m.message == platform::WM_TIMER && m.wParam == 1) {
            platform::killTimer(handle, 1);
            // postTarget is captured by value; the thread posts through it, off the loop's thread,
            // and ends at once.
            poster = std::thread([target = platform::postTarget(handle)] { target.post(platform::WM_USER + 2); });
        } else if (m.message == platform::WM_TIMER) {
            // Only the guard timer reaches this branch; quit(99) makes the expectation below fail
            // if the post never woke the loop.
            platform::quit(99);
        } else if (m.message == platform::WM_USER + 2) {
            platform::quit(0);
        }
    };
    EXPECT_EQ(platform::run(), 0);
    // Joined after run() because the thread is started from inside the loop.
    poster.join();
}

// ---------------------------------------------------------------------------------------------
// Message boxes

TEST_F(GtkDesktop, MessageBoxIsAnsweredFromInsideItsModalLoop)
{
    enum class Act { Answer, Close };
    struct Case {
        const char* name;
        platform::Buttons buttons;
        Act act;
        int button;
        int result;
    } cases[] = {
        {"yes", platform::Buttons::YesNo, Act::Answer, platform::IDYES, platform::IDYES},
        {"no", platform::Buttons::YesNo, Act::Answer, platform::IDNO, platform::IDNO},
        {"closing a yes/no box counts as no", platform::Buttons::YesNo, Act::Close, 0, platform::IDNO},
        {"ok", platform::Buttons::Ok, Act::Answer, platform::IDOK, platform::IDOK},
        {"closing an ok box", platform::Buttons::Ok, Act::Close, 0, platform::IDOK},
    };
    Recorder window;
    ASSERT_TRUE(window.create(Rect{0, 0, 10, 10}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the session reports as open while the box is up; it should hold exactly this box.
        std::vector<platform::gtk::MessageBoxInfo> seen;
        bool wrongButtonRefused = false;
        // The timer fires inside the box's own loop: the layer keeps delivering there.
        window.react = [&](const Recorder::Message& m) {
            if (m.message != platform::WM_TIMER)
                return;
            platform::killTimer(window.handle(), m.wParam);
            seen = session->openMessageBoxes();
            // Asks for a button the box does not have (IDYES on an OK box, IDOK on a yes/no box);
            // the call must fail and leave the box open.
            wrongButtonRefused = !session->answerMessageBox(c.buttons == platform::Buttons::Ok ? platform::IDYES : platform::IDOK);
            if (c.act == Act::Answer)
                session->answerMessageBox(c.button);
            else
                session->closeMessageBox();
        };
        // Armed before messageBox, which blocks until the box is answered or closed.
        platform::setTimer(window.handle(), 3, 20);
        // The text's \r\n line break is reported as \n by openMessageBoxes, as checked below.
        EXPECT_EQ(platform::messageBox(0, "첫 줄\r\n둘째 줄", "Tacklet", c.buttons), c.result);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, "Tacklet");
        EXPECT_EQ(seen[0].text, "첫 줄\n둘째 줄");
        EXPECT_TRUE(wrongButtonRefused);
        // After messageBox returns, no box is left open.
        EXPECT_TRUE(session->openMessageBoxes().empty());
    }
    // With no box open, answering or closing fails rather than acting on anything.
    EXPECT_FALSE(session->answerMessageBox(platform::IDOK));
    EXPECT_FALSE(session->closeMessageBox());
}

// Resource text for dialog 100: a caption, a text line and one button. Its caption is the title
// shownWindowTitled looks for.
const char kQuitDialog[] = "CAPTION 정보\nTEXT 종료할까요?\nBUTTON 1 확인\n";
// sizeof - 1 leaves out the terminating NUL, so the resource length is the text alone.
const PlatformResource kQuitDialogEntries[] = {
    {"DIALOG", 100, reinterpret_cast<const unsigned char*>(kQuitDialog), sizeof kQuitDialog - 1},
};
// One entry, under the table version the platform expects.
const PlatformResourceTable kQuitDialogTable{platform::kResourceTableVersion, 1, kQuitDialogEntries};

// The shown top-level GTK window with this title, if any.
GtkWindow* shownWindowTitled(const std::string& title)
{
    // The last visible toplevel with exactly this title wins; a hidden one is ignored, so a box
    // hidden but not yet destroyed counts as gone.
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const gchar* shown = gtk_window_get_title(window);
        if (shown && title == shown && gtk_widget_get_visible(GTK_WIDGET(window)))
            found = window;
    }
    g_list_free(all);
    return found;
}

TEST_F(GtkDesktop, QuitWhileABoxOrDialogIsOpenClosesItAndEndsRun)
{
    struct Case {
        const char* name;
        std::function<int()> open;
        const char* title;
        int closed;
    } cases[] = {
        {"message box", [] { return platform::messageBox(0, "종료할까요?", "Tacklet", platform::Buttons::YesNo); },
         "Tacklet", platform::IDNO},
        {"dialog", [] { return platform::showDialog(100, 0); }, "정보", platform::IDCANCEL},
    };
    // Dialog 100 exists only in this table, so the session is remade with it before any case runs.
    makeSession("gtk-smoke", &kQuitDialogTable);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh owner window per case, destroyed at the end of the iteration.
        Recorder window;
        ASSERT_TRUE(window.create(Rect{0, 0, 10, 10}));
        int answer = 0;
        bool shown = false;
        // Timer 1 opens the box, which blocks inside the handler. Timer 2 fires inside the box's
        // loop. Timer 3 is only a guard.
        window.react = [&](const Recorder::Message& m) {
            if (m.message != platform::WM_TIMER)
                return;
            platform::killTimer(window.handle(), m.wParam);
            if (m.wParam == 1) {
                answer = c.open();
            } else if (m.wParam == 2) {
                // Armed before the box opened, it fires inside the box's loop and ends every loop.
                shown = shownWindowTitled(c.title) != nullptr;
                // Quitting from inside the box's loop closes the box and then ends run() with 6.
                platform::quit(6);
            } else if (GtkWindow* box = shownWindowTitled(c.title)) {
                // Only reached if quit failed to close the box; closing it lets the test continue
                // to its failed expectations instead of hanging.
                gtk_window_close(box);   // a guard: the box would otherwise stay
            }
        };
        // Timers 1 and 2 are 90 ms apart, so the box is open when timer 2 fires.
        platform::setTimer(window.handle(), 1, 10);
        platform::setTimer(window.handle(), 2, 100);
        platform::setTimer(window.handle(), 3, kWaitMs);
        // run() ends with the quit code, although quit was called from inside the box's nested
        // loop.
        EXPECT_EQ(platform::run(), 6);
        EXPECT_TRUE(shown);
        // A box closed by quit answers as if closed from its title bar: IDNO for a yes/no box,
        // IDCANCEL for a dialog.
        EXPECT_EQ(answer, c.closed);   // as closed from its title bar
        EXPECT_EQ(shownWindowTitled(c.title), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// The taskbar pseudo-window

// Properties a window manager with a panel would set: a supporting-WM check window, the hints it
// supports, and the work area.
class FakeWorkArea {
public:
    // Makes the root window look as if a window manager were running: a check window referenced
    // from the root and from itself, and _NET_SUPPORTED listing only _NET_WORKAREA.
    explicit FakeWorkArea(XClient& x) : x_(x)
    {
        check_ = XCreateSimpleWindow(x.display(), x.root(), 0, 0, 1, 1, 0, 0, 0);
        XChangeProperty(x.display(), x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check_), 1);
        XChangeProperty(x.display(), check_, x.atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check_), 1);
        Atom supported = x.atom("_NET_WORKAREA");
        XChangeProperty(x.display(), x.root(), x.atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&supported), 1);
        XSync(x.display(), False);
    }
    ~FakeWorkArea()
    {
        // The X server outlives the test: leave its root window as it was.
        for (const char* property : {"_NET_WORKAREA", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"})
            XDeleteProperty(x_.display(), x_.root(), x_.atom(property));
        // The check window goes too; XSync makes the cleanup happen before the next test.
        XDestroyWindow(x_.display(), check_);
        XSync(x_.display(), False);
    }
    // _NET_WORKAREA holds x, y, width and height, so the Rect's right and bottom become sizes:
    // {1920,0,3200,984} would be written as 1920, 0, 1280, 984.
    void set(const Rect& area)
    {
        x_.setCardinals(x_.root(), "_NET_WORKAREA", {area.left, area.top, area.width(), area.height()});
    }

private:
    XClient& x_;
    ::Window check_;
};

TEST_F(GtkDesktop, TaskbarPseudoWindowFollowsTheWorkArea)
{
    // Bare Xvfb: no panel, no work area, no taskbar.
    EXPECT_EQ(platform::findWindow("Shell_TrayWnd", ""), 0u);

    // Screen size from the platform; the panel cases are built from it so they work at any Xvfb
    // resolution.
    const Rect screen = platform::screenRect();
    // Leaves room for the 40-pixel panel below, so the work area stays positive.
    ASSERT_GT(screen.height(), 100);
    // Looks the taskbar up by class each time, since it only exists while the work area leaves a
    // strip.
    auto taskbarIs = [](const Rect& rect) {
        const Handle taskbar = platform::findWindow("Shell_TrayWnd", "");
        return taskbar && platform::windowRect(taskbar) == rect;
    };
    FakeWorkArea panel(x);
    // A 40-pixel panel along the bottom: the taskbar is the strip below the work area.
    panel.set(Rect{0, 0, screen.right, screen.bottom - 40});
    EXPECT_TRUE(waitFor([&] { return taskbarIs(Rect{0, screen.bottom - 40, screen.right, screen.bottom}); }));

    // A 60-pixel panel on the right replaces it: the taskbar moves to that edge.
    panel.set(Rect{0, 0, screen.right - 60, screen.bottom});
    EXPECT_TRUE(waitFor([&] { return taskbarIs(Rect{screen.right - 60, 0, screen.right, screen.bottom}); }));

    // A work area of the whole screen leaves no strip, so the taskbar pseudo-window disappears.
    panel.set(screen);
    EXPECT_TRUE(waitFor([] { return platform::findWindow("Shell_TrayWnd", "") == 0; }));
}

TEST_F(GtkDesktop, MaximisedWindowFillsTheWorkAreaAndRestoresToItsPlace)
{
    const Rect screen = platform::screenRect();
    FakeWorkArea panel(x);
    panel.set(Rect{0, 0, screen.right, screen.bottom - 40});
    // Waits until the session has seen the work area, so maximising uses it rather than the whole
    // screen.
    ASSERT_TRUE(waitFor([] { return platform::findWindow("Shell_TrayWnd", "") != 0; }));

    Recorder window;
    ASSERT_TRUE(window.create(Rect{123, 45, 323, 145}));
    platform::showWindow(window.handle(), platform::Show::Show);
    ASSERT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{123, 45, 323, 145}); }));

    platform::showWindow(window.handle(), platform::Show::Maximize);
    // Maximised means the work area, the screen minus the 40-pixel panel.
    EXPECT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{0, 0, screen.right, screen.bottom - 40}); }));
    EXPECT_TRUE(platform::isMaximized(window.handle()));

    platform::showWindow(window.handle(), platform::Show::Restore);
    // The place before maximising is remembered and restored exactly.
    EXPECT_TRUE(waitFor([&] { return shownAt(window.handle(), Rect{123, 45, 323, 145}); }));
    EXPECT_FALSE(platform::isMaximized(window.handle()));
}

// ---------------------------------------------------------------------------------------------
// The tray

// The smallest XEmbed system tray: owns the tray selection and embeds every icon that asks.
class TrayHost {
public:
    explicit TrayHost(XClient& x) : x_(x)
    {
        // A 48x24 tray window at (500,10). SubstructureNotify reports its children, the embedded
        // icons, being unmapped or destroyed.
        window_ = XCreateSimpleWindow(x.display(), x.root(), 500, 10, 48, 24, 0, 0, 0);
        XSelectInput(x.display(), window_, SubstructureNotifyMask);
        XMapWindow(x.display(), window_);
        const Atom selection = x.atom("_NET_SYSTEM_TRAY_S0");
        // Owning _NET_SYSTEM_TRAY_S0 makes this window the tray for screen 0.
        XSetSelectionOwner(x.display(), selection, window_, CurrentTime);
        XEvent manager{};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = x.root();
        manager.xclient.message_type = x.atom("MANAGER");
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = static_cast<long>(selection);
        manager.xclient.data.l[2] = static_cast<long>(window_);
        // The MANAGER broadcast on the root tells clients that are waiting for a tray that one now
        // exists; data holds the time, the selection and the owner window.
        XSendEvent(x.display(), x.root(), False, StructureNotifyMask, &manager);
        XSync(x.display(), False);
    }
    ~TrayHost()
    {
        // Destroying the tray window releases the selection, so later tests start without a tray.
        XDestroyWindow(x_.display(), window_);
        XSync(x_.display(), False);
    }

    // Handles what has arrived: dock requests, and icons leaving (unmapped or destroyed).
    void pump()
    {
        // Handles only what has already arrived on the shared XClient connection. The test's own
        // XTest and property requests run on the same connection, so their events also pass
        // through here.
        while (XPending(x_.display())) {
            XEvent event;
            XNextEvent(x_.display(), &event);
            // A tray opcode of 0 in data.l[1] is a dock request; the icon window is in data.l[2].
            if (event.type == ClientMessage && event.xclient.message_type == x_.atom("_NET_SYSTEM_TRAY_OPCODE") &&
                event.xclient.data.l[1] == 0)
                embed(static_cast<::Window>(event.xclient.data.l[2]));
            else if ((event.type == UnmapNotify && event.xunmap.window == icon_) ||
                     (event.type == DestroyNotify && event.xdestroywindow.window == icon_))
                icon_ = 0;
        }
    }
    // Viewable means mapped with every ancestor mapped, so the icon is actually on screen in the
    // tray.
    bool iconShown()
    {
        pump();
        XWindowAttributes attributes;
        // icon_ is 0 when nothing is docked; the attributes request is skipped then.
        return icon_ && XGetWindowAttributes(x_.display(), icon_, &attributes) && attributes.map_state == IsViewable;
    }
    bool iconGone()
    {
        pump();
        return icon_ == 0;
    }

private:
    // Swallows every X error while a dock request is handled.
    static int ignoreErrors(Display*, XErrorEvent*) { return 0; }

    void embed(::Window icon)
    {
        // A dock request may name a window that is gone again; the host must not fail on it.
        XSync(x_.display(), False);
        const auto previous = XSetErrorHandler(ignoreErrors);
        XWindowAttributes attributes;
        // Fails for a window that has gone away; the error is ignored, and the request is dropped.
        if (XGetWindowAttributes(x_.display(), icon, &attributes)) {
            icon_ = icon;
            // Reparented to the tray's origin and sized 24x24, so the icon covers screen
            // (500..523, 10..33) and the click at (512,22) hits its middle.
            XReparentWindow(x_.display(), icon, window_, 0, 0);
            XResizeWindow(x_.display(), icon, 24, 24);
            XEvent notify{};
            notify.xclient.type = ClientMessage;
            notify.xclient.window = icon;
            notify.xclient.message_type = x_.atom("_XEMBED");
            notify.xclient.format = 32;
            notify.xclient.data.l[0] = CurrentTime;
            notify.xclient.data.l[1] = 0;   // embedded notify
            // The tray window is given as the embedder in the embed notice.
            notify.xclient.data.l[3] = static_cast<long>(window_);
            XSendEvent(x_.display(), icon, False, NoEventMask, &notify);
            XMapWindow(x_.display(), icon);
        }
        // Syncs before restoring the handler, so errors from these requests are also ignored.
        XSync(x_.display(), False);
        XSetErrorHandler(previous);
    }

    XClient& x_;
    ::Window window_ = 0;
    ::Window icon_ = 0;
};

class GtkTray : public GtkDesktop {
protected:
    void SetUp() override
    {
        GtkDesktop::SetUp();
        // The tray is made only when the display checks passed; otherwise it would be built on a
        // null display.
        if (!IsSkipped() && !HasFatalFailure())
            tray.emplace(x);
    }
    // Declared in the subclass, so it is destroyed before the base's XClient, which its destructor
    // still uses.
    std::optional<TrayHost> tray;
};

TEST_F(GtkTray, TrayIconEmbedsInTheTrayAndReportsClicksToItsOwner)
{
    Recorder owner;
    ASSERT_TRUE(owner.create(Rect{0, 0, 10, 10}));
    // The owner gets this message for tray events; wParam is the icon id and lParam the mouse
    // message.
    const std::uint32_t callback = platform::WM_USER + 1;

    platform::NotifyIconData icon;
    icon.window = owner.handle();
    icon.id = 1;
    icon.flags = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
    icon.callbackMessage = callback;
    icon.tip = "Tacklet V2.0";
    ASSERT_TRUE(platform::notifyIcon(platform::NotifyAction::Add, icon));
    // A second Add for the same window and id is refused.
    EXPECT_FALSE(platform::notifyIcon(platform::NotifyAction::Add, icon));
    ASSERT_TRUE(waitFor([&] { return tray->iconShown(); }));

    // A picture that is no image is refused; no picture at all is fine.
    platform::NotifyIconData picture = icon;
    // Modify with only NIF_ICON changes the picture alone; bytes that are not an image are
    // refused, and an empty picture is accepted.
    picture.flags = platform::NIF_ICON;
    picture.icon = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    EXPECT_FALSE(platform::notifyIcon(platform::NotifyAction::Modify, picture));
    picture.icon.clear();
    EXPECT_TRUE(platform::notifyIcon(platform::NotifyAction::Modify, picture));

    auto callbacks = [&] {
        std::vector<LParam> mouse;
        for (const auto& m : owner.received)
            if (m.message == callback && m.wParam == icon.id)
                mouse.push_back(m.lParam);
        return mouse;
    };
    // The middle of the 24x24 icon in the tray; a double click then a right click.
    x.click(512, 22, 1, 2);   // a double click
    x.click(512, 22, 3);
    // Six callbacks: down, up, down, double-click and up for the double click, and a single
    // right-button-up for the right click.
    ASSERT_TRUE(waitFor([&] { return callbacks().size() >= 6; }));
    // The second press of a double click is a press as well, as in the windows' own clicks.
    EXPECT_EQ(callbacks(), (std::vector<LParam>{platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP, platform::WM_LBUTTONDOWN,
                                                platform::WM_LBUTTONDBLCLK, platform::WM_LBUTTONUP, platform::WM_RBUTTONUP}));

    // Delete removes the icon from the tray; a second Delete, or a Modify, on the deleted icon
    // fails.
    EXPECT_TRUE(platform::notifyIcon(platform::NotifyAction::Delete, icon));
    EXPECT_TRUE(waitFor([&] { return tray->iconGone(); }));
    EXPECT_FALSE(platform::notifyIcon(platform::NotifyAction::Delete, icon));
    EXPECT_FALSE(platform::notifyIcon(platform::NotifyAction::Modify, icon));
}

// ---------------------------------------------------------------------------------------------
// The tray as StatusNotifierItems

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";

// A connection of the test's own to the session bus, as a tray host has one.
GDBusConnection* connectSessionBus()
{
    // A private connection of its own rather than the process's shared bus, so the watcher's name
    // and object sit on a different connection from the program's items. Returns null on failure.
    return g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

bool nameHasOwner(GDBusConnection* bus, const std::string& name)
{
    // A synchronous call with the default timeout. A missing reply, error or not, counts as no
    // owner.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                  "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

// The smallest StatusNotifierWatcher: takes the watcher's name when told to and records the items
// that register with it.
class FakeWatcher {
public:
    explicit FakeWatcher(GDBusConnection* bus) : bus_(bus)
    {
        // Parsed once and shared by every watcher; only the one method is declared.
        static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.kde.StatusNotifierWatcher'><method name='RegisterStatusNotifierItem'>"
            "<arg name='service' type='s' direction='in'/></method></interface></node>",
            nullptr);
        // Method calls only; no properties are served.
        static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
        // The object is registered before the name is requested, so calls are answered as soon as
        // appear() succeeds.
        object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this,
                                                    nullptr, nullptr);
    }
    // Releases the name, if held, before removing the object.
    ~FakeWatcher()
    {
        vanish();
        g_dbus_connection_unregister_object(bus_, object_);
    }
    // owned_ is true only when the bus answers 1 to RequestName; any other answer, or no reply
    // (0), leaves the watcher without the name.
    void appear() { owned_ = callBus("RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u)) == 1; }
    // Releases only a name it holds, then clears owned_ either way, so it is safe to call twice.
    void vanish()
    {
        if (owned_)
            callBus("ReleaseName", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"));
        owned_ = false;
    }
    bool owned() const { return owned_; }

    // Every registration in order, duplicates kept, so tests can count how often an item
    // registered.
    std::vector<std::string> registered;

private:
    // Calls the bus daemon and returns its single unsigned reply, or 0 when there is no reply.
    guint32 callBus(const char* method, GVariant* parameters)
    {
        GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        return result;
    }
    // Every call is treated as RegisterStatusNotifierItem, the only method declared. "&s" borrows
    // the string from parameters; it is copied into `registered` before the call is answered with
    // no value.
    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self)
    {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        static_cast<FakeWatcher*>(self)->registered.push_back(service);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* bus_;
    guint object_ = 0;
    bool owned_ = false;
};

// A 32x32 PNG of one colour, RGBA 11 22 33 ff, with the top left pixel 80 90 a0 c0.
std::vector<unsigned char> testPng()
{
    // 8-bit RGBA with alpha, 32x32: each pixel is four bytes in R, G, B, A order.
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
    // The fill value is 0xRRGGBBAA, so every pixel becomes 11 22 33 ff before the first one is
    // changed.
    gdk_pixbuf_fill(picture, 0x112233ff);
    guchar* first = gdk_pixbuf_get_pixels(picture);
    first[0] = 0x80;
    first[1] = 0x90;
    first[2] = 0xa0;
    first[3] = 0xc0;
    gchar* buffer = nullptr;
    gsize size = 0;
    // The PNG bytes are copied into the vector and the GLib buffer and pixbuf are released.
    gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "png", nullptr, nullptr);
    std::vector<unsigned char> png(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(picture);
    return png;
}

class GtkNotifier : public GtkTray {
protected:
    void SetUp() override
    {
        // Skipped before the base SetUp, so no session or tray is made without a bus.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        GtkTray::SetUp();
        // Returns if the base skipped or failed, so no bus connection is made in those cases.
        if (IsSkipped() || HasFatalFailure())
            return;
        bus = connectSessionBus();
        ASSERT_NE(bus, nullptr);
        watcher.emplace(bus);
        // Collects the names of signals on the item interface at /StatusNotifierItem from any
        // sender; the subscription lives on the test's connection, which TearDown closes.
        g_dbus_connection_signal_subscribe(
            bus, nullptr, kItemInterface, nullptr, "/StatusNotifierItem", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*, gpointer self) {
                static_cast<GtkNotifier*>(self)->signals.push_back(signal);
            },
            this, nullptr);
    }
    // Starts the program's side, with the watcher already on the bus when the program starts or
    // not.
    void begin(bool watcherFirst)
    {
        // The session is remade after the name is taken, so the program starts with the watcher
        // already on the bus. Otherwise the SetUp session, made without a watcher, is used.
        if (watcherFirst) {
            watcher->appear();
            ASSERT_TRUE(watcher->owned());
            makeSession("gtk-smoke");
        }
        ASSERT_TRUE(owner.create(Rect{0, 0, 10, 10}));
        icon.window = owner.handle();
        icon.id = 1;
        icon.flags = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
        icon.callbackMessage = kCallback;
        icon.tip = "Tacklet V2.0";
        // A real PNG, so the item has pixmaps to offer.
        icon.icon = testPng();
    }
    void TearDown() override
    {
        // The owner window is destroyed while the session still exists.
        if (owner.handle())
            platform::destroyWindow(owner.handle());
        // The session goes before the watcher and the connection it uses are removed.
        GtkTray::TearDown();
        watcher.reset();
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }

    // Calls a method of the item at `name` and waits for the reply (the item answers from this
    // thread's loop); the reply, or null for an error.
    GVariant* call(const std::string& name, const char* interface, const char* method, GVariant* parameters)
    {
        struct Reply {
            bool done = false;
            GVariant* value = nullptr;
        };
        // The reply may come after a timed-out wait: it then lands in memory that still exists.
        auto* reply = new std::shared_ptr<Reply>(std::make_shared<Reply>());
        std::shared_ptr<Reply> mine = *reply;
        // Asynchronous, with kWaitMs as the D-Bus timeout; the loop keeps turning while the item's
        // side answers.
        g_dbus_connection_call(
            bus, name.c_str(), "/StatusNotifierItem", interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
            kWaitMs, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* reply = static_cast<std::shared_ptr<Reply>*>(data);
                (*reply)->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                (*reply)->done = true;
                delete reply;
            },
            reply);
        // If the wait times out, value is still null and the call counts as failed.
        waitFor([&] { return mine->done; });
        // The caller owns the returned reply and must unref it.
        return mine->value;
    }
    GVariant* property(const std::string& name, const char* property)
    {
        // Properties.Get returns (v); the inner value is unwrapped and returned, owned by the
        // caller, or null on error.
        GVariant* reply = call(name, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kItemInterface, property));
        if (!reply)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }
    std::string textProperty(const std::string& name, const char* propertyName)
    {
        GVariant* value = property(name, propertyName);
        if (!value)
            return "<error>";
        // Strings come back unquoted; anything else in GVariant's text form, so a false boolean
        // reads "false" and an empty array "[]".
        gchar* printed = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_dup_string(value, nullptr)
                                                                            : g_variant_print(value, FALSE);
        std::string text = printed;
        g_free(printed);
        g_variant_unref(value);
        return text;
    }
    std::string toolTipText(const std::string& name)
    {
        GVariant* value = property(name, "ToolTip");
        if (!value)
            return "<error>";
        const gchar* title = nullptr;
        // Child 2 of the ToolTip structure is its title, borrowed and copied before the value is
        // released.
        g_variant_get_child(value, 2, "&s", &title);
        std::string text = title;
        g_variant_unref(value);
        return text;
    }

    // Adds the icon with the watcher present and waits for its registration: the item's name.
    std::string addRegistered()
    {
        // The count is taken before adding, so an earlier registration is never mistaken for this
        // one. An empty result means the Add failed or no registration came.
        const std::size_t before = watcher->registered.size();
        if (!platform::notifyIcon(platform::NotifyAction::Add, icon) ||
            !waitFor([&] { return watcher->registered.size() > before; }))
            return "";
        return watcher->registered.back();
    }

    // The mouse messages of the icon's callbacks so far, after everything posted until now.
    std::vector<LParam> callbacks()
    {
        // Posts a marker and waits for it. Callbacks posted before it must have arrived by then,
        // and clearing the record makes the next call return only new ones.
        const std::uint32_t fence = platform::WM_USER + 50;
        platform::post(owner.handle(), fence);
        waitFor([&] { return owner.got(fence); });
        std::vector<LParam> mouse;
        for (const auto& m : owner.received)
            if (m.message == kCallback && m.wParam == icon.id)
                mouse.push_back(m.lParam);
        owner.received.clear();
        return mouse;
    }

    // The message the icon reports its mouse events with.
    static constexpr std::uint32_t kCallback = platform::WM_USER + 1;
    GDBusConnection* bus = nullptr;
    std::optional<FakeWatcher> watcher;
    std::vector<std::string> signals;
    Recorder owner;
    platform::NotifyIconData icon;
};

TEST_F(GtkNotifier, IconRegistersWithTheWatcherAndOffersItsPropertiesAndChanges)
{
    begin(true);
    const std::string name = addRegistered();
    // A prefix test: the item's bus name begins with the item interface, this process's id and a
    // dash.
    ASSERT_EQ(name.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u) << name;
    // While a watcher shows the icon, no window is docked in the XEmbed tray.
    EXPECT_TRUE(tray->iconGone()) << "the XEmbed tray must not get the icon while a watcher shows it";

    struct Case {
        const char* property;
        // The Id is the session name followed by the icon id.
        std::string value;
    } cases[] = {
        {"Category", "ApplicationStatus"}, {"Status", "Active"}, {"Title", "Tacklet V2.0"},
        {"ItemIsMenu", "false"},           {"Id", "gtk-smoke-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(textProperty(name, c.property), c.value);
    }
    EXPECT_EQ(toolTipText(name), "Tacklet V2.0");
    // The watcher heard exactly one registration, for this item.
    EXPECT_EQ(watcher->registered, std::vector<std::string>{name}) << "registered once";

    // Every size is the picture, ARGB in network order; at its own size the pixels are exact.
    GVariant* pixmaps = property(name, "IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    std::vector<int> sizes;
    // Each entry is (width, height, bytes), four bytes per pixel.
    for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
        gint width = 0;
        gint height = 0;
        GVariant* bytes = nullptr;
        g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
        gsize length = 0;
        const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
        EXPECT_EQ(width, height);
        EXPECT_EQ(length, static_cast<gsize>(width) * height * 4);
        sizes.push_back(width);
        // At 32 pixels the PNG's own pixels arrive unscaled: the first RGBA 80 90 a0 c0 as ARGB c0
        // 80 90 a0, then a fill pixel ff 11 22 33.
        if (width == 32) {
            EXPECT_EQ(std::vector<std::uint8_t>(argb, argb + 8), (std::vector<std::uint8_t>{0xc0, 0x80, 0x90, 0xa0, 0xff, 0x11, 0x22, 0x33}));
        } else if (length >= 4) {
            // At other sizes the last pixel, far from the odd top-left one, is checked for the
            // fill colour in ARGB.
            EXPECT_EQ(std::vector<std::uint8_t>(argb + length - 4, argb + length), (std::vector<std::uint8_t>{0xff, 0x11, 0x22, 0x33}));
        }
        g_variant_unref(bytes);
    }
    g_variant_unref(pixmaps);
    // Four sizes in ascending order: 16, 22, 32 and 48.
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 32, 48}));

    // A new tip is announced and read back; a refused picture changes nothing and says nothing.
    platform::NotifyIconData tip = icon;
    tip.flags = platform::NIF_TIP;
    tip.tip = "새 팁";
    // A new tip changes both title and tooltip, announced by NewTitle and NewToolTip.
    ASSERT_TRUE(platform::notifyIcon(platform::NotifyAction::Modify, tip));
    platform::NotifyIconData bad = icon;
    bad.flags = platform::NIF_ICON;
    bad.icon = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    // A refused picture neither changes the item nor sends a signal.
    EXPECT_FALSE(platform::notifyIcon(platform::NotifyAction::Modify, bad));
    platform::NotifyIconData cleared = icon;
    cleared.flags = platform::NIF_ICON;
    cleared.icon.clear();
    // An empty picture is a change: it emits NewIcon and leaves IconPixmap an empty array.
    ASSERT_TRUE(platform::notifyIcon(platform::NotifyAction::Modify, cleared));
    ASSERT_TRUE(waitFor([&] { return signals.size() >= 3; }));
    // Exactly these three signals, in this order; the refused Modify added none.
    EXPECT_EQ(signals, (std::vector<std::string>{"NewTitle", "NewToolTip", "NewIcon"}));
    EXPECT_EQ(toolTipText(name), "새 팁");
    EXPECT_EQ(textProperty(name, "Title"), "새 팁");
    EXPECT_EQ(textProperty(name, "IconPixmap"), "[]");

    // Removing the icon takes its name off the bus before the call returns.
    ASSERT_TRUE(platform::notifyIcon(platform::NotifyAction::Delete, icon));
    // The name is off the bus when Delete returns, so a synchronous check right after sees no
    // owner.
    EXPECT_FALSE(nameHasOwner(bus, name));
    EXPECT_FALSE(platform::notifyIcon(platform::NotifyAction::Modify, icon));
}

TEST_F(GtkNotifier, HostCallsReachTheOwnerAsTheDesktopsMouseMessages)
{
    using platform::WM_LBUTTONDBLCLK;
    using platform::WM_LBUTTONDOWN;
    using platform::WM_LBUTTONUP;
    using platform::WM_RBUTTONUP;
    // Parameters are made afresh for each call, because each call consumes the GVariant it is
    // given.
    struct Call {
        const char* method;
        GVariant* (*parameters)();
    };
    const Call activate{"Activate", [] { return g_variant_new("(ii)", 10, 20); }};
    const Call middle{"SecondaryActivate", [] { return g_variant_new("(ii)", 10, 20); }};
    const Call scroll{"Scroll", [] { return g_variant_new("(is)", 120, "vertical"); }};
    const Call menu{"ContextMenu", [] { return g_variant_new("(ii)", 10, 20); }};
    struct Case {
        const char* name;
        int doubleClickMs;
        std::vector<Call> calls;
        std::vector<LParam> messages;
    } cases[] = {
        {"an activation is a click", 60000, {activate}, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"two within the double-click time are a double click", 60000, {activate, activate},
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"a third starts a new click", 60000, {activate, activate, activate},
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"two farther apart than the double-click time are two clicks", 0, {activate, activate},
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"the context menu is a right click", 60000, {menu}, {WM_RBUTTONUP}},
        {"middle click and scrolling mean nothing", 60000, {middle, scroll}, {}},
    };
    GtkSettings* settings = gtk_settings_get_default();
    gint doubleClickMs = 0;
    // The original double-click time is saved and restored once all cases are done.
    g_object_get(settings, "gtk-double-click-time", &doubleClickMs, nullptr);
    begin(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new item for each case: no click of an earlier case counts.
        const std::string name = addRegistered();
        ASSERT_FALSE(name.empty());
        // 60000 ms makes any two calls a double click; 0 makes no pair one.
        g_object_set(settings, "gtk-double-click-time", c.doubleClickMs, nullptr);
        for (const Call& call : c.calls) {
            // `this->call` is the fixture's method; `call` alone names the loop variable.
            GVariant* reply = this->call(name, kItemInterface, call.method, call.parameters());
            ASSERT_NE(reply, nullptr) << call.method;
            g_variant_unref(reply);
        }
        // Only the messages of this case's calls, thanks to callbacks()' fence and clear.
        EXPECT_EQ(callbacks(), c.messages);
        // Deleted so the next case registers a new item.
        ASSERT_TRUE(platform::notifyIcon(platform::NotifyAction::Delete, icon));
    }
    g_object_set(settings, "gtk-double-click-time", doubleClickMs, nullptr);
}

TEST_F(GtkNotifier, TheMenuOfAContextMenuCallOpensWhereTheHostSaysTheClickWas)
{
    // The pointer is put at (50,60) before the session starts; it is the fallback when the host
    // gives no position.
    XTestFakeMotionEvent(x.display(), -1, 50, 60, CurrentTime);
    XSync(x.display(), False);
    begin(true);
    ASSERT_TRUE(waitFor([] { return platform::cursorPos() == platform::Point{50, 60}; }));
    const std::string name = addRegistered();
    ASSERT_FALSE(name.empty());

    // The owner does what the programs do on a right click: ask for the cursor and open its menu
    // there. A timer looks for the menu on the screen and closes it.
    platform::Menu menu{"TRAY", {{32780, "종료", false, false}}};
    std::optional<platform::Point> asked;
    std::optional<platform::Point> shownAt;
    owner.react = [&](const Recorder::Message& m) {
        // The owner asks for the cursor and opens its menu there. The timer is armed first because
        // trackPopupMenu blocks in the menu's own loop, where the timer still fires.
        if (m.message == kCallback && m.lParam == platform::WM_RBUTTONUP) {
            asked = platform::cursorPos();
            platform::setTimer(owner.handle(), 9, 20);
            platform::trackPopupMenu(menu, *asked, owner.handle());
        } else if (m.message == platform::WM_TIMER && m.wParam == 9) {
            // Keeps firing every 20 ms until a shown menu is found and closed, which also ends
            // trackPopupMenu.
            shownAt = closeShownMenu();
            if (shownAt)
                platform::killTimer(owner.handle(), 9);
        }
    };
    struct Case {
        const char* name;
        platform::Point host;
        platform::Point expected;
    } cases[] = {
        {"the host gives the click's position", {300, 200}, {300, 200}},
        {"the host gives none: the pointer", {0, 0}, {50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.reset();
        shownAt.reset();
        GVariant* reply = call(name, kItemInterface, "ContextMenu", g_variant_new("(ii)", c.host.x, c.host.y));
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        ASSERT_TRUE(waitFor([&] { return shownAt.has_value(); }));
        // During the callback, cursorPos answers with the host's point, and the menu opens where
        // cursorPos said.
        EXPECT_EQ(asked, c.expected);
        EXPECT_EQ(shownAt, c.expected);
    }
    // The host's point answers only the question asked for its click.
    EXPECT_EQ(platform::cursorPos(), (platform::Point{50, 60}));
}

TEST_F(GtkNotifier, WithoutAWatcherTheIconIsInTheXembedTrayUntilOneAppears)
{
    // The session from SetUp started without a watcher, so the icon goes to the XEmbed tray.
    begin(false);
    ASSERT_TRUE(platform::notifyIcon(platform::NotifyAction::Add, icon));
    ASSERT_TRUE(waitFor([&] { return tray->iconShown(); }));
    EXPECT_TRUE(watcher->registered.empty());

    // A watcher appearing takes the icon over; one going away hands it back; one coming again
    // gets the same item once more.
    watcher->appear();
    ASSERT_TRUE(waitFor([&] { return watcher->registered.size() == 1 && tray->iconGone(); }));
    const std::string name = watcher->registered[0];
    // The watcher going makes the icon return to the XEmbed tray.
    watcher->vanish();
    ASSERT_TRUE(waitFor([&] { return tray->iconShown(); }));
    watcher->appear();
    ASSERT_TRUE(waitFor([&] { return watcher->registered.size() == 2 && tray->iconGone(); }));
    // The same item registers again, under the same bus name.
    EXPECT_EQ(watcher->registered[1], name);
    EXPECT_EQ(toolTipText(name), "Tacklet V2.0");

    // A change made while the XEmbed tray shows the icon is in the item too.
    watcher->vanish();
    ASSERT_TRUE(waitFor([&] { return tray->iconShown(); }));
    platform::NotifyIconData tip = icon;
    tip.flags = platform::NIF_TIP;
    tip.tip = "Pickwren";
    // Modify while only the XEmbed tray shows the icon still updates the item, as its tooltip then
    // shows.
    ASSERT_TRUE(platform::notifyIcon(platform::NotifyAction::Modify, tip));
    EXPECT_EQ(toolTipText(name), "Pickwren");

    ASSERT_TRUE(platform::notifyIcon(platform::NotifyAction::Delete, icon));
    // Deleting takes the name off the bus and removes the tray icon.
    EXPECT_FALSE(nameHasOwner(bus, name));
    EXPECT_TRUE(waitFor([&] { return tray->iconGone(); }));
}

TEST_F(GtkTray, WithoutASessionBusTheIconIsInTheXembedTrayQuietly)
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved = address ? std::optional<std::string>(address) : std::nullopt;
    // Unset for the new session only; the saved address is put back below.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::testing::internal::CaptureStderr();
    // The session made here has no bus address and must fall back to the XEmbed tray.
    makeSession("gtk-smoke");
    Recorder owner;
    ASSERT_TRUE(owner.create(Rect{0, 0, 10, 10}));
    platform::NotifyIconData icon;
    icon.window = owner.handle();
    icon.id = 1;
    icon.flags = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
    icon.callbackMessage = platform::WM_USER + 1;
    icon.tip = "Tacklet V2.0";
    const bool added = platform::notifyIcon(platform::NotifyAction::Add, icon);
    const bool shown = added && waitFor([&] { return tray->iconShown(); });
    const bool removed = platform::notifyIcon(platform::NotifyAction::Delete, icon) && waitFor([&] { return tray->iconGone(); });
    // Everything the session printed to stderr since capture began.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The address is restored before the expectations, so later tests find the bus again.
    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    EXPECT_TRUE(added);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(removed);
    // The fallback is silent: nothing printed about the missing bus.
    EXPECT_EQ(printed, "");
}

// ---------------------------------------------------------------------------------------------
// Sound

// A RIFF WAVE file: a format chunk, then `before` (whole chunks), then the samples.
std::string waveFile(std::uint16_t format, unsigned channels, unsigned rate, unsigned bits, const std::string& samples,
                     const std::string& before = "")
{
    // Writes `value` as `bytes` little-endian bytes, as RIFF fields are stored.
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        return out;
    };
    // The 16-byte format body: format tag, channels, rate, byte rate, block align and bits. For
    // 22050 Hz 16-bit stereo the byte rate is 88200 and the block align 4.
    const std::string fmt = le(format, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
                            le(channels * bits / 8, 2) + le(bits, 2);
    // A format chunk of size 16, then the `before` chunks, then the data chunk with its length.
    const std::string body = "WAVE" + std::string("fmt ") + le(16, 4) + fmt + before + "data" +
                             le(static_cast<std::uint32_t>(samples.size()), 4) + samples;
    // The RIFF size counts everything after the size field: "WAVE" and all chunks.
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST_F(GtkServices, SoundsReachTheDefaultDeviceInTheirOwnFormatAndBadOnesPlayNothing)
{
    // The default device writes what it plays to a WAVE file of its own.
    const std::string played = home.root() + "/played.wav";
    const std::string config = home.root() + "/asound.conf";
    // The default device is a file plugin writing WAV to `played`, over a null device, so nothing
    // is heard and the file is what was played.
    std::ofstream(config) << "pcm.!default { type file; format \"wav\"; file \"" << played
                          << "\"; slave { pcm { type null } } }\n";
    // Makes the sound library read this configuration instead of the system's.
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    // Reads the whole file; a missing file gives an empty string.
    auto contents = [&] {
        std::ifstream in(played, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // 4000 bytes of i*7 truncated to a byte: 1000 stereo 16-bit frames.
    std::string samples16;
    for (int i = 0; i < 4000; ++i)
        samples16 += static_cast<char>(i * 7);
    // 3000 bytes of one value, 8-bit mono at 11025 Hz; expected back unchanged.
    const std::string mono8 = waveFile(1, 1, 11025, 8, std::string(3000, '\x90'));
    struct Case {
        const char* name;
        std::string wave;
        std::optional<std::string> heard;   // nothing: the device is never opened
    };
    // The device writes its own header, so the expected file for the odd-chunk case has no LIST
    // chunk. That chunk is 3 bytes plus a pad byte, and the reader must skip all 4. The truncated
    // case keeps 46 of 48 bytes, so its data chunk claims 4 samples where 2 remain.
    const std::vector<Case> cases{
        {"8-bit mono", mono8, mono8},
        {"16-bit stereo after an odd-sized chunk",
         waveFile(1, 2, 22050, 16, samples16, "LIST" + std::string("\x03\0\0\0abc\0", 8)),
         waveFile(1, 2, 22050, 16, samples16)},
        {"a rate of a few samples a second", waveFile(1, 1, 8, 8, "abcdefgh"), waveFile(1, 1, 8, 8, "abcdefgh")},
        {"compressed", waveFile(2, 1, 11025, 8, "abcd"), std::nullopt},
        {"24-bit", waveFile(1, 1, 11025, 24, "abcdef"), std::nullopt},
        {"no rate", waveFile(1, 1, 0, 8, "abcd"), std::nullopt},
        {"data longer than the file", waveFile(1, 1, 11025, 8, "abcd").substr(0, 46), std::nullopt},
        {"not a WAVE file", std::string("RIFF\x04\0\0\0AVI ", 12), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so any file found afterwards comes from this case.
        fs::remove(played);
        platform::playSound(c.wave);
        // A bad sound must not even open the device, so no file appears.
        if (!c.heard) {
            EXPECT_FALSE(fs::exists(played));
            continue;
        }
        // The sound plays on a thread of its own, which sends the loop nothing; the device
        // completes its file when the sound is over.
        for (int waited = 0; contents() != *c.heard && waited < kWaitMs; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Checked again after the wait, whether it ended by a match or by kWaitMs.
        EXPECT_EQ(contents(), *c.heard);
    }

    // Without a sound device a sound is quietly nothing.
    std::ofstream(config) << "pcm.!default { type hw; card 99 }\n";
    // A device on card 99 cannot be opened; the call must return without failing the test.
    platform::playSound(mono8);
    // Unset so later tests use the system's sound configuration.
    unsetenv("ALSA_CONFIG_PATH");
}

// ---------------------------------------------------------------------------------------------
// Folders

TEST_F(GtkServices, FoldersLiveInTheUsersDataFolder)
{
    const std::string data = home.root() + "/data/gtk-smoke";
    // Folders sit under data/<session name> in the scratch home.
    EXPECT_EQ(platform::windowsFolder(), data + "/windows");
    // The temp folder inside the windows folder is created with the session, not when first asked
    // for.
    EXPECT_TRUE(platform::isDirectory(data + "/windows/temp"));
    EXPECT_EQ(platform::systemFolder(), data + "/system");
    EXPECT_TRUE(platform::isDirectory(data + "/system"));
    // modulePath is the running executable itself, as /proc/self/exe links to it.
    EXPECT_EQ(fs::path(platform::modulePath()), fs::read_symlink("/proc/self/exe"));

    // The one-instance mutex lives in the runtime folder.
    platform::NamedMutex first;
    platform::NamedMutex second;
    // The first creation returns 0; a second with the same name, even in the same process, reports
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(first.create("SMOKE"), 0u);
    EXPECT_EQ(second.create("SMOKE"), platform::ERROR_ALREADY_EXISTS);
    // The lock file is <runtime folder>/<name>.lock.
    EXPECT_TRUE(platform::fileExists(home.root() + "/run/SMOKE.lock"));
}

TEST_F(GtkServices, WithoutARuntimeFolderMutexesGoToAPrivateFolder)
{
    // No runtime folder, so the mutexes need another place.
    unsetenv("XDG_RUNTIME_DIR");
    // Unique to this process, so folders left in /tmp by other runs do not interfere.
    const std::string name = "gtk-smoke-" + std::to_string(getpid());
    // The private folder the session is expected to make: /tmp/<session name>-<uid>.
    const std::string shared = "/tmp/" + name + "-" + std::to_string(getuid());
    // Removes the folder or link however the test ends.
    struct Cleanup {
        std::string path;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{shared};

    makeSession(name);
    platform::NamedMutex mutex;
    EXPECT_EQ(mutex.create("SMOKE"), 0u);
    EXPECT_TRUE(platform::fileExists(shared + "/SMOKE.lock"));
    // The folder is accessible to its owner alone: rwx for the owner, nothing for anyone else.
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, fs::perms::owner_all);

    // A name in /tmp that someone else prepared is not used.
    session.reset();
    // Replaced by a link to a folder in the scratch home, as someone else might prepare one.
    fs::remove_all(shared);
    fs::create_directories(home.root() + "/elsewhere");
    fs::create_directory_symlink(home.root() + "/elsewhere", shared);
    // The new session must refuse the link.
    makeSession(name);
    platform::NamedMutex again;
    EXPECT_EQ(again.create("SMOKE"), 0u);
    // Nothing was written through the link; the lock goes to the data folder's run folder instead.
    EXPECT_FALSE(platform::fileExists(home.root() + "/elsewhere/SMOKE.lock"));
    EXPECT_TRUE(platform::fileExists(home.root() + "/data/" + name + "/run/SMOKE.lock"));
}

// ---------------------------------------------------------------------------------------------
// Programs

class GtkPrograms : public GtkServices {
protected:
    void SetUp() override
    {
        GtkServices::SetUp();
        // A folder with a space, so the program path itself needs quoting in command lines.
        bin = home.root() + "/bin with space";
        fs::create_directories(bin);
        fifo = home.root() + "/out.fifo";
        // Read with readFifo; the script's write blocks until the test opens the FIFO.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Writes its arguments, each in brackets, into the FIFO named by OUT.
        echo = bin + "/echo args";
        // Writes each argument in brackets, so argument boundaries are visible in the output.
        writeScript(echo, "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"");
        // Started programs inherit OUT and find the FIFO by it.
        setenv("OUT", fifo.c_str(), 1);
    }

    std::string bin;
    std::string fifo;
    std::string echo;
    // Built from home, a base-class member constructed before this one.
    FakePrograms fakes{home.root() + "/fake"};
};

TEST_F(GtkPrograms, StartProgramSplitsTheCommandLineAndUsesNoShell)
{
    // Quoted path, a quoted argument with a space, a;b, $HOME and escaped quotes: four arguments,
    // with ; and $HOME left literal because no shell runs.
    ASSERT_EQ(platform::startProgram("\"" + echo + "\" \"two words\" a;b $HOME \"say \\\"hi\\\"\"", true), 0u);
    EXPECT_EQ(readFifo(fifo, kWaitMs), "[two words][a;b][$HOME][say \"hi\"]");

    // A file that exists but is not executable.
    const std::string plain = home.root() + "/not executable";
    std::ofstream(plain) << "data";
    struct Case {
        std::string commandLine;
        std::uint32_t code;
    } cases[] = {
        {"", platform::ERROR_FILE_NOT_FOUND},
        {"   ", platform::ERROR_FILE_NOT_FOUND},
        {"/nonexistent/program arg", platform::ERROR_FILE_NOT_FOUND},
        {"no-such-program-anywhere", platform::ERROR_FILE_NOT_FOUND},
        {"\"" + plain + "\"", platform::ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Empty, blank, missing and unknown programs report ERROR_FILE_NOT_FOUND; a non-executable
        // file reports ERROR_ACCESS_DENIED.
        EXPECT_EQ(platform::startProgram(c.commandLine, true), c.code);
    }
}

TEST_F(GtkPrograms, ElevatedStartWaitsForTheAuthorisation)
{
    // Authorised: pkexec becomes the program, which gets the parameters split into arguments.
    fakes.add("pkexec", "exec \"$@\"");
    // The parameters are split like a command line: "x y" stays one argument.
    EXPECT_EQ(platform::startElevated(echo, "\"x y\" z"), 0u);
    EXPECT_EQ(readFifo(fifo, kWaitMs), "[x y][z]");

    // Dismissed or not authorised (126), no agent or authentication failed (127).
    for (const char* exit : {"exit 126", "exit 127"}) {
        SCOPED_TRACE(exit);
        // Replaces the fake with one exiting with that status; both statuses mean the start was
        // cancelled.
        fakes.add("pkexec", exit);
        EXPECT_EQ(platform::startElevated(echo, ""), platform::ERROR_CANCELLED);
    }

    fakes.add("pkexec", "exec \"$@\"");
    // A missing program is reported before pkexec is run.
    EXPECT_EQ(platform::startElevated(home.root() + "/missing", ""), platform::ERROR_FILE_NOT_FOUND);
    // No pkexec on the PATH: elevation is not supported. The PATH is put back by `fakes` at the
    // end of the test.
    setenv("PATH", (home.root() + "/empty").c_str(), 1);
    EXPECT_EQ(platform::startElevated(echo, ""), platform::ERROR_NOT_SUPPORTED);
}

TEST_F(GtkPrograms, OpenWithDesktopHandsTheTargetToXdgOpen)
{
    // The fake xdg-open writes its arguments, each in brackets, into the FIFO.
    fakes.add("xdg-open", "printf '[%s]' \"$@\" > \"$OUT\"");
    struct Case {
        std::string target;
        std::string opened;
    } cases[] = {
        {"/home/user/a document.txt", "[/home/user/a document.txt]"},
        {"http://127.0.0.1:8090/page?a=1", "[http://127.0.0.1:8090/page?a=1]"},
        // The old web browser by name means the default browser.
        {"iexplore.exe http://127.0.0.1:8090/install", "[http://127.0.0.1:8090/install]"},
        {"\"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE\" http://127.0.0.1/", "[http://127.0.0.1/]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Each target reaches xdg-open as a single argument, with only the address when the target
        // names the old browser.
        ASSERT_EQ(platform::openWithDesktop(c.target), 0u);
        EXPECT_EQ(readFifo(fifo, kWaitMs), c.opened);
    }
    // The old browser's name without an address, or an empty target, is refused without running
    // anything.
    EXPECT_EQ(platform::openWithDesktop("iexplore.exe"), platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::openWithDesktop(""), platform::ERROR_INVALID_PARAMETER);
}

// ---------------------------------------------------------------------------------------------
// Services and signals

TEST_F(GtkServices, StartupServicesAndSigtermEndingTheLoop)
{
    // The socket and component services all report success.
    EXPECT_TRUE(platform::initSocketSupport());
    EXPECT_TRUE(platform::startSockets(2, 2));
    // The component runtime is reported available only when there is a display.
    EXPECT_EQ(platform::initComponentRuntime(), session->hasDisplay());
    // The reported major version is 10.
    EXPECT_EQ(platform::osMajorVersion(), 10);

    // A write to a closed socket reports EPIPE instead of ending the process.
    int pair[2];
    ASSERT_EQ(::pipe(pair), 0);
    ::close(pair[0]);
    // write fails with EPIPE and the process survives, because SIGPIPE does not end it.
    EXPECT_EQ(::write(pair[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(pair[1]);

    Recorder window;
    ASSERT_TRUE(window.create(Rect{0, 0, 10, 10}));
    // Timer 1 sends SIGTERM to this process from inside the loop; timer 2 is a guard.
    platform::setTimer(window.handle(), 1, 10);
    platform::setTimer(window.handle(), 2, kWaitMs);
    window.react = [&](const Recorder::Message& m) {
        if (m.message == platform::WM_TIMER && m.wParam == 1) {
            platform::killTimer(window.handle(), 1);
            ::kill(::getpid(), SIGTERM);
        } else if (m.message == platform::WM_TIMER) {
            platform::quit(99);
        }
    };
    // SIGTERM ends run() with 0; the guard would make it 99.
    EXPECT_EQ(platform::run(), 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The browser control on WebKitGTK

namespace {

// Loads resource 313 as a script, defines the functions the tests call, and calls jscommand with
// two arguments while it loads, on every load of the page.
constexpr char kPage[] =
    "<html><head><script src=\"res:/JS/#313\"></script><script>"
    "function sum(a, b) { return a + '|' + b; }"
    "function num() { return 5; }"
    "function boom() { throw new Error('no'); }"
    "function record(text) { window.external.jscommand('recorded', text); return 'ok'; }"
    "function post(url) {"
    "  var x = new XMLHttpRequest(); x.open('POST', url, true);"
    "  x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');"
    "  x.onload = function () { window.external.jscommand('answer', x.status + ':' + x.responseText); };"
    "  x.onerror = function () { window.external.jscommand('answer', 'blocked'); };"
    "  x.send('ps=cat_lst');"
    "}"
    "function unknownMember(name) {"
    "  try { window.external[name]('x'); return 'called'; } catch (e) { return e instanceof TypeError ? 'TypeError' : 'other'; }"
    "}"
    "window.external.jscommand('parameter', 'code');"
    "</script></head><body style=\"background:#00ff00\">page</body></html>";
// Resource 313; scriptValue proves the script of the same module was loaded into the page.
constexpr char kScript[] = "var fromScript = 'script of the same module'; function scriptValue() { return fromScript; }";
// Links open outside the page; a blue link in the top-left corner, white page around it.
constexpr char kLinkPage[] =
    "<html><head><base target=\"_blank\"></head><body style=\"margin:0;background:#ffffff\">"
    "<a href=\"http://127.0.0.1:8091/elsewhere\" style=\"display:block;width:120px;height:40px;background:#0000ff\">link</a>"
    "<script>alert('a dialog'); window.external.jscommand('after the alert');"
    "document.addEventListener('contextmenu', function (e) { window.external.jscommand(e.target.tagName); });</script>"
    "</body></html>";
const PlatformResource kWebEntries[] = {
    {"HTML", 311, reinterpret_cast<const unsigned char*>(kPage), sizeof kPage - 1},
    {"HTML", 312, reinterpret_cast<const unsigned char*>(kLinkPage), sizeof kLinkPage - 1},
    {"JS", 313, reinterpret_cast<const unsigned char*>(kScript), sizeof kScript - 1},
};
// Three entries, under the table version the platform expects.
const PlatformResourceTable kWebTable{platform::kResourceTableVersion, 3, kWebEntries};

// `window.external` with one method, recording its calls.
class External : public platform::ExternalObject {
public:
    External() = default;
    // Used when a test needs another declaration, such as value members or a list of web servers.
    explicit External(platform::ExternalInterface declared) : declared_(std::move(declared)) {}
    std::vector<std::vector<std::string>> calls;
    const platform::ExternalInterface& declaration() const override { return declared_; }
    // Ignores the member number and records only the arguments, in the order they arrive.
    void invoke(int, const std::vector<std::string>& arguments) override { calls.push_back(arguments); }

private:
    // Declares only jscommand; the other fields stay false and empty, unlike the web-server test's
    // declaration.
    platform::ExternalInterface declared_{{{"jscommand", 1}}, false, {}};
};

class GtkBrowser : public GtkDesktop {
protected:
    void SetUp() override
    {
        GtkDesktop::SetUp();
        // Without a display, the base has already skipped and no session is made.
        if (IsSkipped())
            return;
        // The web resources exist only in this table.
        makeSession("gtk-smoke", &kWebTable);
    }
    // Waits until the page asked for has loaded: calls then find its functions.
    bool documentLoaded(platform::Browser& browser)
    {
        // Set from the completion of each num call.
        bool loaded = false;
        return waitFor([&] {
            bool answered = false;
            // NoDocument means the page is not there yet; any other status, even an error, means
            // it is.
            browser.callFunction("num", {}, [&](const platform::CallResult& r) {
                answered = true;
                loaded = r.status != platform::CallStatus::NoDocument;
            });
            // Waits up to a second for the completion before waitFor decides whether to try again.
            session->pumpUntil([&] { return answered; }, 1000);
            return loaded;
        });
    }
};

} // namespace

TEST_F(GtkBrowser, ServesResourcePagesBridgesWindowExternalAndCallsPageFunctionsInOrder)
{
    Recorder parent;
    ASSERT_TRUE(parent.create(Rect{40, 40, 360, 260}));
    platform::showWindow(parent.handle(), platform::Show::Show);
    platform::Browser browser;
    // A child of the shown parent, with id 90001, filling the parent's 320x220 client area.
    ASSERT_TRUE(browser.create(parent.handle(), 90001, Rect{0, 0, 320, 220}, true));
    External external;
    browser.setExternal(&external);

    std::vector<platform::CallResult> results;
    auto collect = [&](const platform::CallResult& r) { results.push_back(r); };
    // Before any navigation the completion runs at once with NoDocument; results holds it right
    // after the call.
    browser.callFunction("sum", {"2", "1"}, collect);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, platform::CallStatus::NoDocument);
    results.clear();

    ASSERT_TRUE(browser.navigate("res://" + platform::modulePath() + "/311"));
    // Only the known member arrives, with the arguments in the engine's order.
    ASSERT_TRUE(waitFor([&] { return !external.calls.empty(); }));
    // The page called jscommand('parameter', 'code'); the arguments arrive reversed.
    EXPECT_EQ(external.calls, (std::vector<std::vector<std::string>>{{"code", "parameter"}}));
    // The external call can arrive before the page's functions can be called, so the load is
    // awaited separately.
    ASSERT_TRUE(documentLoaded(browser));

    browser.callFunction("sum", {"2", "1"}, collect);   // entry 0 is the last argument: sum(1, 2)
    browser.callFunction("num", {}, collect);
    browser.callFunction("missing", {}, collect);
    browser.callFunction("boom", {}, collect);
    browser.callFunction("scriptValue", {}, collect);
    // Quotes, backslash, a newline and a line separator, then non-ASCII text: all must reach the
    // function unchanged.
    browser.callFunction("sum", {"\"\\\n\xE2\x80\xA8", "한글"}, collect);
    // Names the program did not declare are missing, as a missing method is.
    browser.callFunction("unknownMember", {"JSCOMMAND"}, collect);
    browser.callFunction("unknownMember", {"other"}, collect);
    // Completions arrive in the order the calls were made, so index i answers call i.
    ASSERT_TRUE(waitFor([&] { return results.size() == 8; }));
    // Case matters by default: JSCOMMAND is undeclared and is missing like any other name.
    EXPECT_EQ(results[6].text, "TypeError");
    EXPECT_EQ(results[7].text, "TypeError");
    EXPECT_EQ(results[0].status, platform::CallStatus::Ok);
    EXPECT_EQ(results[0].text, "1|2");
    EXPECT_EQ(results[1].status, platform::CallStatus::Ok);
    EXPECT_EQ(results[1].text, std::nullopt);   // a number is not a text
    EXPECT_EQ(results[2].status, platform::CallStatus::NoFunction);
    EXPECT_EQ(results[3].status, platform::CallStatus::Threw);
    EXPECT_EQ(results[4].text, "script of the same module");
    // Reversed arguments again, every special character intact.
    EXPECT_EQ(results[5].text, "한글|\"\\\n\xE2\x80\xA8");
}

TEST_F(GtkBrowser, SilentPageShowsNoDialogTheHostOwnsTheBackgroundMenuAndLinksOpenInTheDesktopsBrowser)
{
    // The desktop's browser is a stand-in that notes what it was asked to open.
    const std::string opened = home.root() + "/opened";
    // Restores PATH when the test ends.
    FakePrograms fakes(home.root() + "/fake");
    // Writes to a .part file and then renames it, so the file appears only when complete and
    // fs::exists below implies its whole contents.
    fakes.add("xdg-open", "printf '%s' \"$1\" > \"" + opened + ".part\"; mv \"" + opened + ".part\" \"" + opened + "\"");

    // The host shows its own menu over the page's background, the engine's everywhere else.
    struct Host : platform::BrowserHost {
        External* pageExternal = nullptr;
        // The host claims only the page background; for every other element the engine shows its
        // own menu.
        bool handlesContextMenu(platform::PageElement element) override { return element == platform::PageElement::Background; }
        void hostInfo(platform::HostUiInfo&) override {}
        platform::ExternalObject* external() override { return pageExternal; }
    };
    struct Factory : platform::BrowserHostFactory {
        External* pageExternal = nullptr;
        std::unique_ptr<platform::BrowserHost> createHost(Handle) override
        {
            auto host = std::make_unique<Host>();
            host->pageExternal = pageExternal;
            return host;
        }
    };
    External external;
    Factory factory;
    factory.pageExternal = &external;
    // Set only for the creation below; cleared right after, so no later browser gets this host.
    platform::setBrowserHostFactory(&factory);

    Recorder parent;
    ASSERT_TRUE(parent.create(Rect{40, 40, 360, 260}));
    platform::showWindow(parent.handle(), platform::Show::Show);
    platform::Browser browser;
    ASSERT_TRUE(browser.create(parent.handle(), 90001, Rect{0, 0, 320, 220}, true));
    platform::setBrowserHostFactory(nullptr);
    // Silent: the page's alert must not open a dialog.
    browser.setSilent(true);
    ASSERT_TRUE(browser.navigate("res://" + platform::modulePath() + "/312"));

    // The alert returned at once: a dialog would hold the script until someone closed it.
    ASSERT_TRUE(waitFor([&] { return !external.calls.empty(); }));
    EXPECT_EQ(external.calls, (std::vector<std::vector<std::string>>{{"after the alert"}}));
    // The browser is mapped at the parent's place, filling it.
    ASSERT_TRUE(waitFor([&] { return shownAt(browser.handle(), Rect{40, 40, 360, 260}); }));

    // A timer keeps the loop turning for what arrives from outside it, and closes menus.
    std::vector<platform::Point> menus;
    // Every timer tick closes any menu on the screen and notes where it was.
    parent.react = [&](const Recorder::Message& m) {
        if (m.message == platform::WM_TIMER)
            if (const auto menu = closeShownMenu())
                menus.push_back(*menu);
    };
    // Keeps the loop turning every 20 ms while waiting for events that arrive from outside it.
    platform::setTimer(parent.handle(), 1, 20);
    // The page hears of each right click before the engine decides on its menu.
    x.click(240, 190, 3);   // the background: the host's, so no menu from the engine
    ASSERT_TRUE(waitFor([&] { return external.calls.size() == 2; }));
    EXPECT_EQ(external.calls.back(), std::vector<std::string>{"BODY"});
    // Screen (60,50) is page (20,10), inside the link.
    x.click(60, 50, 3);     // the link: the engine's menu
    ASSERT_TRUE(waitFor([&] { return !menus.empty(); }));
    EXPECT_EQ(external.calls.back(), std::vector<std::string>{"A"});
    // Exactly one menu was shown: the background click produced none.
    ASSERT_EQ(menus.size(), 1u);
    // At the pointer; GTK may put it a pixel off.
    EXPECT_NEAR(menus[0].x, 60, 2);
    EXPECT_NEAR(menus[0].y, 50, 2);

    // The link's target opens a new window, which becomes the desktop's xdg-open.
    x.click(60, 50, 1);
    EXPECT_TRUE(waitFor([&] { return fs::exists(opened); }));
    std::ifstream in(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "http://127.0.0.1:8091/elsewhere");
}

TEST_F(GtkBrowser, ACompletionNeverOutlivesItsBrowser)
{
    Recorder parent;
    ASSERT_TRUE(parent.create(Rect{40, 40, 360, 260}));
    auto browser = std::make_unique<platform::Browser>();
    ASSERT_TRUE(browser->create(parent.handle(), 90001, Rect{0, 0, 320, 220}, true));
    External external;
    browser->setExternal(&external);
    ASSERT_TRUE(browser->navigate("res://" + platform::modulePath() + "/311"));
    ASSERT_TRUE(documentLoaded(*browser));
    int completions = 0;
    // Made while the page is loaded, so it would run if the browser lived.
    browser->callFunction("sum", {"a", "b"}, [&](const platform::CallResult&) { ++completions; });
    // The browser goes before the call completes.
    browser.reset();
    session->pumpUntil([] { return false; }, 300);
    // The completion was dropped with the browser, even after 300 ms of pumping.
    EXPECT_EQ(completions, 0);
}

namespace {

// The engine's web processes among this process's children.
int webProcessCount()
{
    // Counts living children of this process named as the engine's web process in
    // /proc/<pid>/stat.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state, parent;
        // Fields in order: pid, (name), state, parent pid. Entries that are not processes fail to
        // parse and are skipped.
        if (!(stat >> pid >> name >> state >> parent))
            continue;
        // The name appears as the stat file shows it; zombies do not count.
        if (parent == std::to_string(::getpid()) && name == "(WebKitWebProces)" && state != "Z")
            ++count;
    }
    return count;
}

} // namespace

TEST_F(GtkBrowser, ViewsShareOneWebProcessAndEachPageReachesItsOwnExternal)
{
    Recorder parent;
    ASSERT_TRUE(parent.create(Rect{40, 40, 640, 260}));
    platform::showWindow(parent.handle(), platform::Show::Show);
    constexpr int kViews = 3;
    platform::Browser browsers[kViews];
    External externals[kViews];
    for (int i = 0; i < kViews; ++i) {
        // Side by side, 190 pixels wide, 200 apart, all in one parent.
        ASSERT_TRUE(browsers[i].create(parent.handle(), 90001 + i, Rect{i * 200, 0, i * 200 + 190, 200}, true));
        browsers[i].setExternal(&externals[i]);
        ASSERT_TRUE(browsers[i].navigate("res://" + platform::modulePath() + "/311"));
    }
    // Waits until every view's page has sent its load call.
    ASSERT_TRUE(waitFor([&] {
        for (const External& external : externals)
            if (external.calls.empty())
                return false;
        return true;
    }));
    // A page's message arrives at its own view's object only.
    for (const External& external : externals)
        EXPECT_EQ(external.calls.size(), 1u);
    // Exactly one live web process serves all three views.
    EXPECT_EQ(webProcessCount(), 1);
}

TEST_F(GtkBrowser, PagesReadAcrossOriginsFromTheAllowedServerOnly)
{
    pushsim::WebServer allowed, other;
    for (pushsim::WebServer* server : {&allowed, &other}) {
        // Answers with "rows for " and the form's ps field, so a page that reads the reply sees
        // "rows for cat_lst".
        server->handle("POST", "/V2.aspx", [](const pushsim::HttpRequest& request) {
            return pushsim::HttpReply{200, "rows for " + request.form.find("ps")->second, "application/json"};
        });
        ASSERT_TRUE(server->listen());
    }
    // The engine matches scheme, host and path, not the port: the other server is reached by
    // another name.
    const auto address = [&](const pushsim::WebServer& server) {
        return (&server == &allowed ? "http://127.0.0.1:" : "http://localhost:") + std::to_string(server.port());
    };
    session->allowCrossOriginReads({"http://127.0.0.1/*"});

    Recorder parent;
    ASSERT_TRUE(parent.create(Rect{40, 40, 360, 260}));
    platform::Browser browser;
    ASSERT_TRUE(browser.create(parent.handle(), 90001, Rect{0, 0, 320, 220}, true));
    External external;
    browser.setExternal(&external);
    ASSERT_TRUE(browser.navigate("res://" + platform::modulePath() + "/311"));
    // The page's load call arrives before its functions are called.
    ASSERT_TRUE(waitFor([&] { return external.calls.size() == 1; }));
    ASSERT_TRUE(documentLoaded(browser));

    // The allowed server's reply is read as "200:rows for cat_lst"; the other server's request is
    // blocked.
    for (const auto& [server, expected] : {std::pair{&allowed, "200:rows for cat_lst"}, std::pair{&other, "blocked"}}) {
        const std::size_t before = external.calls.size();
        // No completion is wanted; the answer comes back through jscommand.
        browser.callFunction("post", {address(*server) + "/V2.aspx"}, nullptr);
        ASSERT_TRUE(waitFor([&] { return external.calls.size() > before; })) << address(*server);
        // jscommand arguments arrive reversed: the text first, then "answer".
        EXPECT_EQ(external.calls.back(), (std::vector<std::string>{expected, "answer"})) << address(*server);
    }
}

TEST_F(GtkBrowser, OnlyResourcePagesAndTheConfiguredWebServerGetWindowExternal)
{
    // The configured web server and another one on the same machine (another origin).
    constexpr char kWebPage[] =
        "<html><head><script>"
        "function probe() {"
        "  var handlers = window.webkit && window.webkit.messageHandlers;"
        "  return typeof window.external + ':' + typeof (handlers && handlers.programExternal);"
        "}"
        "function value() { return window.external.callpacket(); }"
        "function frameValue() { return frames[0].external.callpacket(); }"
        "try { window.external.jscommand('arrived', location.port); } catch (e) {}"
        "try { window.webkit.messageHandlers.programExternal.postMessage({ document: 'res://x/1', call: '{}' }); } catch (e) {}"
        "</script></head><body>web</body></html>";
    constexpr char kFramedPage[] =
        "<html><head><script>"
        "function frameValue() { return frames[0].external.callpacket(); }"
        "</script></head><body><iframe src=\"/page\"></iframe></body></html>";
    pushsim::WebServer configured, other;
    for (pushsim::WebServer* server : {&configured, &other}) {
        // Both servers serve the same pages; only the configured one is on the external's list.
        server->handle("GET", "/page", [&](const pushsim::HttpRequest&) {
            return pushsim::HttpReply{200, kWebPage, "text/html; charset=utf-8"};
        });
        server->handle("GET", "/framed", [&](const pushsim::HttpRequest&) {
            return pushsim::HttpReply{200, kFramedPage, "text/html; charset=utf-8"};
        });
        ASSERT_TRUE(server->listen());
    }
    const auto address = [](const pushsim::WebServer& server) {
        return "http://127.0.0.1:" + std::to_string(server.port()) + "/page";
    };
    // Case-free names and a value member, as the other program's pages need.
    External external(platform::ExternalInterface{
        {{"JsCommand", 1}, {"CallPacket", 2, platform::ExternalMember::Kind::Value}},
        true,
        {"127.0.0.1:" + std::to_string(configured.port())}});

    Recorder parent;
    ASSERT_TRUE(parent.create(Rect{40, 40, 360, 260}));
    platform::Browser browser;
    ASSERT_TRUE(browser.create(parent.handle(), 90001, Rect{0, 0, 320, 220}, true));
    browser.setExternal(&external);
    // Set before any navigation; the page reads it as CallPacket, member 2.
    browser.setExternalValue(2, "<PKT>first</PKT>");
    std::vector<platform::CallResult> results;
    auto collect = [&](const platform::CallResult& r) { results.push_back(r); };

    ASSERT_TRUE(browser.navigate(address(configured)));
    ASSERT_TRUE(documentLoaded(browser));
    browser.callFunction("probe", {}, collect);
    browser.callFunction("value", {}, collect);
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    // The page sees window.external, but not the handler it is built on.
    EXPECT_EQ(results[0].text, "object:undefined");
    EXPECT_EQ(results[1].text, "<PKT>first</PKT>");
    // The program hears of the value's first read in the document, without arguments.
    ASSERT_TRUE(waitFor([&] { return external.calls.size() == 2; }));
    // The load call (port, then "arrived"), then the first read of the value with no arguments.
    // The page's direct postMessage attempt added nothing.
    EXPECT_EQ(external.calls, (std::vector<std::vector<std::string>>{{std::to_string(configured.port()), "arrived"}, {}}));
    // The value changes in place in the page now shown; a second read is not reported again.
    browser.setExternalValue(2, "<PKT>second</PKT>");
    browser.callFunction("value", {}, collect);
    ASSERT_TRUE(waitFor([&] { return results.size() == 3; }));
    // The new value is seen in the page already shown, without reloading.
    EXPECT_EQ(results[2].text, "<PKT>second</PKT>");

    // A frame of the configured server finds the value when it loads and sees it change in place.
    results.clear();
    ASSERT_TRUE(browser.navigate("http://127.0.0.1:" + std::to_string(configured.port()) + "/framed"));
    ASSERT_TRUE(documentLoaded(browser));
    // The frame loads (and the update reaches it) some time after the call that asks.
    const auto frameReads = [&](const std::string& expected) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            results.clear();
            browser.callFunction("frameValue", {}, collect);
            if (!waitFor([&] { return !results.empty(); }))
                return false;
            if (results[0].text == expected)
                return true;
            session->pumpUntil([] { return false; }, 20);
        }
        return false;
    };
    EXPECT_TRUE(frameReads("<PKT>second</PKT>"));
    browser.setExternalValue(2, "<PKT>third</PKT>");
    EXPECT_TRUE(frameReads("<PKT>third</PKT>"));
    // Calls so far; the other server's page must add none.
    const std::size_t reads = external.calls.size();

    results.clear();
    ASSERT_TRUE(browser.navigate(address(other)));
    ASSERT_TRUE(documentLoaded(browser));
    browser.callFunction("probe", {}, collect);
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    // The other server's page has neither window.external nor the handler.
    EXPECT_EQ(results[0].text, "undefined:undefined");
    // Gives any late call 200 ms to arrive before the count is checked.
    session->pumpUntil([] { return false; }, 200);
    EXPECT_EQ(external.calls.size(), reads);
}

TEST_F(GtkBrowser, CallsMadeWhileAPageLoadsFindNoDocumentAndAreNotRunLater)
{
    Recorder parent;
    ASSERT_TRUE(parent.create(Rect{40, 40, 360, 260}));
    platform::Browser browser;
    ASSERT_TRUE(browser.create(parent.handle(), 90001, Rect{0, 0, 320, 220}, true));
    External external;
    browser.setExternal(&external);
    std::vector<platform::CallResult> results;
    auto collect = [&](const platform::CallResult& r) { results.push_back(r); };

    // Right after the navigation, as the programs call their pages: the page is not there yet.
    ASSERT_TRUE(browser.navigate("res://" + platform::modulePath() + "/311"));
    // Right after navigate the completion runs at once with NoDocument.
    browser.callFunction("record", {"early"}, collect);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, platform::CallStatus::NoDocument);
    ASSERT_TRUE(documentLoaded(browser));
    results.clear();
    browser.callFunction("record", {"late"}, collect);
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    EXPECT_EQ(results[0].status, platform::CallStatus::Ok);
    // Only the call made once the page was there reached it.
    ASSERT_TRUE(waitFor([&] { return external.calls.size() == 2; }));
    // Time for the early call to appear if it had been kept and run later.
    session->pumpUntil([] { return false; }, 200);
    EXPECT_EQ(external.calls.back(), (std::vector<std::string>{"late", "recorded"}));
    EXPECT_EQ(external.calls.size(), 2u);

    // A page that cannot be loaded leaves no document to call.
    results.clear();
    platform::Browser other;
    ASSERT_TRUE(other.create(parent.handle(), 90002, Rect{0, 0, 320, 220}, true));
    // Resource 999 is not in the table, so the page never loads.
    ASSERT_TRUE(other.navigate("res://" + platform::modulePath() + "/999"));
    other.callFunction("sum", {"2", "1"}, collect);
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    EXPECT_EQ(results[0].status, platform::CallStatus::NoDocument);
}

// The engine's view of a control that went is handed to a later control: nothing of the last
// control (its page, its `window.external`, its pending calls) may reach the new one.
TEST_F(GtkBrowser, AControlMadeAfterAnotherWentInheritsNothingFromIt)
{
    Recorder parent;
    ASSERT_TRUE(parent.create(Rect{40, 40, 360, 260}));
    platform::showWindow(parent.handle(), platform::Show::Show);
    External first;
    std::vector<platform::CallResult> results;
    auto collect = [&](const platform::CallResult& r) { results.push_back(r); };
    {
        platform::Browser browser;
        ASSERT_TRUE(browser.create(parent.handle(), 90001, Rect{0, 0, 320, 220}, true));
        browser.setExternal(&first);
        ASSERT_TRUE(browser.navigate("res://" + platform::modulePath() + "/311"));
        ASSERT_TRUE(waitFor([&] { return !first.calls.empty(); }));
        ASSERT_TRUE(documentLoaded(browser));
        // Left pending as the browser goes at the end of the block.
        browser.callFunction("record", {"left behind"}, collect);
    }
    External later;
    struct Round {
        int pauseMs;   // after the last control went
        bool withExternal;
    } rounds[] = {
        // At once, as in a burst of notes: the view still holds the last page, whose pending call
        // runs in it after the control went.
        {0, true},
        // After the engine has cleared the view with a page of its own.
        {500, false},
        {500, true},
    };
    for (const Round& round : rounds) {
        // Each round names its pause and whether it has an external.
        SCOPED_TRACE(std::to_string(round.pauseMs) + (round.withExternal ? " ms, with window.external" : " ms"));
        if (round.pauseMs)
            session->pumpUntil([] { return false; }, round.pauseMs);
        platform::Browser browser;
        ASSERT_TRUE(browser.create(parent.handle(), 90001, Rect{0, 0, 320, 220}, true));
        if (round.withExternal)
            browser.setExternal(&later);
        results.clear();
        // Called before this control navigates; it must find no document, even while the old page
        // is still in the view.
        browser.callFunction("num", {}, collect);   // the last control's page is no document of this one
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status, platform::CallStatus::NoDocument);
        ASSERT_TRUE(browser.navigate("res://" + platform::modulePath() + "/311"));
        ASSERT_TRUE(documentLoaded(browser));
        results.clear();
        // window.external['jscommand']('x') succeeds only with an external declared for this
        // control.
        browser.callFunction("unknownMember", {"jscommand"}, collect);
        ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
        // A control without `window.external` has none in its pages, whatever the last one had.
        EXPECT_EQ(results[0].text, round.withExternal ? "called" : "TypeError");
    }
    session->pumpUntil([] { return false; }, 200);
    // Each object heard its own page only: the call left pending when the first control went
    // reached nobody, and later pages never reached the first control's object.
    EXPECT_EQ(first.calls, (std::vector<std::vector<std::string>>{{"code", "parameter"}}));
    // Each round with an external adds its page's load call and the "x" from unknownMember; the
    // round without one adds nothing.
    EXPECT_EQ(later.calls,
              (std::vector<std::vector<std::string>>{{"code", "parameter"}, {"x"}, {"code", "parameter"}, {"x"}}));
}
