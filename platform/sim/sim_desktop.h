#pragma once
// The simulated desktop: folders inside the world's scratch folder, the screen and pointer the
// test sets, and start-up services that succeed unless the test makes them fail.

#include "../core/desktop_service.h"
#include "world_state.h"

namespace platform::sim {

class SimDesktop final : public DesktopService {
public:
    explicit SimDesktop(World::State& state) : s_(state) {}

    Folders folders() override;
    Rect screenRect() override { return s_.screen; }
    Point cursorPos() override { return s_.cursor; }

    bool initSocketSupport() override { return !s_.failSocketSupport; }
    bool startSockets(int, int) override { return !s_.failSockets; }
    bool initComponentRuntime() override;
    void endComponentRuntime() override { s_.componentRuntimeActive = false; }

private:
    World::State& s_;
};

} // namespace platform::sim
