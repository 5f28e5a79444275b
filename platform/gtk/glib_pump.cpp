/*
 * Delivers a MessageLoop's posted messages, timers and ready descriptors through one custom
 * GSource on the default GLib main context. GLib calls prepare and check, which both ask ready()
 * whether messages are posted or the next deadline has passed, then dispatch, which hands control
 * to loop_->dispatchReady(). Nothing is reported ready until attach() sets loop_. waitForWork runs
 * a single blocking context iteration, capped by a short-lived timeout source.
 */
#include "glib_pump.h"

#include "platform/descriptor_watch.h"

#include <algorithm>

namespace platform::gtk {

// base must stay the first member: GLib hands back GSource*, which is cast to Source*, and
// g_source_new allocates sizeof(Source).
struct GlibPump::Source {
    GSource base;
    GlibPump* pump;
};

namespace {

GIOCondition conditionsFor(unsigned events)
{
    // Errors and hang-ups are always watched, so a failed descriptor wakes the loop even with no
    // events asked.
    unsigned conditions = G_IO_ERR | G_IO_HUP;
    if (events & kDescriptorReadable)
        conditions |= G_IO_IN | G_IO_PRI;
    if (events & kDescriptorWritable)
        conditions |= G_IO_OUT;
    return static_cast<GIOCondition>(conditions);
}

} // namespace

GSourceFuncs GlibPump::sourceFuncs_ = {&GlibPump::prepare, &GlibPump::check, &GlibPump::dispatch, nullptr, nullptr, nullptr};

GlibPump::GlibPump() : mainContext_(g_main_context_default())
{
    source_ = reinterpret_cast<Source*>(g_source_new(&sourceFuncs_, sizeof(Source)));
    source_->pump = this;
    // Handlers run nested loops (modal loops, the toolkit's own); delivery must go on inside them.
    g_source_set_can_recurse(&source_->base, TRUE);
    g_source_set_name(&source_->base, "platform messages, timers and descriptors");
}

GlibPump::~GlibPump()
{
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
}

void GlibPump::attach(MessageLoop& loop)
{
    loop_ = &loop;
    g_source_attach(&source_->base, mainContext_);
}

bool GlibPump::ready(gint* timeout) const
{
    *timeout = -1;
    // While a loop is ending nothing more is delivered until it has returned.
    if (!loop_ || loop_->unwinding())
        return false;
    if (loop_->hasPostedMessages()) {
        *timeout = 0;
        return true;
    }
    const std::optional<std::int64_t> deadline = loop_->nextDeadline();
    if (!deadline)
        return false;
    // Deadlines are milliseconds while GLib's clock is microseconds. Example: deadline 5000 ms,
    // now 4,998,500 µs, so remaining is 1500 µs and the timeout is (1500+999)/1000 = 2 ms.
    // Rounding up keeps GLib from waking just before the deadline.
    const gint64 remaining = *deadline * 1000 - g_get_monotonic_time();
    if (remaining <= 0) {
        *timeout = 0;
        return true;
    }
    *timeout = static_cast<gint>(std::min<gint64>((remaining + 999) / 1000, G_MAXINT));
    return false;
}

gboolean GlibPump::prepare(GSource* source, gint* timeout)
{
    return reinterpret_cast<Source*>(source)->pump->ready(timeout);
}

gboolean GlibPump::check(GSource* source)
{
    const GlibPump& pump = *reinterpret_cast<Source*>(source)->pump;
    gint timeout;
    if (pump.ready(&timeout))
        return TRUE;
    if (!pump.loop_ || pump.loop_->unwinding())
        return FALSE;
    // Descriptors are polled only when no message or timer is due; the source is ready if any tag
    // returned conditions.
    return std::any_of(pump.descriptorTags_.begin(), pump.descriptorTags_.end(),
                       [source](gpointer tag) { return g_source_query_unix_fd(source, tag) != 0; });
}

gboolean GlibPump::dispatch(GSource* source, GSourceFunc, gpointer)
{
    if (MessageLoop* loop = reinterpret_cast<Source*>(source)->pump->loop_)
        loop->dispatchReady();
    return G_SOURCE_CONTINUE;
}

std::int64_t GlibPump::now() { return g_get_monotonic_time() / 1000; }

void GlibPump::waitForWork(std::optional<std::int64_t> deadline)
{
    GSource* timeout = nullptr;
    if (deadline) {
        const gint64 remaining = *deadline * 1000 - g_get_monotonic_time();
        if (remaining <= 0)
            return;
        timeout = g_timeout_source_new(static_cast<guint>(std::min<gint64>((remaining + 999) / 1000, G_MAXUINT)));
        // The callback removes the source; it exists only to end the blocking iteration by the
        // deadline.
        g_source_set_callback(timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timeout, mainContext_);
    }
    g_main_context_iteration(mainContext_, TRUE);
    // Another source may have woken the iteration first, so the timeout is still pending and must
    // be removed here.
    if (timeout) {
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
}

void GlibPump::wake() { g_main_context_wakeup(mainContext_); }

void GlibPump::watchDescriptors(const std::vector<WatchedDescriptor>& watched)
{
    // Each call replaces the whole watched set.
    for (gpointer tag : descriptorTags_)
        g_source_remove_unix_fd(&source_->base, tag);
    descriptorTags_.clear();
    for (const WatchedDescriptor& w : watched)
        descriptorTags_.push_back(g_source_add_unix_fd(&source_->base, w.fd, conditionsFor(w.events)));
}

} // namespace platform::gtk
