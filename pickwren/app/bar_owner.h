#pragma once
// What the bar's view needs from the program around it: the main frame's page and window
// operations and the application's sound flag and settings file. The main frame implements it.

#include "platform/types.h"

#include <string>

namespace pickwren {

class BarOwner {
public:
    virtual ~BarOwner() = default;

    // Finds the main page or opens it, without a pending packet, and brings it forward.
    virtual void OpenMainPage() = 0;
    // Asks every open message window to close, then hides the bar.
    virtual void CloseAllWindows() = 0;
    // The bar's own top-level window.
    virtual platform::Handle MainWindow() const = 0;

    // Non-zero while message windows play the arrival sound.
    virtual int SoundFlag() const = 0;
    virtual void SetSoundFlag(int flag) = 0;
    // The settings file ("pm.ini" beside the program).
    virtual std::string SettingsPath() const = 0;
};

} // namespace pickwren
