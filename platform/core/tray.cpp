// The tray icon, shown by the backend's tray.

#include "platform/tray.h"

#include "context.h"

namespace platform {

bool notifyIcon(NotifyAction action, const NotifyIconData& data)
{
    return Context::current().services().tray.notifyIcon(action, data);
}

} // namespace platform
