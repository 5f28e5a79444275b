// The desktop: its window, the screen, window lookup and the pointer.

#include "platform/desktop.h"

#include "context.h"
#include "cross_post.h"

#include <algorithm>

namespace platform {

Handle desktopWindow() { return Context::current().desktop(); }

Rect screenRect()
{
    Context& context = Context::current();
    const Rect screen = context.services().desktop.screenRect();
    // Keeps the desktop window's record in step with the backend's current screen size, when that
    // record exists.
    if (WindowRecord* desktop = context.find(context.desktop()))
        desktop->rect = screen;
    return screen;
}

Handle findWindow(const std::string& wantedClass, const std::string& title)
{
    Context& context = Context::current();
    // Local top-level windows that are not being destroyed win over remote ones; class and title
    // must match exactly.
    for (Handle h : context.windows()) {
        const WindowRecord* r = context.find(h);
        if (!r->isChild() && !r->destroying && r->className == wantedClass && r->title == title)
            return h;
    }
    return context.remoteWindows().find(wantedClass, title);
}

bool publishWindow(Handle window, const std::vector<std::uint32_t>& messages)
{
    Context& context = Context::current();
    const WindowRecord* r = context.find(window);
    // One message outside WM_USER..0xBFFF rejects the whole list; so do an empty list and a child,
    // unnamed, dying or object-less window.
    if (!r || !r->object || r->isChild() || r->destroying || r->className.empty() || messages.empty() ||
        !std::all_of(messages.begin(), messages.end(), CrossPost::mayCross))
        return false;
    return context.publishedWindows().publish(window, r->className, r->title, messages);
}

// Read from the backend on each call; nothing is cached here.
Point cursorPos() { return Context::current().services().desktop.cursorPos(); }

} // namespace platform
