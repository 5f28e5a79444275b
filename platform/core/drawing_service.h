#pragma once
// Pictures on windows. The shared layer composes them (canvas.cpp); a backend only shows the
// finished picture. Called on the GUI thread only.

#include "platform/bitmap.h"
#include "platform/types.h"

namespace platform {

class DrawingService {
public:
    virtual ~DrawingService() = default;

    // Shows `picture` as the client area of `window` from its top-left corner, replacing the
    // picture shown before in one step. The bitmap is only valid during the call.
    virtual void present(Handle window, const Bitmap& picture) = 0;
};

} // namespace platform
