#pragma once
// Off-screen drawing: a picture is composed on a canvas and then put on a window in one copy, so
// the screen never shows a half-drawn state.

#include "platform/bitmap.h"
#include "platform/types.h"

namespace platform {

class Canvas {
public:
    // A canvas of `width` x `height` pixels, all black.
    Canvas(int width, int height);

    int width() const { return picture_.width; }
    int height() const { return picture_.height; }
    const Bitmap& picture() const { return picture_; }
    Color pixel(Point p) const { return picture_.at(p.x, p.y); }

    // Both operations clip to the canvas: parts outside it are left out.
    void fill(const Rect& rect, Color color);
    void drawBitmap(const Bitmap& bitmap, Point at);

private:
    Bitmap picture_;
};

// Shows `canvas` as the client area of `window`, from its top-left corner, replacing what the
// window showed before in one step. False for a handle that names no window.
bool putCanvas(Handle window, const Canvas& canvas);

} // namespace platform
