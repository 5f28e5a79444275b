// The resource table the build embeds from the manifest: what the program
// finds by type and id once rescomp has converted and filled in the pages.

#include "pickwren/resources/resources.h"

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Function-local static: the module is built on the first call and shared by every test in this
// file.
const platform::ResourceModule& module() {
    static const platform::ResourceModule kModule("pickwren", pickwren::pickwren_resource_table());
    return kModule;
}

// A type and id the table lacks give an empty string, so the tests treat empty as missing.
std::string resource(const char* type, int id) {
    const auto bytes = module().find(type, id);
    return bytes ? std::string(*bytes) : std::string();
}

// Pages and scripts are embedded in CP949; the test reads them back as UTF-8.
std::string text(const char* type, int id) {
    // A failed conversion also becomes an empty string, so a single emptiness check catches both a
    // missing page and one that is not valid CP949.
    return platform::convertCharset(resource(type, id), "CP949", "UTF-8").value_or("");
}

// Read in binary so the comparison is byte for byte; a file that cannot be opened yields an empty
// string, which differs from any non-empty resource.
std::string sourceFile(const std::string& path) {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(PickwrenResourceTable, PagesCarryTheWebServersHostAndConvertToCp949) {
    const std::string host = "http://" PICKWREN_WEB_HOST;
    for (int id : {336, 338, 339, 340, 341}) {
        SCOPED_TRACE(id);
        const std::string page = text("HTML", id);
        ASSERT_FALSE(page.empty());
        // No page may contain an '@' anywhere.
        EXPECT_EQ(page.find('@'), std::string::npos);
        EXPECT_NE(page.find("res:/JS/#315"), std::string::npos);
        EXPECT_NE(page.find("res:/JS/#316"), std::string::npos);
        // The comparison pairs "host script missing" with "page is 336": page 336 must lack the
        // web server's script and every other page must contain it; the next line applies the same
        // rule to the image.
        EXPECT_EQ(page.find(host + "/pc/pc.js.aspx") == std::string::npos, id == 336);
        EXPECT_EQ(page.find(host + "/pc/images/memo_13.png") == std::string::npos, id == 336);
    }
    EXPECT_NE(text("HTML", 339).find("value=\" 확 인 \""), std::string::npos);
    // The embedded bytes are CP949, not UTF-8: "확 인" is C8 AE, a blank, C0 CE.
    EXPECT_NE(resource("HTML", 340).find("\xC8\xAE \xC0\xCE"), std::string::npos);
}

TEST(PickwrenResourceTable, ExtIsTheSameFileAsTacklets) {
    // Compared after conversion back to UTF-8, so the source file and the embedded bytes must
    // agree on every character.
    const std::string ext = text("JS", 315);
    ASSERT_FALSE(ext.empty());
    EXPECT_EQ(ext, sourceFile("common/resources/js/ext_core.js"));
    EXPECT_EQ(text("JS", 316), sourceFile("pickwren/resources/js/pickwren.js"));
}

TEST(PickwrenResourceTable, TrayMenuAndDialogTemplateParse) {
    const auto menu = platform::parseMenu(resource("MENU", 312));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->name, "POP");
    // Four items, where the third is a separator with id 0 and an empty caption.
    ASSERT_EQ(menu->items.size(), 4u);
    const struct {
        std::uint32_t id;
        const char* caption;
        bool separator;
    } expected[] = {{32776, "모든창닫기", false}, {32775, "알림음", false}, {0, "", true}, {32774, "종료", false}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(menu->items[i].id, expected[i].id);
        EXPECT_EQ(menu->items[i].caption, expected[i].caption);
        EXPECT_EQ(menu->items[i].separator, expected[i].separator);
    }

    // Checked on its own first, because `resource` turns a missing entry into an empty string and
    // a parse failure would then hide the real cause.
    ASSERT_TRUE(module().find("DIALOG", 310));
    const auto dialog = platform::parseDialog(resource("DIALOG", 310));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, "");
    EXPECT_TRUE(dialog->lines.empty());
    EXPECT_TRUE(dialog->buttons.empty());
}

TEST(PickwrenResourceTable, StringsAndBinaryResources) {
    // Strings are compared raw, not through `text`, so they are expected in the table in the same
    // encoding as these literals, unlike the pages.
    EXPECT_EQ(resource("STRING", 57344), "Pickwren");
    EXPECT_EQ(resource("STRING", 104), "Windows 소켓을 초기화하지 못했습니다.");
    EXPECT_EQ(resource("STRING", 100), "OLE를 초기화할 수 없습니다. OLE 라이브러리 버전이 올바른지 확인하십시오.");
    const struct {
        const char* type;
        int id;
        const char* file;
    } binaries[] = {
        {"BITMAP", 317, "bmp/317.bmp"}, {"BITMAP", 318, "bmp/318.bmp"}, {"BITMAP", 319, "bmp/319.bmp"},
        {"BITMAP", 320, "bmp/320.bmp"}, {"GIF", 328, "img/328.gif"}, {"GIF", 331, "img/331.gif"},
        {"WAVE", 314, "sound/314.wav"}, {"ICON", 128, "icon/128.png"},
    };
    // Every binary must be present and equal its source file; SCOPED_TRACE names that file in any
    // failure.
    for (const auto& b : binaries) {
        SCOPED_TRACE(b.file);
        const std::string bytes = resource(b.type, b.id);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, sourceFile(std::string("pickwren/resources/") + b.file));
    }
}

}  // namespace
