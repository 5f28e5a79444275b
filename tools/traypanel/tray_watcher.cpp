/*
 * Runs a StatusNotifierWatcher on the session bus from a GLib main context served on its own
 * thread. The constructor starts serve() and blocks until it has connected, exported the watcher
 * object and asked for the well-known name, so running() is settled when construction ends. Bus
 * callbacks run on that thread and append icon bus names to items_ under mutex_, waking
 * waitForItem through changed_. waitUntilGone and the click methods make blocking calls on the
 * same connection from the caller's thread, and do nothing unless the name was won. The destructor
 * quits the loop and joins before Bus closes the connection.
 */
#include "traypanel/tray_watcher.h"

#include <gio/gio.h>

#include <cstdlib>
#include <thread>

namespace traypanel {

namespace {

// The well-known name requested through RequestName; owning it is what running_ reports.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
// Only the first interface of this node is exported, with the vtable in serve().
constexpr char kWatcherXml[] = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

} // namespace

// Owns the private context, the loop that runs on it and the connection; the connection is closed
// and released before the loop and context.
struct TrayWatcher::Bus {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    ~Bus()
    {
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

TrayWatcher::TrayWatcher() : bus_(std::make_unique<Bus>())
{
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
}

TrayWatcher::~TrayWatcher()
{
    g_main_loop_quit(bus_->loop);
    thread_.join();
}

void TrayWatcher::serve()
{
    // Made thread-default before the object is registered, so the vtable callbacks are dispatched
    // on this context by this thread's loop.
    g_main_context_push_thread_default(bus_->context);
    // A connection of its own, to the session's bus only (never one started for the occasion):
    // the watcher's name goes with it when the watcher ends.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // With the variable unset or empty there is no connection, nothing is exported and running_
    // stays false.
    if (address && *address)
        bus_->connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    // Zero means no object was registered, so there is nothing to unregister after the loop ends.
    guint object = 0;
    if (bus_->connection) {
        // Static because the vtable must outlive the registration; the third entry (set_property)
        // is null, so properties are read-only.
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
                auto* watcher = static_cast<TrayWatcher*>(self);
                // Any other method, such as RegisterStatusNotifierHost, only gets an empty reply.
                if (g_str_equal(method, "RegisterStatusNotifierItem")) {
                    const gchar* service = nullptr;
                    g_variant_get(parameters, "(&s)", &service);
                    // An item may name itself by its object path; its bus name is then the sender.
                    std::lock_guard lock(watcher->mutex_);
                    // Kept in registration order, duplicates included. Example: service
                    // "/StatusNotifierItem" sent by ":1.42" is stored as ":1.42".
                    watcher->items_.push_back(service[0] == '/' ? sender : service);
                    watcher->changed_.notify_all();
                }
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
               gpointer self) -> GVariant* {
                auto* watcher = static_cast<TrayWatcher*>(self);
                if (g_str_equal(property, "IsStatusNotifierHostRegistered"))
                    return g_variant_new_boolean(TRUE);
                if (g_str_equal(property, "ProtocolVersion"))
                    return g_variant_new_int32(0);
                // Every other property name reaching here is RegisteredStatusNotifierItems,
                // answered with the recorded names.
                GVariantBuilder names;
                g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
                std::lock_guard lock(watcher->mutex_);
                for (const std::string& item : watcher->items_)
                    g_variant_builder_add(&names, "s", item.c_str());
                return g_variant_builder_end(&names);
            },
            nullptr,
            {}};
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        object = g_dbus_connection_register_object(bus_->connection, "/StatusNotifierWatcher", node->interfaces[0],
                                                   &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", kWatcherName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr);
        // If RequestName fails there is no reply and running_ stays false.
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            running_ = result == 1;   // the primary owner
            g_variant_unref(reply);
        }
    }
    {
        // Set even when connecting failed, so the constructor's wait always ends.
        std::lock_guard lock(mutex_);
        started_ = true;
        changed_.notify_all();
    }
    // Dispatches bus callbacks until the destructor quits the loop.
    g_main_loop_run(bus_->loop);
    if (object)
        g_dbus_connection_unregister_object(bus_->connection, object);
    g_main_context_pop_thread_default(bus_->context);
}

std::optional<std::string> TrayWatcher::waitForItem(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // Returns the first name ever registered, so repeated calls give the same item.
    if (!changed_.wait_for(lock, timeout, [this] { return !items_.empty(); }))
        return std::nullopt;
    return items_.front();
}

bool TrayWatcher::waitUntilGone(const std::string& item, std::chrono::milliseconds timeout)
{
    if (!running_)
        return false;
    // The name is checked at least once, even with a zero timeout, then every 20 ms until the
    // deadline.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", item.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr);
        // Starts as owned, so a failed NameHasOwner call counts as still present and polling goes
        // on.
        gboolean owned = TRUE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        if (!owned)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TrayWatcher::activate(const std::string& item, int x, int y) { return call(item, "Activate", x, y); }

bool TrayWatcher::contextMenu(const std::string& item, int x, int y) { return call(item, "ContextMenu", x, y); }

// Calls the item's StatusNotifierItem method with the point, allowing five seconds; any reply
// counts as success and the error text is dropped.
bool TrayWatcher::call(const std::string& item, const char* method, int x, int y)
{
    if (!running_)
        return false;
    GError* error = nullptr;
    // A null reply type accepts a reply of any signature.
    GVariant* reply = g_dbus_connection_call_sync(bus_->connection, item.c_str(), "/StatusNotifierItem",
                                                  "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", x, y),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (error)
        g_error_free(error);
    if (reply)
        g_variant_unref(reply);
    return reply != nullptr;
}

} // namespace traypanel
