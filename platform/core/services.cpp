// Start-up services a program checks before it creates any window.

#include "platform/services.h"

#include "context.h"

namespace platform {

namespace {
DesktopService& desktop() { return Context::current().services().desktop; }
} // namespace

bool initSocketSupport() { return desktop().initSocketSupport(); }
bool startSockets(int major, int minor) { return desktop().startSockets(major, minor); }
bool initComponentRuntime() { return desktop().initComponentRuntime(); }
void endComponentRuntime() { desktop().endComponentRuntime(); }

} // namespace platform
