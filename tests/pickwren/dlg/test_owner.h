/*
 * The owner holds raw pointers to the dialogs it owns. Each dialog that announces itself as opened
 * is added by its window, and each that announces it has closed is removed and deleted. Any still
 * listed are deleted with the owner. FindDialog matches the packet's DLGTIT against the listed
 * dialogs' window titles. The other DialogOwner answers are fixed values or the public fields,
 * which a test sets before any dialog asks.
 */
#pragma once
// A small owner for the dialogs under test: a bar window they are placed next to, and the dialog
// list kept from the dialogs' own opened and closed messages, as the program's main frame keeps
// it. Injected packets are written down instead of being handled.

#include "common/packet.h"
#include "pickwren/dlg/dialog_owner.h"
#include "pickwren/dlg/wt_dlg.h"
#include "platform/window.h"

#include <string>
#include <vector>

namespace pickwren::testing {

class TestOwner : public platform::Window, public DialogOwner {
public:
    ~TestOwner() override
    {
        // Only dialogs still listed are deleted here; those that already sent their closed message
        // were deleted when it arrived.
        for (CWTDlg* dialog : dialogs)
            delete dialog;
    }

    bool create(const platform::Rect& bar)
    {
        platform::CreateParams params;
        params.className = "PickwrenClass";
        params.title = "Pickwren";
        params.style = platform::WS_POPUP | platform::WS_VISIBLE;
        params.exStyle = platform::WS_EX_TOPMOST | platform::WS_EX_TOOLWINDOW;
        params.rect = bar;
        return platform::Window::create(params);
    }

    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override
    {
        if (message == kDialogOpened) {
            // The opened message carries the dialog's window handle; when that window is not a
            // CWTDlg the cast gives null, which is listed anyway and skipped by FindDialog.
            dialogs.push_back(dynamic_cast<CWTDlg*>(platform::windowObject(wParam)));
            return 0;
        }
        if (message == kDialogClosed) {
            // The closed message carries the object pointer itself, not a handle, so it is cast
            // back without a lookup.
            auto* closed = reinterpret_cast<CWTDlg*>(wParam);
            // Deleting only what was erased means a repeated closed message, or one for a dialog
            // never listed, frees nothing twice.
            if (std::erase(dialogs, closed) > 0)
                delete closed;
            return 0;
        }
        return defaultHandling(message, wParam, lParam);
    }

    platform::Handle BarWindow() const override { return handle(); }
    platform::Handle FrameWindow() const override { return handle(); }
    void OnPacket(std::string packet) override { injected.push_back(std::move(packet)); }
    std::string SettingsPath() const override { return settingsPath; }
    int ClientNumber() const override { return 42; }
    std::string MacAddress() const override { return "00.1A.2B.3C.4D.5E"; }
    std::string ProgramTitle() const override { return "Pickwren"; }
    std::string WebHost() const override { return webHost; }
    CWTDlg* FindDialog(const Packet& packet) override
    {
        const std::string title = packet.GetTag("DLGTIT");
        // Searching from the back returns the most recently opened dialog with that title, and
        // dialogs whose window is already gone are passed over.
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
            if (*it && platform::isWindow((*it)->handle()) && platform::windowText((*it)->handle()) == title)
                return *it;
        return nullptr;
    }
    std::string PendingPacket() const override { return pending; }

    std::vector<CWTDlg*> dialogs;
    std::vector<std::string> injected;
    std::string settingsPath;
    std::string webHost = PICKWREN_WEB_HOST;
    std::string pending = "<PKT><GBN>3</GBN></PKT>";
};

} // namespace pickwren::testing
