#pragma once
// Alert sounds. Called on the GUI thread only.

#include <string_view>

namespace platform {

class SoundService {
public:
    virtual ~SoundService() = default;

    // Plays a whole WAVE file asynchronously, cutting off the sound still playing; errors ignored.
    // The bytes are only valid during the call.
    virtual void playSound(std::string_view wave) = 0;
};

} // namespace platform
