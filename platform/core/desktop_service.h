#pragma once
// The desktop a program runs on: its folders, the screen and the pointer, and the start-up
// services a program checks before it creates any window. Called on the GUI thread only.

#include "platform/types.h"

#include <string>

namespace platform {

struct Folders {
    std::string modulePath;      // the program file
    std::string windowsFolder;
    std::string systemFolder;
    std::string desktopFolder;
    std::string runtimeFolder;   // per-user private folder for named mutexes and published windows
};

class DesktopService {
public:
    virtual ~DesktopService() = default;

    virtual Folders folders() = 0;
    virtual Rect screenRect() = 0;
    virtual Point cursorPos() = 0;

    virtual bool initSocketSupport() = 0;
    virtual bool startSockets(int major, int minor) = 0;
    virtual bool initComponentRuntime() = 0;
    virtual void endComponentRuntime() = 0;
};

} // namespace platform
