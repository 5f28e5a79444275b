#pragma once
// The notification area's icons. Called on the GUI thread only.

#include "platform/tray.h"

namespace platform {

class TrayService {
public:
    virtual ~TrayService() = default;

    virtual bool notifyIcon(NotifyAction action, const NotifyIconData& data) = 0;
};

} // namespace platform
