#pragma once
// What the program's windows and its updater need from the application object: the main window,
// the settings files, the height of the main list page's header and the resource library switch.
// The application implements it; the web windows and the updater see only this, so their
// libraries do not depend on the one that holds the application and its main frame.
// Every method runs on the GUI thread.

#include "platform/types.h"

#include <string>

namespace tacklet {

// The sections of the two settings files.
inline constexpr const char* kMainSettingsSection = "Orvane";
inline constexpr const char* kResourceSettingsSection = "TACKLET";

class AppServices {
public:
    // The window the pages' commands act on: the main frame once start-up has created it.
    virtual platform::Handle MainWindow() const = 0;
    // Orvane.ini, read and written in kMainSettingsSection.
    virtual const std::string& MainSettingsPath() const = 0;
    // Tacklet.ini, read and written in kResourceSettingsSection.
    virtual const std::string& ResourceSettingsPath() const = 0;
    // Height of the main list page's header, by which the main window is dragged.
    virtual int TopBarHeight() const = 0;
    virtual void SetTopBarHeight(int height) = 0;
    // Switches the module that supplies resources (see LoadResourceDll in common/launcher.h).
    virtual void LoadResourceDll(const std::string& path) = 0;

protected:
    // Not owned through this interface.
    ~AppServices() = default;
};

} // namespace tacklet
