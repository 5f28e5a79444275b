#pragma once
// Flicker-free drawing: the picture is composed on an off-screen canvas the size of the target
// window's client area and put on the window in one copy when the object goes.

#include "platform/canvas.h"
#include "platform/types.h"

namespace pickwren {

class CMemoryDC {
public:
    // Starts with the whole client area of `target` in the background colour of a fresh drawing
    // surface, white.
    explicit CMemoryDC(platform::Handle target);
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    // Puts the picture on the target.
    ~CMemoryDC();

    platform::Canvas& Canvas() { return m_canvas; }
    // The area drawn, in the target's client coordinates.
    const platform::Rect& Rect() const { return m_rect; }

private:
    platform::Handle m_target;
    platform::Rect m_rect;
    platform::Canvas m_canvas;
};

} // namespace pickwren
