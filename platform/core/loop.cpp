// The loop's free functions: they reach the calling thread's context.

#include "platform/loop.h"

#include "context.h"

namespace platform {

std::int64_t nowMs() { return Context::current().backend().now(); }

bool post(Handle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    Context* context = Context::forPosting();
    return context && context->post(window, message, wParam, lParam);
}

LResult send(Handle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    Context* context = Context::currentOrNull();
    return context ? context->send(window, message, wParam, lParam) : 0;
}

bool setTimer(Handle window, std::uintptr_t id, std::uint32_t periodMs)
{
    return Context::current().setTimer(window, id, periodMs);
}

bool killTimer(Handle window, std::uintptr_t id) { return Context::current().killTimer(window, id); }

bool hasTimer(Handle window, std::uintptr_t id) { return Context::current().hasTimer(window, id); }

int run() { return Context::current().run(); }

void quit(int exitCode) { Context::current().quit(exitCode); }

} // namespace platform
