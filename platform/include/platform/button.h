#pragma once
// Owner-drawn push buttons: child windows of class "Button" whose face their object draws. A left
// press captures the mouse, so the release reaches the button wherever it happens; a release over
// the button tells the parent with WM_COMMAND and BN_CLICKED.

#include "platform/canvas.h"
#include "platform/window.h"

#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::uint32_t BS_OWNERDRAW = 0x0000000Bu;
// The notification code in the high word of WM_COMMAND's wParam.
inline constexpr std::uint16_t BN_CLICKED = 0;

class Button : public Window {
public:
    using Window::create;
    // Creates the button as child `id` of `parent`; `rect` is in the parent's client coordinates.
    // The style always includes BS_OWNERDRAW.
    bool create(const std::string& caption, std::uint32_t style, const Rect& rect, Handle parent, int id);

protected:
    // Draws the whole face; the canvas has the button's size and is put on the screen afterwards.
    virtual void drawItem(Canvas& canvas) = 0;

    // The button's own handling: painting through drawItem, the press capture and the click.
    // Derived buttons pass on what they do not handle themselves.
    LResult onMessage(std::uint32_t message, WParam wParam, LParam lParam) override;
};

} // namespace platform
