// Update archives from the web server, unpacked by UnzipTo: whatever the archive holds (names with
// "..", absolute names, directory entries, broken headers, bombs), nothing appears but the one
// target and its folders, and the target never holds more than the entry limit.

#include "platform/files.h"
#include "tacklet/updater/update_actions.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_folder.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Small, so that a few hundred bytes of deflated input can cross it.
constexpr std::uint64_t kLimit = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFolder scratch;
    const fs::path& root = scratch.path();
    const fs::path archive = root / "update.zip";
    const fs::path out = root / "out";
    const fs::path target = out / "sub" / "file.dll";   // its folders do not exist yet
    ScratchFolder::removeTree(out);
    FUZZ_CHECK(platform::writeWholeFile(archive.string(), std::string(reinterpret_cast<const char*>(data), size)));

    tacklet::UnzipTo(archive.string(), target.string(), kLimit);

    const std::set<fs::path> allowed{archive, out, out / "sub", target};
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        if (!allowed.contains(entry.path()))
            std::fprintf(stderr, "unexpected %s\n", entry.path().c_str());
        FUZZ_CHECK(allowed.contains(entry.path()));
    }
    FUZZ_CHECK(!error);
    if (fs::is_regular_file(target))
        FUZZ_CHECK(fs::file_size(target) <= kLimit);
    // A directory entry makes the target a folder, and nothing is written into it.
    if (fs::is_directory(target))
        FUZZ_CHECK(fs::is_empty(target));
    return 0;
}
