// BMP resources decoded once, here, so that every backend shows the same pixels.

#include "platform/bitmap.h"

#include "platform/resources.h"

#include <stb_image.h>

#include <limits>

namespace platform {

std::optional<Bitmap> decodeBitmap(std::string_view bmpFile)
{
    // The decoder reads many formats; a bitmap resource must be a BMP file.
    if (bmpFile.size() < 2 || bmpFile.substr(0, 2) != "BM" || bmpFile.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bmpFile.data()), static_cast<int>(bmpFile.size()),
                                          &width, &height, &channels, 4);
    if (!rgba)
        return std::nullopt;
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
        const stbi_uc* p = rgba + 4 * i;
        // Device pictures have no transparency: whatever alpha the file declares is dropped.
        bitmap.pixels[i] = rgb(p[0], p[1], p[2]);
    }
    stbi_image_free(rgba);
    return bitmap;
}

std::optional<Bitmap> loadBitmap(int id)
{
    const auto file = programModule().find("BITMAP", id);
    return file ? decodeBitmap(*file) : std::nullopt;
}

} // namespace platform
