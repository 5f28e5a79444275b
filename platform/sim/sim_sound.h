#pragma once
// Simulated sounds: each is recorded with its start on the virtual clock and the length its
// WAVE header gives, so tests see which sound cut off which.

#include "../core/sound_service.h"
#include "world_state.h"

namespace platform::sim {

class SimSound final : public SoundService {
public:
    explicit SimSound(World::State& state) : s_(state) {}

    void playSound(std::string_view wave) override;

private:
    // The program's own WAVE resource with exactly these bytes, or 0.
    int programWave(std::string_view wave) const;

    World::State& s_;
};

} // namespace platform::sim
