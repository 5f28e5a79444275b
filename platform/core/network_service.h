#pragma once
// The machine's network adapters. Called on the GUI thread only.

#include "platform/network_adapters.h"

#include <vector>

namespace platform {

class NetworkService {
public:
    virtual ~NetworkService() = default;

    // The adapters in the order and with the filter networkAdapters() promises.
    virtual std::vector<NetworkAdapter> adapters() = 0;
};

// The real adapters, read from the kernel's interface folder.
class KernelNetwork final : public NetworkService {
public:
    std::vector<NetworkAdapter> adapters() override;
};

} // namespace platform
