#include "gtk_desktop.h"

#include "../core/context.h"
#include "geometry.h"

#include <gdk/gdkx.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

std::string modulePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : g_get_home_dir();
}

// XDG base folders must be absolute; anything else in the variable is ignored.
std::string dataHome()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    return data && data[0] == '/' ? data : homeFolder() + "/.local/share";
}

bool isPrivateFolder(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

// Where the named mutexes' lock files go. The fallback in /tmp has a name anyone can take first,
// so it is only used when it is really ours; otherwise a folder in the user's own data folder.
std::string runtimeFolder(const std::string& programName, const std::string& programData)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    const std::string shared = "/tmp/" + programName + "-" + std::to_string(getuid());
    mkdir(shared.c_str(), 0700);
    if (isPrivateFolder(shared))
        return shared;
    const std::string own = programData + "/run";
    g_mkdir_with_parents(own.c_str(), 0700);
    return own;
}

Folders makeFolders(const std::string& programName)
{
    const std::string programData = dataHome() + "/" + programName;
    Folders folders;
    folders.modulePath = modulePath();
    folders.windowsFolder = programData + "/windows";
    folders.systemFolder = programData + "/system";
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    folders.desktopFolder = desktop ? desktop : homeFolder() + "/Desktop";
    folders.runtimeFolder = runtimeFolder(programName, programData);
    // The programs download into "<windows>/temp" and expect it to be there.
    g_mkdir_with_parents((folders.windowsFolder + "/temp").c_str(), 0700);
    return folders;
}

GdkMonitor* primaryMonitor()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

Rect toRect(const GdkRectangle& r) { return Rect{r.x, r.y, r.x + r.width, r.y + r.height}; }

} // namespace

GtkDesktop::GtkDesktop(const std::string& programName, bool display, TrayIcons& tray)
    : display_(display), folders_(makeFolders(programName)), tray_(tray)
{
}

GtkDesktop::~GtkDesktop()
{
    if (display_ && context_) {
        GdkScreen* screen = gdk_screen_get_default();
        gdk_window_remove_filter(gdk_screen_get_root_window(screen), onRootEvent, this);
        g_signal_handlers_disconnect_by_data(screen, this);
    }
}

void GtkDesktop::attach(Context& context)
{
    context_ = &context;
    if (!display_)
        return;
    // The work area is announced on the root window; a panel appearing, moving or going away
    // changes it.
    GdkScreen* screen = gdk_screen_get_default();
    GdkWindow* root = gdk_screen_get_root_window(screen);
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, onRootEvent, this);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), this);
    updateTaskbar();
}

void GtkDesktop::updateTaskbar()
{
    GdkMonitor* monitor = primaryMonitor();
    if (!monitor)
        return;
    GdkRectangle geometry;
    GdkRectangle workArea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workArea);
    const std::optional<Rect> rect = taskbarRect(toRect(geometry), toRect(workArea));
    const bool exists = taskbar_ && context_->find(taskbar_);
    if (!rect) {
        if (exists)
            context_->destroyWindow(taskbar_);
        taskbar_ = 0;
    } else if (exists) {
        context_->nativeMoved(taskbar_, *rect);
    } else {
        taskbar_ = context_->createPseudoWindow("Shell_TrayWnd", "", *rect);
    }
}

GdkFilterReturn GtkDesktop::onRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    const XEvent* event = static_cast<const XEvent*>(xevent);
    if (event->type != PropertyNotify)
        return GDK_FILTER_CONTINUE;
    const char* name = gdk_x11_get_xatom_name(event->xproperty.atom);
    // _NET_WORKAREA is the desktop-wide work area, _GTK_WORKAREAS_D<n> the per-monitor ones.
    if (name && (g_str_equal(name, "_NET_WORKAREA") || g_str_has_prefix(name, "_GTK_WORKAREAS_D")))
        static_cast<GtkDesktop*>(self)->updateTaskbar();
    return GDK_FILTER_CONTINUE;
}

void GtkDesktop::onMonitorsChanged(GdkScreen*, gpointer self) { static_cast<GtkDesktop*>(self)->updateTaskbar(); }

Rect GtkDesktop::screenRect()
{
    if (!display_)
        return Rect{};
    GdkMonitor* monitor = primaryMonitor();
    if (!monitor)
        return Rect{};
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    return toRect(geometry);
}

Point GtkDesktop::cursorPos()
{
    if (!display_)
        return Point{};
    // Asked while the owner handles a click a tray host reported with its position: that is
    // where the click was, and where its menu is to open.
    if (const std::optional<Point> host = tray_.takeHostPoint())
        return *host;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    Point p;
    gdk_device_get_position(pointer, nullptr, &p.x, &p.y);
    return p;
}

bool GtkDesktop::initSocketSupport()
{
    // A write to a socket whose peer has gone must fail with an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool GtkDesktop::startSockets(int, int) { return true; }

bool GtkDesktop::initComponentRuntime() { return display_; }

// The display stays open until the session ends; there is nothing to release earlier.
void GtkDesktop::endComponentRuntime() {}

} // namespace platform::gtk
