#pragma once
// The machine's network adapters and host-name lookups. Called on the GUI thread only.

#include "platform/network_adapters.h"
#include "platform/socket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class NetworkService {
public:
    // Gets the address found, or nothing and the error code. It may be called on any thread,
    // before lookUpHost() returns included.
    using LookupDone = std::function<void(std::optional<Ipv4Address> address, std::uint32_t error)>;

    virtual ~NetworkService() = default;

    // The adapters in the order and with the filter networkAdapters() promises.
    virtual std::vector<NetworkAdapter> adapters() = 0;

    // Looks up the first IPv4 address of `host` without blocking the caller.
    virtual void lookUpHost(const std::string& host, LookupDone done) = 0;
};

// The real adapters, read from the kernel's interface folder, and the system's resolver, each
// lookup on a thread of its own (the resolver blocks).
class KernelNetwork final : public NetworkService {
public:
    KernelNetwork() = default;
    KernelNetwork(const KernelNetwork&) = delete;
    KernelNetwork& operator=(const KernelNetwork&) = delete;
    // Waits for the lookups still running.
    ~KernelNetwork() override;

    std::vector<NetworkAdapter> adapters() override;
    void lookUpHost(const std::string& host, LookupDone done) override;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::vector<Worker> workers_;
};

} // namespace platform
