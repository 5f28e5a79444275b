#pragma once
// Simulated network adapters: whatever the test set, in its order; none until it sets them. Host
// names resolve as the test scripted them, at once; a name it did not script is not found.

#include "../core/network_service.h"
#include "platform/errors.h"
#include "world_state.h"

namespace platform::sim {

class SimNetwork final : public NetworkService {
public:
    explicit SimNetwork(World::State& state) : s_(state) {}

    std::vector<NetworkAdapter> adapters() override { return s_.networkAdapters; }

    void lookUpHost(const std::string& host, LookupDone done) override
    {
        const auto it = s_.hostLookups.find(host);
        if (it == s_.hostLookups.end())
            done(std::nullopt, WSAHOST_NOT_FOUND);
        else
            done(it->second.address, it->second.error);
    }

private:
    World::State& s_;
};

} // namespace platform::sim
