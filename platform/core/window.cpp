#include "platform/window.h"

#include "context.h"
#include "platform/desktop.h"
#include "platform/loop.h"
#include "platform/messages.h"

namespace platform {

namespace {

WindowRecord* record(Handle handle)
{
    Context* context = Context::currentOrNull();
    // Without a current context every handle is unknown, so the functions below give their empty
    // result.
    return context ? context->find(handle) : nullptr;
}

Point screenOrigin(Handle handle)
{
    Point origin;
    // Adds each rectangle's left and top while climbing through the parents. A top-level rectangle
    // is already on the screen, so the climb stops there. A child at (10,20) in a top-level window
    // at (100,50) has its origin at (110,70).
    for (WindowRecord* r = record(handle); r; r = r->isChild() ? record(r->parent) : nullptr) {
        origin.x += r->rect.left;
        origin.y += r->rect.top;
    }
    return origin;
}

Rect workArea()
{
    Rect area = screenRect();
    // The work area ends at the top of a window of that class when one is found; otherwise it is
    // the whole screen.
    if (Handle taskbar = findWindow("Shell_TrayWnd", ""))
        area.bottom = windowRect(taskbar).top;
    return area;
}

void sendSize(Handle handle, std::uintptr_t kind)
{
    const WindowRecord* r = record(handle);
    // WM_SIZE carries the new width and height packed into lParam.
    if (r)
        send(handle, WM_SIZE, kind, makeLParam(r->rect.width(), r->rect.height()));
}

// A shown window that draws itself gets one WM_PAINT in the queue, however often it changes before
// that comes: like the desktop's own paint requests it is handled after what was posted earlier,
// so the window is drawn once it has been set up (a button's face loaded, a view's children made).
void invalidate(Handle handle)
{
    WindowRecord* r = record(handle);
    // paintPending allows one queued WM_PAINT per window and is cleared when defaultHandling()
    // handles it. If the post fails the flag stays false, so the next change tries again.
    if (!r || !r->painted || !r->visible || r->paintPending)
        return;
    r->paintPending = Context::current().loop().post(handle, WM_PAINT, 0, 0);
}

// Tells the backend what changed, with the window's own size and move handlers (`handlers`) run
// in between: a window that turns visible is shown on the screen only once those handlers have
// laid it out, so what they set (children, a window region) is in place the moment it appears and
// a shaped popup never flashes as a rectangle.
template <class Handlers>
void notifyAround(Handle handle, unsigned changes, Handlers&& handlers)
{
    Context& context = Context::current();
    // Every change except visibility is announced before the handlers run, and visibility after
    // them.
    if (changes & ~kChangeVisibility)
        context.notifyChanged(handle, changes & ~kChangeVisibility);
    handlers();
    // Checked again because a size or move handler may have destroyed the window.
    if ((changes & kChangeVisibility) && record(handle))
        context.notifyChanged(handle, kChangeVisibility);
    if (changes & (kChangeVisibility | kChangeGeometry))
        invalidate(handle);
}

bool activates(Show command)
{
    switch (command) {
    case Show::Normal:
    case Show::Maximize:
    case Show::Show:
    case Show::Restore:
    case Show::Minimized:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

Window::~Window()
{
    if (handle_ == 0)
        return;
    // The derived part of this object is gone already: its handler must not run any more.
    Context& context = Context::current();
    // Detached before destroying, so the messages sent during destruction no longer reach this
    // half-destroyed object.
    context.detachObject(handle_);
    context.destroyWindow(handle_);
    handle_ = 0;
}

bool Window::create(const CreateParams& params)
{
    if (handle_ != 0)
        return false;
    Context& context = Context::current();
    handle_ = context.createWindow(params, this);
    if (handle_ == 0)
        return false;
    const Handle handle = handle_;
    // A WM_CREATE handler that returns -1 cancels creation: the window is destroyed and create()
    // fails.
    if (send(handle, WM_CREATE, 0, 0) == -1) {
        context.destroyWindow(handle);
        handle_ = 0;
        return false;
    }
    // A WM_CREATE handler may have destroyed the window itself; then it is neither sized nor
    // shown.
    if (!isWindow(handle))
        return false;
    sendSize(handle, SIZE_RESTORED);
    // A visible child is shown without activation, and a top-level window is shown and activated.
    if (params.style & WS_VISIBLE)
        showWindow(handle, (params.style & WS_CHILD) ? Show::ShowNA : Show::Show);
    // Checked again because the messages sent above may have cleared handle_.
    return handle_ != 0;
}

LResult Window::onMessage(std::uint32_t message, WParam wParam, LParam lParam)
{
    return defaultHandling(message, wParam, lParam);
}

bool Window::preTranslateMessage(const Message&) { return false; }

LResult Window::defaultHandling(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_CLOSE:
        destroyWindow(handle_);
        return 0;
    case WM_NCLBUTTONDOWN:
        // Only the caption, the grow box and the edge and corner codes start a drag; every other
        // hit code is ignored.
        if (wParam == HTCAPTION || wParam == HTGROWBOX || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)) {
            // The edges and corners are numbered in the same order as WM_SIZING names them.
            if (wParam == HTGROWBOX)
                Context::current().beginSizing(handle_, WMSZ_BOTTOMRIGHT);
            else if (wParam != HTCAPTION)
                Context::current().beginSizing(handle_, WMSZ_LEFT + (wParam - HTLEFT));
            const Point client{xFromLParam(lParam), yFromLParam(lParam)};
            // An lParam of 0 gives beginDrag no start point. Any other value is read as client
            // coordinates and converted to screen coordinates.
            const std::optional<Point> at = lParam == 0 ? std::nullopt : std::optional<Point>(clientToScreen(handle_, client));
            Context::current().services().windows.beginDrag(handle_, wParam, at);
        }
        return 0;
    case WM_ERASEBKGND:
        // Returning 1 reports the background as erased.
        return 1;
    case WM_PAINT:
        // The window is valid again; its background is drawn first, as painting always begins.
        if (WindowRecord* r = record(handle_))
            r->paintPending = false;
        send(handle_, WM_ERASEBKGND, 0, 0);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------

bool isWindow(Handle window)
{
    Context* context = Context::currentOrNull();
    return context && (context->find(window) != nullptr || context->remoteWindows().alive(window));
}

bool destroyWindow(Handle window)
{
    Context* context = Context::currentOrNull();
    return context && context->destroyWindow(window);
}

bool showWindow(Handle window, Show command)
{
    WindowRecord* r = record(window);
    if (!r)
        return false;
    Context& context = Context::current();
    // The return value is the earlier visibility, not success.
    const bool wasVisible = r->visible;
    unsigned changes = kChangeVisibility;
    std::uintptr_t sizeKind = 0;
    bool sizeChanged = false;

    switch (command) {
    case Show::Hide:
        r->visible = false;
        if (context.foreground() == window)
            context.setForeground(0);
        break;
    case Show::Minimize:
    case Show::Minimized:
        // normalRect is saved only when leaving the normal state, so going from minimized to
        // maximized keeps the rectangle from before both.
        if (r->state == WindowRecord::State::Normal)
            r->normalRect = r->rect;
        r->state = WindowRecord::State::Minimized;
        r->visible = true;
        changes |= kChangeState;
        // Minimized keeps the foreground, while Minimize gives it up.
        if (context.foreground() == window && command == Show::Minimize)
            context.setForeground(0);
        sizeKind = SIZE_MINIMIZED;
        sizeChanged = true;
        break;
    case Show::Maximize:
        if (r->state == WindowRecord::State::Normal)
            r->normalRect = r->rect;
        r->state = WindowRecord::State::Maximized;
        // A child fills its parent's client area; a top-level window fills the work area.
        r->rect = r->isChild() ? clientRect(r->parent) : workArea();
        r->visible = true;
        changes |= kChangeState | kChangeGeometry;
        sizeKind = SIZE_MAXIMIZED;
        sizeChanged = true;
        break;
    case Show::Normal:
    case Show::Restore:
        // Restoring a window already in the normal state leaves its rectangle alone and only shows
        // it.
        if (r->state != WindowRecord::State::Normal) {
            r->state = WindowRecord::State::Normal;
            r->rect = r->normalRect;
            changes |= kChangeState | kChangeGeometry;
            sizeChanged = true;
        }
        r->visible = true;
        break;
    case Show::Show:
    case Show::NoActivate:
    case Show::ShowNA:
        r->visible = true;
        break;
    }
    // Only visible top-level windows are raised. WS_EX_NOACTIVATE still raises the window but
    // leaves the foreground where it was.
    if (r->visible && activates(command) && !r->isChild()) {
        context.bringToFront(window);
        if (!(r->exStyle & WS_EX_NOACTIVATE))
            context.setForeground(window);
        changes |= kChangeZOrder;
    }
    // The style's visible, minimize and maximize bits are rebuilt from the record's state, so
    // windowStyle() always agrees with it.
    r->style = (r->style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) | (r->visible ? WS_VISIBLE : 0) |
               (r->state == WindowRecord::State::Minimized ? WS_MINIMIZE : 0) |
               (r->state == WindowRecord::State::Maximized ? WS_MAXIMIZE : 0);
    notifyAround(window, changes, [&] {
        if (sizeChanged)
            sendSize(window, sizeKind);
    });
    return wasVisible;
}

bool setWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy, std::uint32_t flags)
{
    WindowRecord* r = record(window);
    if (!r)
        return false;
    Context& context = Context::current();
    unsigned changes = 0;
    const Rect before = r->rect;
    // Children have no place in the z-order.
    if (!(flags & SWP_NOZORDER) && !r->isChild()) {
        context.placeInZOrder(window, insertAfter);
        changes |= kChangeZOrder;
    }
    Rect next = r->rect;
    if (!(flags & SWP_NOMOVE)) {
        // Moving keeps the size, because right and bottom are worked out before left and top
        // change: (0,0,100,50) moved to (10,20) becomes (10,20,110,70).
        next.right = x + next.width();
        next.bottom = y + next.height();
        next.left = x;
        next.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        // A negative width or height becomes 0.
        next.right = next.left + (cx < 0 ? 0 : cx);
        next.bottom = next.top + (cy < 0 ? 0 : cy);
    }
    if (next != before) {
        r->rect = next;
        // Only a window in the normal state updates normalRect, so restoring a maximized window
        // returns to its earlier rectangle.
        if (r->state == WindowRecord::State::Normal)
            r->normalRect = next;
        changes |= kChangeGeometry;
    }
    if (flags & SWP_SHOWWINDOW) {
        r->visible = true;
        r->style |= WS_VISIBLE;
        changes |= kChangeVisibility;
    } else if (flags & SWP_HIDEWINDOW) {
        r->visible = false;
        r->style &= ~WS_VISIBLE;
        changes |= kChangeVisibility;
        if (context.foreground() == window)
            context.setForeground(0);
    }
    // Activation happens for any visible top-level window, even without SWP_SHOWWINDOW, unless a
    // flag or WS_EX_NOACTIVATE forbids it.
    if (!(flags & SWP_NOACTIVATE) && !(r->exStyle & WS_EX_NOACTIVATE) && r->visible && !r->isChild())
        context.setForeground(window);
    notifyAround(window, changes, [&] {
        // WM_MOVE gets the record's position, which for a child is relative to its parent.
        if (before.left != next.left || before.top != next.top)
            send(window, WM_MOVE, 0, makeLParam(next.left, next.top));
        if (before.width() != next.width() || before.height() != next.height())
            sendSize(window, SIZE_RESTORED);
    });
    return true;
}

bool moveWindow(Handle window, const Rect& rect)
{
    // Keeps the z-order and the foreground; only position and size change.
    return setWindowPos(window, HWND_TOP, rect.left, rect.top, rect.width(), rect.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect windowRect(Handle window)
{
    const WindowRecord* r = record(window);
    if (!r)
        return {};
    // The desktop handle reports the whole screen instead of its record.
    if (window == Context::current().desktop())
        return screenRect();
    if (!r->isChild())
        return r->rect;
    const Point origin = screenOrigin(window);
    // A child's record is relative to its parent, so its screen rectangle is rebuilt from
    // screenOrigin() and its own size.
    return Rect{origin.x, origin.y, origin.x + r->rect.width(), origin.y + r->rect.height()};
}

Rect clientRect(Handle window)
{
    const WindowRecord* r = record(window);
    // The client area has the record's full size, with its origin at 0,0.
    return r ? Rect{0, 0, r->rect.width(), r->rect.height()} : Rect{};
}

Point clientToScreen(Handle window, Point p)
{
    const Point origin = screenOrigin(window);
    return Point{p.x + origin.x, p.y + origin.y};
}

Point screenToClient(Handle window, Point p)
{
    const Point origin = screenOrigin(window);
    return Point{p.x - origin.x, p.y - origin.y};
}

bool isVisible(Handle window)
{
    const WindowRecord* r = record(window);
    if (!r || !r->visible)
        return false;
    // A child is visible only when all its ancestors are visible as well.
    return r->isChild() ? isVisible(r->parent) : true;
}

bool isMinimized(Handle window)
{
    const WindowRecord* r = record(window);
    return r && r->state == WindowRecord::State::Minimized;
}

bool isMaximized(Handle window)
{
    const WindowRecord* r = record(window);
    return r && r->state == WindowRecord::State::Maximized;
}

std::string windowText(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->title : std::string();
}

bool setWindowText(Handle window, const std::string& text)
{
    WindowRecord* r = record(window);
    if (!r)
        return false;
    r->title = text;
    Context& context = Context::current();
    // The published name follows the new title before the backend hears of the change.
    context.publishedWindows().retitled(window, r->className, text);
    context.notifyChanged(window, kChangeTitle);
    return true;
}

bool setWindowIcon(Handle window, std::string_view iconBytes)
{
    WindowRecord* r = record(window);
    if (!r)
        return false;
    r->icon = std::string(iconBytes);
    Context::current().notifyChanged(window, kChangeIcon);
    return true;
}

std::string windowIcon(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->icon : std::string();
}

std::string className(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->className : std::string();
}

std::uint32_t windowStyle(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->style : 0;
}

std::uint32_t windowExStyle(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->exStyle : 0;
}

bool setWindowStyle(Handle window, std::uint32_t style)
{
    WindowRecord* r = record(window);
    if (!r)
        return false;
    // Visibility, minimize and maximize bits keep their current values; only showWindow() and
    // setWindowPos() change them.
    const std::uint32_t kept = r->style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    r->style = (style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) | kept;
    Context::current().notifyChanged(window, kChangeStyle);
    return true;
}

bool setWindowExStyle(Handle window, std::uint32_t exStyle)
{
    WindowRecord* r = record(window);
    if (!r)
        return false;
    const bool wasLayered = (r->exStyle & WS_EX_LAYERED) != 0;
    // The topmost bit cannot change through this call; it keeps the record's value.
    r->exStyle = (exStyle & ~WS_EX_TOPMOST) | (r->exStyle & WS_EX_TOPMOST);
    // Leaving the layered style makes the window fully opaque again.
    if (wasLayered && !(exStyle & WS_EX_LAYERED))
        r->opacity.reset();
    Context::current().notifyChanged(window, kChangeStyle);
    return true;
}

Handle parentWindow(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->parent : 0;
}

Handle childById(Handle parent, int id)
{
    Context* context = Context::currentOrNull();
    if (!context)
        return 0;
    // Returns the first match in the order context->windows() gives.
    for (Handle h : context->windows()) {
        const WindowRecord* r = context->find(h);
        if (r->isChild() && r->parent == parent && r->controlId == id)
            return h;
    }
    return 0;
}

int controlId(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->controlId : 0;
}

Window* windowObject(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->object : nullptr;
}

bool setForegroundWindow(Handle window)
{
    WindowRecord* r = record(window);
    if (!r || r->isChild())
        return false;
    Context& context = Context::current();
    context.bringToFront(window);
    context.setForeground(window);
    context.notifyChanged(window, kChangeZOrder);
    return true;
}

Handle foregroundWindow()
{
    Context* context = Context::currentOrNull();
    return context ? context->foreground() : 0;
}

bool setFocus(Handle window)
{
    if (!record(window))
        return false;
    Context::current().setFocusHandle(window);
    send(window, WM_SETFOCUS, 0, 0);
    return true;
}

Handle focusWindow()
{
    Context* context = Context::currentOrNull();
    return context ? context->focus() : 0;
}

bool setWindowOpacity(Handle window, std::uint8_t alpha)
{
    WindowRecord* r = record(window);
    if (!r || !(r->exStyle & WS_EX_LAYERED))
        return false;
    // The opacity is recorded only when the backend has applied it.
    if (!Context::current().services().windows.applyOpacity(window, alpha))
        return false;
    r->opacity = alpha;
    return true;
}

std::optional<std::uint8_t> windowOpacity(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->opacity : std::nullopt;
}

bool setWindowRegion(Handle window, const Region& region)
{
    WindowRecord* r = record(window);
    if (!r)
        return false;
    r->region = region;
    Context::current().notifyChanged(window, kChangeRegion);
    return true;
}

Region windowRegion(Handle window)
{
    const WindowRecord* r = record(window);
    return r ? r->region : Region{};
}

void redrawWindow(Handle window)
{
    const WindowRecord* r = record(window);
    if (!r)
        return;
    Context::current().notifyChanged(window, kChangeStyle);
    // The repaint is sent at once rather than queued, and only to a window that draws itself.
    if (r->painted)
        send(window, WM_PAINT, 0, 0);
}

Handle setCapture(Handle window)
{
    if (!record(window))
        return 0;
    Context& context = Context::current();
    const Handle previous = context.capture();
    // Returns the earlier capture window, or 0 if there was none.
    context.setCaptureHandle(window);
    return previous;
}

bool releaseCapture()
{
    Context* context = Context::currentOrNull();
    // False when no window holds the capture.
    if (!context || !context->capture())
        return false;
    context->setCaptureHandle(0);
    return true;
}

Handle captureWindow()
{
    Context* context = Context::currentOrNull();
    return context ? context->capture() : 0;
}

std::vector<Handle> zOrder()
{
    Context* context = Context::currentOrNull();
    return context ? context->zOrder() : std::vector<Handle>{};
}

} // namespace platform
