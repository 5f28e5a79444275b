/*
 * Computes the screen rectangle left after cutting off a bottom or right taskbar, found by its
 * window class.
 */
#include "pickwren/dlg/work_area.h"

#include "platform/desktop.h"
#include "platform/window.h"

namespace pickwren {

platform::Rect WorkArea()
{
    platform::Rect area = platform::windowRect(platform::desktopWindow());
    const platform::Handle taskbar = platform::findWindow("Shell_TrayWnd", "");
    if (taskbar == 0)
        return area;
    const platform::Rect bar = platform::windowRect(taskbar);
    // A bar starting below the screen's top counts as a bottom one.
    if (bar.top > area.top)
        area.bottom = bar.top;
    else if (bar.bottom >= area.bottom && area.right <= bar.right)
        area.right = bar.left;
    return area;
}

} // namespace pickwren
