/*
 * Sizes the off-screen canvas to the target's client area at construction and copies it onto the
 * target on destruction.
 */
#include "pickwren/app/memory_dc.h"

#include "platform/window.h"

namespace pickwren {

CMemoryDC::CMemoryDC(platform::Handle target)
    : m_target(target), m_rect(platform::clientRect(target)), m_canvas(m_rect.width(), m_rect.height())
{
    m_canvas.fill(m_rect, platform::rgb(255, 255, 255));
}

CMemoryDC::~CMemoryDC() { platform::putCanvas(m_target, m_canvas); }

} // namespace pickwren
