/*
 * Packs a cross-process post into a fixed record and back, and names the socket a published window
 * listens on. encode and decode share one Layout, so field order and widths match on both ends,
 * and decode applies the same range check as mayCross.
 */
#include "cross_post.h"

#include "platform/messages.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Tells a record from stray bytes, and a later layout from this one.
constexpr std::uint32_t kMagic = 0x31505857;   // "WXP1"
constexpr std::uint32_t kLastProgramMessage = 0xBFFF;

struct Layout {
    std::uint32_t magic;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
};
// Fields of 4, 4, 8 and 8 bytes leave no padding, so Layout is exactly kSize bytes.
static_assert(sizeof(Layout) == CrossPost::kSize);

} // namespace

bool CrossPost::mayCross(std::uint32_t message) { return message >= WM_USER && message <= kLastProgramMessage; }

CrossPost::Bytes CrossPost::encode() const
{
    const Layout layout{kMagic, message, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)};
    Bytes bytes;
    std::memcpy(bytes.data(), &layout, kSize);
    return bytes;
}

std::optional<CrossPost> CrossPost::decode(const Bytes& bytes)
{
    Layout layout;
    std::memcpy(&layout, bytes.data(), kSize);
    // The bytes come from another process, so the tag and the message range are checked again on
    // receipt.
    if (layout.magic != kMagic || !mayCross(layout.message))
        return std::nullopt;
    return CrossPost{layout.message, static_cast<WParam>(layout.wParam), static_cast<LParam>(layout.lParam)};
}

std::string publishedWindowName(const std::string& className, const std::string& title)
{
    // 64-bit FNV-1a over both texts, with a separator no text holds.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    };
    for (unsigned char c : className)
        mix(c);
    // The zero byte between the texts keeps ("ab", "c") and ("a", "bc") from hashing alike.
    mix(0);
    for (unsigned char c : title)
        mix(c);
    char name[32];
    // 7 + 16 + 5 characters and the terminator need 29 of the 32 bytes.
    std::snprintf(name, sizeof name, "window-%016llx.sock", static_cast<unsigned long long>(hash));
    return name;
}

} // namespace platform
