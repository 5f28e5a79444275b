#pragma once
// A scratch folder that stands in for the user's data and runtime folders while a real desktop
// session lives, removed again afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchHome {
public:
    ScratchHome()
    {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "gtk-smoke-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root_ = pattern;
        fs::create_directories(root_ + "/run");
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    ~ScratchHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};
