#pragma once
// Simulated network adapters: whatever the test set, in its order; none until it sets them.

#include "../core/network_service.h"
#include "world_state.h"

namespace platform::sim {

class SimNetwork final : public NetworkService {
public:
    explicit SimNetwork(World::State& state) : s_(state) {}

    std::vector<NetworkAdapter> adapters() override { return s_.networkAdapters; }

private:
    World::State& s_;
};

} // namespace platform::sim
