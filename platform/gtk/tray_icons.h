#pragma once
// The program's notification-area icons on the desktop's tray; without a display there is no
// tray and every request fails. Called on the GUI thread only.

#include "../core/tray_service.h"
#include "tray_area.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::gtk {

class TrayIcons final : public TrayService {
public:
    TrayIcons(const std::string& programName, bool display);

    bool notifyIcon(NotifyAction action, const NotifyIconData& data) override;

    // Where a tray host said the user just clicked, when it said so; taken once.
    std::optional<Point> takeHostPoint();

private:
    std::unique_ptr<TrayArea> area_;
};

} // namespace platform::gtk
