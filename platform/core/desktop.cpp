// The desktop: its window, the screen, window lookup and the pointer.

#include "platform/desktop.h"

#include "context.h"

namespace platform {

Handle desktopWindow() { return Context::current().desktop(); }

Rect screenRect()
{
    Context& context = Context::current();
    const Rect screen = context.services().desktop.screenRect();
    if (WindowRecord* desktop = context.find(context.desktop()))
        desktop->rect = screen;
    return screen;
}

Handle findWindow(const std::string& wantedClass, const std::string& title)
{
    Context& context = Context::current();
    for (Handle h : context.windows()) {
        const WindowRecord* r = context.find(h);
        if (!r->isChild() && !r->destroying && r->className == wantedClass && r->title == title)
            return h;
    }
    return 0;
}

Point cursorPos() { return Context::current().services().desktop.cursorPos(); }

} // namespace platform
