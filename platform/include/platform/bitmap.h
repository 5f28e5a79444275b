#pragma once
// Bitmaps: pictures decoded from the program's BMP resources, the same pixels for every backend.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// A pixel as 0xAARRGGBB. Pictures here are opaque: the alpha byte is always 0xFF.
using Color = std::uint32_t;

constexpr Color rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return 0xFF000000u | (static_cast<Color>(red) << 16) | (static_cast<Color>(green) << 8) | blue;
}

// Rows top to bottom, pixels left to right.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<Color> pixels;

    Color at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

// The picture of a whole BMP file; nothing when the bytes are not a BMP that can be read.
std::optional<Bitmap> decodeBitmap(std::string_view bmpFile);

// Bitmap `id` (type "BITMAP") of the program's own resources; nothing when it is missing or
// cannot be read.
std::optional<Bitmap> loadBitmap(int id);

} // namespace platform
