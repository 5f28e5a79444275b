#include "native_windows.h"

#include "../core/context.h"
#include "geometry.h"
#include "picture.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/window.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

namespace platform::gtk {

namespace {

// Key and button state in the wParam of mouse messages.
constexpr WParam MK_LBUTTON = 0x0001;
constexpr WParam MK_RBUTTON = 0x0002;
constexpr WParam MK_SHIFT = 0x0004;
constexpr WParam MK_CONTROL = 0x0008;

WindowRecord* record(Handle handle) { return Context::current().find(handle); }

// GTK refuses empty windows; a window the programs size to nothing is kept at one pixel.
int atLeastOne(int length) { return std::max(length, 1); }

// The edge or corner a sizing hit-test code drags; the grow box is the lower right corner.
GdkWindowEdge edgeOf(std::uintptr_t hitTest)
{
    switch (hitTest) {
    case HTLEFT: return GDK_WINDOW_EDGE_WEST;
    case HTRIGHT: return GDK_WINDOW_EDGE_EAST;
    case HTTOP: return GDK_WINDOW_EDGE_NORTH;
    case HTTOPLEFT: return GDK_WINDOW_EDGE_NORTH_WEST;
    case HTTOPRIGHT: return GDK_WINDOW_EDGE_NORTH_EAST;
    case HTBOTTOM: return GDK_WINDOW_EDGE_SOUTH;
    case HTBOTTOMLEFT: return GDK_WINDOW_EDGE_SOUTH_WEST;
    default: return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
}

// Whether the pointer's first button is down now, as the X server sees it.
bool primaryButtonHeld(GtkWidget* widget)
{
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!window || !pointer)
        return false;
    GdkModifierType state{};
    gdk_window_get_device_position(window, pointer, nullptr, nullptr, &state);
    return (state & GDK_BUTTON1_MASK) != 0;
}

// The buttons and keys held, as mouse messages carry them in wParam.
WParam keyState(guint state)
{
    return ((state & GDK_BUTTON1_MASK) ? MK_LBUTTON : 0) | ((state & GDK_BUTTON3_MASK) ? MK_RBUTTON : 0) |
           ((state & GDK_SHIFT_MASK) ? MK_SHIFT : 0) | ((state & GDK_CONTROL_MASK) ? MK_CONTROL : 0);
}

// Where the pointer is now, in screen coordinates; nothing when the display has no pointer.
std::optional<Point> pointerPosition(GtkWidget* widget)
{
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return Point{x, y};
}

} // namespace

struct NativeWindows::Native {
    NativeWindows* owner = nullptr;
    Handle handle = 0;
    bool topLevel = true;
    GtkWidget* widget = nullptr;   // the GtkWindow, or a child's event box
    GtkWidget* layout = nullptr;   // where the window's children are placed
    bool mapped = false;
    // The geometry last asked of the window manager, until a configure event confirms it. Events
    // that arrive meanwhile describe an older state and would undo newer moves.
    std::optional<Rect> requested;
    // While the user drags the window, every configure event is the drag's: a size the window
    // refuses is put back without waiting for its confirmation, which the drag's next step
    // would overtake.
    bool dragging = false;
};

NativeWindows::NativeWindows(bool display) : display_(display) {}

NativeWindows::~NativeWindows()
{
    // Children go with their top-level window.
    for (auto& [handle, native] : natives_)
        if (native->topLevel)
            gtk_widget_destroy(native->widget);
}

NativeWindows::Native* NativeWindows::find(Handle window) const
{
    auto it = natives_.find(window);
    return it == natives_.end() ? nullptr : it->second.get();
}

NativeWindows::Native* NativeWindows::topLevelOf(Handle window) const
{
    for (const WindowRecord* r = record(window); r; r = r->isChild() ? record(r->parent) : nullptr)
        if (!r->isChild())
            return find(r->handle);
    return nullptr;
}

void NativeWindows::created(Handle window)
{
    // Without a display no window gets a native side, and the other calls find none.
    if (!display_)
        return;
    const WindowRecord* r = record(window);
    // Pseudo-windows (the desktop, the taskbar) have no object and nothing to show.
    if (!r || !r->object)
        return;
    Native* parent = r->isChild() ? find(r->parent) : nullptr;
    if (r->isChild() && !parent)
        return;
    auto native = std::make_unique<Native>();
    native->owner = this;
    native->handle = window;
    native->layout = gtk_layout_new(nullptr, nullptr);
    gtk_widget_show(native->layout);

    if (parent) {
        native->topLevel = false;
        // A layout (not a fixed container) holds the children: it clips them to the parent and
        // never grows the parent to fit them, as child windows behave on the desktop the
        // programs were written for.
        native->widget = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(native->widget), native->layout);
        gtk_layout_put(GTK_LAYOUT(parent->layout), native->widget, r->rect.left, r->rect.top);
        gtk_widget_set_size_request(native->widget, atLeastOne(r->rect.width()), atLeastOne(r->rect.height()));
    } else {
        native->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* gtkWindow = GTK_WINDOW(native->widget);
        gtk_window_set_decorated(gtkWindow, FALSE);
        gtk_window_set_title(gtkWindow, r->title.c_str());
        gtk_window_set_keep_above(gtkWindow, r->topmost);
        gtk_container_add(GTK_CONTAINER(gtkWindow), native->layout);
        g_signal_connect(native->widget, "delete-event", G_CALLBACK(onDelete), native.get());
        g_signal_connect(native->widget, "configure-event", G_CALLBACK(onConfigure), native.get());
        g_signal_connect(native->widget, "map-event", G_CALLBACK(onMap), native.get());
        g_signal_connect(native->widget, "unmap-event", G_CALLBACK(onUnmap), native.get());
    }
    gtk_widget_add_events(native->widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(native->widget, "button-press-event", G_CALLBACK(onButton), native.get());
    g_signal_connect(native->widget, "button-release-event", G_CALLBACK(onButton), native.get());
    g_signal_connect(native->widget, "motion-notify-event", G_CALLBACK(onMotion), native.get());

    Native& entry = *native;
    natives_.emplace(window, std::move(native));
    if (entry.topLevel) {
        applyTaskbarHints(entry);
        applyGeometry(entry);
        // Realized at once, so the hidden window exists on the display with its class, as a
        // hidden window does on the desktop the programs were written for.
        gtk_widget_realize(entry.widget);
        GdkWindow* gdkWindow = gtk_widget_get_window(entry.widget);
        XClassHint hint;
        hint.res_name = const_cast<char*>(r->className.c_str());
        hint.res_class = const_cast<char*>(gdk_get_program_class());
        XSetClassHint(GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow), &hint);
    }
}

bool NativeWindows::adoptChild(Handle window, GtkWidget* content)
{
    const WindowRecord* r = record(window);
    Native* parent = r && r->isChild() ? find(r->parent) : nullptr;
    if (!parent || find(window))
        return false;
    auto native = std::make_unique<Native>();
    native->owner = this;
    native->handle = window;
    native->topLevel = false;
    native->widget = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(native->widget), content);
    gtk_widget_show(content);
    gtk_layout_put(GTK_LAYOUT(parent->layout), native->widget, r->rect.left, r->rect.top);
    gtk_widget_set_size_request(native->widget, atLeastOne(r->rect.width()), atLeastOne(r->rect.height()));
    Native& entry = *native;
    natives_.emplace(window, std::move(native));
    applyVisibility(entry);
    return true;
}

void NativeWindows::changed(Handle window, unsigned changes)
{
    Native* native = find(window);
    const WindowRecord* r = record(window);
    if (!native || !r)
        return;
    if (native->topLevel) {
        GtkWindow* gtkWindow = GTK_WINDOW(native->widget);
        if (changes & kChangeTitle)
            gtk_window_set_title(gtkWindow, r->title.c_str());
        if (changes & kChangeIcon) {
            GdkPixbuf* picture = decodePicture(std::vector<unsigned char>(r->icon.begin(), r->icon.end()));
            gtk_window_set_icon(gtkWindow, picture);
            if (picture)
                g_object_unref(picture);
        }
        if (changes & kChangeStyle)
            applyTaskbarHints(*native);
        if (changes & kChangeState) {
            if (r->state == WindowRecord::State::Minimized)
                gtk_window_iconify(gtkWindow);
            else
                gtk_window_deiconify(gtkWindow);
        }
        if (changes & kChangeZOrder) {
            gtk_window_set_keep_above(gtkWindow, r->topmost);
            restack(*native);
        }
    }
    if (changes & kChangeStyle) {
        applyOpacityNow(*native);
        gtk_widget_queue_draw(native->widget);
    }
    if (changes & kChangeGeometry)
        applyGeometry(*native);
    if (changes & kChangeRegion)
        applyRegion(*native);
    if (changes & kChangeVisibility)
        applyVisibility(*native);
    if ((changes & kChangeActivation) && native->topLevel && native->mapped &&
        Context::current().foreground() == window)
        gtk_window_present_with_time(GTK_WINDOW(native->widget), lastInputTime_);
}

void NativeWindows::destroyed(Handle window)
{
    auto it = natives_.find(window);
    if (it == natives_.end())
        return;
    // Children were destroyed before their parent, so this removes one widget only.
    gtk_widget_destroy(it->second->widget);
    natives_.erase(it);
}

void NativeWindows::applyTaskbarHints(Native& native)
{
    const WindowRecord* r = record(native.handle);
    // Tool windows and owned windows have no taskbar button, unless the window asks for one; a
    // window owned by the desktop is owned by nobody.
    const bool owned = r->parent != 0 && r->parent != Context::current().desktop();
    const bool skip = !(r->exStyle & WS_EX_APPWINDOW) && ((r->exStyle & WS_EX_TOOLWINDOW) || owned);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(native.widget), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(native.widget), skip);
}

void NativeWindows::applyGeometry(Native& native)
{
    const WindowRecord* r = record(native.handle);
    const Rect rect{r->rect.left, r->rect.top, r->rect.left + atLeastOne(r->rect.width()),
                    r->rect.top + atLeastOne(r->rect.height())};
    if (native.topLevel) {
        GtkWindow* gtkWindow = GTK_WINDOW(native.widget);
        gtk_window_move(gtkWindow, rect.left, rect.top);
        gtk_window_resize(gtkWindow, rect.width(), rect.height());
        // GTK sends no request for a size it asked for last time, even when a drag has since
        // sized the window to something else (a size the window refused while the user sized
        // it): the native window is then told directly.
        GdkWindow* gdkWindow = gtk_widget_get_window(native.widget);
        if (gdkWindow && native.mapped &&
            (gdk_window_get_width(gdkWindow) != rect.width() || gdk_window_get_height(gdkWindow) != rect.height()))
            gdk_window_resize(gdkWindow, rect.width(), rect.height());
        if (!native.dragging)
            native.requested = rect;
    } else if (Native* parent = find(r->parent)) {
        gtk_layout_move(GTK_LAYOUT(parent->layout), native.widget, rect.left, rect.top);
        gtk_widget_set_size_request(native.widget, rect.width(), rect.height());
    }
}

void NativeWindows::applyVisibility(Native& native)
{
    const WindowRecord* r = record(native.handle);
    if (!r->visible) {
        gtk_widget_hide(native.widget);
        return;
    }
    if (native.topLevel) {
        // A window shown without activation must not take the focus when it is mapped.
        gtk_window_set_focus_on_map(GTK_WINDOW(native.widget), Context::current().foreground() == native.handle);
        applyGeometry(native);
        // The compositor must know the opacity when the window appears: a layered window would
        // otherwise be drawn opaque until its first opacity arrives.
        gtk_widget_realize(native.widget);
        const double opacity = opacityOf(*r);
        gtk_widget_set_opacity(native.widget, opacity);
        gdk_window_set_opacity(gtk_widget_get_window(native.widget), opacity);
    }
    gtk_widget_show(native.widget);
}

void NativeWindows::applyRegion(Native& native)
{
    const WindowRecord* r = record(native.handle);
    const bool shaped = !r->region.polygon.empty();
    const std::vector<Rect> rects = polygonRectangles(r->region.polygon);
    if (native.topLevel) {
        // Top-level windows are shaped on the X server itself: GDK clips a shape to the size the
        // window manager last confirmed, so a shape given while a window is being sized and shown
        // would reach the screen only after the window had appeared as a plain rectangle.
        GdkWindow* gdkWindow = gtk_widget_get_window(native.widget);
        Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
        const ::Window xid = GDK_WINDOW_XID(gdkWindow);
        if (!shaped) {
            XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
            return;
        }
        std::vector<XRectangle> parts;
        for (const Rect& rect : rects)
            parts.push_back(XRectangle{static_cast<short>(rect.left), static_cast<short>(rect.top),
                                       static_cast<unsigned short>(rect.width()), static_cast<unsigned short>(rect.height())});
        XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, parts.data(), static_cast<int>(parts.size()), ShapeSet,
                                Unsorted);
        return;
    }
    if (!shaped) {
        gtk_widget_shape_combine_region(native.widget, nullptr);
        return;
    }
    cairo_region_t* region = cairo_region_create();
    for (const Rect& rect : rects) {
        const cairo_rectangle_int_t part{rect.left, rect.top, rect.width(), rect.height()};
        cairo_region_union_rectangle(region, &part);
    }
    gtk_widget_shape_combine_region(native.widget, region);
    cairo_region_destroy(region);
}

double NativeWindows::opacityOf(const WindowRecord& r)
{
    // A layered window whose opacity has not been set yet is not drawn.
    if (r.exStyle & WS_EX_LAYERED)
        return r.opacity ? *r.opacity / 255.0 : 0.0;
    return 1.0;
}

void NativeWindows::applyOpacityNow(Native& native)
{
    // The toolkit applies a widget's opacity again when the window is mapped; the map handler
    // comes back here so that it is the window's own.
    if (!native.topLevel || !gtk_widget_get_realized(native.widget))
        return;
    const double opacity = opacityOf(*record(native.handle));
    gtk_widget_set_opacity(native.widget, opacity);
    gdk_window_set_opacity(gtk_widget_get_window(native.widget), opacity);
}

bool NativeWindows::applyOpacity(Handle window, std::uint8_t alpha)
{
    Native* native = find(window);
    if (!native || !native->topLevel || !gdk_screen_is_composited(gtk_widget_get_screen(native->widget)))
        return false;
    if (gtk_widget_get_realized(native->widget)) {
        gtk_widget_set_opacity(native->widget, alpha / 255.0);
        gdk_window_set_opacity(gtk_widget_get_window(native->widget), alpha / 255.0);
    }
    return true;
}

void NativeWindows::restack(Native& native)
{
    // Directly below the nearest window in front of it that has a native window; at the very
    // front when there is none.
    const std::vector<Handle>& order = Context::current().zOrder();
    auto self = std::find(order.begin(), order.end(), native.handle);
    GdkWindow* gdkWindow = gtk_widget_get_window(native.widget);
    if (self == order.end() || !gdkWindow)
        return;
    for (auto it = std::make_reverse_iterator(self); it != order.rend(); ++it) {
        const Native* front = find(*it);
        if (front && front->topLevel && gtk_widget_get_window(front->widget)) {
            gdk_window_restack(gdkWindow, gtk_widget_get_window(front->widget), FALSE);
            return;
        }
    }
    gdk_window_raise(gdkWindow);
}

void NativeWindows::beginDrag(Handle window, std::uintptr_t hitTest, std::optional<Point> pressedAt)
{
    Native* native = topLevelOf(window);
    if (!native || !native->mapped)
        return;
    // The window manager (or GTK without one) moves the window now; its configure events are the
    // truth from here on.
    native->requested.reset();
    native->dragging = true;
    // A hit posted without a position starts where the pointer is now.
    const Point screenPoint = pressedAt ? *pressedAt : pointerPosition(native->widget).value_or(Point{});
    GtkWindow* gtkWindow = GTK_WINDOW(native->widget);
    if (hitTest == HTCAPTION)
        gtk_window_begin_move_drag(gtkWindow, GDK_BUTTON_PRIMARY, screenPoint.x, screenPoint.y, lastInputTime_);
    else {
        // The window's own size is no lower bound while the user sizes it: the window says what
        // it accepts (WM_SIZING), and a size it refuses puts the bound back.
        gtk_widget_set_size_request(native->widget, 1, 1);
        gtk_window_begin_resize_drag(gtkWindow, edgeOf(hitTest), GDK_BUTTON_PRIMARY, screenPoint.x, screenPoint.y,
                                     lastInputTime_);
    }
}

GtkWindow* NativeWindows::shownTopLevel(Handle window) const
{
    Native* native = topLevelOf(window);
    return native && native->mapped ? GTK_WINDOW(native->widget) : nullptr;
}

std::optional<NativeGeometry> NativeWindows::geometry(Handle window) const
{
    const Native* native = find(window);
    GdkWindow* gdkWindow = native ? gtk_widget_get_window(native->widget) : nullptr;
    if (!gdkWindow)
        return std::nullopt;
    if (!native->topLevel) {
        // Child windows are drawn by GDK inside their top-level window; GDK knows their place.
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gdkWindow, &x, &y);
        return NativeGeometry{Rect{x, y, x + gdk_window_get_width(gdkWindow), y + gdk_window_get_height(gdkWindow)},
                              gdk_window_is_viewable(gdkWindow) != FALSE};
    }
    // Top-level windows: ask the X server itself.
    Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
    const ::Window xid = GDK_WINDOW_XID(gdkWindow);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xid, &attributes))
        return std::nullopt;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, xid, attributes.root, 0, 0, &x, &y, &child);
    return NativeGeometry{Rect{x, y, x + attributes.width, y + attributes.height}, attributes.map_state == IsViewable};
}

unsigned long NativeWindows::windowId(Handle window) const
{
    const Native* native = find(window);
    GdkWindow* gdkWindow = native && native->topLevel ? gtk_widget_get_window(native->widget) : nullptr;
    return gdkWindow ? GDK_WINDOW_XID(gdkWindow) : 0;
}

GtkWidget* NativeWindows::contentWidget(Handle window) const
{
    const Native* native = find(window);
    return native ? native->layout : nullptr;
}

void NativeWindows::configured(Native& native, const Rect& rect)
{
    if (native.requested) {
        if (*native.requested == rect)
            native.requested.reset();
        return;
    }
    // The window manager or the user moved or sized the window.
    const Handle handle = native.handle;
    Context::current().nativeMoved(handle, rect);
    if (find(handle) == &native && native.dragging && !primaryButtonHeld(native.widget))
        native.dragging = false;
}

gboolean NativeWindows::onButton(GtkWidget*, GdkEventButton* event, gpointer data)
{
    Native& native = *static_cast<Native*>(data);
    const bool left = event->button == GDK_BUTTON_PRIMARY;
    const bool right = event->button == GDK_BUTTON_SECONDARY;
    std::uint32_t message = 0;
    WParam keys = keyState(event->state);
    const WParam button = left ? MK_LBUTTON : right ? MK_RBUTTON : 0;
    // GDK reports a double click as a second press followed by a double-press event; the second
    // press becomes a plain button-down message.
    switch (event->type) {
    case GDK_BUTTON_PRESS:
        message = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : 0;
        keys |= button;
        break;
    case GDK_2BUTTON_PRESS:
        message = left ? WM_LBUTTONDBLCLK : 0;
        keys |= button;
        break;
    case GDK_BUTTON_RELEASE:
        message = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : 0;
        keys &= ~button;
        break;
    default:
        break;
    }
    if (!message)
        return FALSE;
    native.owner->lastInputTime_ = event->time;
    const Point client = screenToClient(native.handle, Point{static_cast<int>(std::floor(event->x_root)),
                                                             static_cast<int>(std::floor(event->y_root))});
    post(native.handle, message, keys, makeLParam(client.x, client.y));
    return TRUE;
}

gboolean NativeWindows::onMotion(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    Native& native = *static_cast<Native*>(data);
    // A drag the window starts from a move needs the time of the input that led to it.
    native.owner->lastInputTime_ = event->time;
    const Point client = screenToClient(native.handle, Point{static_cast<int>(std::floor(event->x_root)),
                                                             static_cast<int>(std::floor(event->y_root))});
    post(native.handle, WM_MOUSEMOVE, keyState(event->state), makeLParam(client.x, client.y));
    return TRUE;
}

gboolean NativeWindows::onDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    Context::current().nativeCloseRequested(static_cast<Native*>(data)->handle);
    return TRUE;
}

gboolean NativeWindows::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    Native& native = *static_cast<Native*>(data);
    native.owner->configured(native, Rect{event->x, event->y, event->x + event->width, event->y + event->height});
    return FALSE;
}

gboolean NativeWindows::onMap(GtkWidget*, GdkEvent*, gpointer data)
{
    Native& native = *static_cast<Native*>(data);
    native.mapped = true;
    native.owner->applyOpacityNow(native);
    return FALSE;
}

gboolean NativeWindows::onUnmap(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<Native*>(data)->mapped = false;
    return FALSE;
}

} // namespace platform::gtk
