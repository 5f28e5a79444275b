/*
 * Creates a uniquely named folder on construction, under /dev/shm when that is a directory, and
 * removes it with its contents on destruction; a failed creation aborts.
 */
#include "tests/fuzz/scratch_folder.h"

#include "tests/fuzz/fuzz_check.h"

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    std::error_code error;
    const fs::path parent = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (parent / "fuzz.XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
    path_ = name;
}

ScratchFolder::~ScratchFolder() { removeTree(path_); }

void ScratchFolder::removeTree(const fs::path& path)
{
    std::error_code error;
    // Owner rights are added first, so entries that lack write or search permission can still be
    // deleted; errors go to `error` instead of throwing.
    if (fs::is_directory(path, error)) {
        for (const auto& entry : fs::recursive_directory_iterator(path, error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path, error);
}
