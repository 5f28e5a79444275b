#pragma once
// The machine's network adapters, for the address a PC identifies itself with.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
    std::string name;                      // the interface's name, e.g. "eth0"
    std::array<std::uint8_t, 6> address{};  // its hardware address

    bool operator==(const NetworkAdapter&) const = default;
};

// The interfaces with a 6-byte hardware address, loopback excluded: those backed by a hardware
// device first, then the virtual ones (bridges, tunnels, containers), each group in
// interface-index order. The first entry is therefore the network card's, and it stays the same
// when a virtual interface comes or goes. Empty when there is none or the list cannot be read.
std::vector<NetworkAdapter> networkAdapters();

} // namespace platform
