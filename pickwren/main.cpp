// The Pickwren program: the real desktop, the program's resources, and the main frame that keeps
// the push connection up, on the GUI thread until the process ends.

#include "pickwren/frame/main_frame.h"
#include "pickwren/resources/resources.h"
#include "platform/gtk/desktop_app.h"
#include "platform/loop.h"

int main(int argc, char** argv)
{
    platform::gtk::DesktopSession session(argc, argv, pickwren::pickwren_resource_table(), "pickwren");
    pickwren::CMainFrame frame(PICKWREN_PUSH_HOST);
    if (!frame.Create())
        return 1;
    return platform::run();
}
