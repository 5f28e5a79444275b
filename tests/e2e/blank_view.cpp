// The web engine's floor: a program on the desktop backend with one window and one browser
// control showing a blank page, made as the programs make theirs, and nothing else. Its memory
// beside a program's shows what the program costs over the engine it cannot do without.
//
// Runs until it is sent SIGTERM or SIGINT (the session then ends the loop).

#include "platform/browser.h"
#include "platform/gtk/desktop_app.h"
#include "platform/loop.h"
#include "platform/window.h"

#include <cstdio>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class BlankWindow : public platform::Window {
public:
    bool open()
    {
        platform::CreateParams params;
        params.className = "BlankView";
        params.title = "BlankView";
        params.style = platform::WS_POPUP;
        params.rect = {0, 0, kWidth, kHeight};
        if (!create(params) || !browser_.create(handle(), 1, platform::clientRect(handle()), true) ||
            !browser_.navigate("about:blank"))
            return false;
        platform::showWindow(handle(), platform::Show::NoActivate);   // answers whether it was shown before
        return true;
    }

private:
    platform::Browser browser_;
};

} // namespace

int main(int argc, char** argv)
{
    platform::gtk::DesktopSession session(argc, argv, nullptr, "blank_view");
    if (!session.hasDisplay()) {
        std::fprintf(stderr, "blank_view: no display\n");
        return 1;
    }
    BlankWindow window;
    if (!window.open()) {
        std::fprintf(stderr, "blank_view: the window or its browser could not be made\n");
        return 1;
    }
    return platform::run();
}
