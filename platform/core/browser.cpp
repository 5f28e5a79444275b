// Browser controls: their child windows, their hosts, page calls and the res: addresses their
// engines are served from.

#include "platform/browser.h"

#include "context.h"
#include "platform/window.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace platform {

namespace {

constexpr const char* kBrowserClass = "BrowserControl";

// Compares byte by byte with tolower, so only single-byte letters fold. A text shorter than the
// prefix never matches.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Gives -1 for anything that is not a hex digit, which makes percentDecoded keep the '%' as text.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Engines send the path of an address percent-encoded (a blank or Korean in a folder name).
std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Example: "My%20Docs" gives "My Docs". "%G1", and a '%' with fewer than two characters after
    // it, are copied unchanged.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// A resource number: decimal digits only, within the range of int.
std::optional<int> resourceNumber(std::string_view digits)
{
    // At most ten digits keeps the value below 10^10, so the long long cannot overflow before the
    // INT_MAX check. "2147483648" has ten digits but is still rejected by that check.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

struct ResourceAddress {
    std::string modulePath;   // "" for the module of the page that asks
    std::string type;
    int id = 0;
};

// "res://<module path>/<id>" (an HTML page) or "res:[//<module path>]/<TYPE>/#<id>".
std::optional<ResourceAddress> parseResourceAddress(std::string_view url)
{
    if (!startsWithNoCase(url, "res:"))
        return std::nullopt;
    std::string_view rest = url.substr(4);
    ResourceAddress address;
    std::string_view location;
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const auto id = resourceNumber(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
        if (!id || rest.empty() || rest.back() != '/')
            return std::nullopt;
        rest.remove_suffix(1);
        const auto slash = rest.rfind('/');
        if (slash == std::string_view::npos || slash + 1 == rest.size())
            return std::nullopt;
        for (char c : rest.substr(slash + 1))
            address.type.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        address.id = *id;
        location = rest.substr(0, slash);
    } else {
        const auto slash = rest.rfind('/');
        const auto id = slash == std::string_view::npos ? std::nullopt : resourceNumber(rest.substr(slash + 1));
        if (!id)
            return std::nullopt;
        address.type = "HTML";
        address.id = *id;
        location = rest.substr(0, slash);
        // A page address always names its module.
        if (location.size() <= 2)
            return std::nullopt;
    }
    // A location is either empty or "//" plus a path. Anything else, such as "res:app.exe/102", is
    // rejected.
    if (location.starts_with("//"))
        location.remove_prefix(2);
    else if (!location.empty())
        return std::nullopt;
    // Decoded only after the split, so an encoded '/' or '#' in the path cannot split it.
    address.modulePath = percentDecoded(location);
    return address;
}

std::string contentTypeOf(std::string_view type, std::string_view bytes)
{
    // Pages and scripts are stored in the Korean code page; engines know it by the label EUC-KR.
    if (type == "HTML")
        return "text/html; charset=EUC-KR";
    if (type == "JS")
        return "text/javascript; charset=EUC-KR";
    // Image resources mix formats, so the bytes tell.
    if (bytes.starts_with("BM"))
        return "image/bmp";
    if (bytes.starts_with("GIF8"))
        return "image/gif";
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (bytes.starts_with("\x89PNG"))
        return "image/png";
    // RIFF files carry their form type at byte 8; only the WAVE form counts as sound.
    if (bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WAVE")
        return "audio/wav";
    return "application/octet-stream";
}

char asciiLower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string asciiLowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

bool sameName(std::string_view a, std::string_view b, bool ignoreCase)
{
    if (!ignoreCase)
        return a == b;
    // Equal length plus a case-folded prefix match means the whole names match without regard to
    // case.
    return a.size() == b.size() && startsWithNoCase(a, b);
}

// "host[:port]" in the form an origin carries it: lower case, without the scheme's default port.
std::string originAuthority(std::string_view authority, std::string_view defaultPort)
{
    // Example: "Intra:80" with default port "80" gives "intra", while "Intra:8080" gives
    // "intra:8080". A bare ":80" is kept, because the text must be longer than the suffix.
    std::string out = asciiLowered(authority);
    const std::string suffix = ":" + std::string(defaultPort);
    if (out.size() > suffix.size() && out.ends_with(suffix))
        out.resize(out.size() - suffix.size());
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Which members `window.external` has, and which documents see it

int externalMemberId(const ExternalInterface& declaration, std::string_view name)
{
    // The first member whose name matches wins. The declaration's ignoreCase decides whether case
    // counts.
    for (const ExternalMember& member : declaration.members)
        if (sameName(member.name, name, declaration.ignoreCase))
            return member.id;
    return kUnknownMember;
}

std::vector<std::string> externalOrigins(const ExternalInterface& declaration)
{
    // Resource pages are always allowed. Each non-empty web host is listed in its http form only,
    // so an https page of the same host finds no match.
    std::vector<std::string> origins{"res:"};
    for (const std::string& host : declaration.webHosts)
        if (!host.empty())
            origins.push_back("http://" + originAuthority(host, "80"));
    return origins;
}

std::string documentOrigin(std::string_view url)
{
    const auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return "";
    const std::string scheme = asciiLowered(url.substr(0, colon));
    if (scheme == "res")
        return "res:";
    // Only res, http and https addresses have an origin here. Other schemes, and http(s) without
    // "//", get "", which externalAllowedAt treats as denied.
    if ((scheme != "http" && scheme != "https") || url.substr(colon + 1, 2) != "//")
        return "";
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty())
        return "";
    return scheme + "://" + originAuthority(authority, scheme == "http" ? "80" : "443");
}

bool externalAllowedAt(const ExternalInterface& declaration, std::string_view url)
{
    const std::string origin = documentOrigin(url);
    if (origin.empty())
        return false;
    const auto origins = externalOrigins(declaration);
    // This is an exact text match, so both sides must build their origins in the same form.
    return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

// ---------------------------------------------------------------------------------------------
// The layer's table of controls

Handle Context::createBrowser(Handle parent, int controlId, const Rect& rect, bool visible)
{
    // Returns 0 when the parent is not a known window or the child window cannot be made.
    if (!find(parent))
        return 0;
    CreateParams params;
    params.className = kBrowserClass;
    params.style = WS_CHILD;
    params.rect = rect;
    params.parent = parent;
    params.controlId = controlId;
    const Handle handle = createWindow(params, nullptr);
    if (handle == 0)
        return 0;
    BrowserRecord& record = browsers_[handle];
    services_.browsers.created(handle);

    BrowserHostUi ui;
    ExternalObject* external = nullptr;
    // The host factory is optional. Without a host the control keeps a default BrowserHostUi and
    // gets no `window.external`.
    if (hostFactory_)
        record.host = hostFactory_->createHost(handle);
    if (record.host) {
        HostUiInfo info;
        record.host->hostInfo(info);
        ui.flags = info.flags;
        ui.doubleClick = info.doubleClick;
        ui.engineMenus = 0;
        // A bit is set for each page element whose context menu the host leaves to the engine. For
        // example, a host that handles only element 0 gives every bit except bit 0.
        for (unsigned e = 0; e < kPageElementCount; ++e)
            if (!record.host->handlesContextMenu(static_cast<PageElement>(e)))
                ui.engineMenus |= 1u << e;
        external = record.host->external();
    }
    services_.browsers.setHostUi(handle, ui);
    services_.browsers.setExternal(handle, external);
    // The window is created without WS_VISIBLE and is shown only after the host UI and external
    // object have been applied.
    if (visible)
        showWindow(handle, Show::ShowNA);
    return handle;
}

bool Context::navigateBrowser(Handle browser, const std::string& url)
{
    auto it = browsers_.find(browser);
    if (it == browsers_.end())
        return false;
    // The module the new page comes from, for the module-less addresses inside it.
    const auto page = resolveResource(browser, url);
    it->second.pageModulePath = page && page->type == "HTML" ? page->modulePath : std::string();
    services_.browsers.navigate(browser, url);
    return true;
}

bool Context::setBrowserSilent(Handle browser, bool silent)
{
    if (!isBrowser(browser))
        return false;
    services_.browsers.setSilent(browser, silent);
    return true;
}

bool Context::setBrowserExternal(Handle browser, ExternalObject* external)
{
    if (!isBrowser(browser))
        return false;
    services_.browsers.setExternal(browser, external);
    return true;
}

bool Context::setBrowserExternalValue(Handle browser, int member, const std::string& text)
{
    if (!isBrowser(browser))
        return false;
    services_.browsers.setExternalValue(browser, member, text);
    return true;
}

void Context::callBrowserFunction(Handle browser, const std::string& name, const std::vector<std::string>& arguments,
                                  CallCompletion done)
{
    // An unknown handle still completes: done runs at once with an empty CallResult.
    if (!isBrowser(browser)) {
        if (done)
            done(CallResult{});
        return;
    }
    // Handles are never reused, so a browser that is gone is not found again by its handle.
    services_.browsers.call(browser, name, arguments, [browser, done = std::move(done)](const CallResult& result) {
        // The completion may come later, so it is dropped if the Context is gone or the handle is
        // no longer a browser.
        Context* context = Context::currentOrNull();
        if (done && context && context->isBrowser(browser))
            done(result);
    });
}

std::optional<ResourceContent> Context::resolveResource(Handle browser, std::string_view url) const
{
    const auto address = parseResourceAddress(url);
    if (!address)
        return std::nullopt;
    std::string modulePath = address->modulePath;
    // A module-less address needs the module of the browser's current page. An unknown browser, or
    // a page not loaded from a resource, gives nothing.
    if (modulePath.empty()) {
        const auto it = browsers_.find(browser);
        if (it == browsers_.end() || it->second.pageModulePath.empty())
            return std::nullopt;
        modulePath = it->second.pageModulePath;
    }
    const ResourceModule* module = moduleByPath(modulePath);
    if (!module)
        return std::nullopt;
    const auto bytes = module->find(address->type, address->id);
    if (!bytes)
        return std::nullopt;
    // The content carries the module's own path, not the path text taken from the address.
    return ResourceContent{module->path(), address->type, address->id, *bytes, contentTypeOf(address->type, *bytes)};
}

// ---------------------------------------------------------------------------------------------
// The program's interface

void setBrowserHostFactory(BrowserHostFactory* factory) { Context::current().setBrowserHostFactory(factory); }

BrowserHostFactory* browserHostFactory() { return Context::current().browserHostFactory(); }

Browser::~Browser()
{
    if (handle_)
        destroyWindow(handle_);
}

bool Browser::create(Handle parent, int controlId, const Rect& rect, bool visible)
{
    // A live control refuses a second create; a handle whose window is gone is replaced.
    if (handle_ && isWindow(handle_))
        return false;
    handle_ = Context::current().createBrowser(parent, controlId, rect, visible);
    return handle_ != 0;
}

// A Browser never created has handle 0. That handle is never a key of the browsers table, so
// navigate returns false.
bool Browser::navigate(const std::string& url) { return Context::current().navigateBrowser(handle_, url); }

bool Browser::setSilent(bool silent) { return Context::current().setBrowserSilent(handle_, silent); }

bool Browser::setExternal(ExternalObject* external) { return Context::current().setBrowserExternal(handle_, external); }

bool Browser::setExternalValue(int member, const std::string& text)
{
    return Context::current().setBrowserExternalValue(handle_, member, text);
}

void Browser::callFunction(const std::string& name, const std::vector<std::string>& arguments, CallCompletion done)
{
    Context::current().callBrowserFunction(handle_, name, arguments, std::move(done));
}

} // namespace platform
