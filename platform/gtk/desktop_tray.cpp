// The tray the backend uses. A desktop with a StatusNotifierWatcher on the session bus shows
// items exported over D-Bus, and those reach a host with left clicks (XEmbed hosts are on their
// way out of most panels); without a watcher the XEmbed tray is the fallback. Every icon has its
// item whenever the bus is there, so a watcher that appears later only needs to be told; an icon
// is in the XEmbed tray exactly while no watcher has accepted its item, so the user never sees
// it twice.

#include "notifier_item.h"
#include "tray_area.h"

#include <gio/gio.h>

#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace platform::gtk {

namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
// A point from a host belongs to the click being handled now; later questions get the pointer.
constexpr gint64 kHostPointLifeUs = 500 * 1000;

// The session bus as the environment names it. GLib would otherwise start a bus of its own
// (autolaunch) when there is none, which no host would ever be connected to.
std::optional<std::string> sessionBusAddress()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return std::string(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return std::nullopt;
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info;
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string unixAddress = std::string("unix:path=") + escaped;
    g_free(escaped);
    return unixAddress;
}

class DesktopTray final : public TrayArea {
public:
    explicit DesktopTray(const std::string& programName) : programName_(programName), xembed_(makeStatusIconTray())
    {
        const std::optional<std::string> address = sessionBusAddress();
        if (!address)
            return;
        bus_ = g_dbus_connection_new_for_address_sync(
            address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!bus_)
            return;
        address_ = *address;
        // Known at once, so the first icons go the right way; the watch keeps it up to date.
        GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned) {
            gboolean has = FALSE;
            g_variant_get(owned, "(b)", &has);
            watcher_ = has;
            g_variant_unref(owned);
        }
        watch_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, onWatcherAppeared,
                                                onWatcherVanished, this, nullptr);
    }

    ~DesktopTray() override
    {
        icons_.clear();
        if (watch_)
            g_bus_unwatch_name(watch_);
        if (bus_) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
    }

    bool add(const NotifyIconData& data) override
    {
        const Key key{data.window, data.id};
        if (icons_.count(key))
            return false;
        Entry entry;
        entry.data = data;
        entry.data.flags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        if (bus_) {
            entry.item = NotifierItem::create(address_, programName_ + "-" + std::to_string(data.id), entry.data,
                                              events(key));
            if (!entry.item && !itemPixmaps(data.icon))
                return false;
        }
        if (!entry.item || !watcher_) {
            if (!xembed_->add(entry.data))
                return false;
            entry.inXembed = true;
        }
        Entry& added = icons_.emplace(key, std::move(entry)).first->second;
        if (added.item && watcher_)
            added.item->registerWithWatcher();
        return true;
    }

    bool modify(const NotifyIconData& data) override
    {
        auto it = icons_.find(Key{data.window, data.id});
        if (it == icons_.end())
            return false;
        Entry& entry = it->second;
        if (entry.item && !entry.item->apply(data))
            return false;
        if (entry.inXembed && !xembed_->modify(data))
            return false;
        if (data.flags & NIF_MESSAGE)
            entry.data.callbackMessage = data.callbackMessage;
        if (data.flags & NIF_ICON)
            entry.data.icon = data.icon;
        if (data.flags & NIF_TIP)
            entry.data.tip = data.tip;
        return true;
    }

    bool remove(const NotifyIconData& data) override
    {
        auto it = icons_.find(Key{data.window, data.id});
        if (it == icons_.end())
            return false;
        if (it->second.inXembed)
            xembed_->remove(it->second.data);
        icons_.erase(it);
        return true;
    }

    std::optional<Point> takeHostPoint() override
    {
        std::optional<Point> point = hostPoint_;
        hostPoint_.reset();
        if (point && g_get_monotonic_time() - hostPointAt_ > kHostPointLifeUs)
            return std::nullopt;
        return point;
    }

private:
    using Key = std::pair<Handle, std::uint32_t>;
    struct Entry {
        NotifyIconData data;   // every field as it is now
        std::unique_ptr<NotifierItem> item;
        bool inXembed = false;
    };

    NotifierItem::Events events(Key key)
    {
        NotifierItem::Events events;
        events.hostPoint = [this](Point point) {
            hostPoint_ = point;
            hostPointAt_ = g_get_monotonic_time();
        };
        // The item (and so its entry) still exists when this runs: it cancels the replies still
        // under way when it goes.
        events.registration = [this, key](bool registered) {
            Entry& entry = icons_.at(key);
            if (registered && watcher_ && entry.inXembed) {
                xembed_->remove(entry.data);
                entry.inXembed = false;
            } else if (!registered && !entry.inXembed) {
                entry.inXembed = xembed_->add(entry.data);
            }
        };
        return events;
    }

    static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self)
    {
        DesktopTray& tray = *static_cast<DesktopTray*>(self);
        // The first report of a watcher that was already there when the tray started: its items
        // registered as they came.
        if (tray.watcher_)
            return;
        tray.watcher_ = true;
        // A watcher that is new (or started again) knows none of the items yet.
        for (auto& [key, entry] : tray.icons_)
            if (entry.item)
                entry.item->registerWithWatcher();
    }

    static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self)
    {
        DesktopTray& tray = *static_cast<DesktopTray*>(self);
        tray.watcher_ = false;
        for (auto& [key, entry] : tray.icons_)
            if (!entry.inXembed)
                entry.inXembed = tray.xembed_->add(entry.data);
    }

    const std::string programName_;
    std::unique_ptr<TrayArea> xembed_;
    GDBusConnection* bus_ = nullptr;
    std::string address_;
    guint watch_ = 0;
    bool watcher_ = false;
    std::map<Key, Entry> icons_;
    std::optional<Point> hostPoint_;
    gint64 hostPointAt_ = 0;
};

} // namespace

std::unique_ptr<TrayArea> makeDesktopTray(const std::string& programName)
{
    return std::make_unique<DesktopTray>(programName);
}

} // namespace platform::gtk
