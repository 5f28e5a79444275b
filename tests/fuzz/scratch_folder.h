#pragma once
// A private folder for the targets that work on real files, removed again when the object goes.
// It lives in memory (/dev/shm) where the machine has that, since a target writes and reads its
// files on every one of thousands of runs a second.

#include <filesystem>

class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return path_; }

    // Removes `path` and what it holds, even where the write permissions were taken away.
    static void removeTree(const std::filesystem::path& path);

private:
    std::filesystem::path path_;
};
