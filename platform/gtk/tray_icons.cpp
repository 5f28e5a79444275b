/*
 * Hands each add, modify or delete to the tray area made at construction; without a display no
 * area is made, so every request fails and no host point is reported.
 */
#include "tray_icons.h"

namespace platform::gtk {

TrayIcons::TrayIcons(const std::string& programName, bool display)
{
    if (display)
        area_ = makeDesktopTray(programName);
}

bool TrayIcons::notifyIcon(NotifyAction action, const NotifyIconData& data)
{
    if (!area_)
        return false;
    switch (action) {
    case NotifyAction::Add: return area_->add(data);
    case NotifyAction::Modify: return area_->modify(data);
    case NotifyAction::Delete: return area_->remove(data);
    }
    return false;
}

std::optional<Point> TrayIcons::takeHostPoint() { return area_ ? area_->takeHostPoint() : std::nullopt; }

} // namespace platform::gtk
