#pragma once
// Message boxes, popup menus and resource dialogs as GTK dialogs and menus, each run in a modal
// loop of the layer's own, which keeps serving the program's messages, timers and descriptors and
// which quit() ends too. Without a display message
// boxes go to stderr, menus are dismissed and dialogs cancelled. Called on the GUI thread only.

#include "../core/dialog_service.h"
#include "native_windows.h"
#include "platform/gtk/desktop_app.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::gtk {

class ModalDialogs final : public DialogService {
public:
    ModalDialogs(bool display, NativeWindows& natives);
    ModalDialogs(const ModalDialogs&) = delete;
    ModalDialogs& operator=(const ModalDialogs&) = delete;

    int messageBox(Handle owner, const std::string& text, const std::string& caption, Buttons buttons) override;
    std::optional<std::uint32_t> trackMenu(const Menu& menu, Point at, Handle owner) override;
    int runDialog(const DialogTemplate& dialog, Handle owner) override;

    // Test hooks for the open message boxes (see DesktopSession).
    std::vector<MessageBoxInfo> openMessageBoxes() const;
    bool answerMessageBox(int button);
    bool closeMessageBox();

private:
    const bool display_;
    NativeWindows& natives_;
    std::vector<GtkWidget*> openBoxes_;   // innermost last
};

} // namespace platform::gtk
