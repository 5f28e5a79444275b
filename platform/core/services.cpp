// The layer's entry points that the backend's services answer: start-up services, dialogs, programs, the
// tray, sounds, folders.

#include "context.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/sound.h"
#include "platform/tray.h"

namespace platform {

namespace {
const Services& services() { return Context::current().services(); }
} // namespace

bool initSocketSupport() { return services().desktop.initSocketSupport(); }
bool startSockets(int major, int minor) { return services().desktop.startSockets(major, minor); }
bool initComponentRuntime() { return services().desktop.initComponentRuntime(); }
void endComponentRuntime() { services().desktop.endComponentRuntime(); }

int messageBox(Handle owner, const std::string& text, const std::string& caption, Buttons buttons)
{
    return services().dialogs.messageBox(owner, text, caption, buttons);
}

std::uint32_t startProgram(const std::string& commandLine, bool showWindow)
{
    return services().processes.startProgram(commandLine, showWindow);
}

std::uint32_t startElevated(const std::string& file, const std::string& params)
{
    return services().processes.startElevated(file, params);
}

std::uint32_t openWithDesktop(const std::string& target) { return services().processes.openWithDesktop(target); }

int osMajorVersion() { return services().processes.osMajorVersion(); }

bool notifyIcon(NotifyAction action, const NotifyIconData& data) { return services().tray.notifyIcon(action, data); }

void playSound(std::string_view wave) { services().sound.playSound(wave); }

std::string modulePath() { return services().desktop.folders().modulePath; }
std::string windowsFolder() { return services().desktop.folders().windowsFolder; }

std::string systemFolder()
{
    const std::string folder = services().desktop.folders().systemFolder;
    createDirectory(folder);
    return folder;
}

std::string desktopFolder()
{
    const std::string folder = services().desktop.folders().desktopFolder;
    createDirectory(folder);
    return folder;
}

} // namespace platform
