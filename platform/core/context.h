#pragma once
// The per-thread state of the layer: the window table, the loop, and the resource modules. A
// backend creates one Context for the GUI thread, over its pump and its services; the layer's free
// functions reach it through Context::current(). Everything here runs on that thread; other
// threads reach the loop only through post targets.

#include "async_sockets.h"
#include "backend_services.h"
#include "host_lookups.h"
#include "message_loop.h"
#include "published_windows.h"
#include "pump.h"
#include "remote_windows.h"
#include "platform/browser.h"
#include "platform/resources.h"
#include "platform/window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct WindowRecord {
    enum class State { Normal, Minimized, Maximized };

    Handle handle = 0;
    Window* object = nullptr;   // null for pseudo-windows and for windows whose object is going away
    std::string className;
    std::string title;
    std::string icon;           // an icon resource's bytes; empty for none
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    Rect rect;                  // screen coordinates; parent-client coordinates for a child
    Rect normalRect;            // the rectangle to restore after minimise or maximise
    Handle parent = 0;          // parent of a child, owner of a top-level window
    int controlId = 0;
    bool visible = false;
    bool topmost = false;
    bool destroying = false;
    State state = State::Normal;
    std::optional<std::uint8_t> opacity;
    Region region;
    bool painted = false;        // the window draws itself (CreateParams::painted)
    bool paintPending = false;   // a WM_PAINT for it is in the queue

    bool isChild() const { return (style & WS_CHILD) != 0; }
};

class Context {
public:
    Context(Pump& pump, const Services& services, const PlatformResourceTable* programResources);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    // The context of the calling thread; aborts when there is none, since no window, timer or
    // message can exist without one.
    static Context& current();
    static Context* currentOrNull();
    // A handle that no window of any loop in this process has or will have.
    static Handle newHandle();

    MessageLoop& loop() { return loop_; }
    AsyncSockets& sockets() { return sockets_; }
    HostLookups& hostLookups() { return hostLookups_; }
    PublishedWindows& publishedWindows() { return published_; }
    RemoteWindows& remoteWindows() { return remote_; }
    const Services& services() const { return services_; }
    Handle desktop() const { return desktop_; }

    // --- windows ---
    Handle createWindow(const CreateParams& params, Window* object);
    // A window with no object, such as the simulated taskbar.
    Handle createPseudoWindow(const std::string& className, const std::string& title, const Rect& rect);
    bool destroyWindow(Handle handle);
    void detachObject(Handle handle);
    WindowRecord* find(Handle handle);
    const std::vector<Handle>& zOrder() const { return zOrder_; }
    std::vector<Handle> windows() const;
    void bringToFront(Handle handle);
    void placeInZOrder(Handle handle, Handle insertAfter);
    Handle foreground() const { return foreground_; }
    void setForeground(Handle handle);
    Handle focus() const { return focus_; }
    void setFocusHandle(Handle handle) { focus_ = handle; }
    Handle capture() const { return capture_; }
    void setCaptureHandle(Handle handle) { capture_ = handle; }
    void notifyChanged(Handle handle, unsigned changes) { services_.windows.changed(handle, changes); }

    // --- what the desktop did to a window (reported by the backend) ---
    // The window manager or the user moved or sized the window: the table follows, the normal
    // rectangle too unless the window is minimised or maximised, and the window hears of it with
    // WM_MOVE and WM_SIZE as it does when the program moves it.
    void nativeMoved(Handle handle, const Rect& proposed);
    // The user starts sizing `handle` from its grow area, an edge or a corner (`edge`, a WM_SIZING
    // code): the desktop's size changes are offered to it (WM_SIZING) from now on.
    void beginSizing(Handle handle, std::uintptr_t edge)
    {
        sizing_ = handle;
        sizingEdge_ = edge;
    }
    // The window's close button was pressed: the window is asked with WM_CLOSE and decides itself.
    void nativeCloseRequested(Handle handle);
    // Mouse input from the desktop for `target`: offered to the pre-translation of the target and
    // of each of its parents, then sent to the target unless one of them kept it. While a window
    // holds the mouse capture, client-area mouse messages go to it instead, in its coordinates.
    void deliverInput(Handle target, std::uint32_t message, WParam wParam, LParam lParam);

    // Calls the window's handler at once; 0 when the handle names no window or no object.
    LResult send(Handle window, std::uint32_t message, WParam wParam, LParam lParam);

    // --- browser controls ---
    void setBrowserHostFactory(BrowserHostFactory* factory) { hostFactory_ = factory; }
    BrowserHostFactory* browserHostFactory() const { return hostFactory_; }
    Handle createBrowser(Handle parent, int controlId, const Rect& rect, bool visible);
    bool isBrowser(Handle handle) const { return browsers_.count(handle) > 0; }
    bool navigateBrowser(Handle browser, const std::string& url);
    bool setBrowserSilent(Handle browser, bool silent);
    bool setBrowserExternal(Handle browser, ExternalObject* external);
    bool setBrowserExternalValue(Handle browser, int member, const std::string& text);
    void callBrowserFunction(Handle browser, const std::string& name, const std::vector<std::string>& arguments,
                             CallCompletion done);
    // What the engine of `browser` is served for a res: address. Addresses without a module
    // resolve in the module of the page the browser was last navigated to.
    std::optional<ResourceContent> resolveResource(Handle browser, std::string_view url) const;

    // --- resources ---
    const ResourceModule& programModule() const { return *program_; }
    const ResourceModule& currentModule() const { return current_ ? *current_ : *program_; }
    void setCurrentModule(const ResourceModule* module) { current_ = module; }
    const ResourceModule* loadLibrary(const std::string& path);
    void freeLibrary(const ResourceModule* module);
    const ResourceModule* moduleByPath(std::string_view path) const;

private:
    struct Library;
    struct BrowserRecord {
        std::unique_ptr<BrowserHost> host;
        std::string pageModulePath;   // "" while the page is not a resource page
    };

    const Services services_;
    MessageLoop loop_;
    // After the loop, so they go before it: closing a socket unwatches it in the loop.
    AsyncSockets sockets_{loop_};
    HostLookups hostLookups_{loop_, services_.network};
    PublishedWindows published_{loop_, services_.desktop};
    RemoteWindows remote_{services_.desktop};
    std::unordered_map<Handle, std::unique_ptr<WindowRecord>> records_;
    std::vector<Handle> zOrder_;   // top-level windows, front first, topmost band first
    Handle desktop_ = 0;
    Handle foreground_ = 0;
    Handle focus_ = 0;
    Handle capture_ = 0;

    BrowserHostFactory* hostFactory_ = nullptr;
    std::unordered_map<Handle, BrowserRecord> browsers_;

    Handle sizing_ = 0;   // the window the user last sized from its grow area, an edge or a corner
    std::uintptr_t sizingEdge_ = 0;

    std::unique_ptr<ResourceModule> program_;
    const ResourceModule* current_ = nullptr;
    std::vector<std::unique_ptr<Library>> libraries_;
};

} // namespace platform
