// Off-screen canvases and their copy to a window.

#include "platform/canvas.h"

#include "context.h"

#include <algorithm>

namespace platform {

Canvas::Canvas(int width, int height)
{
    picture_.width = std::max(width, 0);
    picture_.height = std::max(height, 0);
    picture_.pixels.assign(static_cast<std::size_t>(picture_.width) * static_cast<std::size_t>(picture_.height), rgb(0, 0, 0));
}

void Canvas::fill(const Rect& rect, Color color)
{
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.right, width());
    const int bottom = std::min(rect.bottom, height());
    if (right <= left)
        return;
    for (int y = top; y < bottom; ++y)
        std::fill_n(picture_.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width() + left, right - left, color);
}

void Canvas::drawBitmap(const Bitmap& bitmap, Point at)
{
    const int left = std::max(at.x, 0);
    const int top = std::max(at.y, 0);
    const int right = std::min(at.x + bitmap.width, width());
    const int bottom = std::min(at.y + bitmap.height, height());
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            picture_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(x)] =
                bitmap.at(x - at.x, y - at.y);
}

bool putCanvas(Handle window, const Canvas& canvas)
{
    Context* context = Context::currentOrNull();
    if (!context || !context->find(window))
        return false;
    context->services().drawing.present(window, canvas.picture());
    return true;
}

} // namespace platform
