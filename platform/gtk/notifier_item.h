#pragma once
// One notification-area icon as a StatusNotifierItem on the session bus: its own connection, a
// well-known name of its own and the item object at /StatusNotifierItem. A tray host finds it
// through the StatusNotifierWatcher it is registered with, reads its properties and calls its
// methods; the item turns those calls into the owner's callback messages, as the XEmbed tray does
// with clicks.

#include "platform/tray.h"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gtk {

// A picture as the item protocol carries it: ARGB32 in network byte order, row by row.
struct ItemPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
};

// The picture at the sizes hosts pick from; empty for no picture, nothing when the bytes are no
// picture.
std::optional<std::vector<ItemPixmap>> itemPixmaps(const std::vector<unsigned char>& png);

class NotifierItem {
public:
    // What the item tells its tray: the point a host gave with a call (screen coordinates), and
    // the outcome of a registration with the watcher.
    struct Events {
        std::function<void(Point)> hostPoint;
        std::function<void(bool registered)> registration;
    };

    // The item for `data` (all fields taken, whatever its flags) on a new connection to the bus
    // at `address`; null when the picture cannot be decoded or the bus refuses the connection or
    // the name.
    static std::unique_ptr<NotifierItem> create(const std::string& address, const std::string& itemId,
                                                const NotifyIconData& data, Events events);
    NotifierItem(const NotifierItem&) = delete;
    NotifierItem& operator=(const NotifierItem&) = delete;
    // Withdraws the object and the name and closes the connection before returning, so a host
    // learns at once that the icon is gone, even when the process ends right after.
    ~NotifierItem();

    // Takes the fields that `data.flags` names and tells hosts what changed; false, with nothing
    // changed, when the new picture cannot be decoded.
    bool apply(const NotifyIconData& data);
    // Asks the watcher now on the bus to show the item; the outcome arrives as `registration`.
    void registerWithWatcher();

    const std::string& busName() const { return busName_; }

private:
    NotifierItem(GDBusConnection* connection, std::string busName, std::string itemId, Events events);

    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer self);
    static void onRegistered(GObject* connection, GAsyncResult* result, gpointer self);
    void activated();
    void postMouse(std::uint32_t mouseMessage) const;
    void emit(const char* signal) const;
    GVariant* pixmapsVariant() const;

    GDBusConnection* connection_;
    const std::string busName_;
    const std::string itemId_;
    const Events events_;
    guint objectId_ = 0;
    GCancellable* pending_ = nullptr;   // cancels registration replies still under way at the end

    Handle owner_ = 0;
    std::uint32_t iconId_ = 0;
    std::uint32_t callbackMessage_ = 0;
    std::vector<unsigned char> png_;
    std::vector<ItemPixmap> pixmaps_;
    std::string tip_;
    // When the last single activation came (monotonic microseconds), 0 when the next one starts
    // a new click.
    std::int64_t lastActivation_ = 0;
};

} // namespace platform::gtk
