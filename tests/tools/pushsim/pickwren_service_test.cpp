/*
 * Checks the web files the Pickwren simulator serves. Each known path returns the bytes of a file
 * under PUSHSIM_SOURCE_DIR with its content type, and the title-bar PNGs have the expected sizes.
 * The page's report request is logged and answered with 204, and any other path gives 404. Each
 * test installs the service on a fresh WebServer and fetches through a new httplib client for
 * every request.
 */
#include "pushsim/pickwren_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using pushsim::WebServer;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which the
// caller rejects.
std::string sourceFile(const std::string& name) {
    std::ifstream in(std::string(PUSHSIM_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads four bytes starting at `at`, most significant first. The unsigned char cast keeps bytes of
// 0x80 and up from sign-extending. Example: 00 00 00 6E gives 110.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

class PickwrenServiceTest : public testing::Test {
protected:
    void SetUp() override {
        pushsim::installPickwrenService(web);
        ASSERT_TRUE(web.listen());
    }

    httplib::Result get(const std::string& path) {
        httplib::Client client("127.0.0.1", web.port());
        return client.Get(path);
    }

    WebServer web;
};

// Every path answers with the bytes of its file in the source tree, so what
// the program shows is what the repository holds.
TEST_F(PickwrenServiceTest, EveryPathAnswersWithItsFile) {
    const struct {
        const char* path;
        const char* file;
        const char* type;
    } cases[] = {
        {"/pc/p00.aspx", "pickwren/p00.html", "text/html; charset=utf-8"},
        {"/pc/pc.js.aspx", "pickwren/pc.js", "text/javascript; charset=utf-8"},
        {"/pc/images/memo_11.png", "pickwren/images/memo_11.png", "image/png"},
        {"/pc/images/memo_12.png", "pickwren/images/memo_12.png", "image/png"},
        {"/pc/images/memo_13.png", "pickwren/images/memo_13.png", "image/png"},
        {"/setup/U001.aspx", "pickwren/U001.html", "text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const httplib::Result answer = get(c.path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), c.type);
        const std::string expected = sourceFile(c.file);
        // Checked non-empty so that a missing source file cannot pass by matching an empty body.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(answer->body, expected);
    }
}

// The title bar images fit the pages' 30-pixel title bar and its 30-pixel
// close button cell.
TEST_F(PickwrenServiceTest, ImagesArePngsOfTheTitleBarsHeight) {
    const struct {
        const char* path;
        std::uint32_t width;
    } cases[] = {{"/pc/images/memo_11.png", 110}, {"/pc/images/memo_12.png", 4}, {"/pc/images/memo_13.png", 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const httplib::Result answer = get(c.path);
        ASSERT_TRUE(answer);
        const std::string& png = answer->body;
        // A PNG holds an 8-byte signature, a 4-byte chunk length, the IHDR tag at 12, the width at
        // 16 and the height at 20, so more than 24 bytes must be present.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(bigEndian(png, 16), c.width);
        // Every image is 30 pixels high; only the widths differ.
        EXPECT_EQ(bigEndian(png, 20), 30u);
    }
}

// The main page's report of the number it shows is recorded with its query
// and answered with no content.
TEST_F(PickwrenServiceTest, TheMainPagesReportIsRecordedAndAnsweredEmpty) {
    const httplib::Result answer = get("/pc/seen.aspx?p_seq=1001");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204);
    EXPECT_TRUE(answer->body.empty());
    // The request is logged by its path, with the query kept as its raw text.
    const auto request = web.waitForRequest("/pc/seen.aspx", std::chrono::seconds(1));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query, "p_seq=1001");
}

TEST_F(PickwrenServiceTest, OtherPathsAreNotFound) {
    // Near misses of served paths, and a bare directory, all give 404.
    for (const char* path : {"/pc/p01.aspx", "/pc/images/memo_14.png", "/setup/U002.aspx", "/pc/"}) {
        SCOPED_TRACE(path);
        const httplib::Result answer = get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404);
    }
}

}  // namespace
