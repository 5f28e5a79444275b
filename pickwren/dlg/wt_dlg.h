#pragma once
// An HTML dialog: a captionless popup whose client area is a browser showing one of the
// program's pages, with one packet that the page reads through `window.external.CallPacket()`
// and commands that come back through `window.external.JSPacket(text)`. It serves the message
// popups (page 338), the main page (page 336, which leads on to the operator's web page) and the
// modal alerts (page 339).
//
// A modeless dialog tells its owner's frame window when it has opened and when its window has
// gone (kDialogOpened, kDialogClosed); the frame deletes it then. Ending a modeless dialog only
// hides it. A modal dialog runs in a loop of its own and is destroyed by its caller.
//
// `CallPacket()` answers in the page at once: the packet text is kept in the page and its frames
// before their scripts run and is replaced in place when the packet changes; the page's first
// read comes back to the dialog as the mark that the page has asked.
//
// Threads: the GUI thread only.

#include "common/packet.h"
#include "platform/browser.h"
#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pickwren {

class DialogOwner;

class CWTDlg : public platform::Window, private platform::ExternalObject, private platform::BrowserHostFactory {
public:
    static constexpr int kIconId = 128;
    static constexpr int kBrowserId = 0x4000;
    static constexpr std::uintptr_t kAutoCloseTimer = 5421;
    static constexpr std::uintptr_t kSilenceTimer = 5422;
    static constexpr std::uintptr_t kPendingMessageTimer = 5424;
    static constexpr std::uint32_t kSilenceMs = 100;
    static constexpr std::uint32_t kPendingMessageMs = 1000;
    // The client edge, drawn flat in the program's slate colour.
    static constexpr int kEdge = 2;
    // `window.external`'s members.
    static constexpr int kJSPacket = 1;
    static constexpr int kCallPacket = 2;

    // No window yet; `parent` owns the window once it is created (0 for none).
    CWTDlg(DialogOwner& owner, int pageId, platform::Handle parent);
    ~CWTDlg() override;

    // Creates the modeless window, not shown, with `packet` (or none): a private copy when `copy`,
    // else the caller's packet, which must then outlive the dialog. False when no window was made.
    bool CreateWithPacket(Packet* packet, bool copy);
    // The page dialog titled by the packet's DLGTIT: the open one, restored when minimised, or a
    // new main-page dialog with a copy of the packet, shown; null when none could be made. The
    // owner owns a new dialog from its kDialogOpened on.
    static CWTDlg* ShowPageDialog(DialogOwner& owner, Packet& packet);
    // Runs the dialog modally with the caller's packet (borrowed, and given the values the pages
    // append to their links) and returns how it ended: 1 (OK), 2 (cancel), or -1 when no window
    // was made. Timers, posted messages and sockets are served meanwhile.
    int DoModalWithPacket(Packet* packet);
    // Gives the dialog a new packet (a private copy if it owns its packet) and applies its title,
    // auto-close time and placement. The page is not reloaded; the caller hands it the packet.
    void ResetPacket(Packet* packet);
    // Calls the page's global function `function` with one text. `done`, if given, learns whether
    // the function ran: at once or, with an engine in another process, later (never after the
    // dialog's window is gone).
    void CallScript(const std::string& function, const std::string& argument,
                    std::function<void(bool ran)> done = {});

    const Packet* CurrentPacket() const { return packet_; }
    bool PageAsked() const { return pageAsked_; }
    platform::Handle BrowserHandle() const { return browser_.handle(); }

protected:
    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;
    void onDestroyed() override;

private:
    // window.external
    const platform::ExternalInterface& declaration() const override;
    void invoke(int member, const std::vector<std::string>& arguments) override;
    // The browser's host: no border, no scroll bars on the page, the engine's menus left to the
    // pages, and this dialog as `window.external`.
    std::unique_ptr<platform::BrowserHost> createHost(platform::Handle browser) override;

    bool CreateDialogWindow();
    bool OnInitDialog();
    void TakePacket(Packet* packet);
    void ApplyPacket();
    void Place();
    void JSPacket(const std::string& text);
    void PageCommand(int command, const Packet& packet);
    void OpenTitledDialog(Packet& packet);
    // Starts the program a page asks for, or the updater, or advises a new installation.
    void Launch(const Packet& request);
    void StartMouseLoop(std::uintptr_t hitTest);
    void EndDialog(int result);
    void OnCancel();
    void OnTimer(std::uintptr_t id);
    void OnSize();
    void Paint();

    DialogOwner& owner_;
    const int pageId_;
    const platform::Handle parent_;
    bool modal_ = false;
    bool pageAsked_ = false;
    Packet* packet_ = nullptr;
    bool ownsPacket_ = true;
    std::unique_ptr<Packet> ownCopy_;
    bool registered_ = false;   // the frame was told that the dialog opened
    platform::Browser browser_;
    platform::ExternalInterface declaration_;
};

} // namespace pickwren
