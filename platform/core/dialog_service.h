#pragma once
// The desktop's modal parts: message boxes, popup menus and resource dialogs. Called on the GUI
// thread only; each returns once the user has answered.

#include "platform/dialog.h"
#include "platform/dialogs.h"
#include "platform/menu.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class DialogService {
public:
    virtual ~DialogService() = default;

    virtual int messageBox(Handle owner, const std::string& text, const std::string& caption, Buttons buttons) = 0;
    // Shows a popup menu modally; the chosen item's id, or nothing when it was dismissed.
    virtual std::optional<std::uint32_t> trackMenu(const Menu& menu, Point at, Handle owner) = 0;
    // Runs a dialog modally; the id of the button that closed it, IDCANCEL otherwise.
    virtual int runDialog(const DialogTemplate& dialog, Handle owner) = 0;
};

} // namespace platform
