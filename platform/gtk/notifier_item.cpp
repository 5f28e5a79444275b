#include "notifier_item.h"

#include "picture.h"
#include "platform/loop.h"
#include "platform/messages.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>

namespace platform::gtk {

namespace {

constexpr char kObjectPath[] = "/StatusNotifierItem";
constexpr char kInterface[] = "org.kde.StatusNotifierItem";

constexpr char kIntrospection[] =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface></node>";

// The sizes panels ask for most; a host picks the one nearest its own and scales that.
constexpr int kPixmapSizes[] = {16, 22, 32, 48};

GDBusInterfaceInfo* itemInterface()
{
    // Parsed once and kept for the life of the process.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node->interfaces[0];
}

ItemPixmap toPixmap(GdkPixbuf* source, int size)
{
    GdkPixbuf* scaled = gdk_pixbuf_get_width(source) == size && gdk_pixbuf_get_height(source) == size
                            ? GDK_PIXBUF(g_object_ref(source))
                            : gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR);
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
    g_object_unref(scaled);
    ItemPixmap pixmap{size, size, {}};
    pixmap.argb.reserve(static_cast<std::size_t>(size) * size * 4);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    for (int y = 0; y < size; ++y) {
        const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < size; ++x, p += 4)
            pixmap.argb.insert(pixmap.argb.end(), {p[3], p[0], p[1], p[2]});
    }
    g_object_unref(rgba);
    return pixmap;
}

// A call to the bus itself, waited for: the name must be ours before a watcher is told about
// it, and gone before the process may end.
bool callBus(GDBusConnection* connection, const char* method, GVariant* parameters, guint32* reply)
{
    GVariant* result = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE("(u)"),
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!result)
        return false;
    g_variant_get(result, "(u)", reply);
    g_variant_unref(result);
    return true;
}

// Bus strings must be UTF-8; anything else is replaced before it goes out.
std::string validText(const std::string& text)
{
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result = valid;
    g_free(valid);
    return result;
}

} // namespace

std::optional<std::vector<ItemPixmap>> itemPixmaps(const std::vector<unsigned char>& png)
{
    if (png.empty())
        return std::vector<ItemPixmap>{};
    GdkPixbuf* picture = decodePicture(png);
    if (!picture)
        return std::nullopt;
    std::vector<ItemPixmap> pixmaps;
    for (int size : kPixmapSizes)
        pixmaps.push_back(toPixmap(picture, size));
    g_object_unref(picture);
    return pixmaps;
}

std::unique_ptr<NotifierItem> NotifierItem::create(const std::string& address, const std::string& itemId,
                                                   const NotifyIconData& data, Events events)
{
    std::optional<std::vector<ItemPixmap>> pixmaps = itemPixmaps(data.icon);
    if (!pixmaps)
        return nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection)
        return nullptr;
    static std::atomic<unsigned> serial{0};
    std::string busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    guint32 reply = 0;
    if (!callBus(connection, "RequestName", g_variant_new("(su)", busName.c_str(), kDoNotQueue), &reply) ||
        reply != kPrimaryOwner) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        return nullptr;
    }
    std::unique_ptr<NotifierItem> item(new NotifierItem(connection, std::move(busName), itemId, std::move(events)));
    item->owner_ = data.window;
    item->iconId_ = data.id;
    item->callbackMessage_ = data.callbackMessage;
    item->png_ = data.icon;
    item->pixmaps_ = std::move(*pixmaps);
    item->tip_ = validText(data.tip);
    static const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, nullptr, {}};
    item->objectId_ = g_dbus_connection_register_object(connection, kObjectPath, itemInterface(), &vtable,
                                                        item.get(), nullptr, nullptr);
    return item->objectId_ ? std::move(item) : nullptr;
}

NotifierItem::NotifierItem(GDBusConnection* connection, std::string busName, std::string itemId, Events events)
    : connection_(connection), busName_(std::move(busName)), itemId_(validText(itemId)), events_(std::move(events)),
      pending_(g_cancellable_new())
{
}

NotifierItem::~NotifierItem()
{
    g_cancellable_cancel(pending_);
    g_object_unref(pending_);
    if (objectId_)
        g_dbus_connection_unregister_object(connection_, objectId_);
    guint32 released = 0;
    callBus(connection_, "ReleaseName", g_variant_new("(s)", busName_.c_str()), &released);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

bool NotifierItem::apply(const NotifyIconData& data)
{
    if ((data.flags & NIF_ICON) && data.icon != png_) {
        std::optional<std::vector<ItemPixmap>> pixmaps = itemPixmaps(data.icon);
        if (!pixmaps)
            return false;
        png_ = data.icon;
        pixmaps_ = std::move(*pixmaps);
        emit("NewIcon");
    }
    if ((data.flags & NIF_TIP) && validText(data.tip) != tip_) {
        tip_ = validText(data.tip);
        // The tip is the item's title too.
        emit("NewTitle");
        emit("NewToolTip");
    }
    if (data.flags & NIF_MESSAGE)
        callbackMessage_ = data.callbackMessage;
    return true;
}

void NotifierItem::registerWithWatcher()
{
    g_dbus_connection_call(connection_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                           g_variant_new("(s)", busName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, pending_,
                           onRegistered, this);
}

void NotifierItem::onRegistered(GObject* connection, GAsyncResult* result, gpointer self)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
    // A cancelled call belongs to an item that is gone.
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (reply)
        g_variant_unref(reply);
    if (error)
        g_error_free(error);
    if (!cancelled)
        static_cast<NotifierItem*>(self)->events_.registration(reply != nullptr);
}

void NotifierItem::emit(const char* signal) const
{
    g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kInterface, signal, nullptr, nullptr);
}

void NotifierItem::postMouse(std::uint32_t mouseMessage) const
{
    if (callbackMessage_)
        post(owner_, callbackMessage_, iconId_, static_cast<LParam>(mouseMessage));
}

// Hosts report a click as an activation, and a double click as two. The desktop the programs
// were written for reports a click as its press and its release, and the second click of a double
// click as a double click followed by its release, so that is what an activation becomes, and the
// second of two within the desktop's double-click time; a third starts a new click again.
void NotifierItem::activated()
{
    gint doubleClickMs = 400;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-double-click-time", &doubleClickMs, nullptr);
    const std::int64_t now = g_get_monotonic_time();
    if (lastActivation_ && now - lastActivation_ < static_cast<std::int64_t>(doubleClickMs) * 1000) {
        lastActivation_ = 0;
        postMouse(WM_LBUTTONDBLCLK);
    } else {
        lastActivation_ = now;
        postMouse(WM_LBUTTONDOWN);
    }
    postMouse(WM_LBUTTONUP);
}

void NotifierItem::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    NotifierItem& item = *static_cast<NotifierItem*>(self);
    const std::string name = method;
    if (name == "Activate") {
        item.activated();
    } else if (name == "ContextMenu") {
        // The owner opens its own menu at the cursor position it asks for; a host that knows
        // where the click was (0, 0 means it does not) has that answer.
        gint x = 0;
        gint y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        if (x || y)
            item.events_.hostPoint(Point{x, y});
        item.postMouse(WM_RBUTTONUP);
    }
    // SecondaryActivate (a middle click) and Scroll: the programs have no use for either; on
    // their own desktop a middle click on the icon reaches them as a message they ignore.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* NotifierItem::pixmapsVariant() const
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const ItemPixmap& pixmap : pixmaps_)
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1));
    return g_variant_builder_end(&builder);
}

GVariant* NotifierItem::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                      GError** error, gpointer self)
{
    const NotifierItem& item = *static_cast<NotifierItem*>(self);
    const std::string name = property;
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(item.itemId_.c_str());
    if (name == "Title")
        return g_variant_new_string(item.tip_.c_str());
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "IconName")
        return g_variant_new_string("");
    if (name == "IconPixmap")
        return item.pixmapsVariant();
    if (name == "ToolTip") {
        GVariantBuilder none;
        g_variant_builder_init(&none, G_VARIANT_TYPE("a(iiay)"));
        return g_variant_new("(sa(iiay)ss)", "", &none, item.tip_.c_str(), "");
    }
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(FALSE);
    if (name == "Menu")
        // The programs draw their own menu on ContextMenu; there is no exported menu.
        return g_variant_new_object_path("/NO_DBUSMENU");
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

} // namespace platform::gtk
