// The owner-drawn push button: what the desktop's button class does for such a button.

#include "platform/button.h"

#include "platform/loop.h"
#include "platform/messages.h"

namespace platform {

bool Button::create(const std::string& caption, std::uint32_t style, const Rect& rect, Handle parent, int id)
{
    CreateParams params;
    params.className = "Button";
    params.title = caption;
    // The layer's buttons are all drawn by their objects.
    params.style = style | BS_OWNERDRAW;
    params.rect = rect;
    params.parent = parent;
    params.controlId = id;
    params.painted = true;
    return create(params);
}

LResult Button::onMessage(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_PAINT: {
        defaultHandling(message, wParam, lParam);
        const Rect area = clientRect(handle());
        Canvas canvas(area.width(), area.height());
        drawItem(canvas);
        putCanvas(handle(), canvas);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A second press of a double click presses the button again, as a first one does.
        setCapture(handle());
        return 0;
    case WM_LBUTTONUP: {
        // Only a release that ends this button's own press counts, and only over the button.
        if (captureWindow() != handle())
            return 0;
        releaseCapture();
        const Point at{xFromLParam(lParam), yFromLParam(lParam)};
        if (clientRect(handle()).contains(at)) {
            const WParam command = static_cast<WParam>(controlId(handle())) & 0xFFFF;
            send(parentWindow(handle()), WM_COMMAND, (static_cast<WParam>(BN_CLICKED) << 16) | command,
                 static_cast<LParam>(handle()));
        }
        return 0;
    }
    default:
        return defaultHandling(message, wParam, lParam);
    }
}

} // namespace platform
