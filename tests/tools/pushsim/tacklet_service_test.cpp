/*
 * Checks the Tacklet web service: the form-posted /V2.aspx list API that returns categories and
 * paged messages as JSON, the setup text, the month calendar page and the new-message icon. The
 * fixture builds the service with a clock that reads an atomic tick count, so setNow can move the
 * service's time while its web server runs. Each test installs the routes on a fresh WebServer and
 * talks to it through one httplib client. Helpers turn answers into TackletMessage rows that can
 * be compared with service.messages(). Further tests post malformed and random forms and check
 * that every answer stays valid JSON within the paging limits.
 */
#include "pushsim/tacklet_service.h"

#include "tests/tools/pushsim/json_reader.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using pushsim::TackletMessage;
using pushsim::TackletService;
using pushsim::WebServer;
using Clock = std::chrono::system_clock;

// Builds a time from local calendar fields. tm_isdst = -1 lets mktime decide whether daylight time
// applies, so the hour comes out as given.
Clock::time_point localTime(int year, int month, int day, int hour, int minute) {
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return Clock::from_time_t(mktime(&local));
}

// Formats the local day as YYYY-MM-DD; its 10 characters plus the NUL fit in 16.
std::string localDateText(Clock::time_point when) {
    const time_t seconds = Clock::to_time_t(when);
    tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The value of the first <name> field, as the pages read it.
std::string tag(const std::string& packet, const std::string& name) {
    // Example: for the name "GBN" in "<PKT><GBN>3</GBN>", the open tag is at 5 and the value
    // starts at 5 + 3 + 2 = 10. The close tag is at 11, giving "3". A missing open or close tag
    // gives an empty string, the same as an empty value.
    const std::size_t open = packet.find("<" + name + ">");
    if (open == std::string::npos) return "";
    const std::size_t start = open + name.size() + 2;
    const std::size_t close = packet.find("</" + name + ">", start);
    return close == std::string::npos ? "" : packet.substr(start, close - start);
}

class TackletServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.install(web);
        ASSERT_TRUE(web.listen());
        // The client is built only here, because the port is known only after listen.
        client.emplace("127.0.0.1", web.port());
        // Five-second timeouts keep a hung server from stalling the test.
        client->set_connection_timeout(5);
        client->set_read_timeout(5);
    }

    httplib::Result post(const httplib::Params& form) { return client->Post("/V2.aspx", form); }

    // The answer to `form` read as JSON; a null value when it is not JSON.
    testjson::Value postJson(const httplib::Params& form) {
        // A missing answer, or a body that is not JSON, records a failure but returns a null
        // value, so the calling test goes on.
        const httplib::Result answer = post(form);
        if (!answer) {
            ADD_FAILURE() << "no answer";
            return {};
        }
        EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json; charset=utf-8");
        std::optional<testjson::Value> json = testjson::parse(answer->body);
        if (!json) {
            ADD_FAILURE() << "not JSON: " << answer->body;
            return {};
        }
        return *json;
    }

    httplib::Params page(const std::string& catSeq, const std::string& pg, const std::string& pgSz) {
        // cp is always 5. pg and pgSz are passed as text so that tests can send malformed values.
        return {{"ps", "msg_lst"}, {"catSeq", catSeq}, {"cp", "5"}, {"pg", pg}, {"pgSz", pgSz}};
    }

    // Stores the tick count that the service's clock lambda reads back.
    void setNow(Clock::time_point when) { now = when.time_since_epoch().count(); }

    // Atomic, because the service may read it while a request is handled at the same time the test
    // sets it.
    std::atomic<Clock::rep> now{localTime(2026, 12, 11, 10, 45).time_since_epoch().count()};
    // The clock rebuilds a time point from the ticks in the same system_clock duration that setNow
    // stored.
    TackletService service{[this] { return Clock::time_point(Clock::duration(now.load())); }};
    WebServer web;
    std::optional<httplib::Client> client;
};

// Turns a JSON answer into rows comparable with service.messages(). pkt is the packet and dt the
// date, and a gongji string of "1" marks a notice; gongji must be a string, not a number.
std::vector<TackletMessage> rowsOf(const testjson::Value& answer) {
    std::vector<TackletMessage> rows;
    for (const testjson::Value& row : answer["rows"].items) {
        EXPECT_EQ(row["gongji"].kind, testjson::Value::Kind::String);
        rows.push_back({row["pkt"].text, row["dt"].text, row["gongji"].text == "1"});
    }
    return rows;
}

TEST_F(TackletServiceTest, CategoryListGivesEveryCategoryInOrder) {
    const testjson::Value answer = postJson({{"ps", "cat_lst"}, {"flag", "1"}, {"cp", "5"}});
    std::vector<pushsim::TackletCategory> listed;
    for (const testjson::Value& row : answer["rows"].items) {
        // seq comes back as a JSON number and is cast to int for the comparison.
        ASSERT_EQ(row["seq"].kind, testjson::Value::Kind::Number);
        listed.push_back({static_cast<int>(row["seq"].number), row["nm"].text});
    }
    EXPECT_EQ(listed, service.categories());
    ASSERT_GE(listed.size(), 3u);
    std::set<int> seqs;
    for (const auto& category : listed) {
        EXPECT_FALSE(category.name.empty());
        seqs.insert(category.seq);
    }
    // There are at least three categories, each named, with no repeated seq: the set has as many
    // entries as the list.
    EXPECT_EQ(seqs.size(), listed.size());
}

TEST_F(TackletServiceTest, MessagePagesSplitTheCategoryInOrder) {
    const int first = service.categories().front().seq;
    const std::vector<TackletMessage> all = service.messages(first);
    // The first category holds 23 messages, and the cases below depend on that count.
    ASSERT_EQ(all.size(), 23u);
    struct Case {
        std::string pg, pgSz;
        std::size_t from, count;
    };
    // pg counts from 1, and rows start at (pg - 1) * pgSz. Example: pg 4 with pgSz 7 starts at 21
    // and finds only 2 of the 23 rows. pg 4 with pgSz 10 starts at 30 and gets none.
    const Case cases[] = {
        {"1", "10", 0, 10}, {"2", "10", 10, 10}, {"3", "10", 20, 3}, {"4", "10", 0, 0},
        {"1", "23", 0, 23}, {"2", "7", 7, 7},    {"4", "7", 21, 2},  {"23", "1", 22, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pg " + c.pg + ", pgSz " + c.pgSz);
        const testjson::Value answer = postJson(page(std::to_string(first), c.pg, c.pgSz));
        // totalCount is the size of the whole category, whatever page was asked for.
        EXPECT_EQ(answer["totalCount"].number, 23);
        const std::vector<TackletMessage> expected(all.begin() + static_cast<long>(c.from),
                                                   all.begin() + static_cast<long>(c.from + c.count));
        EXPECT_EQ(rowsOf(answer), expected);
    }
}

TEST_F(TackletServiceTest, DataSetHasWhatTheListPageShows) {
    bool notice = false;
    bool plain = false;
    for (const auto& category : service.categories()) {
        const std::vector<TackletMessage> rows = service.messages(category.seq);
        EXPECT_FALSE(rows.empty()) << category.name;
        for (const TackletMessage& row : rows) {
            SCOPED_TRACE(row.packet);
            (row.notice ? notice : plain) = true;
            EXPECT_EQ(tag(row.packet, "GBN"), "3");
            // Each packet names the category it was listed under.
            EXPECT_EQ(tag(row.packet, "P-CAT"), std::to_string(category.seq));
            EXPECT_NE(tag(row.packet, "P-MSG"), "");
            // The list cuts the title just before " - " when its last "-" is
            // 13 characters and its last ":" 3 characters before the end; the
            // suffix is ASCII, so bytes count as characters there.
            const std::string title = tag(row.packet, "P-TIT");
            // Row dates read YYYY-MM-DD HH:MM:SS, so the month, day and HH:MM compared below start
            // at bytes 5, 8 and 11. The checks index up to 14 bytes from the end of the title, so
            // a shorter title must stop here.
            ASSERT_GE(title.size(), 14u);
            EXPECT_EQ(title.rfind('-'), title.size() - 13);
            EXPECT_EQ(title.rfind(':'), title.size() - 3);
            EXPECT_EQ(title[title.size() - 14], ' ');
            // The suffix is the row's month, day and time.
            EXPECT_EQ(title.substr(title.size() - 11),
                      row.date.substr(5, 2) + "/" + row.date.substr(8, 2) + " " + row.date.substr(11, 5));
            // P-DT holds the Korean day marker 일 and ends with the same HH:MM as the row's date.
            const std::string dt = tag(row.packet, "P-DT");
            EXPECT_NE(dt.find("일"), std::string::npos);
            EXPECT_EQ(dt.substr(dt.size() - 5), row.date.substr(11, 5));
        }
    }
    EXPECT_TRUE(notice);
    EXPECT_TRUE(plain);
    // The first row of the first category carries the marker HTML as its message and is not a
    // notice.
    const TackletMessage marked = service.messages(service.categories().front().seq).front();
    EXPECT_EQ(tag(marked.packet, "P-MSG"), pushsim::kTackletMarkerHtml);
    EXPECT_FALSE(marked.notice);
}

TEST_F(TackletServiceTest, RowsAreDatedFromTheClocksLocalDay) {
    struct Case {
        Clock::time_point now;
        std::string today, yesterday;
    };
    // The cases step back across a month end into a 28-day February and into a 29-day February,
    // and they include a day's first minute and its last.
    const Case cases[] = {
        {localTime(2026, 12, 11, 10, 45), "2026-12-11", "2026-12-10"},
        {localTime(2027, 3, 1, 0, 0), "2027-03-01", "2027-02-28"},
        {localTime(2028, 3, 1, 23, 59), "2028-03-01", "2028-02-29"},
    };
    const int first = service.categories().front().seq;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        setNow(c.now);
        // A page size of 23 fetches the whole category at once.
        const std::vector<TackletMessage> rows = rowsOf(postJson(page(std::to_string(first), "1", "23")));
        ASSERT_EQ(rows.size(), 23u);
        EXPECT_EQ(rows.front().date.substr(0, 10), c.today);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const TackletMessage& row) { return row.date.substr(0, 10) == c.yesterday; }));
        // Newest first; the dates compare as text.
        EXPECT_TRUE(std::is_sorted(rows.rbegin(), rows.rend(),
                                   [](const auto& a, const auto& b) { return a.date < b.date; }));
        // Every date has the fixed 19-character form, which is what makes the text comparison
        // above follow time order.
        for (const TackletMessage& row : rows) ASSERT_EQ(row.date.size(), 19u) << row.date;
    }
}

TEST(TackletServiceClock, TheDefaultClockDatesTheNewestRowsToday) {
    const TackletService service;
    // The service is read between two readings of the local date. If midnight passes in between,
    // the attempt is repeated, and a second change fails the test.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string before = localDateText(Clock::now());
        const std::vector<TackletMessage> rows = service.messages(service.categories().front().seq);
        if (localDateText(Clock::now()) != before) continue;  // midnight passed meanwhile
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().date.substr(0, 10), before);
        return;
    }
    FAIL() << "the date changed twice";
}

TEST_F(TackletServiceTest, BadInputIsAnsweredWithoutFailing) {
    const std::string first = std::to_string(service.categories().front().seq);
    struct Case {
        const char* what;
        httplib::Params form;
        int status;
        double totalCount;  // -1: no such member
        std::size_t rows;
    };
    // The table sets out the answer rules. No ps, or an unknown one, gives 400 with no totalCount.
    // A page that is missing, zero, negative or not a whole number is treated as page 1. A page
    // size that is missing, not positive or not a plain number falls back to 10, though a leading
    // plus is accepted. A huge page size lists all 23 rows, and a huge page is empty. Any category
    // that is not a known number gives totalCount 0.
    const Case cases[] = {
        {"no ps", {{"catSeq", first}}, 400, -1, 0},
        {"unknown ps", {{"ps", "msg_del"}, {"catSeq", first}}, 400, -1, 0},
        {"no page fields", {{"ps", "msg_lst"}, {"catSeq", first}}, 200, 23, 10},
        {"page not a number", page(first, "abc", "10"), 200, 23, 10},
        {"page with trailing text", page(first, "2x", "10"), 200, 23, 10},
        {"page 0", page(first, "0", "10"), 200, 23, 10},
        {"negative page", page(first, "-3", "10"), 200, 23, 10},
        {"page past the end", page(first, "4", "10"), 200, 23, 0},
        {"huge page", page(first, "99999999999999999999999999", "10"), 200, 23, 0},
        {"page size 0", page(first, "1", "0"), 200, 23, 10},
        {"negative page size", page(first, "1", "-5"), 200, 23, 10},
        {"page size not a number", page(first, "1", "ten"), 200, 23, 10},
        {"page size with blank", page(first, "1", " 5"), 200, 23, 10},
        {"page size with plus", page(first, "1", "+5"), 200, 23, 5},
        {"huge page size", page(first, "1", "99999999999999999999999999"), 200, 23, 23},
        {"no category", {{"ps", "msg_lst"}, {"pg", "1"}, {"pgSz", "10"}}, 200, 0, 0},
        {"category not a number", page("one", "1", "10"), 200, 0, 0},
        {"unknown category", page("999", "1", "10"), 200, 0, 0},
        {"negative category", page("-1", "1", "10"), 200, 0, 0},
        {"huge category", page("4294967297", "1", "10"), 200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const httplib::Result answer = post(c.form);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        const std::optional<testjson::Value> json = testjson::parse(answer->body);
        ASSERT_TRUE(json) << answer->body;
        // A negative totalCount in the table means the member must be absent, which reads as Null.
        if (c.totalCount < 0) {
            EXPECT_EQ((*json)["totalCount"].kind, testjson::Value::Kind::Null);
        } else {
            EXPECT_EQ((*json)["totalCount"].number, c.totalCount);
        }
        // Even a 400 answer carries an empty rows array.
        EXPECT_EQ((*json)["rows"].kind, testjson::Value::Kind::Array);
        EXPECT_EQ((*json)["rows"].items.size(), c.rows);
    }
}

TEST_F(TackletServiceTest, PacketTextsSurviveTheJsonAnswer) {
    // Some category holds a packet with quotes, backslashes and control
    // characters; every packet must come back exactly.
    bool tricky = false;
    for (const auto& category : service.categories()) {
        SCOPED_TRACE(category.name);
        const httplib::Result answer = post(page(std::to_string(category.seq), "1", "100"));
        ASSERT_TRUE(answer);
        // No raw byte below 0x20 may appear, so control characters inside packets must reach the
        // JSON escaped.
        EXPECT_TRUE(std::none_of(answer->body.begin(), answer->body.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
        const std::optional<testjson::Value> json = testjson::parse(answer->body);
        ASSERT_TRUE(json) << answer->body;
        const std::vector<TackletMessage> expected = service.messages(category.seq);
        EXPECT_EQ(rowsOf(*json), expected);
        for (const TackletMessage& row : expected) {
            // A packet counts as tricky only when it holds a quote, a backslash and one of these
            // control characters all at once.
            tricky = tricky || (row.packet.find('"') != std::string::npos &&
                                row.packet.find('\\') != std::string::npos &&
                                row.packet.find_first_of("\t\r\n\x01") != std::string::npos);
        }
    }
    EXPECT_TRUE(tricky) << "no packet needs escaping";
}

TEST_F(TackletServiceTest, ListAnswersMayBeReadFromAnyOrigin) {
    const httplib::Params forms[] = {
        {{"ps", "cat_lst"}, {"flag", "1"}, {"cp", "5"}},
        page("1", "1", "10"),
        {{"ps", "nothing"}},
    };
    // The header must be present on every list answer, including the 400 answer for an unknown ps.
    for (const httplib::Params& form : forms) {
        const httplib::Result answer = post(form);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "*") << form.begin()->second;
    }

    // A preflight asking for POST with a content-type header must be allowed from any origin,
    // answered with 204.
    const httplib::Result preflight = client->Options(
        "/V2.aspx", httplib::Headers{{"Origin", "res://tacklet"},
                                     {"Access-Control-Request-Method", "POST"},
                                     {"Access-Control-Request-Headers", "content-type"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
    // The allowed headers are checked under their capitalised name, though the request asked in
    // lowercase.
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Content-Type"),
              std::string::npos);
}

TEST_F(TackletServiceTest, SetupInstructionsAreEmptyUntilSet) {
    const httplib::Result empty = client->Get("/tackletSetup.aspx");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    // Before setSetupText the body is empty, but the status is still 200.
    EXPECT_EQ(empty->body, "");

    service.setSetupText("<PKT><TYPE>EXEC</TYPE></PKT>");
    const httplib::Result set = client->Get("/tackletSetup.aspx");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(set->body, "<PKT><TYPE>EXEC</TYPE></PKT>");
}

TEST(TackletServiceLifetime, InstalledRoutesOutliveTheService) {
    WebServer web;
    auto service = std::make_unique<TackletService>();
    service->setSetupText("kept");
    service->install(web);
    // The service is destroyed before the server even listens. The routes must still answer with
    // its setup text and list categories, so they hold what they need on their own.
    service.reset();
    ASSERT_TRUE(web.listen());
    httplib::Client client("127.0.0.1", web.port());
    const httplib::Result setup = client.Get("/tackletSetup.aspx");
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->body, "kept");
    const httplib::Result list = client.Post("/V2.aspx", httplib::Params{{"ps", "cat_lst"}});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
}

TEST_F(TackletServiceTest, CalendarShowsTheClocksMonth) {
    struct Case {
        Clock::time_point now;
        std::string heading;
        int days, leadingPads, today;
    };
    // leadingPads are the blank cells before day 1, and pads plus days always make whole weeks.
    // Example: 31 days with 2 leading pads make 33 cells, so 2 trailing pads bring the total to
    // 35.
    const Case cases[] = {
        {localTime(2026, 12, 11, 10, 0), "2026년 12월", 31, 2, 11},
        {localTime(2028, 2, 29, 9, 0), "2028년 2월", 29, 2, 29},
        {localTime(2026, 2, 1, 0, 5), "2026년 2월", 28, 0, 1},
        {localTime(2027, 3, 31, 23, 0), "2027년 3월", 31, 1, 31},
    };
    // Counts occurrences, moving one byte past each hit so that overlapping matches are counted
    // too.
    const auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        setNow(c.now);
        const httplib::Result answer = client->Get("/appCal.aspx?cp=5");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
        const std::string& html = answer->body;
        EXPECT_NE(html.find("<h1>" + c.heading + "</h1>"), std::string::npos);
        // The prefix class="day also matches the today cell, so this counts every day of the
        // month.
        EXPECT_EQ(count(html, "class=\"day"), c.days);
        const std::size_t firstDay = html.find("class=\"day");
        // Pads are counted only in the text before the first day cell.
        EXPECT_EQ(count(html.substr(0, firstDay), "class=\"pad\""), c.leadingPads);
        // Exactly one cell is marked today, and it holds today's day number.
        EXPECT_EQ(count(html, " today\">" + std::to_string(c.today) + "</td>"), 1);
        EXPECT_EQ(count(html, " today\""), 1);
        // Whole weeks only.
        EXPECT_EQ((c.days + count(html, "class=\"pad\"")) % 7, 0);
    }
}

TEST_F(TackletServiceTest, NewIconIsAGifOf14By11) {
    const std::string gif = pushsim::tackletNewIconGif();
    const httplib::Result answer = client->Get("/img/icon_new.gif");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "image/gif");
    EXPECT_EQ(answer->body, gif);

    ASSERT_GT(gif.size(), 13u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    // Reads a little-endian 16-bit value, the byte order of the GIF header.
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned char>(gif[at]) | static_cast<unsigned char>(gif[at + 1]) << 8;
    };
    // Bytes 6 and 8 hold the logical screen width and height, 14 by 11.
    EXPECT_EQ(word(6), 14);
    EXPECT_EQ(word(8), 11);
    // A GIF ends with the ';' trailer byte.
    EXPECT_EQ(gif.back(), ';');
}

// Decodes the icon with an independent decoder, when one is installed.
TEST(TackletNewIcon, DecodesToAWhiteLetterOnRed) {
    // The test is skipped, not failed, when the convert tool cannot be found.
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no convert";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("icon_new_" + std::to_string(getpid()) + ".gif");
    std::ofstream(file, std::ios::binary) << pushsim::tackletNewIconGif();
    // txt:- prints one line per pixel to standard output. stderr is merged in so that a failure
    // shows its message.
    const std::string command = "convert '" + file.string() + "' txt:- 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = pclose(pipe);
    std::filesystem::remove(file);
    ASSERT_EQ(status, 0) << text;

    // Lines read "x,y: (r,g,b)  #RRGGBB  name" after a header line.
    std::map<std::pair<int, int>, std::string> pixels;
    // Starts after the first newline to skip the header. Each pass takes the text up to the next
    // newline and skips any line without an x,y pair or a # colour.
    std::size_t at = text.find('\n');
    while (at != std::string::npos && at + 1 < text.size()) {
        const std::size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, end - at - 1);
        at = end;
        int x = 0, y = 0;
        const std::size_t hash = line.find('#');
        if (std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2 || hash == std::string::npos) continue;
        pixels[{x, y}] = line.substr(hash, 7);
    }
    // Every one of the 14 by 11 pixels must be listed.
    ASSERT_EQ(pixels.size(), 14u * 11u) << text;
    std::set<std::string> colours;
    for (const auto& [where, colour] : pixels) colours.insert(colour);
    EXPECT_EQ(colours, (std::set<std::string>{"#E03C31", "#FFFFFF"}));
    // The top row is all background. Columns 3 and 10, rows 2 to 8, are the white strokes of the
    // letter.
    for (int x = 0; x < 14; ++x) EXPECT_EQ((pixels[{x, 0}]), "#E03C31") << x;
    for (int y = 2; y <= 8; ++y) {
        EXPECT_EQ((pixels[{3, y}]), "#FFFFFF") << y;
        EXPECT_EQ((pixels[{10, y}]), "#FFFFFF") << y;
    }
    EXPECT_EQ((pixels[{6, 5}]), "#FFFFFF");  // the diagonal
    EXPECT_EQ((pixels[{6, 2}]), "#E03C31");
}

TEST_F(TackletServiceTest, RandomFormsNeverBreakTheService) {
    // A fixed seed makes every run send the same forms, and the trace names the seed and round
    // needed to replay a failure.
    const unsigned seed = 20261211;
    std::mt19937 random(seed);
    const std::vector<std::string> names{"ps", "catSeq", "pg", "pgSz", "cp", "flag", "x"};
    const std::vector<std::string> values{
        "cat_lst", "msg_lst", "", "0", "1", "2", "3", "-1", "+1", "23", "100", "101",
        "2147483648", "-9223372036854775809", "99999999999999999999999", "1e3", "0x10", " 1",
        "\xff\xfe", "시황", "%00", "\"\\"};
    // Draws a uniform index from 0 to n - 1; n is never 0 in the calls below.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 300; ++round) {
        httplib::Params form;
        // Each form gets 0 to 6 fields, and a name may repeat because Params is a multimap.
        const std::size_t fields = pick(7);
        for (std::size_t i = 0; i < fields; ++i) {
            std::string value;
            // One value in four is up to 11 random bytes, which may include NUL and invalid UTF-8.
            if (pick(4) == 0) {
                for (std::size_t n = pick(12); n > 0; --n) value += static_cast<char>(pick(256));
            } else {
                value = values[pick(values.size())];
            }
            form.emplace(names[pick(names.size())], value);
        }
        // Half the forms gain a valid ps so that the list code is reached, alongside any ps
        // already drawn.
        if (pick(2) == 0) form.emplace("ps", pick(2) == 0 ? "cat_lst" : "msg_lst");
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        const httplib::Result answer = post(form);
        ASSERT_TRUE(answer);
        // Whatever the form, the answer must be 200 or 400 with a JSON body. No page may be longer
        // than kMaxPageSize, and totalCount may not exceed 23.
        EXPECT_TRUE(answer->status == 200 || answer->status == 400) << answer->status;
        const std::optional<testjson::Value> json = testjson::parse(answer->body);
        ASSERT_TRUE(json) << answer->body;
        EXPECT_LE((*json)["rows"].items.size(), static_cast<std::size_t>(TackletService::kMaxPageSize));
        EXPECT_LE((*json)["totalCount"].number, 23);
    }
    // After all the rounds, an ordinary page still answers normally.
    EXPECT_EQ(postJson(page("1", "1", "10"))["rows"].items.size(), 10u);
}

}  // namespace
