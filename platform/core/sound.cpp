// Alert sounds, played by the backend.

#include "platform/sound.h"

#include "context.h"

namespace platform {

void playSound(std::string_view wave) { Context::current().services().sound.playSound(wave); }

} // namespace platform
