#pragma once
// Where the program's notification-area icons live on a Linux desktop: the XEmbed tray
// (GtkStatusIcon), StatusNotifierItems exported over D-Bus, and the tray that picks between them
// by what the desktop offers.

#include "platform/tray.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::gtk {

class TrayArea {
public:
    virtual ~TrayArea() = default;
    // Each fails for an icon (owner window, id) that does (add) or does not (modify, remove)
    // exist, or when the picture cannot be decoded.
    virtual bool add(const NotifyIconData& data) = 0;
    virtual bool modify(const NotifyIconData& data) = 0;
    virtual bool remove(const NotifyIconData& data) = 0;
    // Where a tray host said the user just clicked, when it said so; taken once. An owner that
    // asks for the cursor position while handling that click gets this point, which is right
    // even where the pointer position cannot be read.
    virtual std::optional<Point> takeHostPoint() { return std::nullopt; }
};

// Icons in the XEmbed system tray.
std::unique_ptr<TrayArea> makeStatusIconTray();

// Icons as StatusNotifierItems while the session bus has a StatusNotifierWatcher, in the XEmbed
// tray while it has none (and without a session bus at all). `programName` identifies the items.
std::unique_ptr<TrayArea> makeDesktopTray(const std::string& programName);

} // namespace platform::gtk
