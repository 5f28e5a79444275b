#include "sim_tray.h"

namespace platform::sim {

bool SimTray::notifyIcon(NotifyAction action, const NotifyIconData& data)
{
    s_.tray.push_back({action, data});
    if (s_.failTray)
        return false;
    switch (action) {
    case NotifyAction::Add:
        if (s_.icon)
            return false;
        s_.icon = data;
        break;
    case NotifyAction::Modify:
        if (!s_.icon)
            return false;
        if (data.flags & NIF_ICON)
            s_.icon->icon = data.icon;
        if (data.flags & NIF_TIP)
            s_.icon->tip = data.tip;
        if (data.flags & NIF_MESSAGE)
            s_.icon->callbackMessage = data.callbackMessage;
        break;
    case NotifyAction::Delete:
        if (!s_.icon)
            return false;
        s_.icon.reset();
        break;
    }
    return true;
}

} // namespace platform::sim
