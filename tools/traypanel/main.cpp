// traypanel: the notification area of a desktop that has none (a bare X server such as Xvfb),
// for the demo. It takes the icons that programs register on the session bus and, when asked,
// clicks the first one as a user would.

#include "traypanel/tray_watcher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr const char* kUsage =
    "usage: traypanel [--click-after SECONDS] [--at X Y]\n"
    "\n"
    "  --click-after SECONDS  left-click the first registered icon this long after it\n"
    "                         registered (default: never)\n"
    "  --at X Y               the screen point the click is reported at (default 0 0)\n";

} // namespace

int main(int argc, char** argv)
{
    long clickAfter = -1;
    int x = 0, y = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--click-after") && i + 1 < argc) {
            clickAfter = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--at") && i + 2 < argc) {
            x = std::atoi(argv[++i]);
            y = std::atoi(argv[++i]);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    traypanel::TrayWatcher watcher;
    if (!watcher.running()) {
        std::fprintf(stderr, "traypanel: no session bus, or another panel owns the watcher's name\n");
        return 1;
    }
    std::optional<std::string> item;
    while (!(item = watcher.waitForItem(std::chrono::hours(1)))) {
    }
    std::printf("traypanel: icon %s\n", item->c_str());
    std::fflush(stdout);
    if (clickAfter >= 0) {
        std::this_thread::sleep_for(std::chrono::seconds(clickAfter));
        std::printf("traypanel: click %s\n", watcher.activate(*item, x, y) ? "delivered" : "failed");
        std::fflush(stdout);
    }
    // Stays the panel until it is ended, so the icon keeps its place.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
