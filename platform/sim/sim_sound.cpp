#include "sim_sound.h"

#include <algorithm>
#include <cstring>

namespace platform::sim {

namespace {

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// How long a RIFF/WAVE file plays: its data chunk's size over the byte rate of its format
// chunk. 0 for anything that is not such a file, as a player would refuse it.
std::int64_t waveDurationMs(std::string_view wave)
{
    if (wave.size() < 12 || wave.substr(0, 4) != "RIFF" || wave.substr(8, 4) != "WAVE")
        return 0;
    std::uint32_t byteRate = 0;
    std::optional<std::uint64_t> dataSize;
    for (std::size_t at = 12; at + 8 <= wave.size();) {
        const std::string_view id = wave.substr(at, 4);
        const std::uint64_t size = littleEndian32(wave, at + 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && size >= 12 && body + 12 <= wave.size())
            byteRate = littleEndian32(wave, body + 8);
        else if (id == "data")
            dataSize = std::min<std::uint64_t>(size, wave.size() - body);
        at = body + static_cast<std::size_t>(std::min<std::uint64_t>(size + (size & 1), wave.size() - body));
    }
    if (!dataSize || byteRate == 0)
        return 0;
    return static_cast<std::int64_t>(*dataSize * 1000 / byteRate);
}

} // namespace

void SimSound::playSound(std::string_view wave)
{
    if (!s_.sounds.empty()) {
        World::Sound& last = s_.sounds.back();
        if (!last.cutOffAt && s_.pump.now() < last.start + last.durationMs)
            last.cutOffAt = s_.pump.now();
    }
    s_.sounds.push_back({programWave(wave), s_.pump.now(), waveDurationMs(wave), std::nullopt});
}

int SimSound::programWave(std::string_view wave) const
{
    if (!s_.programResources)
        return 0;
    for (std::size_t i = 0; i < s_.programResources->count; ++i) {
        const PlatformResource& entry = s_.programResources->entries[i];
        if (std::strcmp(entry.type, "WAVE") == 0 &&
            std::string_view(reinterpret_cast<const char*>(entry.data), entry.size) == wave)
            return entry.id;
    }
    return 0;
}

} // namespace platform::sim
