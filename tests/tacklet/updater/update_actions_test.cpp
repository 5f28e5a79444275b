// The update actions: download, unpack, register, and each item's second-pass action.

#include "update_actions.h"
#include "updater_fixture.h"
#include "zip_builder.h"

#include "platform/process.h"
#include "platform/profile.h"
#include "platform/resources.h"

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace platform;
using Start = sim::World::Start;

namespace {

// Seeded generator: the same bytes on every run. Values 0 to 15 make data that compresses but does
// not collapse to nearly nothing.
std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    std::mt19937 random(7);
    for (char& c : data)
        c = static_cast<char>(random() % 16);   // compressible, but not trivially
    return data;
}

// Fixes the local time zone for one test.
class LocalZone {
public:
    // Sets TZ and calls tzset so local-time conversions use `zone`. The destructor restores the
    // previous value, or unsets TZ if there was none, and calls tzset again.
    explicit LocalZone(const char* zone)
    {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone()
    {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was unset at construction.
    std::optional<std::string> saved_;
};

// Each test gets a fresh World. The target sits in folders that do not exist yet, so each test
// also checks that UnzipTo creates them.
struct Unzip : ::testing::Test {
    sim::World world;
    std::string archive = world.root() + "/a.zip";
    std::string target = world.root() + "/out/sub/file.dll";   // its folders do not exist yet
};

// UnzipTo writes each entry to the same target whatever the entry's name, so the last entry
// written decides the content. A raw entry whose data no inflater accepts is skipped while the
// next is still written. A stored entry with a wrong CRC is written anyway.
TEST_F(Unzip, WritesEveryEntryToTheOneTargetSoTheLastRemains)
{
    // 100000 bytes spans seven 16384-byte blocks, the last one partial.
    const std::string big = pattern(100000);   // several 16 KB blocks
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        std::string expected;
    } cases[] = {
        {"deflated", {{"x.dll", big}}, big},
        {"stored", {{"x.dll", big, false}}, big},
        {"empty", {{"x.dll", ""}}, ""},
        {"two files", {{"first.dll", "first"}, {"second.dll", "second", false}}, "second"},
        {"a bad entry does not stop the next",
         {ZipEntry("bad.dll", "\xff\xfe garbage that no inflater accepts").raw(0x12345678u, 64), {"good.dll", "good"}},
         "good"},
        {"a CRC mismatch is not acted on", {ZipEntry("x.dll", "kept", false).raw(0xDEADBEEFu, 4)}, "kept"},
    };
    for (const Case& c : cases) {
        // The output folder is cleared per case, so a file left by an earlier case cannot satisfy
        // the expectation.
        std::filesystem::remove_all(world.root() + "/out");
        ASSERT_TRUE(WriteZip(archive, c.entries)) << c.name;
        UnzipTo(archive, target);
        EXPECT_EQ(readWholeFile(target), c.expected) << c.name;
    }
}

TEST_F(Unzip, AnEntryThatExpandsBeyondTheLimitLeavesNoFile)
{
    // The limit is passed explicitly to keep the data small. The final check only requires the
    // default kUnzipEntryLimit to be at least 256 MiB (268435456 bytes).
    constexpr std::uint64_t limit = 64 * 1024;
    const std::string atLimit(limit, 'a');
    const std::string beyond(limit + 1, 'a');
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        std::optional<std::string> expected;
    } cases[] = {
        {"exactly the limit", {{"x.dll", atLimit}}, atLimit},
        {"one byte more", {{"x.dll", beyond}}, std::nullopt},
        {"stored, one byte more", {{"x.dll", beyond, false}}, std::nullopt},
        {"far beyond", {{"x.dll", std::string(64 * limit, 'z')}}, std::nullopt},
        {"a later entry within the limit is still written", {{"big.dll", beyond}, {"small.dll", "small"}}, "small"},
    };
    // One byte over the limit leaves no file at all, not a truncated one; readWholeFile then gives
    // nullopt. The "far beyond" case is 4 MiB of one letter, which deflates to very little, so the
    // limit applies to the expanded size. A later entry within the limit is still written.
    for (const Case& c : cases) {
        std::filesystem::remove_all(world.root() + "/out");
        ASSERT_TRUE(WriteZip(archive, c.entries)) << c.name;
        UnzipTo(archive, target, limit);
        EXPECT_EQ(readWholeFile(target), c.expected) << c.name;
    }
    EXPECT_GE(kUnzipEntryLimit, std::uint64_t{256} << 20);
}

TEST_F(Unzip, ArchivesThatDoNotOpenWriteNothing)
{
    ASSERT_TRUE(WriteZip(archive, {{"x.dll", pattern(5000)}}));
    const std::string whole = *readWholeFile(archive);
    // Three inputs that do not open: empty, a local header signature followed by junk, and the
    // good archive cut 30 bytes short, which removes its end-of-central-directory record. None may
    // create the target.
    for (const std::string& bytes : {std::string(), std::string("PK\x03\x04 not really"), whole.substr(0, whole.size() - 30)}) {
        ASSERT_TRUE(writeWholeFile(archive, bytes));
        UnzipTo(archive, target);
        EXPECT_FALSE(fileExists(target));
    }
    // A nonexistent archive also writes nothing.
    UnzipTo(world.root() + "/missing.zip", target);
    EXPECT_FALSE(fileExists(target));
}

TEST_F(Unzip, ADirectoryEntryCreatesTheTargetAsAFolder)
{
    // A name ending in '/' with the DOS directory bit 0x10 makes the target path itself a folder.
    ASSERT_TRUE(WriteZip(archive, {{"folder/", "", false, 0x10}}));
    UnzipTo(archive, target);
    EXPECT_TRUE(isDirectory(target));
}

TEST_F(Unzip, ReadOnlyTakesTheWritePermissionsAwayAndTheOtherAttributesMeanNothing)
{
    struct Case {
        unsigned long attributes;
        bool readOnly;
    } cases[] = {{0x01, true}, {0x21, true}, {0x20, false}, {0x26, false}, {0x00, false}};
    for (const Case& c : cases) {
        std::filesystem::remove_all(world.root() + "/out");
        ASSERT_TRUE(WriteZip(archive, {{"x.dll", "data", true, c.attributes}}));
        UnzipTo(archive, target);
        ASSERT_EQ(readWholeFile(target), "data") << c.attributes;
        EXPECT_EQ(isReadOnly(target), c.readOnly) << c.attributes;
        const auto mode = std::filesystem::status(target).permissions();
        // Read-only shows as the owner write permission being cleared.
        EXPECT_EQ((mode & std::filesystem::perms::owner_write) == std::filesystem::perms::none, c.readOnly);
    }
}

TEST_F(Unzip, AProgramMadeExecutableOnUnixStaysExecutable)
{
    // With a Unix maker (high byte 3 of versionMadeBy), the upper 16 bits of the external
    // attributes carry the file mode. 0100755 keeps execute permission and 0100644 does not. A FAT
    // maker (0x0014) ignores that half, so the same mode gives no execute bit.
    struct Case {
        unsigned long versionMadeBy;
        unsigned long attributes;
        bool executable;
    } cases[] = {
        {0x031E, (0100755ul << 16) | 0x20, true},    // Unix, rwxr-xr-x
        {0x031E, (0100644ul << 16) | 0x20, false},   // Unix, rw-r--r--
        {0x0014, (0100755ul << 16) | 0x20, false},   // FAT: the high half means nothing
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(world.root() + "/out");
        ZipEntry entry{"tool", "#!/bin/sh\n", true, c.attributes};
        entry.versionMadeBy = c.versionMadeBy;
        ASSERT_TRUE(WriteZip(archive, {entry}));
        UnzipTo(archive, target);
        ASSERT_TRUE(fileExists(target));
        EXPECT_EQ(isExecutable(target), c.executable) << std::hex << c.versionMadeBy << " " << c.attributes;
    }
}

TEST_F(Unzip, TimesComeFromTheExtendedTimestampOrElseFromTheDosTimeAsLocalTime)
{
    // The archive's DOS time is local time, so a fixed zone (UTC+9, no daylight saving) gives a
    // fixed epoch value to compare against.
    const LocalZone seoul("KST-9");
    const std::time_t dos = 1577901846;   // 2020-01-02 03:04:06 in Seoul
    struct Case {
        const char* name;
        std::string extra;
        std::time_t modification, access;
    } cases[] = {
        {"DOS time only", "", dos, dos},
        {"modification and access", TimestampField(0x03, {1000000000, 1100000000}), 1000000000, 1100000000},
        {"access only", TimestampField(0x02, {1200000000}), dos, 1200000000},
        // The central directory's copy names more times than it carries.
        {"flags name more than the field holds", TimestampField(0x07, {1300000000}), 1300000000, dos},
        {"after another field", std::string("\x01\x00\x04\x00" "abcd", 8) + TimestampField(0x01, {1400000000}),
         1400000000, dos},
        {"a field cut short is ignored", std::string("UT\x09\x00\x01\x00", 6), dos, dos},
    };
    // TimestampField(flags, times) builds the extended timestamp field. Worked cases: flags 0x03
    // with two times set both. Flags 0x02 sets only access and leaves modification at the DOS
    // time. Flags 0x07 with one time sets modification only. A preceding field with id 1 and 4
    // data bytes is skipped over. A "UT" field claiming 9 bytes but holding 2 is ignored entirely.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteZip(archive, {ZipEntry("x.dll", "t").withExtra(c.extra)})) << c.name;
        UnzipTo(archive, target);
        const auto times = fileTimes(target);
        ASSERT_TRUE(times) << c.name;
        EXPECT_EQ(times->modification, c.modification) << c.name;
        EXPECT_EQ(times->access, c.access) << c.name;
    }
}

// Corrupted copies of a good archive: whatever they hold, nothing crashes and nothing but the
// target appears.
TEST_F(Unzip, CorruptArchivesNeverWriteAnythingButTheTarget)
{
    // The source archive holds a deflated file, a directory entry and a stored read-only entry
    // with timestamps, so corruption can hit each kind of entry.
    ASSERT_TRUE(WriteZip(archive, {{"a.dll", pattern(40000)},
                                   {"dir/", "", false, 0x10},
                                   ZipEntry("b.dll", "stored entry", false, 0x01).withExtra(TimestampField(3, {1, 2}))}));
    const std::string good = *readWholeFile(archive);
    const std::string folder = world.root() + "/out";
    // Fixed seed, so every run sees the same 400 corruptions. Each round overwrites 1 to 8 random
    // bytes, and every fourth round also truncates the archive to a random length, possibly zero.
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = good;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        if (round % 4 == 0)
            bytes.resize(random() % bytes.size());
        ASSERT_TRUE(writeWholeFile(archive, bytes));
        std::filesystem::remove_all(folder);
        UnzipTo(archive, folder + "/file.dll");
        // The folder may not exist when nothing was written. If it does exist, file.dll must be
        // its only entry, so no entry name reached a sibling path.
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_EQ(entry.path().filename(), "file.dll") << "round " << round;
        }
    }
}

// Creating every folder of an existing path, or one with a trailing slash, is accepted. A path
// passing through a regular file fails silently and leaves that file untouched.
TEST(MakeDirs, CreatesEveryFolderAlongThePath)
{
    sim::World world;
    const std::string deep = world.root() + "/a/b/c";
    MakeDirs(deep);
    EXPECT_TRUE(isDirectory(deep));
    MakeDirs(deep + "/");   // existing folders are fine
    EXPECT_TRUE(isDirectory(deep));
    ASSERT_TRUE(writeWholeFile(world.root() + "/file", "x"));
    MakeDirs(world.root() + "/file/below");   // failures are ignored
    EXPECT_EQ(readWholeFile(world.root() + "/file"), "x");
}

TEST(SplitUrl, CutsAfterTheSchemePrefixAtTheNextSlash)
{
    struct Case {
        const char* url;
        const char* host;
        const char* path;
    } cases[] = {
        {"http://example.com/tackletSetup.aspx", "example.com", "tackletSetup.aspx"},
        {"http://127.0.0.1:8090/files/a b.zip", "127.0.0.1:8090", "files/a b.zip"},
        {"http://host", "host", ""},
        {"http://host/", "host", ""},
        {"http:/", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const UrlParts parts = SplitUrl(c.url);
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
    }
}

// Backslashes become slashes under the folder. A segment that is exactly ".." is refused, while
// names that only contain dots pass. A leading slash or backslash is refused, as is any embedded
// NUL, even "a.dll\0/../../x" (14 bytes) whose text before the NUL is harmless. An empty name
// gives the folder with a trailing slash.
TEST(ItemPath, NamesThatClimbOutOfTheirFolderAreRefused)
{
    struct Case {
        std::string file;
        std::optional<std::string> path;
    } cases[] = {
        {"a.dll", "/f/a.dll"},
        {"sub\\deep\\a.dll", "/f/sub/deep/a.dll"},
        {"..a\\b..\\...\\.\\c", "/f/..a/b../..././c"},
        {"", "/f/"},
        {"..", std::nullopt},
        {"..\\a.dll", std::nullopt},
        {"sub/../../a.dll", std::nullopt},
        {"sub\\..", std::nullopt},
        {"/etc/a.dll", std::nullopt},
        {"\\etc\\a.dll", std::nullopt},
        {std::string("..\0x", 4), std::nullopt},
        {std::string("a.dll\0/../../x", 14), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemPath("/f", c.file), c.path) << c.file;
}

TEST_F(UpdaterTest, DownloadCreatesItsFileWhateverTheTransferGives)
{
    const std::string body = pattern(5000);
    web.serve("/files/a.zip", body);
    web.setStatus("/files/missing.zip", 404);
    const std::string path = inProgram("new/folder/a.zip");

    // Downloads identify themselves as "TESSARY SESSION", unlike the instruction fetch.
    EXPECT_TRUE(Download(url("/files/a.zip"), path));
    EXPECT_EQ(readWholeFile(path), body);
    ASSERT_EQ(web.requests().size(), 1u);
    EXPECT_EQ(web.requests()[0].userAgent, "TESSARY SESSION");

    // A failed transfer empties the file and still counts as success.
    EXPECT_TRUE(Download(url("/files/missing.zip"), path));
    EXPECT_EQ(readWholeFile(path), "");
    ASSERT_TRUE(writeWholeFile(path, "old"));
    EXPECT_TRUE(Download("http://127.0.0.1:1/files/a.zip", path));
    EXPECT_EQ(readWholeFile(path), "");

    // Only a file that cannot be created is a failure.
    MakeDirs(inProgram("taken.zip"));
    EXPECT_FALSE(Download(url("/files/a.zip"), inProgram("taken.zip")));
    EXPECT_EQ(web.requests().size(), 2u);
}

// The command is the system folder's regsvr32 with -s and the target appended unquoted, even with
// the blank in "my lib", started hidden as a plain program.
TEST_F(UpdaterTest, RegistrationStartsRegsvr32HiddenAndUnquoted)
{
    const std::string target = inProgram("my lib/comp.dll");
    RegisterComponent(target);
    ASSERT_EQ(world.starts().size(), 1u);
    EXPECT_EQ(world.starts()[0].kind, Start::Kind::Program);
    EXPECT_EQ(world.starts()[0].commandLine, platform::systemFolder() + "/regsvr32 -s " + target);
    EXPECT_FALSE(world.starts()[0].shown);

    // A command that does not fit the 256-byte buffer is not started.
    const std::string prefix = platform::systemFolder() + "/regsvr32 -s ";
    RegisterComponent(std::string(255 - prefix.size(), 'x'));
    EXPECT_EQ(world.starts().size(), 2u);
    RegisterComponent(std::string(256 - prefix.size(), 'x'));
    EXPECT_EQ(world.starts().size(), 2u);
    EXPECT_TRUE(world.messageBoxes().empty());
}

// Each test starts with an existing program bin/run.sh. run() builds a single item from TYPE, DIR,
// FILE and PARAMS and passes it to RunItemAction.
struct ItemAction : UpdaterTest {
    std::string program = inProgram("bin/run.sh");
    void SetUp() override
    {
        UpdaterTest::SetUp();
        MakeDirs(inProgram("bin"));
        ASSERT_TRUE(writeWholeFile(program, "#!/bin/sh\n"));
    }
    void run(const std::string& type, const std::string& dir, const std::string& file, const std::string& params)
    {
        RunItemAction(app, Packet(Item({{"TYPE", type}, {"DIR", dir}, {"FILE", file}, {"PARAMS", params}})));
    }
};

// From major version 6, an Elevated start gets the path as its command line and PARAMS separately.
// Below 6, and when the version is 0, a shown Program start gets the path with PARAMS appended
// directly, so "-x" without a leading blank runs together with the path.
TEST_F(ItemAction, ExecStartsElevatedFromVersionSixAndPlainBefore)
{
    world.setOsMajorVersion(6);
    run("EXEC", "APPPATH", "bin\\run.sh", " -x");
    world.setOsMajorVersion(5);
    run("EXEC", "APPPATH", "bin\\run.sh", " -x");
    run("EXEC", "APPPATH", "bin\\run.sh", "-x");   // runs together with the path
    world.setOsMajorVersion(0);                     // the version cannot be told
    run("EXEC", "APPPATH", "bin\\run.sh", "");

    const auto& starts = world.starts();
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[0].kind, Start::Kind::Elevated);
    EXPECT_EQ(starts[0].commandLine, program);
    EXPECT_EQ(starts[0].params, " -x");
    EXPECT_EQ(starts[1].kind, Start::Kind::Program);
    EXPECT_EQ(starts[1].commandLine, program + " -x");
    EXPECT_TRUE(starts[1].shown);
    EXPECT_EQ(starts[2].commandLine, program + "-x");
    EXPECT_EQ(starts[3].kind, Start::Kind::Program);
    EXPECT_EQ(starts[3].commandLine, program);
    EXPECT_TRUE(world.messageBoxes().empty());
}

// Unknown or empty DIR values ("temp", "") fall back to the program folder and start run.sh, so
// only those two calls start anything. A missing file, "TEMP" (where run.sh is not), lowercase
// "exec", and type "FILE" start nothing.
TEST_F(ItemAction, ExecFindsItsFileInTheProgramFolderForUnknownKeywordsAndStartsNothingMissing)
{
    world.setOsMajorVersion(5);
    run("EXEC", "temp", "bin\\run.sh", "");
    run("EXEC", "", "bin\\run.sh", "");
    run("EXEC", "APPPATH", "bin\\missing.sh", "");
    run("EXEC", "TEMP", "bin\\run.sh", "");
    run("exec", "APPPATH", "bin\\run.sh", "");
    run("FILE", "APPPATH", "bin\\run.sh", "");
    ASSERT_EQ(world.starts().size(), 2u);
    EXPECT_EQ(world.starts()[0].commandLine, program);
    EXPECT_EQ(world.starts()[1].commandLine, program);

    // The older start's 512-byte buffer.
    run("EXEC", "APPPATH", "bin\\run.sh", std::string(511 - program.size(), 'p'));
    EXPECT_EQ(world.starts().size(), 3u);
    run("EXEC", "APPPATH", "bin\\run.sh", std::string(512 - program.size(), 'p'));
    EXPECT_EQ(world.starts().size(), 3u);
}

TEST_F(ItemAction, ExecNamingAFolderOrNoFileStartsNothingAndAsksNothing)
{
    // A folder as FILE, an empty FILE and a folder under WINDOWS start nothing and show no message
    // box, even on the elevated path.
    world.setOsMajorVersion(6);
    run("EXEC", "APPPATH", "bin", "");
    run("EXEC", "APPPATH", "", "");
    run("EXEC", "WINDOWS", "temp", "");
    EXPECT_TRUE(world.starts().empty());
    EXPECT_TRUE(world.messageBoxes().empty());
}

TEST_F(ItemAction, AFailedElevatedStartIsReported)
{
    // The failure code appears in hex at the end of the message box text: 1223 gives 0x4c7.
    world.failNextStart(1223);
    run("EXEC", "APPPATH", "bin\\run.sh", "");
    ASSERT_EQ(world.messageBoxes().size(), 1u);
    EXPECT_EQ(world.messageBoxes()[0].text, "프로그램 실행 에러 !!.\r\n0x4c7");
}

// RESOURCE stores FILE under TACKLET/RES_DLL in the resource settings file whatever DIR says and
// whether or not the library loads. A loaded library becomes the current resource module, so
// string 57344 comes from it. A failed load falls back to the program module.
TEST_F(ItemAction, ResourceStoresTheLibraryNameWhetherOrNotItLoads)
{
    std::filesystem::copy_file(TEST_RESOURCE_LIBRARY, inProgram("TestSkin.so"));
    run("RESOURCE", "APPPATH", "TestSkin.so", "");
    EXPECT_EQ(profileString("TACKLET", "RES_DLL", "", 260, app.ResourceSettingsPath()), "TestSkin.so");
    EXPECT_EQ(currentResourceModule().path(), inProgram("TestSkin.so"));
    EXPECT_EQ(loadString(57344), "TestSkin");

    run("RESOURCE", "WHATEVER", "NoSuchSkin.so", "");
    EXPECT_EQ(profileString("TACKLET", "RES_DLL", "", 260, app.ResourceSettingsPath()), "NoSuchSkin.so");
    EXPECT_EQ(&currentResourceModule(), &programModule());
    EXPECT_EQ(loadString(57344), "Tacklet");
    EXPECT_TRUE(world.starts().empty());
}

// Relative climbs, absolute paths and an embedded NUL are refused on both the plain (5) and
// elevated (10) start paths. For RESOURCE, nothing is even written to the settings file.
TEST_F(ItemAction, NamesThatClimbOutStartAndStoreNothing)
{
    ASSERT_TRUE(writeWholeFile(world.root() + "/outside.sh", "#!/bin/sh\n"));
    std::filesystem::copy_file(TEST_RESOURCE_LIBRARY, world.root() + "/TestSkin.so");
    for (const int version : {5, 10}) {
        world.setOsMajorVersion(version);
        run("EXEC", "APPPATH", "..\\outside.sh", "");
        run("EXEC", "APPPATH", world.root() + "/outside.sh", "");
        run("EXEC", "APPPATH", std::string("bin\\run.sh\0/../x", 17), "");
    }
    run("RESOURCE", "APPPATH", "..\\TestSkin.so", "");
    run("RESOURCE", "APPPATH", world.root() + "/TestSkin.so", "");
    EXPECT_TRUE(world.starts().empty());
    EXPECT_EQ(readWholeFile(app.ResourceSettingsPath()), "");
    EXPECT_EQ(&currentResourceModule(), &programModule());
}

} // namespace
