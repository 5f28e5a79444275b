#pragma once
// The embedded browser control: a child window with a control id that shows web pages, with a
// host that decides the control's UI, an object the pages reach as `window.external`, and calls
// of the page's global script functions from the program.
//
// Engines may run page scripts in another process, so a page call does not return its result:
// it arrives through a completion, and completions arrive in the order the calls were made.
// A completion never runs after its browser has been destroyed, so it may refer to the window
// that owns the browser.
//
// Pages stored as resources are addressed as "res://<module path>/<id>": HTML resource <id> of
// the loaded resource module whose file is <module path>. Inside such a page, "res:/<TYPE>/#<id>"
// names resource <id> of type <TYPE> (for example "res:/JS/#313", "res:/IMG/#328") in the
// module the page came from, so a resource library serves its own scripts and images.

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// --- the host of a control ---

// What lies under the pointer when the user asks for a context menu on a page.
enum class PageElement : unsigned {
    Background = 0,   // the page itself, where no other kind applies
    Image,
    Control,          // an edit field, button or other form control
    Table,
    Selection,        // selected text
    Link,
    ScrollBar,
    Other,
};
inline constexpr unsigned kPageElementCount = 8;

// Host UI flags.
inline constexpr std::uint32_t kHostUiNo3DBorder = 0x4;   // the control draws no sunken border
inline constexpr std::uint32_t kHostUiScrollNo = 0x8;     // the page itself shows no scroll bars
// Double-click behaviours.
inline constexpr std::uint32_t kHostUiDoubleClickDefault = 0;

struct HostUiInfo {
    std::uint32_t flags = 0;
    std::uint32_t doubleClick = kHostUiDoubleClickDefault;
};

// How a control presents itself, as its host decided when the control was created.
struct BrowserHostUi {
    std::uint32_t flags = 0;
    std::uint32_t doubleClick = kHostUiDoubleClickDefault;
    // One bit per PageElement over which the engine shows its own context menu.
    std::uint32_t engineMenus = (1u << kPageElementCount) - 1;

    bool showsEngineMenu(PageElement element) const { return (engineMenus >> static_cast<unsigned>(element)) & 1u; }
    friend bool operator==(const BrowserHostUi&, const BrowserHostUi&) = default;
};

inline constexpr int kUnknownMember = -1;

// One member of `window.external`. Pages call every member as a function.
struct ExternalMember {
    enum class Kind {
        // Hands its arguments, as text, to ExternalObject::invoke and returns nothing.
        Method,
        // Returns the member's text at once, without waiting for the program: the program keeps
        // the text in the page and in each of its frames (Browser::setExternalValue) before their
        // scripts run. The first read in each document is reported to ExternalObject::invoke
        // afterwards, without arguments, so the program learns that the page has asked; engines
        // may report later reads too.
        Value,
    };
    std::string name;
    int id = 0;
    Kind kind = Kind::Method;
};

// What `window.external` offers, and to which pages. Only the program's own res: pages and pages
// of the web servers named here get the object; a page or frame of any other origin (a link
// followed inside a frame, a redirect elsewhere) has no `window.external` at all.
struct ExternalInterface {
    std::vector<ExternalMember> members;
    // Names are matched exactly, or without regard to ASCII case.
    bool ignoreCase = false;
    // Plain-http web servers as "host" or "host:port" (no port: 80).
    std::vector<std::string> webHosts;
};

// The object pages see as `window.external`: exactly the declared members; any other name is
// missing, and calling it fails in the page as calling a missing method does.
class ExternalObject {
public:
    virtual ~ExternalObject() = default;
    // Asked once, when a control is given the object; must not change afterwards.
    virtual const ExternalInterface& declaration() const = 0;
    // Runs method `member`. The arguments come in the engine's order: entry 0 is the last one the
    // script passed, entry 1 the one before it, and so on. Runs on the GUI thread, inside the
    // script's call or (for engines in another process) soon after it.
    virtual void invoke(int member, const std::vector<std::string>& arguments) = 0;
};

// The id of the member `name` under `declaration`, or kUnknownMember.
int externalMemberId(const ExternalInterface& declaration, std::string_view name);
// The origins ("res:" and "http://host[:port]", lower case, no default port) whose documents get
// the object.
std::vector<std::string> externalOrigins(const ExternalInterface& declaration);
// The origin of a document's address in the form externalOrigins uses; "" when it has none.
std::string documentOrigin(std::string_view url);
// Whether a document at `url` gets the object.
bool externalAllowedAt(const ExternalInterface& declaration, std::string_view url);

// The program's side of one control: asked once, when the control is created.
class BrowserHost {
public:
    virtual ~BrowserHost() = default;
    // True when the host deals with the context menu over `element` itself, so that the engine
    // shows none there; asked for every kind of element.
    virtual bool handlesContextMenu(PageElement element) = 0;
    virtual void hostInfo(HostUiInfo& info) = 0;
    // The object for `window.external`, or null for none. It must outlive the control.
    virtual ExternalObject* external() = 0;
};

// Makes the host of every control the program creates. The factory and the hosts it makes must
// outlive the controls created while it is installed.
class BrowserHostFactory {
public:
    virtual ~BrowserHostFactory() = default;
    virtual std::unique_ptr<BrowserHost> createHost(Handle browser) = 0;
};

// Installs the factory for controls created from now on; null for none (controls then have the
// engine's own UI and no `window.external`).
void setBrowserHostFactory(BrowserHostFactory* factory);
// The factory installed now, or null.
BrowserHostFactory* browserHostFactory();

// --- page calls ---

enum class CallStatus {
    Ok,
    NoDocument,   // no page is loaded (yet)
    NoFunction,   // the page has no global function of that name
    Threw,        // the function raised an error
};

struct CallResult {
    CallStatus status = CallStatus::NoDocument;
    // The function's result when it ran and returned a text; nothing for any other result.
    std::optional<std::string> text;
};

using CallCompletion = std::function<void(const CallResult&)>;

// --- the control ---

class Browser {
public:
    Browser() = default;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    // Destroys the control if it still exists.
    ~Browser();

    // Creates the control as a child of `parent` at `rect` (the parent's client coordinates).
    // The installed host factory gives it its host, and with it its `window.external`.
    bool create(Handle parent, int controlId, const Rect& rect, bool visible);
    Handle handle() const { return handle_; }

    bool navigate(const std::string& url);
    // A silent control shows no dialog boxes of its own, script error boxes included.
    bool setSilent(bool silent);
    bool setExternal(ExternalObject* external);
    // Sets the text of a value member of `window.external` (by its id): pages and frames loaded
    // from now on find it before their scripts run, and the page now shown and its frames see it
    // change in place.
    bool setExternalValue(int member, const std::string& text);

    // Calls the global script function `name` of the page now loaded. `arguments` are in the
    // engine's order (entry 0 becomes the function's last argument). `done` may be empty. While a
    // page asked for is still loading there is no document: the call fails with NoDocument and
    // is not run later.
    void callFunction(const std::string& name, const std::vector<std::string>& arguments, CallCompletion done);

private:
    Handle handle_ = 0;
};

// What a res: address names, as the engine is served it.
struct ResourceContent {
    std::string modulePath;
    std::string type;
    int id = 0;
    std::string_view bytes;    // valid while the module stays loaded
    std::string contentType;   // pages and scripts are stored in the Korean code page
};

} // namespace platform
