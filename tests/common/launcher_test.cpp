// File helpers, the elevated start and the resource library switch.

#include "launcher.h"

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/sim/world.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;

namespace {

// Each entry gives a type, an id, the bytes and their length, and each length matches its text
// ("program page" is 12 bytes). The resource library test expects HTML 311 to read "program page"
// again once the program is current.
const PlatformResource kProgramEntries[] = {
    {"HTML", 311, reinterpret_cast<const unsigned char*>("program page"), 12},
    {"STRING", 57344, reinterpret_cast<const unsigned char*>("Tacklet"), 7},
};
// The count of 2 has to match the number of entries in kProgramEntries.
const PlatformResourceTable kProgramTable{kResourceTableVersion, 2, kProgramEntries};

// Builds a simulated world whose program module carries kProgramTable and whose program is named
// "tacklet". The tests that read the module folder, resources or message boxes use this world.
sim::World::Options withProgramTable()
{
    sim::World::Options o;
    o.programResources = &kProgramTable;
    o.programName = "tacklet";
    return o;
}

// `crc` is preset to 1, and later to 7, to show that the call overwrites it rather than adding to
// it. A readable file returns 0, and an empty file gives a CRC of 0. A missing file returns 2 and
// still zeroes `crc`.
TEST(Crc32, OfFilesAsZipAndZlibComputeIt)
{
    sim::World world;
    const std::string abc = world.root() + "/abc", empty = world.root() + "/empty", big = world.root() + "/big";
    ASSERT_TRUE(writeWholeFile(abc, "abc"));
    ASSERT_TRUE(writeWholeFile(empty, ""));
    ASSERT_TRUE(writeWholeFile(big, std::string(10000, 'x')));   // spans several 4096-byte blocks
    std::uint32_t crc = 1;
    EXPECT_EQ(GetFileCrc32(abc, crc), 0u);
    EXPECT_EQ(crc, 0x352441C2u);
    EXPECT_EQ(GetFileCrc32(empty, crc), 0u);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(GetFileCrc32(big, crc), 0u);
    EXPECT_EQ(crc, 0x0D55A4A3u);
    crc = 7;
    EXPECT_EQ(GetFileCrc32(world.root() + "/missing", crc), 2u);
    EXPECT_EQ(crc, 0u);
}

TEST(Folders, ComeFromTheProgramFileAndTheWindowsFolder)
{
    sim::World world(withProgramTable());
    EXPECT_EQ(GetModuleDir(), world.programFolder());
    EXPECT_EQ(GetTempDir(), GetWindowsDir() + "/temp");
    EXPECT_TRUE(platform::isDirectory(GetTempDir()));
}

// Only an existing regular file counts. A directory, a path ending in a slash and the empty path
// all give false.
TEST(FileExists, IsTrueForFilesOnly)
{
    sim::World world(withProgramTable());
    ASSERT_TRUE(platform::writeWholeFile(GetModuleDir() + "/empty.ini", ""));
    EXPECT_TRUE(FileExists(GetModuleDir() + "/empty.ini"));
    EXPECT_FALSE(FileExists(GetModuleDir() + "/nothing.ini"));
    EXPECT_FALSE(FileExists(GetTempDir()));
    EXPECT_FALSE(FileExists(GetModuleDir() + "/"));
    EXPECT_FALSE(FileExists(""));
}

// With no taskbar the work area is the whole screen. A bottom taskbar with its top at 1040 cuts
// the area's bottom to 1040.
TEST(WorkArea, StopsAtTheTaskbarsTopEdge)
{
    sim::World world(sim::World::Options{{0, 0, 1920, 1080}});
    Rect area;
    GetWorkArea(area);
    EXPECT_EQ(area, (Rect{0, 0, 1920, 1080}));
    world.placeTaskbar({0, 1040, 1920, 1080});
    GetWorkArea(area);
    EXPECT_EQ(area, (Rect{0, 0, 1920, 1040}));
}

TEST(WorkArea, ATaskbarOnAnyEdgeLeavesTheRestOfTheScreen)
{
    sim::World world(sim::World::Options{{0, 0, 1280, 1024}});
    struct Case {
        const char* name;
        Rect taskbar;
        Rect area;
    } cases[] = {
        {"bottom", {0, 984, 1280, 1024}, {0, 0, 1280, 984}},
        {"right", {1220, 0, 1280, 1024}, {0, 0, 1220, 1024}},
        {"top", {0, 0, 1280, 32}, {0, 32, 1280, 1024}},
        {"left", {0, 0, 64, 1024}, {64, 0, 1280, 1024}},
        {"a short bottom panel in the middle", {400, 994, 880, 1024}, {0, 0, 1280, 994}},
    };
    // The same world is reused, and each placeTaskbar moves the one taskbar, so earlier cases
    // leave nothing behind. In the last case a panel only 480 wide still takes the full width
    // below its top edge at 994.
    for (const Case& c : cases) {
        world.placeTaskbar(c.taskbar);
        Rect area;
        GetWorkArea(area);
        EXPECT_EQ(area, c.area) << c.name;
    }
}

// A failed start shows exactly one box with an OK button and the "Tacklet" caption. Its text ends
// in CR LF followed by the failure code in lower-case hex with a 0x prefix.
TEST(RunAsAdmin, ReportsAFailedStartWithItsCodeInLowerCaseHex)
{
    sim::World world(withProgramTable());
    EXPECT_FALSE(RunAsAdmin("/no/such/program", " -x"));
    ASSERT_EQ(world.messageBoxes().size(), 1u);
    EXPECT_EQ(world.messageBoxes()[0].text, "프로그램 실행 에러 !!.\r\n0x2");
    EXPECT_EQ(world.messageBoxes()[0].caption, "Tacklet");
    EXPECT_EQ(world.messageBoxes()[0].buttons, Buttons::Ok);

    // 1223 is 0x4c7 in hex (4·256 + 12·16 + 7), which is the suffix the next box must show.
    world.failNextStart(1223);   // the user declined the elevation prompt
    EXPECT_FALSE(RunAsAdmin("/bin/sh", ""));
    EXPECT_EQ(world.messageBoxes().back().text, "프로그램 실행 에러 !!.\r\n0x4c7");

    // A successful start adds no box, so the count stays at 2. The world still records three
    // starts, because failed attempts are recorded as well.
    EXPECT_TRUE(RunAsAdmin("/bin/sh", " -c true"));
    EXPECT_EQ(world.messageBoxes().size(), 2u);
    ASSERT_EQ(world.starts().size(), 3u);
    EXPECT_EQ(world.starts().back().kind, sim::World::Start::Kind::Elevated);
    EXPECT_EQ(world.starts().back().params, " -c true");
}

// Counts each WM_RESOURCES_CHANGED it receives and passes every message on to the default
// handling. The destructor destroys the window only if one was created.
class MainWindow : public Window {
public:
    int resourcesChanged = 0;
    LResult onMessage(std::uint32_t message, WParam w, LParam l) override
    {
        if (message == WM_RESOURCES_CHANGED)
            ++resourcesChanged;
        return defaultHandling(message, w, l);
    }
    ~MainWindow() override
    {
        if (handle())
            destroyWindow(handle());
    }
};

TEST(LoadResourceDll, SwitchesTheCurrentModuleAndTellsTheMainWindow)
{
    sim::World world(withProgramTable());
    MainWindow main;
    CreateParams p;
    p.className = "Main";
    p.style = WS_POPUP;
    ASSERT_TRUE(main.create(p));
    ResourceLibrary library;

    // A bare name is looked for in the program's folder first.
    std::filesystem::copy_file(TEST_RESOURCE_LIBRARY, world.programFolder() + "/TestSkin.so");
    // A bare name is looked up in the program folder, so the library loaded is the copy made just
    // above. From then on its HTML 311 and string 57344 override the program's entries.
    LoadResourceDll(library, main.handle(), "TestSkin.so");
    ASSERT_NE(library.module, nullptr);
    EXPECT_EQ(library.module->path(), world.programFolder() + "/TestSkin.so");
    EXPECT_EQ(currentResourceModule().find("HTML", 311), "<html><body>library page</body></html>\n");
    EXPECT_EQ(loadString(57344), "TestSkin");
    // The notice to the main window is counted only after the loop has run, so a posted message is
    // also seen.
    world.runUntilIdle();
    EXPECT_EQ(main.resourcesChanged, 1);

    // Empty: the program is current again, the library stays loaded.
    LoadResourceDll(library, main.handle(), "");
    EXPECT_EQ(currentResourceModule().find("HTML", 311), "program page");
    EXPECT_EQ(moduleByPath(world.programFolder() + "/TestSkin.so"), library.module);

    // A library that does not load leaves the program's resources in use.
    LoadResourceDll(library, main.handle(), world.root() + "/missing.so");
    // A failed load leaves `library.module` null and makes the program's own module current. The
    // library loaded earlier is no longer found by its path.
    EXPECT_EQ(library.module, nullptr);
    EXPECT_EQ(&currentResourceModule(), &programModule());
    EXPECT_EQ(moduleByPath(world.programFolder() + "/TestSkin.so"), nullptr);   // unloaded first
    world.runUntilIdle();
    // Three notices arrive, one for each LoadResourceDll call: the load, the switch back to the
    // program and the failed load.
    EXPECT_EQ(main.resourcesChanged, 3);
}

} // namespace
