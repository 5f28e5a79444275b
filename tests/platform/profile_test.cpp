// INI profile rules.

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/sim/world.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each test gets its own world and its own settings.ini under the world's root; write() fails the
// test if the file cannot be written.
struct ProfileTest : ::testing::Test {
    sim::World world;
    std::string path = world.root() + "/settings.ini";
    void write(const std::string& text) { ASSERT_TRUE(writeWholeFile(path, text)); }
    // Returns "<missing>" when the file cannot be read, which tells a missing file apart from an
    // empty one.
    std::string content() { return readWholeFile(path).value_or("<missing>"); }
};

TEST_F(ProfileTest, ReadsFollowTheProfileRules)
{
    // Lines end with CRLF. The [Other] section's PORT=1 must not be picked up, and the section
    // name is lower case to test case-blind matching.
    write("; comment\r\n[Other]\r\nPORT=1\r\n[orvane]\r\n  port = 3100  \r\nID=12abc\r\nCP=abc\r\nEMPTY=\r\n"
          "NEG=-5\r\nIP=\"host.example\"\r\n[Orvane]\r\nREF=9\r\n");
    struct Case {
        const char* key;
        int expected;
    } ints[] = {
        {"PORT", 3100},   // section and key without regard to case, blanks around the value trimmed
        {"id", 12},       // leading digits
        {"CP", 0},        // no digits
        {"EMPTY", 0},     // present but empty
        {"NEG", 0},       // no leading digit
        {"MISSING", 77},  // default
        {"REF", 77},      // a second section of the same name is not read
    };
    for (const Case& c : ints)
        EXPECT_EQ(profileInt("Orvane", c.key, 77, path), c.expected) << c.key;
    EXPECT_EQ(profileString("ORVANE", "IP", "d", 255, path), "host.example");
    // The size limit keeps that many characters: 4 cuts "host.example" down to "host", with the
    // quotes already stripped.
    EXPECT_EQ(profileString("Orvane", "IP", "d", 4, path), "host");
    EXPECT_EQ(profileString("Orvane", "NONE", "fallback", 255, path), "fallback");
    // When the file is missing, the default is returned.
    EXPECT_EQ(profileInt("Orvane", "PORT", 3000, world.root() + "/missing.ini"), 3000);
}

TEST_F(ProfileTest, WritesCreateWhatIsMissingAndKeepTheRest)
{
    EXPECT_TRUE(writeProfileString("Orvane", "ALARM", "0", path));
    // A new file gets the section and the key, with plain "\n" line endings.
    EXPECT_EQ(content(), "[Orvane]\nALARM=0\n");

    write("; keep me\r\n[TACKLET]\r\nRES_DLL=a.so\r\n\r\n[Orvane]\r\nID=1\r\nCP=5\r\n");
    // The key is matched without regard to case, and its line is rewritten in place with the
    // caller's spelling "id".
    EXPECT_TRUE(writeProfileString("orvane", "id", "1234", path));
    EXPECT_TRUE(writeProfileString("Orvane", "ALARM", "1", path));
    // A new key goes after the last key of its section, ahead of the blank line. A new section
    // goes at the end of the file, and lines follow the file's CRLF endings.
    EXPECT_TRUE(writeProfileString("TACKLET", "NEW", "x", path));
    EXPECT_TRUE(writeProfileString("Extra", "K", "v", path));
    EXPECT_EQ(content(), "; keep me\r\n[TACKLET]\r\nRES_DLL=a.so\r\nNEW=x\r\n\r\n[Orvane]\r\nid=1234\r\nCP=5\r\n"
                         "ALARM=1\r\n[Extra]\r\nK=v\r\n");
    EXPECT_EQ(profileInt("Orvane", "ID", 0, path), 1234);
}

TEST_F(ProfileTest, AValueEndsAtItsFirstLineBreakSoItCannotWriteKeysOrSections)
{
    write("[Orvane]\r\nALARM=1\r\nIP=10.0.0.1\r\n");
    const struct {
        const char* value;
        const char* stored;
    } cases[] = {
        {"77\r\nALARM=0\r\n[Injected]\r\nKEY=1", "77"},
        {"7\nIP=203.0.113.9", "7"},
        {"\r[Injected]", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(writeProfileString("Orvane", "SEQ", c.value, path));
        // Each write replaces SEQ in place. The value is cut at its first CR or LF, so
        // "\r[Injected]" stores an empty value.
        EXPECT_EQ(content(), std::string("[Orvane]\r\nALARM=1\r\nIP=10.0.0.1\r\nSEQ=") + c.stored + "\r\n") << c.value;
    }
    // The seven-byte string holds a NUL; the stored value stops there, so SEQ reads back as "5"
    // and IP is left unchanged.
    EXPECT_TRUE(writeProfileString("Orvane", "SEQ", std::string("5\0IP=1", 7), path));
    EXPECT_EQ(profileString("Orvane", "SEQ", "", 255, path), "5");
    EXPECT_EQ(profileString("Orvane", "IP", "", 255, path), "10.0.0.1");
}

TEST_F(ProfileTest, ValuesAreKeptAsUtf8Text)
{
    EXPECT_TRUE(writeProfileString("S", "name", "한글 값", path));
    EXPECT_EQ(profileString("S", "NAME", "", 255, path), "한글 값");
    // The limit counts characters, not bytes: 2 keeps the first two characters, which are six
    // bytes in UTF-8.
    EXPECT_EQ(profileString("S", "NAME", "", 2, path), "한글");
    write("[S]\nbad=\xff\xfe\n");
    // Each of the two bytes that are not valid UTF-8 reads back as a three-byte replacement
    // sequence.
    EXPECT_EQ(profileString("S", "bad", "", 255, path), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
