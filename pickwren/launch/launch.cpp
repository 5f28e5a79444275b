#include "pickwren/launch/launch.h"

#include "common/launcher.h"
#include "common/packet.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window.h"

#include <cstdint>

namespace pickwren {

namespace {

constexpr const char* kDefaultUpdater = "RVU.exe";
constexpr const char* kReinstallText = "파일에 손상이 있습니다. Pickwren를 다시 설치해 주세요!";
constexpr int kAlertWidth = 300;
constexpr int kAlertHeight = 150;
// A plain start's command line, with its terminator, must fit this many bytes in the locale's
// character set.
constexpr std::size_t kCommandBuffer = 512;

std::string targetFolder(const std::string& path)
{
    // Only the exact words name the system's folders; "sys" is a folder of that name.
    if (path.empty())
        return GetModuleDir();
    if (path == "SYS")
        return platform::systemFolder();
    if (path == "WIN")
        return platform::windowsFolder();
    return path;
}

// Whether the file at `path` is the one the request expects. A request without a checksum, and
// a file that cannot be read, are taken as they are.
bool intact(const std::string& path, int expected)
{
    if (expected == 0)
        return true;
    std::uint32_t crc = 0;
    if (GetFileCrc32(path, crc) != 0)
        return true;
    return static_cast<std::int32_t>(crc) == expected;
}

std::string reinstallAlertPacket()
{
    const platform::Rect desktop = platform::windowRect(platform::desktopWindow());
    Packet alert(0);
    alert.AddTag("p_tit", kReinstallText);
    alert.AddTagInt("XX", (desktop.width() - kAlertWidth) / 2);
    alert.AddTagInt("YY", (desktop.height() - kAlertHeight) / 2);
    alert.AddTagInt("WW", kAlertWidth);
    alert.AddTagInt("HH", kAlertHeight);
    return alert.GetText();
}

} // namespace

int LaunchFromPacket(const std::string& text, const LaunchAddresses& addresses, const ReinstallAlert& alert)
{
    const Packet request(text);
    bool elevate = request.GetTagInt("RUNASADMIN", 0) != 0;
    std::string target = targetFolder(request.GetTag("PATH", "")) + "/" + request.GetTag("EXEFILE", "");
    std::string params = request.GetTag("PARAM", "");

    if (!FileExists(target) || !intact(target, request.GetTagInt("CRC", 0))) {
        // The program asked for is missing or damaged: the updater repairs the installation.
        target = GetModuleDir() + "/" + request.GetTag("UPDFILE", kDefaultUpdater);
        if (!FileExists(target)) {
            std::string packet = reinstallAlertPacket();
            alert(packet);
            platform::openWithDesktop(request.GetTag("INSTALLURL", addresses.installation));
            return 0;
        }
        elevate = true;
        params = request.GetTag("UPDPARAM", addresses.update);
    }

    if (elevate && platform::osMajorVersion() >= 6)
        return RunAsAdmin(target, params) ? 1 : 0;
    // The path is not quoted: the command line is split at its first blank, as it always was.
    const std::string command = target + " " + params;
    if (!FitsCommandBuffer(command, kCommandBuffer))
        return 0;
    platform::startProgram(command, true);
    return 1;
}

} // namespace pickwren
