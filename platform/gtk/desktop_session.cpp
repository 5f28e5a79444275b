/*
 * Builds the GTK backend for one process: it opens the display, constructs each platform service
 * and a Context that takes them as its Services, and connects the GLib pump and the desktop to
 * that context's loop. Impl's members are built in declaration order, so the display is opened
 * before any part that takes it, and the context is built last and destroyed first. DesktopSession
 * forwards its queries to Impl's parts, and pumpUntil runs the default GLib main context until a
 * predicate holds or time runs out.
 */
#include "platform/gtk/desktop_app.h"

#include "../core/context.h"
#include "alsa_sound.h"
#include "glib_pump.h"
#include "gtk_desktop.h"
#include "modal_dialogs.h"
#include "native_windows.h"
#include "programs.h"
#include "window_pictures.h"
#include "tray_icons.h"
#include "web_views.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace platform::gtk {

namespace {

// SIGINT and SIGTERM end the loop like a quit from the program, so its exit code runs.
gboolean onTerminationSignal(gpointer)
{
    // A signal that arrives while no context is current is ignored.
    if (Context* context = Context::currentOrNull())
        context->loop().quit(0);
    // The source stays installed, so a later SIGINT or SIGTERM quits again.
    return G_SOURCE_CONTINUE;
}

bool openDisplay(int& argc, char**& argv, const std::string& programName)
{
    g_set_prgname(programName.c_str());
    // Windows are placed at exact screen coordinates, which X11 allows and Wayland does not;
    // under Wayland the session goes through XWayland. GDK keeps the first setting (and would
    // lose a second copy), so it is made once per process.
    static const bool x11Only = (gdk_set_allowed_backends("x11"), true);
    (void)x11Only;
    // Returns false instead of exiting when no display can be opened.
    return gtk_init_check(&argc, &argv);
}

} // namespace

struct DesktopSession::Impl {
    // Members initialize in declaration order, not the order listed here: display, pump, tray,
    // desktop, natives, webViews and so on, with context last.
    Impl(int& argc, char**& argv, const PlatformResourceTable* resources, const std::string& programName)
        : display(openDisplay(argc, argv, programName)),
          tray(programName, display),
          desktop(programName, display, tray),
          natives(display),
          dialogs(display, natives),
          context(pump, Services{desktop, natives, dialogs, programs, tray, sound, webViews, network, pictures}, resources)
    {
        pump.attach(context.loop());
        desktop.attach(context);
        // The source ids are kept so that ~Impl can remove both handlers.
        signalSources[0] = g_unix_signal_add(SIGINT, onTerminationSignal, nullptr);
        signalSources[1] = g_unix_signal_add(SIGTERM, onTerminationSignal, nullptr);
    }

    ~Impl()
    {
        for (guint source : signalSources)
            g_source_remove(source);
    }

    // What gtk_init_check reported; the native queries below answer empty without touching the
    // native windows when it is false.
    const bool display;
    GlibPump pump;
    TrayIcons tray;
    GtkDesktop desktop;
    NativeWindows natives;
    WebViews webViews{natives};
    ModalDialogs dialogs;
    Programs programs;
    AlsaSound sound;
    KernelNetwork network;
    WindowPictures pictures{natives};
    Context context;   // after the backend's parts: the context's windows are destroyed while they exist
    guint signalSources[2] = {0, 0};
};

DesktopSession::DesktopSession(int& argc, char**& argv, const PlatformResourceTable* programResources,
                               const std::string& programName)
    : impl_(std::make_unique<Impl>(argc, argv, programResources, programName))
{
}

DesktopSession::~DesktopSession() = default;

bool DesktopSession::hasDisplay() const { return impl_->display; }

void DesktopSession::allowCrossOriginReads(std::vector<std::string> patterns)
{
    impl_->webViews.setCorsAllowlist(std::move(patterns));
}

std::optional<NativeGeometry> DesktopSession::nativeGeometry(Handle window) const
{
    if (!hasDisplay())
        return std::nullopt;
    return impl_->natives.geometry(window);
}

unsigned long DesktopSession::nativeWindowId(Handle window) const
{
    return hasDisplay() ? impl_->natives.windowId(window) : 0;
}

bool DesktopSession::pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // A deadline in GLib's monotonic microseconds.
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
    GMainContext* mainContext = g_main_context_default();
    // Checked before any wait, so a predicate already true returns true at once, and a timeout of
    // 0 with it false returns false.
    while (!done()) {
        const gint64 remaining = end - g_get_monotonic_time();
        if (remaining <= 0)
            return false;
        // The remaining time rounded up to whole milliseconds, e.g. 1500 us becomes 2 ms, so the
        // blocking iteration below wakes by the deadline even when no other event arrives.
        GSource* timeout = g_timeout_source_new(static_cast<guint>((remaining + 999) / 1000));
        g_source_set_callback(timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timeout, mainContext);
        g_main_context_iteration(mainContext, TRUE);
        // Destroyed whether or not it fired, so no timer from an earlier round is left to wake a
        // later one.
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
    return true;
}

std::vector<MessageBoxInfo> DesktopSession::openMessageBoxes() const { return impl_->dialogs.openMessageBoxes(); }

bool DesktopSession::answerMessageBox(int button) { return impl_->dialogs.answerMessageBox(button); }

bool DesktopSession::closeMessageBox() { return impl_->dialogs.closeMessageBox(); }

} // namespace platform::gtk
