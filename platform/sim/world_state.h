#pragma once
// What the simulated desktop knows and records: the state that the world's test API sets and
// reads, and that the world's backend services act on. Used on the test's thread only, except
// the pump's wake().

#include "../core/message_loop.h"
#include "platform/sim/world.h"
#include "platform/socket.h"
#include "virtual_pump.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::sim {

struct World::State {
    // Desktop and folders.
    std::string root;
    std::string programName;
    std::string runtimeFolder;
    Rect screen;
    Point cursor;
    Handle taskbar = 0;
    bool failSocketSupport = false;
    bool failSockets = false;
    bool failComponentRuntime = false;
    bool componentRuntimeActive = false;

    // The pump with the virtual clock.
    VirtualPump pump;

    // Windows.
    bool opacitySupported = true;
    std::vector<Drag> drags;

    // Message boxes, menus and dialogs.
    // A box or dialog waiting in its modal loop for the test's answer.
    struct OpenBox {
        MessageLoop::Frame frame;
        ModalBox shown;
        std::vector<int> buttons;   // the answers it accepts
    };
    bool holdBoxes = false;
    std::vector<OpenBox*> openBoxes;   // innermost last
    std::deque<int> answers;
    std::vector<MessageBoxCall> boxes;
    std::deque<std::uint32_t> menuChoices;
    std::vector<MenuCall> menus;
    std::vector<DialogCall> dialogs;

    // Programs.
    std::vector<Start> starts;
    std::deque<std::uint32_t> startResults;
    int osMajor = 10;

    // Tray.
    std::vector<TrayRequest> tray;
    std::optional<NotifyIconData> icon;
    bool failTray = false;

    // Browser controls.
    struct Browser {
        BrowserState state;
        std::map<std::string, PageFunction> functions;
    };
    std::map<Handle, Browser> browsers;
    std::vector<Navigation> navigations;
    std::vector<PageCall> pageCalls;

    // The picture last put on each window.
    std::map<Handle, Bitmap> pictures;

    // Sounds.
    const PlatformResourceTable* programResources = nullptr;
    std::vector<Sound> sounds;

    // Network adapters.
    std::vector<NetworkAdapter> networkAdapters;
    // Host-name lookups: the address a name resolves to, or the error its lookup ends with.
    struct ScriptedLookup {
        std::optional<Ipv4Address> address;
        std::uint32_t error = 0;
    };
    std::map<std::string, ScriptedLookup> hostLookups;

    std::unique_ptr<Context> context;
};

} // namespace platform::sim
