// The loop's free functions: they reach the calling thread's context.

#include "platform/loop.h"

#include "context.h"

namespace platform {

// Needs a context on this thread, unlike post and send.
std::int64_t nowMs() { return Context::current().loop().now(); }

bool post(Handle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    // Tolerates threads with no context: post then reports false and send returns 0.
    Context* context = Context::currentOrNull();
    // A handle the local queue does not take is tried as a remote window next.
    return context && (context->loop().post(window, message, wParam, lParam) ||
                       context->remoteWindows().post(window, message, wParam, lParam));
}

LResult send(Handle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    Context* context = Context::currentOrNull();
    return context ? context->send(window, message, wParam, lParam) : 0;
}

bool setTimer(Handle window, std::uintptr_t id, std::uint32_t periodMs)
{
    return Context::current().loop().setTimer(window, id, periodMs);
}

bool killTimer(Handle window, std::uintptr_t id) { return Context::current().loop().killTimer(window, id); }

bool hasTimer(Handle window, std::uintptr_t id) { return Context::current().loop().hasTimer(window, id); }

int run() { return Context::current().loop().run(); }

void quit(int exitCode) { Context::current().loop().quit(exitCode); }

int runModal(Handle window)
{
    Context& context = Context::current();
    // An unknown window returns -1 without spinning, the same code a quit-ended modal loop gives.
    if (!context.find(window))
        return -1;
    // The frame lives on this stack for the whole nested loop, which keeps only a pointer to it.
    MessageLoop::Frame frame;
    frame.window = window;
    return context.loop().runModal(frame);
}

bool endModal(Handle window, int code) { return Context::current().loop().endModal(window, code); }

} // namespace platform
