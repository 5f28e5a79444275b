// GtkStatusIcon is deprecated in GTK 3 but is still the way to reach an XEmbed tray host, which
// delivers left, right and double clicks. The deprecation warnings are silenced in this file only.

#include "picture.h"
#include "tray_area.h"

#include "platform/loop.h"
#include "platform/messages.h"

#include <gtk/gtk.h>

#include <map>

namespace platform::gtk {

namespace {

// Keeps one GtkStatusIcon for each (owner window, id); each Icon lives on the heap so the pointer
// handed to its signal handlers stays valid while the map changes.
class StatusIconTray final : public TrayArea {
public:

    // Drops the reference each icon's widget holds from its creation in add.
    ~StatusIconTray() override
    {
        for (auto& [key, icon] : icons_)
            g_object_unref(icon->widget);
    }

    bool add(const NotifyIconData& data) override
    {
        const Key key{data.window, data.id};
        // A duplicate key fails and leaves the existing icon untouched.
        if (icons_.count(key))
            return false;
        auto icon = std::make_unique<Icon>();
        icon->owner = data.window;
        icon->id = data.id;
        // The icon is created hidden and shown only after its picture, tip and handlers are in
        // place.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        icon->widget = GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, "visible", FALSE, nullptr));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!apply(*icon, data)) {
            // When the picture cannot be decoded, the new widget is released and the map stays
            // unchanged.
            g_object_unref(icon->widget);
            return false;
        }
        // Presses and releases both go to onButton, which tells them apart by event type;
        // icon.get() stays valid after the unique_ptr moves into the map.
        g_signal_connect(icon->widget, "button-press-event", G_CALLBACK(onButton), icon.get());
        g_signal_connect(icon->widget, "button-release-event", G_CALLBACK(onButton), icon.get());
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_status_icon_set_visible(icon->widget, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        icons_.emplace(key, std::move(icon));
        return true;
    }

    bool modify(const NotifyIconData& data) override
    {
        auto it = icons_.find(Key{data.window, data.id});
        // Fails for an unknown key or an undecodable picture; in the second case nothing changes,
        // since the picture is applied before the tip and the message.
        return it != icons_.end() && apply(*it->second, data);
    }

    bool remove(const NotifyIconData& data) override
    {
        auto it = icons_.find(Key{data.window, data.id});
        if (it == icons_.end())
            return false;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_status_icon_set_visible(it->second->widget, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(it->second->widget);
        icons_.erase(it);
        return true;
    }

private:
    using Key = std::pair<Handle, std::uint32_t>;
    struct Icon {
        GtkStatusIcon* widget = nullptr;
        Handle owner = 0;
        std::uint32_t id = 0;
        std::uint32_t callbackMessage = 0;
    };

    // Changes only the fields named in data.flags; with NIF_ICON and an empty icon, a null pixbuf
    // is set instead of failing.
    static bool apply(Icon& icon, const NotifyIconData& data)
    {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (data.flags & NIF_ICON) {
            GdkPixbuf* picture = nullptr;
            if (!data.icon.empty() && !(picture = decodePicture(data.icon)))
                return false;
            gtk_status_icon_set_from_pixbuf(icon.widget, picture);
            if (picture)
                g_object_unref(picture);
        }
        if (data.flags & NIF_TIP)
            gtk_status_icon_set_tooltip_text(icon.widget, data.tip.c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (data.flags & NIF_MESSAGE)
            icon.callbackMessage = data.callbackMessage;
        return true;
    }

    // The owner learns of clicks as its callback message: wParam the icon id, lParam the mouse
    // message, as the desktop the programs were written for reports them.
    static gboolean onButton(GtkStatusIcon*, GdkEventButton* event, gpointer data)
    {
        const Icon& icon = *static_cast<Icon*>(data);
        std::uint32_t mouseMessage = 0;
        // Left press, left release and left double press become down, up and double-click; the
        // right button reports only its release; anything else is ignored.
        if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS)
            mouseMessage = WM_LBUTTONDOWN;
        else if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_RELEASE)
            mouseMessage = WM_LBUTTONUP;
        else if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_2BUTTON_PRESS)
            mouseMessage = WM_LBUTTONDBLCLK;
        else if (event->button == GDK_BUTTON_SECONDARY && event->type == GDK_BUTTON_RELEASE)
            mouseMessage = WM_RBUTTONUP;
        // An icon never given NIF_MESSAGE has callbackMessage 0 and posts nothing.
        if (mouseMessage && icon.callbackMessage)
            post(icon.owner, icon.callbackMessage, icon.id, static_cast<LParam>(mouseMessage));
        // FALSE lets GTK go on with its own handling of the event.
        return FALSE;
    }

    std::map<Key, std::unique_ptr<Icon>> icons_;
};

} // namespace

std::unique_ptr<TrayArea> makeStatusIconTray() { return std::make_unique<StatusIconTray>(); }

} // namespace platform::gtk
