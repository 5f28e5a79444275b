#pragma once
// The pump of the layer on a real Linux desktop: the GLib main loop, which waits for native
// events, the loop's deadlines and wakes, and a source that delivers the layer's messages and
// timers from any GLib loop. Every call comes from the GUI thread (the one that opened the
// display), except wake().

#include "../core/backend.h"

#include <glib.h>

namespace platform::gtk {

class GtkBackend final : public Backend {
public:
    GtkBackend();
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;
    ~GtkBackend() override;

    // Starts the source that delivers the GUI thread's messages and timers from any GLib loop,
    // once that thread's context exists.
    void attach();

    std::int64_t now() override;
    void waitForWork(std::optional<std::int64_t> deadline) override;
    void wake() override;

private:
    GMainContext* mainContext_ = nullptr;
    GSource* dispatchSource_ = nullptr;
};

} // namespace platform::gtk
