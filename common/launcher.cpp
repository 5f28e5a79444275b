#include "common/launcher.h"

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window.h"

#include <cstdint>
#include <cstdio>
#include <zlib.h>

namespace {
// The string-table entry that holds the program's title.
constexpr int kAppTitleString = 57344;
} // namespace

bool RunAsAdmin(const std::string& file, const std::string& params)
{
    const std::uint32_t code = platform::startElevated(file, params);
    if (code == 0)
        return true;
    char text[64];
    std::snprintf(text, sizeof text, "프로그램 실행 에러 !!.\r\n0x%x", code);
    platform::messageBox(0, text, platform::loadString(kAppTitleString), platform::Buttons::Ok);
    return false;
}

std::uint32_t GetFileCrc32(const std::string& path, std::uint32_t& crc)
{
    crc = 0;
    platform::File file;
    if (const std::uint32_t code = file.open(path, platform::File::Mode::Read))
        return code;
    uLong sum = crc32(0L, Z_NULL, 0);
    unsigned char block[4096];
    for (;;) {
        const long n = file.read(block, sizeof block);
        if (n <= 0)
            break;
        sum = crc32(sum, block, static_cast<uInt>(n));
    }
    crc = static_cast<std::uint32_t>(sum);
    return 0;
}

bool FitsCommandBuffer(const std::string& command, std::size_t limit)
{
    const auto local = platform::toLocaleCharset(command);
    return local && local->size() < limit;
}

bool FileExists(const std::string& path)
{
    // A folder is no file: an update that names a folder (or no file at all, which is the program
    // folder itself) must not start anything.
    const auto local = platform::toLocaleCharset(path);
    return local && platform::fileExists(*local) && !platform::isDirectory(*local);
}

std::string GetModuleDir()
{
    const std::string path = platform::modulePath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string GetWindowsDir() { return platform::windowsFolder(); }

std::string GetTempDir() { return GetWindowsDir() + "/temp"; }

void GetWorkArea(platform::Rect& rect)
{
    rect = platform::windowRect(platform::desktopWindow());
    const platform::Handle taskbar = platform::findWindow("Shell_TrayWnd", "");
    if (!taskbar)
        return;
    // The taskbar's edge is told by its shape and which half of the screen it lies in. A bottom
    // taskbar only moves the bottom up; one on another edge takes its strip off that side, so
    // what is placed in the corner stays on the screen beside it.
    const platform::Rect bar = platform::windowRect(taskbar);
    const bool horizontal = bar.width() >= bar.height();
    // Sums of two edges, so halves are compared without dividing (or overflowing: in 64 bits).
    const auto middle = [](int a, int b) { return static_cast<std::int64_t>(a) + b; };
    if (horizontal && middle(bar.top, bar.bottom) >= middle(rect.top, rect.bottom))
        rect.bottom = bar.top;
    else if (horizontal)
        rect.top = bar.bottom;
    else if (middle(bar.left, bar.right) >= middle(rect.left, rect.right))
        rect.right = bar.left;
    else
        rect.left = bar.right;
}

void LoadResourceDll(ResourceLibrary& library, platform::Handle mainWindow, const std::string& path)
{
    if (path.empty()) {
        platform::setCurrentResourceModule(nullptr);
    } else {
        if (library.module) {
            platform::setCurrentResourceModule(nullptr);
            platform::freeResourceLibrary(library.module);
        }
        library.module = platform::loadResourceLibrary(path);
        platform::setCurrentResourceModule(library.module);
    }
    platform::redrawWindow(mainWindow);
    platform::post(mainWindow, WM_RESOURCES_CHANGED);
}
