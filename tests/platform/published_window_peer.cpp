// A program instance for the cross-process test of published windows, on the real desktop:
// shows and publishes a window with the class and title given on its command line, taking
// WM_USER+4 from other processes, and reports on its standard output: "ready" once another
// process can find the window, then "got <wParam> <lParam>" for the first WM_USER+4, after which
// it ends.

#include "platform/desktop.h"
#include "platform/gtk/desktop_app.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/window.h"

#include <cstdio>
#include <string>

namespace {

class Target : public platform::Window {
protected:
    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override
    {
        if (message == platform::WM_USER + 4) {
            std::printf("got %ju %jd\n", static_cast<std::uintmax_t>(wParam), static_cast<std::intmax_t>(lParam));
            std::fflush(stdout);
            platform::quit(0);
        }
        return defaultHandling(message, wParam, lParam);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    platform::CreateParams params;
    params.className = argv[1];
    params.title = argv[2];
    params.style = platform::WS_POPUP | platform::WS_VISIBLE;
    params.rect = {10, 10, 170, 40};
    platform::gtk::DesktopSession session(argc, argv, nullptr, "published-window-peer");
    Target window;
    if (!window.create(params) || !platform::publishWindow(window.handle(), {platform::WM_USER + 4}))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return platform::run();
}
