// A page's launch request in the simulated world: which program starts, how, and with what, for
// the request's folder words, checksums and elevation, and the reinstall advice when even the
// updater is missing.

#include "pickwren/launch/launch.h"
#include "platform/files.h"
#include "platform/sim/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace pickwren;
using Start = platform::sim::World::Start;

namespace {

// "123456789" has the CRC-32 0xCBF43926, which a signed 32-bit field holds as -873187034.
constexpr const char* kContent = "123456789";

const LaunchAddresses kAddresses{"http://web.test/setup/U001.aspx", "http://web.test/"};

struct Expected {
    Start::Kind kind;
    std::string commandLine;   // a plain start's whole line, or an elevated start's file
    std::string params;        // an elevated start's parameters
};

class LaunchTest : public ::testing::Test {
protected:
    LaunchTest()
    {
        std::filesystem::create_directories(platform::windowsFolder());
        std::filesystem::create_directories(platform::systemFolder());
        makeFile(notepad);
        makeFile(updater);
    }

    static void makeFile(const std::string& path, const std::string& content = kContent)
    {
        std::ofstream(path, std::ios::binary) << content;
    }

    // Runs the request on a system of version `osMajor` and returns the handling's result; the
    // alert, when there is one, is recorded instead of shown.
    int launch(const std::string& fields, int osMajor = 6)
    {
        world.setOsMajorVersion(osMajor);
        startsBefore = world.starts().size();
        alert.reset();
        return LaunchFromPacket("<PKT><GBN>0</GBN><CMD>6</CMD>" + fields + "</PKT>", kAddresses,
                                [this](std::string& packet) { alert = packet; });
    }

    // The one start the last request made.
    void expectStarted(const Expected& expected) const
    {
        ASSERT_EQ(world.starts().size(), startsBefore + 1);
        const Start& start = world.starts().back();
        EXPECT_EQ(start.kind, expected.kind);
        EXPECT_EQ(start.commandLine, expected.commandLine);
        if (expected.kind == Start::Kind::Elevated) {
            EXPECT_EQ(start.params, expected.params);
        }
        EXPECT_FALSE(alert);
    }

    platform::sim::World world;
    const std::string notepad = platform::windowsFolder() + "/notepad.exe";
    const std::string updater = world.programFolder() + "/RVU.exe";
    std::size_t startsBefore = 0;
    std::optional<std::string> alert;
};

} // namespace

TEST_F(LaunchTest, AnIntactTargetStartsPlainlyOrElevatedAsTheRequestAndTheSystemSay)
{
    const std::string target = "<PATH>WIN</PATH><EXEFILE>notepad.exe</EXEFILE><PARAM>a.txt</PARAM>";
    const Expected plain{Start::Kind::Program, notepad + " a.txt", ""};
    struct Case {
        std::string fields;
        int osMajor;
        Expected expected;
    };
    const Case cases[] = {
        {target, 6, plain},
        {target + "<RUNASADMIN>1</RUNASADMIN>", 6, {Start::Kind::Elevated, notepad, "a.txt"}},
        // Version 5 has no elevation prompt: the request's wish has no effect.
        {target + "<RUNASADMIN>1</RUNASADMIN>", 5, plain},
        // A checksum of 2^31 or more is written as its negative 32-bit value.
        {target + "<CRC>-873187034</CRC>", 6, plain},
        // CRC 0 asks for no check.
        {target + "<CRC>0</CRC>", 6, plain},
        // The path is not quoted and the parameters follow one blank, even when there are none.
        {"<PATH>WIN</PATH><EXEFILE>notepad.exe</EXEFILE>", 6, {Start::Kind::Program, notepad + " ", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields + " on version " + std::to_string(c.osMajor));
        EXPECT_EQ(launch(c.fields, c.osMajor), 1);
        expectStarted(c.expected);
    }
}

TEST_F(LaunchTest, AMissingOrDamagedTargetHandsOverToTheUpdaterElevated)
{
    const std::string target = "<PATH>WIN</PATH><EXEFILE>notepad.exe</EXEFILE><PARAM>a.txt</PARAM>";
    const Expected byAddress{Start::Kind::Elevated, updater, kAddresses.update};
    struct Case {
        std::string fields;
        int osMajor;
        Expected expected;
    };
    const Case cases[] = {
        {target + "<CRC>12345</CRC>", 6, byAddress},
        // Written as the unsigned number, the checksum reads as 2^31 - 1 and never matches.
        {target + "<CRC>3421780262</CRC>", 6, byAddress},
        {"<PATH>WIN</PATH><EXEFILE>missing.exe</EXEFILE>", 6, byAddress},
        // Only the exact word names the system folder: "sys" is a folder of that name.
        {"<PATH>sys</PATH><EXEFILE>notepad.exe</EXEFILE>", 6, byAddress},
        // No file names the folder itself, which is no file.
        {"<PATH>WIN</PATH>", 6, byAddress},
        {target + "<CRC>12345</CRC><UPDPARAM>-repair now</UPDPARAM>", 6, {Start::Kind::Elevated, updater, "-repair now"}},
        // Without elevation the updater starts plainly with its parameters.
        {target + "<CRC>12345</CRC>", 5, {Start::Kind::Program, updater + " " + kAddresses.update, ""}},
    };
    makeFile(platform::systemFolder() + "/notepad.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields + " on version " + std::to_string(c.osMajor));
        EXPECT_EQ(launch(c.fields, c.osMajor), 1);
        expectStarted(c.expected);
    }
}

TEST_F(LaunchTest, WithoutTheUpdaterTheReinstallAlertComesThenTheInstallationPage)
{
    std::filesystem::remove(updater);
    for (const auto& [fields, page] : {std::pair<std::string, std::string>{"", kAddresses.installation},
                                       {"<INSTALLURL>http://web.test/install</INSTALLURL>", "http://web.test/install"}}) {
        SCOPED_TRACE(fields);
        EXPECT_EQ(launch("<PATH>WIN</PATH><EXEFILE>missing.exe</EXEFILE>" + fields), 0);
        // Centred on the 1920 x 1080 desktop.
        EXPECT_EQ(alert, "<PKT><GBN>0</GBN><p_tit>파일에 손상이 있습니다. Pickwren를 다시 설치해 주세요!</p_tit>"
                         "<XX>810</XX><YY>465</YY><WW>300</WW><HH>150</HH></PKT>");
        ASSERT_EQ(world.starts().size(), startsBefore + 1);
        EXPECT_EQ(world.starts().back().kind, Start::Kind::Desktop);
        EXPECT_EQ(world.starts().back().commandLine, page);
    }
}

TEST_F(LaunchTest, ACommandLineLongerThanItsBufferStartsNothing)
{
    EXPECT_EQ(launch("<PATH>WIN</PATH><EXEFILE>notepad.exe</EXEFILE><PARAM>" + std::string(600, 'x') + "</PARAM>"), 0);
    EXPECT_EQ(world.starts().size(), startsBefore);
}
