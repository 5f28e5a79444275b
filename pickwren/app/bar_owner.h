#pragma once
// What the bar's view needs from the window around it: the main frame's page and window
// operations. The main frame implements it. Every method runs on the GUI thread.

#include "platform/types.h"

namespace pickwren {

class BarOwner {
public:
    // Finds the main page or opens it, without a pending packet, and brings it forward.
    virtual void OpenMainPage() = 0;
    // Asks every open message window to close, then hides the bar.
    virtual void CloseAllWindows() = 0;
    // The bar's own top-level window.
    virtual platform::Handle MainWindow() const = 0;

protected:
    // Not owned through this interface.
    ~BarOwner() = default;
};

} // namespace pickwren
