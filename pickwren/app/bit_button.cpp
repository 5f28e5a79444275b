#include "pickwren/app/bit_button.h"

#include "platform/messages.h"
#include "platform/window.h"

namespace pickwren {

bool CBitButton::Create(const std::string& caption, std::uint32_t style, const platform::Rect& rect, platform::Handle parent,
                        int id)
{
    // Only the corner counts: the face decides the size.
    return platform::Button::create(caption, style, platform::Rect{rect.left, rect.top, rect.left, rect.top}, parent, id);
}

bool CBitButton::LoadFace(int id)
{
    auto face = platform::loadBitmap(id);
    if (!face)
        return false;
    m_image = std::move(face);
    platform::setWindowPos(handle(), 0, 0, 0, m_image->width, m_image->height,
                           platform::SWP_NOMOVE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
    if (m_firstFaceId == 0)
        m_firstFaceId = id;
    return true;
}

void CBitButton::Toggle()
{
    if (m_kind != kTwoFace || m_secondFaceId == 0)
        return;
    m_state ^= 1;
    ShowFaceOfState();
}

void CBitButton::ShowFaceOfState()
{
    if (m_kind != kTwoFace || m_secondFaceId == 0)
        return;
    LoadFace(m_state ? m_secondFaceId : m_firstFaceId);
    platform::redrawWindow(handle());
}

void CBitButton::drawItem(platform::Canvas& canvas)
{
    if (m_image)
        canvas.drawBitmap(*m_image, platform::Point{0, 0});
}

platform::LResult CBitButton::onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case platform::WM_LBUTTONUP:
        // Every release flips the state, a click or not; the button's own handling then tells
        // the parent of a click.
        m_state ^= 1;
        ShowFaceOfState();
        return platform::Button::onMessage(message, wParam, lParam);
    case platform::WM_ERASEBKGND:
        // The face covers the whole button.
        return 0;
    default:
        return platform::Button::onMessage(message, wParam, lParam);
    }
}

} // namespace pickwren
