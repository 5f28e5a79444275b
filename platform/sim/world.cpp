#include "platform/sim/world.h"

#include "../core/context.h"
#include "platform/messages.h"
#include "sim_browsers.h"
#include "sim_desktop.h"
#include "sim_dialogs.h"
#include "sim_drawing.h"
#include "sim_network.h"
#include "sim_processes.h"
#include "sim_sound.h"
#include "sim_tray.h"
#include "sim_window_mirror.h"
#include "world_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace platform::sim {

// The backend's services, all acting on the world's state (which holds the pump).
struct World::Backends {
    explicit Backends(State& s)
        : desktop(s), windows(s), dialogs(s), processes(s), tray(s), sound(s), browsers(s), network(s), drawing(s)
    {
    }

    Services services()
    {
        return Services{desktop, windows, dialogs, processes, tray, sound, browsers, network, drawing};
    }

    SimDesktop desktop;
    SimWindowMirror windows;
    SimDialogs dialogs;
    SimProcesses processes;
    SimTray tray;
    SimSound sound;
    SimBrowsers browsers;
    SimNetwork network;
    SimDrawing drawing;
};

World::World() : World(Options{}) {}

World::World(Options options) : state_(std::make_unique<State>())
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "simworld-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    state_->root = pattern;
    state_->programName = options.programName;
    state_->runtimeFolder = options.runtimeFolder.empty() ? state_->root + "/run" : options.runtimeFolder;
    state_->programResources = options.programResources;
    state_->screen = options.screen;
    fs::create_directories(state_->root + "/program");
    fs::create_directories(state_->root + "/windows/temp");
    backends_ = std::make_unique<Backends>(*state_);
    state_->context = std::make_unique<Context>(state_->pump, backends_->services(), options.programResources);
    state_->pump.attach(state_->context->loop());
}

World::~World()
{
    state_->context.reset();
    std::error_code ignored;
    std::filesystem::remove_all(state_->root, ignored);
}

const std::string& World::root() const { return state_->root; }
std::string World::programFolder() const { return state_->root + "/program"; }
std::string World::modulePath() const { return programFolder() + "/" + state_->programName; }
const std::string& World::runtimeFolder() const { return state_->runtimeFolder; }
platform::Context& World::context() { return *state_->context; }

std::int64_t World::now() const { return state_->pump.now(); }

void World::runUntilIdle()
{
    while (context().loop().dispatchReady()) {
    }
}

void World::advance(std::int64_t ms)
{
    VirtualPump& pump = state_->pump;
    const std::int64_t target = pump.now() + ms;
    runUntilIdle();
    for (;;) {
        auto next = context().loop().nextDeadline();
        if (!next || *next > target)
            break;
        if (*next > pump.now())
            pump.setClock(*next);
        runUntilIdle();
    }
    // A modal loop opened on the way may have moved the clock past the target already.
    if (target > pump.now())
        pump.setClock(target);
    runUntilIdle();
}

bool World::advanceUntil(const std::function<bool()>& done, std::int64_t maxMs, std::int64_t stepMs,
                         std::chrono::milliseconds realWait)
{
    const std::int64_t end = now() + maxMs;
    runUntilIdle();
    while (!done()) {
        if (now() >= end)
            return false;
        state_->pump.waitReal(realWait);
        advance(std::min(stepMs, end - now()));
    }
    return true;
}

bool World::runUntilDescriptorServed(std::chrono::milliseconds realLimit)
{
    using Clock = std::chrono::steady_clock;
    const WatchTable& watches = context().loop().watches();
    const std::uint64_t before = watches.served();
    const Clock::time_point end = Clock::now() + realLimit;
    runUntilIdle();
    while (watches.served() == before) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return false;
        state_->pump.waitReal(left);
        runUntilIdle();
    }
    return true;
}

void World::setScreen(const Rect& screen) { state_->screen = screen; }

Handle World::placeTaskbar(const Rect& rect)
{
    removeTaskbar();
    state_->taskbar = context().createPseudoWindow("Shell_TrayWnd", "", rect);
    return state_->taskbar;
}

void World::removeTaskbar()
{
    if (state_->taskbar)
        context().destroyWindow(state_->taskbar);
    state_->taskbar = 0;
}

void World::setCursor(Point p) { state_->cursor = p; }
void World::setOpacitySupported(bool supported) { state_->opacitySupported = supported; }
void World::moveByDesktop(Handle window, const Rect& rect) { context().nativeMoved(window, rect); }
void World::closeByDesktop(Handle window) { context().nativeCloseRequested(window); }
const std::vector<World::Drag>& World::drags() const { return state_->drags; }

void World::answerMessageBoxes(std::initializer_list<int> answers)
{
    state_->answers.insert(state_->answers.end(), answers.begin(), answers.end());
}
const std::vector<World::MessageBoxCall>& World::messageBoxes() const { return state_->boxes; }

void World::chooseMenuItems(std::initializer_list<std::uint32_t> ids)
{
    state_->menuChoices.insert(state_->menuChoices.end(), ids.begin(), ids.end());
}
const std::vector<World::MenuCall>& World::menus() const { return state_->menus; }

void World::holdBoxes(bool hold) { state_->holdBoxes = hold; }

std::vector<World::ModalBox> World::openBoxes() const
{
    std::vector<ModalBox> shown;
    for (const State::OpenBox* box : state_->openBoxes)
        shown.push_back(box->shown);
    return shown;
}

bool World::answerOpenBox(int answer)
{
    if (state_->openBoxes.empty())
        return false;
    State::OpenBox& box = *state_->openBoxes.back();
    if (box.frame.ended || std::find(box.buttons.begin(), box.buttons.end(), answer) == box.buttons.end())
        return false;
    context().loop().endModal(box.frame, answer);
    return true;
}
const std::vector<World::DialogCall>& World::dialogs() const { return state_->dialogs; }

const std::vector<World::Start>& World::starts() const { return state_->starts; }
void World::failNextStart(std::uint32_t code) { state_->startResults.push_back(code); }
void World::setOsMajorVersion(int major) { state_->osMajor = major; }

void World::failSocketSupport() { state_->failSocketSupport = true; }
void World::failSockets() { state_->failSockets = true; }
void World::failComponentRuntime() { state_->failComponentRuntime = true; }
bool World::componentRuntimeActive() const { return state_->componentRuntimeActive; }

const std::vector<World::TrayRequest>& World::trayRequests() const { return state_->tray; }
std::optional<NotifyIconData> World::trayIcon() const { return state_->icon; }
void World::failTray(bool fail) { state_->failTray = fail; }

bool World::clickTray(std::uint32_t mouseMessage)
{
    if (!state_->icon || !(state_->icon->flags & NIF_MESSAGE))
        return false;
    return context().loop().post(state_->icon->window, state_->icon->callbackMessage, state_->icon->id, mouseMessage);
}

const std::vector<World::Navigation>& World::navigations() const { return state_->navigations; }

std::vector<World::Navigation> World::navigations(Handle browser) const
{
    std::vector<Navigation> of;
    for (const Navigation& n : state_->navigations)
        if (n.browser == browser)
            of.push_back(n);
    return of;
}

void World::definePageFunction(Handle browser, const std::string& name, PageFunction function)
{
    auto it = state_->browsers.find(browser);
    if (it == state_->browsers.end()) {
        std::fprintf(stderr, "sim: page function %s defined for %#lx, which is no browser\n", name.c_str(),
                     static_cast<unsigned long>(browser));
        std::abort();
    }
    it->second.functions[name] = std::move(function);
}

void World::setDocumentReady(Handle browser, bool ready)
{
    if (auto it = state_->browsers.find(browser); it != state_->browsers.end())
        it->second.state.documentReady = ready;
}

const std::vector<World::PageCall>& World::pageCalls() const { return state_->pageCalls; }

std::vector<World::PageCall> World::pageCalls(Handle browser, std::string_view function) const
{
    std::vector<PageCall> of;
    for (const PageCall& call : state_->pageCalls)
        if (call.browser == browser && call.function == function)
            of.push_back(call);
    return of;
}

World::ExternalCall World::callExternal(Handle browser, const std::string& name,
                                        const std::vector<std::string>& arguments, std::optional<std::string> documentUrl)
{
    auto it = state_->browsers.find(browser);
    ExternalObject* external = it == state_->browsers.end() ? nullptr : it->second.state.external;
    if (!documentUrl) {
        const auto pages = navigations(browser);
        documentUrl = pages.empty() ? std::string() : pages.back().url;
    }
    if (!external || !externalAllowedAt(external->declaration(), *documentUrl))
        return ExternalCall::NoExternal;
    const ExternalInterface& declaration = external->declaration();
    const int member = externalMemberId(declaration, name);
    if (member == kUnknownMember)
        return ExternalCall::UnknownName;
    for (const ExternalMember& declared : declaration.members)
        if (declared.id == member && declared.kind == ExternalMember::Kind::Value) {
            // The program hears of every read, after the page has its text.
            external->invoke(member, {});
            return ExternalCall::ReadValue;
        }
    external->invoke(member, std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    return ExternalCall::Invoked;
}

std::optional<World::BrowserState> World::browser(Handle browser) const
{
    auto it = state_->browsers.find(browser);
    if (it == state_->browsers.end())
        return std::nullopt;
    return it->second.state;
}

std::optional<ResourceContent> World::resolveResource(Handle browser, std::string_view url)
{
    return context().resolveResource(browser, url);
}

void World::leftButtonDown(Handle window, Point client)
{
    context().deliverInput(window, WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(client.x, client.y));
}

void World::leftButtonUp(Handle window, Point client)
{
    context().deliverInput(window, WM_LBUTTONUP, 0, makeLParam(client.x, client.y));
}

void World::leftButtonDoubleClick(Handle window, Point client)
{
    context().deliverInput(window, WM_LBUTTONDBLCLK, MK_LBUTTON, makeLParam(client.x, client.y));
}

void World::mouseMove(Handle window, Point client, WParam keys)
{
    context().deliverInput(window, WM_MOUSEMOVE, keys, makeLParam(client.x, client.y));
}

std::optional<Bitmap> World::windowPixels(Handle window) const
{
    auto it = state_->pictures.find(window);
    if (it == state_->pictures.end() || !state_->context->find(window))
        return std::nullopt;
    return it->second;
}

std::optional<Color> World::pixelAt(Handle window, Point client) const
{
    Context& context = *state_->context;
    // Children made later lie on top of those made earlier, as handles grow.
    const std::vector<Handle> all = context.windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const WindowRecord* child = context.find(*it);
        if (child->isChild() && child->parent == window && child->visible && child->rect.contains(client))
            if (auto pixel = pixelAt(*it, Point{client.x - child->rect.left, client.y - child->rect.top}))
                return pixel;
    }
    const auto picture = windowPixels(window);
    if (!picture || client.x < 0 || client.y < 0 || client.x >= picture->width || client.y >= picture->height)
        return std::nullopt;
    return picture->at(client.x, client.y);
}

const std::vector<World::Sound>& World::sounds() const { return state_->sounds; }

void World::setNetworkAdapters(std::vector<NetworkAdapter> adapters)
{
    state_->networkAdapters = std::move(adapters);
}

void World::scriptHostLookup(const std::string& host, std::uint32_t address)
{
    state_->hostLookups[host] = State::ScriptedLookup{address, 0};
}

void World::scriptHostLookupFailure(const std::string& host, std::uint32_t error)
{
    state_->hostLookups[host] = State::ScriptedLookup{std::nullopt, error};
}

} // namespace platform::sim
