#pragma once
// Simulated pictures: the last picture put on each window is kept for the test to read.

#include "../core/drawing_service.h"
#include "world_state.h"

namespace platform::sim {

class SimDrawing final : public DrawingService {
public:
    explicit SimDrawing(World::State& state) : s_(state) {}

    void present(Handle window, const Bitmap& picture) override { s_.pictures[window] = picture; }

private:
    World::State& s_;
};

} // namespace platform::sim
