#pragma once
// The real desktop for a Pickwren test under Xvfb: the program's resources on a desktop session
// whose data and runtime folders lie in a scratch folder of the test's own, removed afterwards.

#include "pickwren/resources/resources.h"
#include "platform/gtk/desktop_app.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace pickwren::testing {

class PickwrenDesktop {
public:
    // Whether an X display is there to run on.
    static bool available()
    {
        const char* display = std::getenv("DISPLAY");
        return display && *display;
    }

    // `name` names the program to the desktop session.
    explicit PickwrenDesktop(const char* name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pickwren-desktop-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder_ = pattern;
        setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        int argc = 0;
        char** argv = nullptr;
        session_ = std::make_unique<platform::gtk::DesktopSession>(argc, argv, pickwren_resource_table(), name);
    }

    ~PickwrenDesktop()
    {
        session_.reset();
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

    PickwrenDesktop(const PickwrenDesktop&) = delete;
    PickwrenDesktop& operator=(const PickwrenDesktop&) = delete;

    // True when the scratch folder was made and the session reached the display.
    bool ready() const { return !folder_.empty() && session_->hasDisplay(); }
    platform::gtk::DesktopSession* session() const { return session_.get(); }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::unique_ptr<platform::gtk::DesktopSession> session_;
};

} // namespace pickwren::testing
