// The Tacklet program: the real desktop, the program's resources, and the application object's
// whole life on the GUI thread.

#include "platform/gtk/desktop_app.h"
#include "tacklet/core/orvane_app.h"
#include "tacklet/resources/resources.h"

#include <string>

int main(int argc, char** argv)
{
    platform::gtk::DesktopSession session(argc, argv, tacklet::tacklet_resource_table(), "tacklet");
    // The main list page asks the list service on the web server for its rows. Address patterns
    // name the host without its port.
    const std::string webHost = TACKLET_WEB_HOST;
    session.allowCrossOriginReads({"http://" + webHost.substr(0, webHost.find(':')) + "/*"});
    tacklet::COrvaneApp app;
    return app.Run();
}
