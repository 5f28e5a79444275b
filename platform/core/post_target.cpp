/*
 * Binds a window to the current loop's queue; with no context, or a window that is not open, the
 * default target is returned and posts nothing.
 */
#include "platform/post_target.h"

#include "context.h"

namespace platform {

bool PostTarget::post(std::uint32_t message, WParam wParam, LParam lParam) const
{
    return queue_ && queue_->post(Message{window_, message, wParam, lParam});
}

PostTarget postTarget(Handle window)
{
    Context* context = Context::currentOrNull();
    if (!context || !context->loop().queue()->accepts(window))
        return PostTarget();
    return PostTarget(context->loop().queue(), window);
}

} // namespace platform
