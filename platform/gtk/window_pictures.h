#pragma once
// Pictures on native windows: each window keeps the last picture put on it as a cairo surface and
// paints it in its draw handler, below its children, whenever the desktop asks for the window to
// be drawn. The program's paint messages are not involved in redrawing what the desktop exposed.

#include "../core/drawing_service.h"
#include "native_windows.h"

namespace platform::gtk {

class WindowPictures final : public DrawingService {
public:
    explicit WindowPictures(NativeWindows& natives) : natives_(natives) {}

    void present(Handle window, const Bitmap& picture) override;

private:
    NativeWindows& natives_;
};

} // namespace platform::gtk
