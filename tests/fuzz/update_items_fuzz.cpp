// The update instruction text from the web server: the items cut from it are exactly its
// "<PKT>"..."</PKT>" blocks, and whatever FILE an item names, the path it resolves to inside its
// DIR folder never leaves that folder.

#include "tacklet/updater/update_actions.h"
#include "tacklet/updater/updater_wnd.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

#include "platform/sim/world.h"

#include <filesystem>
#include <string>

using tacklet::CUpdaterWnd;

namespace {

constexpr std::string_view kOpen = "<PKT>";
constexpr std::string_view kClose = "</PKT>";

// True when `path`, read lexically ("." and ".." resolved, repeated slashes merged), names
// `folder` itself or something inside it.
bool isInside(const std::string& folder, const std::string& path)
{
    const std::string base = std::filesystem::path(folder).lexically_normal().string();
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal == base || normal == base + "/")
        return true;
    return normal.starts_with(base + "/");
}

void checkPath(const std::string& folder, const std::string& file)
{
    const auto path = tacklet::ItemPath(folder, file);
    FUZZ_CHECK(path.has_value() == tacklet::StaysInsideFolder(file));
    if (!path)
        return;
    FUZZ_CHECK(path->find('\0') == std::string::npos);
    FUZZ_CHECK(path->find('\\') == std::string::npos);
    FUZZ_CHECK(isInside(folder, *path));
}

void checkItems(const std::string& text)
{
    const auto items = CUpdaterWnd::CutItems(text);
    // Each item is the block from one "<PKT>" to the first "</PKT>" after it, in the order of
    // the "<PKT>"s: the same blocks a plain search finds.
    std::size_t next = 0;
    std::size_t open = text.find(kOpen);
    for (const auto& item : items) {
        FUZZ_CHECK(open != std::string::npos);
        const std::size_t close = text.find(kClose, open);
        FUZZ_CHECK(close != std::string::npos);
        FUZZ_CHECK(item.GetText() == text.substr(open, close + kClose.size() - open));
        open = text.find(kOpen, open + 1);
        ++next;
    }
    // Only the bound on the bytes of all items may stop the cutting before the last block.
    if (open != std::string::npos && text.find(kClose, open) != std::string::npos)
        FUZZ_CHECK(text.size() * (next + 1) > (std::size_t{8} << 20));

    for (const auto& item : items) {
        const std::string dir = item.GetTag("DIR");
        const std::string file = item.GetTag("FILE");
        if (const auto folder = tacklet::KeywordFolder(dir))
            checkPath(*folder, file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The program's folders (DIR keywords) live in the simulated world's scratch folder.
    static platform::sim::World world;
    static const char* const keywords[] = {"APPPATH", "TEMP", "WINDOWS", "DESKTOP", "SYSTEM"};
    FuzzInput in(data, size);
    if (in.byte() % 2 == 0) {
        const auto folder = tacklet::KeywordFolder(keywords[in.below(std::size(keywords))]);
        FUZZ_CHECK(folder.has_value());
        checkPath(*folder, std::string(in.rest()));
    } else {
        checkItems(std::string(in.rest()));
    }
    return 0;
}
