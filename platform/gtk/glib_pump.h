#pragma once
// The real backend's pump: the GLib main loop. A GLib source delivers the loop's messages, timers
// and ready descriptors from any GLib loop that runs on the main context (the programs' own, and
// nested ones inside the toolkit), and waits on the watched descriptors along with the display.
// GUI thread only, except wake().

#include "../core/message_loop.h"
#include "../core/pump.h"

#include <glib.h>

#include <vector>

namespace platform::gtk {

class GlibPump final : public Pump {
public:
    GlibPump();
    GlibPump(const GlibPump&) = delete;
    GlibPump& operator=(const GlibPump&) = delete;
    ~GlibPump() override;

    // Starts delivering `loop`'s work from the main context.
    void attach(MessageLoop& loop);

    std::int64_t now() override;
    void waitForWork(std::optional<std::int64_t> deadline) override;
    void wake() override;
    void watchDescriptors(const std::vector<WatchedDescriptor>& watched) override;

private:
    struct Source;
    static gboolean prepare(GSource* source, gint* timeout);
    static gboolean check(GSource* source);
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer);
    // Whether the loop has work now; otherwise the longest GLib may sleep for it (-1: no limit).
    bool ready(gint* timeout) const;

    static GSourceFuncs sourceFuncs_;

    GMainContext* mainContext_;
    Source* source_;
    MessageLoop* loop_ = nullptr;
    std::vector<gpointer> descriptorTags_;
};

} // namespace platform::gtk
