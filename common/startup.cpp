/*
 * Starts the services both programs need before their first window: socket support, then sockets
 * of version 2.2, then the component runtime. It stops at the first failure, which it reports in a
 * box captioned with the program's title.
 */
#include "common/startup.h"

#include "platform/dialogs.h"
#include "platform/resources.h"
#include "platform/services.h"

#include <string>

namespace {

void showStartupError(const std::string& text)
{
    platform::messageBox(0, text, platform::loadString(IDS_APP_TITLE), platform::Buttons::Ok);
}

} // namespace

bool StartDesktopServices()
{
    if (!platform::initSocketSupport()) {
        showStartupError(platform::loadString(IDS_SOCKETS_INIT_FAILED));
        return false;
    }
    // This failure has a fixed message rather than a string-table entry.
    if (!platform::startSockets(2, 2)) {
        showStartupError("소켓 버전이 낮습니다.1");
        return false;
    }
    if (!platform::initComponentRuntime()) {
        showStartupError(platform::loadString(IDS_OLE_INIT_FAILED));
        return false;
    }
    return true;
}
