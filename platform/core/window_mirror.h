#pragma once
// Native windows that follow the shared window table, for backends that show windows. The table
// stays the truth: the mirror is told what changed and reads the table; what the desktop does to
// a native window comes back through the Context's native* calls. Called on the GUI thread only.

#include "platform/types.h"

#include <cstdint>
#include <optional>

namespace platform {

// What changed on a window.
enum WindowChange : unsigned {
    kChangeGeometry = 1u << 0,
    kChangeVisibility = 1u << 1,
    kChangeZOrder = 1u << 2,
    kChangeTitle = 1u << 3,
    kChangeStyle = 1u << 4,
    kChangeRegion = 1u << 5,
    kChangeState = 1u << 6,
    kChangeActivation = 1u << 7,
    kChangeIcon = 1u << 8,
};

class WindowMirror {
public:
    virtual ~WindowMirror() = default;

    // A backend without native windows has nothing to do when windows come, change and go.
    virtual void created(Handle) {}
    virtual void changed(Handle, unsigned /*WindowChange mask*/) {}
    virtual void destroyed(Handle) {}
    // Applies a layered window's opacity; false when the display cannot.
    virtual bool applyOpacity(Handle window, std::uint8_t alpha) = 0;
    // A posted caption or grow-box hit: the desktop moves or sizes the window with the mouse, from
    // `screenPoint` where the press was, or from where the pointer is when the hit was posted
    // without a position (lParam 0).
    virtual void beginDrag(Handle window, std::uintptr_t hitTest, std::optional<Point> screenPoint) = 0;
};

} // namespace platform
