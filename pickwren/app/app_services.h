#pragma once
// What the bar's view needs from the application object: the sound flag and where the settings
// file is. The application implements it; the view's library sees only this.
// Every method runs on the GUI thread.

#include <string>

namespace pickwren {

class AppServices {
public:
    // Non-zero while message windows play the arrival sound.
    virtual int SoundFlag() const = 0;
    virtual void SetSoundFlag(int flag) = 0;
    // The settings file ("pm.ini" beside the program), read and written in section "PM".
    virtual std::string SettingsPath() const = 0;

protected:
    // Not owned through this interface.
    ~AppServices() = default;
};

} // namespace pickwren
