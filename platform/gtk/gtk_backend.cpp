#include "gtk_backend.h"

#include "../core/context.h"

#include <algorithm>

namespace platform::gtk {

namespace {

// ---------------------------------------------------------------------------------------------
// Delivery of the layer's messages and timers from any GLib loop: the programs' own loop, and
// the nested loops of modal dialogs, which keep delivering as modal loops on the desktop do.

bool readyToDispatch(gint* timeout)
{
    *timeout = -1;
    Context* context = Context::currentOrNull();
    // Once quit is asked inside run(), nothing more is delivered until the loop has ended.
    if (!context || (context->quitRequested() && context->running()))
        return false;
    if (context->hasPostedMessages()) {
        *timeout = 0;
        return true;
    }
    const std::optional<std::int64_t> deadline = context->nextDeadline();
    if (!deadline)
        return false;
    const gint64 remaining = *deadline * 1000 - g_get_monotonic_time();
    if (remaining <= 0) {
        *timeout = 0;
        return true;
    }
    *timeout = static_cast<gint>(std::min<gint64>((remaining + 999) / 1000, G_MAXINT));
    return false;
}

gboolean dispatchPrepare(GSource*, gint* timeout) { return readyToDispatch(timeout); }

gboolean dispatchCheck(GSource*)
{
    gint timeout;
    return readyToDispatch(&timeout);
}

gboolean dispatchReady(GSource*, GSourceFunc, gpointer)
{
    if (Context* context = Context::currentOrNull())
        context->dispatchReady();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs gDispatchFuncs = {dispatchPrepare, dispatchCheck, dispatchReady, nullptr, nullptr, nullptr};

} // namespace

GtkBackend::GtkBackend() : mainContext_(g_main_context_default()) {}

GtkBackend::~GtkBackend()
{
    if (dispatchSource_) {
        g_source_destroy(dispatchSource_);
        g_source_unref(dispatchSource_);
    }
}

void GtkBackend::attach()
{
    dispatchSource_ = g_source_new(&gDispatchFuncs, sizeof(GSource));
    // Handlers run nested loops (message boxes); delivery must go on inside them.
    g_source_set_can_recurse(dispatchSource_, TRUE);
    g_source_set_name(dispatchSource_, "platform messages and timers");
    g_source_attach(dispatchSource_, mainContext_);
}

std::int64_t GtkBackend::now() { return g_get_monotonic_time() / 1000; }

void GtkBackend::waitForWork(std::optional<std::int64_t> deadline)
{
    GSource* timeout = nullptr;
    if (deadline) {
        const gint64 remaining = *deadline * 1000 - g_get_monotonic_time();
        if (remaining <= 0)
            return;
        timeout = g_timeout_source_new(static_cast<guint>(std::min<gint64>((remaining + 999) / 1000, G_MAXUINT)));
        g_source_set_callback(timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timeout, mainContext_);
    }
    g_main_context_iteration(mainContext_, TRUE);
    if (timeout) {
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
}

void GtkBackend::wake() { g_main_context_wakeup(mainContext_); }

} // namespace platform::gtk
