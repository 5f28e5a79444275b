#pragma once
// The Linux desktop under the programs: their folders in the user's data directory, the primary
// monitor as the screen, the pointer, the start-up services, and the taskbar pseudo-window that
// follows the monitor's work area. Called on the GUI thread only.

#include "../core/desktop_service.h"
#include "tray_icons.h"

#include <gtk/gtk.h>

#include <string>

namespace platform {
class Context;
}

namespace platform::gtk {

class GtkDesktop final : public DesktopService {
public:
    // `display`: whether GTK could open the display. `tray` says where a tray click was, which
    // is where the pointer is for the owner handling it.
    GtkDesktop(const std::string& programName, bool display, TrayIcons& tray);
    GtkDesktop(const GtkDesktop&) = delete;
    GtkDesktop& operator=(const GtkDesktop&) = delete;
    ~GtkDesktop() override;

    // Creates the taskbar pseudo-window in `context` and keeps it on the work area's edge.
    void attach(Context& context);

    Folders folders() override { return folders_; }
    Rect screenRect() override;
    Point cursorPos() override;

    bool initSocketSupport() override;
    bool startSockets(int major, int minor) override;
    bool initComponentRuntime() override;
    void endComponentRuntime() override;

private:
    void updateTaskbar();
    static GdkFilterReturn onRootEvent(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    static void onMonitorsChanged(GdkScreen* screen, gpointer self);

    const bool display_;
    const Folders folders_;
    TrayIcons& tray_;
    Context* context_ = nullptr;
    Handle taskbar_ = 0;
};

} // namespace platform::gtk
