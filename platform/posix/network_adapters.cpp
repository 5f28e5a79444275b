/*
 * Lists the host's network interfaces from a sysfs-style folder that holds one subfolder per
 * interface. Each entry needs readable type, ifindex and address files; loopback devices and
 * addresses that are not six colon-separated bytes are dropped. Interfaces backed by hardware come
 * first, then the rest, each group in ascending interface index. networkAdapters reaches this
 * through the current context's network service rather than reading the folder itself.
 */
#include "sysfs_adapters.h"

#include "../core/context.h"
#include "../core/network_service.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

namespace platform {

namespace {

// ARPHRD_LOOPBACK, the kernel's interface type of loopback devices.
constexpr long kLoopbackType = 772;

std::optional<std::string> readLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return line;
}

// The whole first line must be a number: "12" passes, while "12 " or an empty line does not.
std::optional<long> readNumber(const std::filesystem::path& file)
{
    const std::optional<std::string> line = readLine(file);
    if (!line)
        return std::nullopt;
    long value = 0;
    const char* end = line->data() + line->size();
    const auto [stop, error] = std::from_chars(line->data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// "aa:bb:cc:dd:ee:ff" exactly; longer addresses (InfiniBand, FireWire) and shorter ones (some
// tunnels) are not what the login's six-byte text can carry.
std::optional<std::array<std::uint8_t, 6>> parseAddress(const std::string& text)
{
    // Seventeen characters hold six two-digit hex pairs and five colons; pair i starts at offset i
    // * 3, so in "00:1a:2b:3c:4d:5e" pair 3 is "3c" at offset 9.
    if (text.size() != 17)
        return std::nullopt;
    std::array<std::uint8_t, 6> address{};
    for (std::size_t i = 0; i < 6; ++i) {
        const char* digits = text.data() + i * 3;
        unsigned value = 0;
        const auto [stop, error] = std::from_chars(digits, digits + 2, value, 16);
        if (error != std::errc() || stop != digits + 2 || (i < 5 && digits[2] != ':'))
            return std::nullopt;
        address[i] = static_cast<std::uint8_t>(value);
    }
    return address;
}

} // namespace

std::vector<NetworkAdapter> readNetworkAdapters(const std::string& classNet)
{
    namespace fs = std::filesystem;
    struct Found {
        bool isVirtual;
        long index;
        NetworkAdapter adapter;
    };
    std::vector<Found> found;
    std::error_code error;
    // A missing or unreadable folder sets error and leaves the loop without entries, giving an
    // empty list.
    for (const fs::directory_entry& entry : fs::directory_iterator(classNet, error)) {
        const fs::path folder = entry.path();
        const std::optional<long> type = readNumber(folder / "type");
        const std::optional<long> index = readNumber(folder / "ifindex");
        const std::optional<std::string> text = readLine(folder / "address");
        if (!type || !index || !text || *type == kLoopbackType)
            continue;
        const std::optional<std::array<std::uint8_t, 6>> address = parseAddress(*text);
        if (!address)
            continue;
        // Only an interface that a hardware device backs has the `device` link; the kernel's
        // virtual interfaces (under /sys/devices/virtual) have none.
        std::error_code linkError;
        // A failed existence check also counts as virtual.
        const bool isVirtual = !fs::exists(folder / "device", linkError);
        found.push_back({isVirtual, *index, {folder.filename().string(), *address}});
    }
    // false sorts before true, so eth0 (index 2), docker0 (virtual, index 3) and wlan0 (index 4)
    // come out as eth0, wlan0, docker0.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.isVirtual, a.index) < std::tie(b.isVirtual, b.index);
    });
    std::vector<NetworkAdapter> adapters;
    for (Found& f : found)
        adapters.push_back(std::move(f.adapter));
    return adapters;
}

std::vector<NetworkAdapter> KernelNetwork::adapters() { return readNetworkAdapters("/sys/class/net"); }

std::vector<NetworkAdapter> networkAdapters() { return Context::current().services().network.adapters(); }

} // namespace platform
