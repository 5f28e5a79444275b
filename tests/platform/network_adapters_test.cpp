/*
 * Builds a folder tree laid out like /sys/class/net under the simulated world's root, with type,
 * ifindex and address files for each interface and a device link for those marked hardware, then
 * checks what readNetworkAdapters returns from it. The expected list holds only the entries whose
 * type is 1 and whose ifindex is all digits. Those with a device link come first, and each group
 * is ordered by ifindex: wlan0 (3) and eth0 (4), then veth7 (2) and br0 (7). A folder that does
 * not exist gives an empty list.
 */
#include "posix/sysfs_adapters.h"

#include "platform/sim/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds an interface folder as the kernel shows it below /sys/class/net.
struct Interface {
    // Every field is kept as raw text so that a malformed value, such as the ifindex "1x", can be
    // written.
    std::string name;
    std::string type;
    std::string ifindex;
    std::string address;
    bool hardware;
};

// Adds a trailing newline, as the kernel's files have, so the reader must strip it before parsing.
void write(const fs::path& file, const std::string& line)
{
    std::ofstream(file) << line << "\n";
}

TEST(NetworkAdapters, HardwareFirstThenVirtualEachByIndex)
{
    platform::sim::World world;
    const fs::path classNet = fs::path(world.root()) / "class-net";
    const fs::path devices = fs::path(world.root()) / "devices";
    const std::vector<Interface> interfaces = {
        {"lo", "772", "1", "00:00:00:00:00:00", false},
        {"veth7", "1", "2", "92:15:26:51:8f:93", false},
        {"wlan0", "1", "3", "00:1a:2b:3c:4d:5e", true},
        {"eth0", "1", "4", "02:FC:00:00:00:01", true},
        {"ib0", "32", "5", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0e:b3:4d", true},
        {"tun0", "65534", "6", "", false},
        {"br0", "1", "7", "d6:a1:7a:25:f9:4c", false},
        {"docker0", "1", "1x", "aa:bb:cc:dd:ee:ff", false},
    };
    for (const Interface& i : interfaces) {
        const fs::path folder = classNet / i.name;
        fs::create_directories(folder);
        write(folder / "type", i.type);
        write(folder / "ifindex", i.ifindex);
        write(folder / "address", i.address);
        if (i.hardware) {
            fs::create_directories(devices / i.name);
            // The device link is the only thing that marks an interface as hardware here; nothing
            // else differs between wlan0 and veth7.
            fs::create_directory_symlink(devices / i.name, folder / "device");
        }
    }
    // Listed in the order the folder happens to give them; only the sort may decide.
    const std::vector<platform::NetworkAdapter> expected = {
        {"wlan0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"eth0", {0x02, 0xFC, 0x00, 0x00, 0x00, 0x01}},
        {"veth7", {0x92, 0x15, 0x26, 0x51, 0x8F, 0x93}},
        {"br0", {0xD6, 0xA1, 0x7A, 0x25, 0xF9, 0x4C}},
    };
    EXPECT_EQ(platform::readNetworkAdapters(classNet.string()), expected);
}

TEST(NetworkAdapters, AMissingFolderGivesNone)
{
    platform::sim::World world;
    EXPECT_TRUE(platform::readNetworkAdapters(world.root() + "/no-such-folder").empty());
}

} // namespace
