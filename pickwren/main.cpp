// The Pickwren program: the real desktop, the program's resources, and the application object's
// whole life on the GUI thread.

#include "pickwren/frame/pickwren_app.h"
#include "pickwren/resources/resources.h"
#include "platform/gtk/desktop_app.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    platform::gtk::DesktopSession session(argc, argv, pickwren::pickwren_resource_table(), "pickwren");
    // The command line as started, after the desktop has taken out its own options.
    std::vector<std::string> arguments(argv, argv + argc);
    pickwren::CPickwrenApp app(std::move(arguments));
    return app.Run();
}
