#pragma once
// The simulated notification area: one icon at most, every request recorded, and failures when
// the test asks for them.

#include "../core/tray_service.h"
#include "world_state.h"

namespace platform::sim {

class SimTray final : public TrayService {
public:
    explicit SimTray(World::State& state) : s_(state) {}

    bool notifyIcon(NotifyAction action, const NotifyIconData& data) override;

private:
    World::State& s_;
};

} // namespace platform::sim
