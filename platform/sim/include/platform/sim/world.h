#pragma once
// The simulated desktop for tests: a virtual clock the test advances, a screen and taskbar the
// test places, and records of everything a program asks of the desktop (message boxes, started
// programs, tray icon requests, drags, navigations, page calls, sounds). Browser controls show no
// real pages: the test acts as the page. Files, folders and sockets are real; the program's
// folders live in a scratch folder that the world removes again.
//
// One World per test, created on the test's thread; it is that thread's platform context. Worlds
// on different threads are independent of each other (two program instances side by side).

#include "platform/bitmap.h"
#include "platform/browser.h"
#include "platform/dialog.h"
#include "platform/dialogs.h"
#include "platform/menu.h"
#include "platform/network_adapters.h"
#include "platform/resources.h"
#include "platform/tray.h"
#include "platform/types.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Context;
}

namespace platform::sim {

class World {
public:
    struct Options {
        Rect screen{0, 0, 1920, 1080};
        const PlatformResourceTable* programResources = nullptr;
        std::string programName = "program";
        // The user's runtime folder (named mutexes, published windows): empty for one inside the
        // world's scratch folder. Worlds given the same folder are programs of one user, which
        // see each other's mutexes and published windows.
        std::string runtimeFolder{};
    };

    World();
    explicit World(Options options);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    // --- folders (all inside a scratch folder) ---
    const std::string& root() const;
    std::string programFolder() const;   // where modulePath() lives
    std::string modulePath() const;
    const std::string& runtimeFolder() const;

    // --- clock ---
    std::int64_t now() const;
    // Moves the clock forward by `ms`, delivering every posted message and every timer that falls
    // due on the way, in order, each at its own time.
    void advance(std::int64_t ms);
    // Delivers the posted messages (and timers due now) without moving the clock.
    void runUntilIdle();
    // Advances in steps of `stepMs` until `done()` holds, at most `maxMs` of virtual time; between
    // steps waits up to `realWait` of real time for work from other threads or the network (a
    // post, a watched descriptor becoming ready).
    bool advanceUntil(const std::function<bool()>& done, std::int64_t maxMs, std::int64_t stepMs = 100,
                      std::chrono::milliseconds realWait = std::chrono::milliseconds(2));
    // Without moving the clock, delivers what is ready and waits in real time until a watched
    // descriptor's callback has run, at most `realLimit`; true when one ran. Watched descriptors
    // are also served, without waiting, before every step of the clock.
    bool runUntilDescriptorServed(std::chrono::milliseconds realLimit);

    // --- desktop ---
    void setScreen(const Rect& screen);
    Handle placeTaskbar(const Rect& rect);   // a window of class "Shell_TrayWnd" with an empty title
    void removeTaskbar();
    void setCursor(Point p);
    void setOpacitySupported(bool supported);
    // The window manager or the user moves or sizes a top-level window to `rect` (screen
    // coordinates), as a real desktop reports it.
    void moveByDesktop(Handle window, const Rect& rect);
    // The user presses the close button of a top-level window.
    void closeByDesktop(Handle window);

    struct Drag {
        Handle window;
        std::uintptr_t hitTest;
        Point screenPoint;   // the cursor's position for a hit posted without one
    };
    const std::vector<Drag>& drags() const;

    // --- dialogs ---
    struct MessageBoxCall {
        Handle owner;
        std::string text;
        std::string caption;
        Buttons buttons;
        int answer;
    };
    // Answers for the coming message boxes, in order; they answer at once. Without one a box
    // answers IDOK or IDYES at once, unless boxes are held (below).
    void answerMessageBoxes(std::initializer_list<int> answers);
    const std::vector<MessageBoxCall>& messageBoxes() const;

    // --- menus and dialogs ---
    struct MenuCall {
        Menu menu;   // as shown, check marks included
        Point at;
        Handle owner;
        std::optional<std::uint32_t> chosen;
    };
    // The user's choices in the coming popup menus, in order; without one a menu is dismissed.
    void chooseMenuItems(std::initializer_list<std::uint32_t> ids);
    const std::vector<MenuCall>& menus() const;
    struct DialogCall {
        DialogTemplate dialog;
        Handle owner;
        int answer;
    };
    // Every dialog is closed with its first button (IDCANCEL when it has none), unless boxes are
    // held. The answer is recorded once the dialog has closed.
    const std::vector<DialogCall>& dialogs() const;

    // Held boxes: from now on a message box without a scripted answer, and every dialog, waits in
    // a modal loop of its own (timers, posted messages and descriptors keep being served, and the
    // clock moves to each next deadline as run() moves it) until the test answers it, typically
    // from a timer or a descriptor callback. A held box with nothing left that could answer it
    // fails the test (see VirtualPump). A box that quit() ends counts as closed: IDOK for an OK
    // box, IDNO for a Yes/No box, IDCANCEL for a dialog.
    void holdBoxes(bool hold = true);
    struct ModalBox {
        std::string caption;
        std::string text;   // a dialog's lines joined with "\n"
    };
    // The held boxes and dialogs open now, innermost last.
    std::vector<ModalBox> openBoxes() const;
    // Answers the innermost open box with a button it has (IDOK; IDYES or IDNO; a dialog's button
    // ids or IDCANCEL); false when there is no open box or it has no such button.
    bool answerOpenBox(int answer);

    // --- programs ---
    struct Start {
        enum class Kind { Program, Elevated, Desktop } kind;
        std::string commandLine;   // Program: the command line; Elevated: the file; Desktop: the target
        std::string params;        // Elevated only
        bool shown = false;        // Program only
    };
    const std::vector<Start>& starts() const;
    // The result of the next start request (0 = success); unscripted requests succeed when the
    // program file exists and fail with ERROR_FILE_NOT_FOUND otherwise.
    void failNextStart(std::uint32_t code);
    void setOsMajorVersion(int major);

    // --- start-up services ---
    void failSocketSupport();
    void failSockets();
    void failComponentRuntime();
    bool componentRuntimeActive() const;

    // --- tray ---
    struct TrayRequest {
        NotifyAction action;
        NotifyIconData data;
    };
    const std::vector<TrayRequest>& trayRequests() const;
    // The icon as the notification area shows it now (after add/modify, gone after delete).
    std::optional<NotifyIconData> trayIcon() const;
    void failTray(bool fail);
    // The user acts on the icon: posts its callback message with `mouseMessage` in lParam.
    bool clickTray(std::uint32_t mouseMessage);

    // --- browser controls ---
    struct Navigation {
        Handle browser;
        std::string url;
        std::string modulePath;   // the module of the resource the address names, "" for none
        std::string type;
        int id = 0;
        std::int64_t time = 0;
    };
    const std::vector<Navigation>& navigations() const;
    std::vector<Navigation> navigations(Handle browser) const;

    // What a page function gives back.
    struct PageValue {
        enum class Kind { Text, NonText, Throws } kind = Kind::Text;
        std::string text;
        static PageValue Text(std::string text) { return {Kind::Text, std::move(text)}; }
        static PageValue NonText() { return {Kind::NonText, {}}; }
        static PageValue Throws() { return {Kind::Throws, {}}; }
    };
    // Page functions receive their arguments in script order.
    using PageFunction = std::function<PageValue(const std::vector<std::string>& arguments)>;

    // The test acts as the page in `browser`: it defines the page's global functions (they stay
    // when the browser navigates again). Aborts for a handle that names no browser.
    void definePageFunction(Handle browser, const std::string& name, PageFunction function);
    // A browser has a document from its first navigation on; the test may take it away (a page
    // still loading) and give it back.
    void setDocumentReady(Handle browser, bool ready);

    struct PageCall {
        Handle browser;
        std::string function;
        std::vector<std::string> arguments;   // in script order
        std::int64_t time = 0;
        CallStatus status = CallStatus::NoDocument;
    };
    const std::vector<PageCall>& pageCalls() const;
    std::vector<PageCall> pageCalls(Handle browser, std::string_view function) const;

    // The page calls `window.external.<name>(arguments...)`, arguments in script order, from the
    // document at `documentUrl` (a frame's page, say), or from the page the browser was last
    // navigated to. A document of another origin than those the object declares has no
    // `window.external`; a value member answers with its text (BrowserState::externalValues) and
    // the read is reported to the object (invoke without arguments).
    enum class ExternalCall { NoExternal, UnknownName, Invoked, ReadValue };
    ExternalCall callExternal(Handle browser, const std::string& name, const std::vector<std::string>& arguments,
                              std::optional<std::string> documentUrl = std::nullopt);

    struct BrowserState {
        bool silent = false;
        BrowserHostUi hostUi;
        ExternalObject* external = nullptr;
        bool documentReady = false;
        std::map<int, std::string> externalValues;   // by member id
    };
    // Nothing once the browser is destroyed.
    std::optional<BrowserState> browser(Handle browser) const;
    // What the engine of `browser` would be served for a res: address its page uses.
    std::optional<ResourceContent> resolveResource(Handle browser, std::string_view url);

    // --- mouse ---
    // The user acts with the mouse at `client` (client coordinates of `window`, which may be a
    // browser control); a window holding the capture gets the message instead.
    // Presses the left button.
    void leftButtonDown(Handle window, Point client);
    // Releases the left button.
    void leftButtonUp(Handle window, Point client);
    // The second press of a double click with the left button.
    void leftButtonDoubleClick(Handle window, Point client);
    // Moves the mouse with `keys` (MK_LBUTTON, MK_SHIFT ...) held.
    void mouseMove(Handle window, Point client, WParam keys);

    // --- pictures ---
    // The picture last put on `window`; nothing when none was or the window is gone.
    std::optional<Bitmap> windowPixels(Handle window) const;
    // What the screen shows at `client` of `window`: the picture of the visible child window
    // there (children of children first), else the window's own; nothing where no picture is.
    std::optional<Color> pixelAt(Handle window, Point client) const;

    // --- sounds ---
    struct Sound {
        int programWave = 0;              // the program's own WAVE resource with these bytes, or 0
        std::int64_t start = 0;
        std::int64_t durationMs = 0;      // from the file's header; 0 when it cannot be played
        std::optional<std::int64_t> cutOffAt;   // when a later sound cut it off
    };
    const std::vector<Sound>& sounds() const;

    // --- network adapters ---
    // What networkAdapters() reports from now on, in its order; none until the test sets them.
    void setNetworkAdapters(std::vector<NetworkAdapter> adapters);

    // --- host-name lookups ---
    // A lookup of `host` finds `address` (or ends with `error`), completing in the next round of
    // the loop. Names the test did not script end with WSAHOST_NOT_FOUND.
    void scriptHostLookup(const std::string& host, std::uint32_t address);
    void scriptHostLookupFailure(const std::string& host, std::uint32_t error);

    platform::Context& context();

    // What the simulated desktop knows and records; the world's backend classes act on it.
    struct State;

private:
    struct Backends;
    std::unique_ptr<State> state_;
    std::unique_ptr<Backends> backends_;
};

} // namespace platform::sim
