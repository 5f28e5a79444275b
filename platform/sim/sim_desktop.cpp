/*
 * Builds the program's folders under the world's root, and starts the component runtime unless the
 * test makes it fail.
 */
#include "sim_desktop.h"

namespace platform::sim {

Folders SimDesktop::folders()
{
    return Folders{s_.root + "/program/" + s_.programName, s_.root + "/windows", s_.root + "/windows/system32",
                   s_.root + "/desktop", s_.runtimeFolder};
}

bool SimDesktop::initComponentRuntime()
{
    s_.componentRuntimeActive = !s_.failComponentRuntime;
    return s_.componentRuntimeActive;
}

} // namespace platform::sim
