#pragma once
// Everything a backend offers the shared part of the layer besides its pump, one interface per
// concept, so that a new concept is one more interface here and one implementation per backend.
// The backend owns the implementations; they outlive the Context that holds these references.

#include "browser_service.h"
#include "desktop_service.h"
#include "dialog_service.h"
#include "drawing_service.h"
#include "network_service.h"
#include "process_service.h"
#include "sound_service.h"
#include "tray_service.h"
#include "window_mirror.h"

namespace platform {

struct Services {
    DesktopService& desktop;
    WindowMirror& windows;
    DialogService& dialogs;
    ProcessService& processes;
    TrayService& tray;
    SoundService& sound;
    BrowserService& browsers;
    NetworkService& network;
    DrawingService& drawing;
};

} // namespace platform
