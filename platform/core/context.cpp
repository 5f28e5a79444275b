/*
 * Keeps the window table, z-order and resource libraries for the loop of one thread. createWindow
 * puts a record in records_ before the loop, the z-order and the windows service hear of it, and
 * destroyWindow undoes those steps in reverse after the window's own messages. send calls a
 * window's object directly, and the loop dispatches each queued message through it. deliverInput
 * first lets the target and its parents pre-translate mouse input. The only state shared beyond
 * one Context is the process-wide handle counter.
 */
#include "context.h"

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/messages.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace platform {

namespace {
// Set by the constructor, which aborts if one is already set, and cleared by the destructor so
// that a later context can be made on this thread.
thread_local Context* tCurrent = nullptr;
// Handles are unique in the process, so that a handle of one loop never names a window of
// another one living beside it (two program instances in one test process).
std::atomic<Handle> gNextHandle{0x100};
} // namespace

// Pairs a dlopen handle with the module reading the resource table that library exports.
struct Context::Library {
    void* dl = nullptr;
    std::unique_ptr<ResourceModule> module;
};

// The loop's dispatch callback hands every queued message to send, so queued and direct messages
// reach the same handler.
Context::Context(Pump& pump, const Services& services, const PlatformResourceTable* programResources)
    : services_(services), loop_(pump, [this](const Message& m) { send(m.window, m.message, m.wParam, m.lParam); })
{
    if (tCurrent) {
        std::fprintf(stderr, "platform: a second context on one thread\n");
        std::abort();
    }
    tCurrent = this;
    // An empty table stands in when the program has no resources, so program_ is never null.
    static const PlatformResourceTable kEmpty{kResourceTableVersion, 0, nullptr};
    program_ = std::make_unique<ResourceModule>(services.desktop.folders().modulePath,
                                                programResources ? programResources : &kEmpty);
    desktop_ = createPseudoWindow("#32769", "", services.desktop.screenRect());
    // The desktop is behind everything; it is not part of the z-order of top-level windows.
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), desktop_), zOrder_.end());
}

Context::~Context()
{
    // Destroy what is left, children with their parents, so objects learn that their handle is gone.
    for (Handle h : windows())
        if (records_.count(h) && !records_.at(h)->isChild())
            destroyWindow(h);
    // Libraries are closed only after all windows are gone.
    for (auto& library : libraries_)
        if (library->dl)
            dlclose(library->dl);
    tCurrent = nullptr;
}

Context& Context::current()
{
    if (!tCurrent) {
        std::fprintf(stderr, "platform: no context on this thread\n");
        std::abort();
    }
    return *tCurrent;
}

Context* Context::currentOrNull() { return tCurrent; }

// Relaxed order is enough, because only uniqueness is needed, not ordering with other memory.
Handle Context::newHandle() { return gNextHandle.fetch_add(1, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------
// Windows

Handle Context::createWindow(const CreateParams& params, Window* object)
{
    // A child needs a parent in the table, or creation fails with 0; a top-level window's owner is
    // not checked.
    if ((params.style & WS_CHILD) && !find(params.parent))
        return 0;
    auto record = std::make_unique<WindowRecord>();
    record->handle = newHandle();
    record->object = object;
    record->className = params.className;
    record->title = params.title;
    // The visible, minimised and maximised bits are dropped, so a record starts hidden and in the
    // Normal state.
    record->style = params.style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    record->exStyle = params.exStyle;
    record->rect = params.rect;
    record->normalRect = params.rect;
    record->parent = params.parent;
    record->controlId = params.controlId;
    record->topmost = (params.exStyle & WS_EX_TOPMOST) != 0;
    record->painted = params.painted;
    const Handle handle = record->handle;
    const bool child = record->isChild();
    // The record is in the table before the loop, the z-order and the windows service are told, so
    // each of them can find it.
    records_.emplace(handle, std::move(record));
    loop_.windowCreated(handle);
    if (!child)
        placeInZOrder(handle, HWND_TOP);
    services_.windows.created(handle);
    return handle;
}

Handle Context::createPseudoWindow(const std::string& className, const std::string& title, const Rect& rect)
{
    CreateParams params;
    params.className = className;
    params.title = title;
    params.style = WS_POPUP;
    params.rect = rect;
    const Handle handle = createWindow(params, nullptr);
    // No show call is made for pseudo-windows, so they are marked visible here.
    find(handle)->visible = true;
    return handle;
}

WindowRecord* Context::find(Handle handle)
{
    auto it = records_.find(handle);
    return it == records_.end() ? nullptr : it->second.get();
}

// Returns a sorted copy. Handles come from a rising counter, so older windows come first, and
// callers may destroy windows while they walk it.
std::vector<Handle> Context::windows() const
{
    std::vector<Handle> all;
    all.reserve(records_.size());
    for (const auto& [handle, record] : records_)
        all.push_back(handle);
    std::sort(all.begin(), all.end());
    return all;
}

void Context::detachObject(Handle handle)
{
    if (WindowRecord* record = find(handle))
        record->object = nullptr;
}

bool Context::destroyWindow(Handle handle)
{
    WindowRecord* record = find(handle);
    // The destroying flag stops a second destroy of the same window, for example from its own
    // WM_DESTROY handler. The desktop is never destroyed.
    if (!record || record->destroying || handle == desktop_)
        return false;
    record->destroying = true;
    // Other processes find it no more from here on.
    published_.destroyed(handle);
    // The parent hears WM_DESTROY first, then each child goes through its whole destroy, and
    // WM_NCDESTROY to the parent comes last.
    send(handle, WM_DESTROY, 0, 0);
    // Children and owned windows go with their parent or owner.
    for (Handle other : windows()) {
        WindowRecord* r = find(other);
        if (r && r->parent == handle)
            destroyWindow(other);
    }
    send(handle, WM_NCDESTROY, 0, 0);
    record = find(handle);
    // The object is read after the handlers have run, so an object detached during them gets no
    // onDestroyed.
    Window* object = record->object;
    loop_.windowDestroyed(handle);
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), handle), zOrder_.end());
    if (foreground_ == handle)
        foreground_ = 0;
    if (focus_ == handle)
        focus_ = 0;
    if (capture_ == handle)
        capture_ = 0;
    if (auto browser = browsers_.find(handle); browser != browsers_.end()) {
        // The browser backend hears of the destroy while the child window is still in the table
        // and before the windows service does.
        services_.browsers.destroyed(handle);
        browsers_.erase(browser);
    }
    services_.windows.destroyed(handle);
    // The record is gone and handle_ is zeroed before onDestroyed runs, so the object already sees
    // itself without a window.
    records_.erase(handle);
    if (object) {
        object->handle_ = 0;
        object->onDestroyed();
    }
    return true;
}

void Context::nativeMoved(Handle handle, const Rect& proposed)
{
    WindowRecord* record = find(handle);
    if (!record || record->rect == proposed)
        return;
    const Rect before = record->rect;
    Rect rect = proposed;
    // While the user sizes a window from its grow area, the window may keep another size (its
    // minimum); the native window is then put back there.
    if (handle == sizing_ && (before.width() != rect.width() || before.height() != rect.height())) {
        send(handle, WM_SIZING, sizingEdge_, reinterpret_cast<LParam>(&rect));
        record = find(handle);
        if (!record)
            return;
        if (rect != proposed)
            notifyChanged(handle, kChangeGeometry);
        if (rect == before)
            return;
    }
    record->rect = rect;
    // normalRect follows only in the Normal state, so a restore still returns to the size from
    // before minimise or maximise.
    if (record->state == WindowRecord::State::Normal)
        record->normalRect = rect;
    if (before.left != rect.left || before.top != rect.top)
        send(handle, WM_MOVE, 0, makeLParam(rect.left, rect.top));
    if (before.width() != rect.width() || before.height() != rect.height())
        send(handle, WM_SIZE, SIZE_RESTORED, makeLParam(rect.width(), rect.height()));
}

// The close request is posted rather than sent, so WM_CLOSE is handled later from the loop.
void Context::nativeCloseRequested(Handle handle) { loop_.post(handle, WM_CLOSE, 0, 0); }

void Context::placeInZOrder(Handle handle, Handle insertAfter)
{
    WindowRecord* record = find(handle);
    // Children and the desktop never take part in the z-order.
    if (!record || record->isChild() || handle == desktop_)
        return;
    // The window is removed first, so inserting it again never duplicates it.
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), handle), zOrder_.end());
    // Finds the end of the topmost band; every handle in zOrder_ must have a record.
    auto firstNonTopmost = [this] {
        return std::find_if(zOrder_.begin(), zOrder_.end(), [this](Handle h) { return !find(h)->topmost; });
    };
    // Example: with [T1, T2, A, B] and T1, T2 topmost, HWND_TOPMOST inserts at the front, while
    // HWND_NOTOPMOST and HWND_TOP for a plain window insert before A.
    if (insertAfter == HWND_TOPMOST) {
        record->topmost = true;
        zOrder_.insert(zOrder_.begin(), handle);
    } else if (insertAfter == HWND_NOTOPMOST) {
        record->topmost = false;
        zOrder_.insert(firstNonTopmost(), handle);
    } else if (insertAfter == HWND_BOTTOM) {
        record->topmost = false;
        zOrder_.push_back(handle);
    } else if (insertAfter == HWND_TOP || !find(insertAfter) || find(insertAfter)->isChild()) {
        zOrder_.insert(record->topmost ? zOrder_.begin() : firstNonTopmost(), handle);
    } else {
        // Directly behind another window; a window behind a plain one loses its topmost place.
        if (!find(insertAfter)->topmost)
            record->topmost = false;
        auto it = std::find(zOrder_.begin(), zOrder_.end(), insertAfter);
        // An insertAfter that has a record but is not in the z-order, such as the desktop, puts
        // the window last.
        zOrder_.insert(it == zOrder_.end() ? zOrder_.end() : it + 1, handle);
    }
    // WS_EX_TOPMOST is kept in step with the topmost flag, whichever branch ran.
    if (record->topmost)
        record->exStyle |= WS_EX_TOPMOST;
    else
        record->exStyle &= ~WS_EX_TOPMOST;
}

void Context::bringToFront(Handle handle) { placeInZOrder(handle, HWND_TOP); }

void Context::setForeground(Handle handle)
{
    if (foreground_ == handle)
        return;
    const Handle previous = foreground_;
    foreground_ = handle;
    // The previous window is notified only if it still exists.
    if (previous && find(previous))
        services_.windows.changed(previous, kChangeActivation);
    if (handle)
        services_.windows.changed(handle, kChangeActivation);
}

// ---------------------------------------------------------------------------------------------
// Messages

LResult Context::send(Handle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    WindowRecord* record = find(window);
    if (!record || !record->object)
        return 0;
    return record->object->onMessage(message, wParam, lParam);
}

void Context::deliverInput(Handle target, std::uint32_t message, WParam wParam, LParam lParam)
{
    // Mouse messages from WM_MOUSEMOVE to WM_RBUTTONUP go through screen coordinates into the
    // capturing window's client coordinates.
    if (capture_ && capture_ != target && message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP) {
        const Point screen = clientToScreen(target, Point{xFromLParam(lParam), yFromLParam(lParam)});
        const Point client = screenToClient(capture_, screen);
        target = capture_;
        lParam = makeLParam(client.x, client.y);
    }
    const Message input{target, message, wParam, lParam};
    // The walk climbs parent links and ends after the first top-level window; the first
    // pre-translation that returns true keeps the message from the target.
    for (Handle h = target; h != 0;) {
        // A window may go away while it pre-translates; the walk then ends with it.
        WindowRecord* record = find(h);
        if (!record)
            return;
        if (record->object && record->object->preTranslateMessage(input))
            return;
        h = record->isChild() ? record->parent : 0;
    }
    send(target, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Resources

const ResourceModule* Context::loadLibrary(const std::string& path)
{
    std::string resolved = path;
    // A bare file name is first looked for beside the program's file ("." when that path has no
    // slash). If no such file exists, the name goes to dlopen unchanged.
    if (path.find('/') == std::string::npos) {
        const std::string& program = program_->path();
        const auto slash = program.rfind('/');
        const std::string beside = (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/" + path;
        if (fileExists(beside))
            resolved = beside;
    }
    void* dl = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl)
        return nullptr;
    using TableFn = const PlatformResourceTable* (*)();
    auto fn = reinterpret_cast<TableFn>(dlsym(dl, PLATFORM_RESOURCE_TABLE_SYMBOL));
    const PlatformResourceTable* table = fn ? fn() : nullptr;
    // A library without the table symbol or with another table version is closed again and yields
    // null.
    if (!table || table->version != kResourceTableVersion) {
        dlclose(dl);
        return nullptr;
    }
    auto library = std::make_unique<Library>();
    library->dl = dl;
    library->module = std::make_unique<ResourceModule>(resolved, table);
    const ResourceModule* module = library->module.get();
    // The returned pointer stays valid until freeLibrary, because libraries_ owns the module.
    libraries_.push_back(std::move(library));
    return module;
}

void Context::freeLibrary(const ResourceModule* module)
{
    auto it = std::find_if(libraries_.begin(), libraries_.end(),
                           [module](const auto& library) { return library->module.get() == module; });
    if (it == libraries_.end())
        return;
    // Freeing the current module makes currentModule fall back to the program.
    if (current_ == module)
        current_ = nullptr;
    dlclose((*it)->dl);
    libraries_.erase(it);
}

const ResourceModule* Context::moduleByPath(std::string_view path) const
{
    // The program module is checked first, so a library at the same path is never returned.
    if (program_->path() == path)
        return program_.get();
    for (const auto& library : libraries_)
        if (library->module->path() == path)
            return library->module.get();
    return nullptr;
}

} // namespace platform
