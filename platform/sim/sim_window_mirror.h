#pragma once
// The simulated desktop has no native windows: the table is all there is. Opacity works while the
// test says the display can show it, and drags are recorded for the test to see.

#include "../core/window_mirror.h"
#include "world_state.h"

namespace platform::sim {

class SimWindowMirror final : public WindowMirror {
public:
    explicit SimWindowMirror(World::State& state) : s_(state) {}

    bool applyOpacity(Handle, std::uint8_t) override { return s_.opacitySupported; }
    void beginDrag(Handle window, std::uintptr_t hitTest, std::optional<Point> p) override
    {
        s_.drags.push_back({window, hitTest, p.value_or(s_.cursor)});
    }

private:
    World::State& s_;
};

} // namespace platform::sim
