#pragma once
// Reading the network adapters from the kernel's interface folder, with the folder as a
// parameter so that tests can read a tree they built.

#include "platform/network_adapters.h"

#include <string>
#include <vector>

namespace platform {

// The adapters below `classNet` (normally "/sys/class/net"), ordered and filtered as
// networkAdapters() promises. Each interface's folder has the files `address`, `ifindex` and
// `type`, and a `device` link when a hardware device backs it.
std::vector<NetworkAdapter> readNetworkAdapters(const std::string& classNet);

} // namespace platform
