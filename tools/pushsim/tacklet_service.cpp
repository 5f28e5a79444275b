/*
 * Answers the Tacklet pages' web requests from fixed tables: a category list, messages whose dates
 * are re-derived from the injected clock on every call, a calendar of the current month, a
 * hand-built GIF icon and a settable setup text. TackletService owns a shared State, and install()
 * copies that pointer into each route's lambda, so the routes keep working on the same clock and
 * setup text after the service object is destroyed. Request fields are parsed leniently by
 * formNumber and formText, and JSON bodies are built by hand with jsonString escaping every string
 * value. Only setupText changes after construction, and it is the only thing the mutex guards.
 */
#include "pushsim/tacklet_service.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace pushsim {
namespace {

namespace chr = std::chrono;

// A stored message before it is dated: its date is `daysAgo` days before the
// day it is asked for, so the data set never ages.
struct StoredRow {
    int category;
    // 0 means the day the list is asked for; 11 means eleven calendar days earlier.
    int daysAgo;
    int hour;
    int minute;
    bool notice;
    const char* subject;
    // nullptr makes dated() put kTackletMarkerHtml in the packet's P-MSG.
    const char* html;
};

// The seq values are what catSeq is matched against and what cat_lst lists, in this order.
constexpr std::array<std::pair<int, const char*>, 3> kCategories{{
    {1, "시황"},
    {2, "종목"},
    {3, "공지"},
}};

// Category 1 has enough rows for three pages of ten; the others fit on one.
// One row of category 2 carries quotes, backslashes and control characters,
// which the JSON answer must escape.
constexpr StoredRow kRows[] = {
    {1, 0, 10, 30, false, "코스피 장중 급등", nullptr},
    {1, 0, 10, 5, false, "외국인 순매수 전환", "<b>외국인</b>이 9일 만에 순매수로 돌아섰습니다."},
    {1, 0, 9, 30, true, "[공지] 장 시작 알림 서비스 안내",
     "장 시작 30분 전에 <u>오늘의 시황</u>을 보내 드립니다."},
    {1, 0, 9, 1, false, "코스닥 상승 출발", "코스닥 지수가 <font color=\"red\">+0.82%</font> 오른 채 출발했습니다."},
    {1, 1, 15, 40, false, "마감 시황: 코스피 소폭 하락", "코스피는 <font color=\"blue\">-0.31%</font>로 마감했습니다."},
    {1, 1, 14, 10, false, "반도체 업종 강세", "반도체 업종 지수가 2% 넘게 올랐습니다."},
    {1, 1, 11, 0, false, "환율 1,310원대 진입", "원/달러 환율이 1,310원대로 올라섰습니다."},
    {1, 1, 9, 20, false, "개장 시황: 보합 출발", "지수가 보합권에서 출발했습니다."},
    {1, 2, 15, 35, false, "기관 매도세 확대", "기관이 <b>3,200억 원</b>어치를 팔았습니다."},
    {1, 2, 13, 45, false, "유가 급락 영향", "국제 유가가 4% 떨어졌습니다."},
    {1, 2, 10, 15, true, "[공지] 시스템 점검 안내", "토요일 02:00부터 06:00까지 점검합니다."},
    {1, 3, 15, 30, false, "2차전지 업종 반등", "2차전지 업종이 사흘 만에 반등했습니다."},
    {1, 3, 11, 25, false, "금리 동결 발표", "기준금리가 동결되었습니다."},
    {1, 4, 14, 50, false, "코스닥 700선 회복", "코스닥 지수가 700선을 되찾았습니다."},
    {1, 4, 9, 10, false, "미국 증시 혼조 마감", "간밤 미국 증시는 혼조세로 마감했습니다."},
    {1, 5, 15, 20, false, "거래대금 연중 최저", "코스피 거래대금이 연중 최저를 기록했습니다."},
    {1, 5, 10, 40, false, "자동차 업종 약세", "자동차 업종이 1% 넘게 내렸습니다."},
    {1, 6, 13, 5, false, "바이오 업종 급등", "바이오 업종에 매수세가 몰렸습니다."},
    {1, 7, 15, 45, false, "주간 시황 정리", "이번 주 코스피는 <b>1.2%</b> 올랐습니다."},
    {1, 8, 10, 0, false, "선물 옵션 만기일", "오늘은 선물 옵션 동시 만기일입니다."},
    {1, 9, 14, 30, false, "프로그램 매수 유입", "프로그램 매수가 5,000억 원 들어왔습니다."},
    {1, 10, 9, 50, false, "아시아 증시 동반 상승", "아시아 증시가 일제히 올랐습니다."},
    {1, 11, 11, 15, false, "월초 자금 유입", "주식형 펀드로 자금이 들어오고 있습니다."},
    {2, 0, 10, 20, false, "한빛전자 52주 신고가", "한빛전자가 <b>52주 신고가</b>를 새로 썼습니다."},
    {2, 0, 9, 40, false, "\"대한화학\" 공시 \\ 정정",
     "<pre>경로 \"C:\\Tacklet\\data\"\t탭\r\n줄바꿈\x01 끝</pre>"},
    {2, 1, 14, 0, false, "미래건설 수주 공시", "미래건설이 1,200억 원 규모의 공사를 따냈습니다."},
    {2, 2, 10, 50, true, "[공지] 종목 알림 설정 방법", "종목 알림은 설정 메뉴에서 켭니다."},
    {2, 3, 13, 30, false, "누리통신 배당 결정", "주당 500원의 배당을 결정했습니다."},
    {3, 0, 8, 0, true, "[공지] 서비스 이용 안내", "Tacklet 서비스를 이용해 주셔서 감사합니다."},
    {3, 5, 18, 0, true, "[공지] 새 버전 배포", "새 버전이 배포되었습니다. 자동으로 갱신됩니다."},
    {3, 12, 9, 0, true, "[공지] 개인정보 처리방침 변경", "개인정보 처리방침이 바뀌었습니다."},
};

// Output longer than 63 bytes would be cut off by snprintf; every pattern used in this file yields
// far fewer.
template <typename... Numbers>
std::string format(const char* pattern, Numbers... numbers) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, numbers...);
    return text;
}

// localtime_r applies the process's time zone, so near midnight UTC the local date may differ from
// the UTC one.
chr::year_month_day localDate(chr::system_clock::time_point now) {
    const time_t seconds = chr::system_clock::to_time_t(now);
    tm local{};
    localtime_r(&seconds, &local);
    return chr::year{local.tm_year + 1900} / chr::month{static_cast<unsigned>(local.tm_mon + 1)} /
           chr::day{static_cast<unsigned>(local.tm_mday)};
}

// Subtracting whole days through sys_days crosses month and year ends: March 1 minus one day
// becomes the last day of February.
TackletMessage dated(const StoredRow& row, chr::year_month_day today) {
    const chr::year_month_day date{chr::sys_days{today} - chr::days{row.daysAgo}};
    const int year = static_cast<int>(date.year());
    const int month = static_cast<int>(static_cast<unsigned>(date.month()));
    const int day = static_cast<int>(static_cast<unsigned>(date.day()));
    // The list page drops a title's last 13 characters when they are " - "
    // and a time such as "03/05 10:30"; its date column shows P-DT up to "일".
    const std::string title =
        std::string(row.subject) + format(" - %02d/%02d %02d:%02d", month, day, row.hour, row.minute);
    // The packet's size fields are fixed at 300 by 200, and P-CAT repeats the row's category so
    // that a message can be traced back to its list.
    std::string packet = "<PKT><GBN>3</GBN><P-WND>1</P-WND><P-TIT>" + title + "</P-TIT><P-DT>" +
                         format("%d월 %d일 %02d:%02d", month, day, row.hour, row.minute) +
                         "</P-DT><P-MSG>" +
                         (row.html ? std::string(row.html) : std::string(kTackletMarkerHtml)) +
                         "</P-MSG><P-WW>300</P-WW><P-HH>200</P-HH><P-CAT>" +
                         std::to_string(row.category) + "</P-CAT></PKT>";
    // Seconds are always 00, because the stored rows carry only hours and minutes.
    return {std::move(packet),
            format("%04d-%02d-%02d %02d:%02d:00", year, month, day, row.hour, row.minute),
            row.notice};
}

// A JSON string literal. Besides what JSON requires, U+2028 and U+2029 are
// escaped: decoders that evaluate the text as script reject them raw.
std::string jsonString(std::string_view text) {
    // The string is walked byte by byte; UTF-8 text such as the Korean subjects passes through
    // unchanged, because only the cases below are rewritten.
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else if (text.substr(i, 3) == "\xe2\x80\xa8" || text.substr(i, 3) == "\xe2\x80\xa9") {
            out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out + "\"";
}

// A decimal number of form fields: an optional sign and digits only.
// Magnitudes are capped far above any sensible page number, so that later
// arithmetic cannot overflow.
std::optional<long long> formNumber(const HttpRequest& request, const std::string& name) {
    // Clamping at every digit keeps value * 10 + 9 far below the long long limit, however many
    // digits arrive.
    constexpr long long kCap = 1'000'000'000'000LL;
    const auto field = request.form.find(name);
    if (field == request.form.end()) return std::nullopt;
    std::string_view text = field->second;
    bool negative = false;
    // "+5" gives 5, "-" alone or "" gives nullopt, and "12a" gives nullopt, so a malformed field
    // counts as missing.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(kCap, value * 10 + (c - '0'));
    }
    return negative ? -value : value;
}

// A missing field gives an empty string, which list() treats as an unknown request.
std::string formText(const HttpRequest& request, const std::string& name) {
    const auto field = request.form.find(name);
    return field == request.form.end() ? std::string() : field->second;
}

// Pages are loaded from a scheme of the program's own, so every answer must
// allow reading from any origin.
void allowAnyOrigin(HttpReply& reply) {
    reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
}

// Used for both success and error answers, so each JSON reply carries the cross-origin header.
HttpReply jsonReply(int status, std::string body) {
    HttpReply reply{status, std::move(body), "application/json; charset=utf-8", {}};
    allowAnyOrigin(reply);
    return reply;
}

// ---- GIF ----

// Packs LZW codes of varying width, least significant bit first.
class BitWriter {
public:
    // The code is ORed in above the bits already waiting and whole bytes are emitted at once; with
    // width at most 12 and fewer than 8 bits left over, at most 19 bits are ever held in the
    // buffer.
    void put(unsigned code, int width) {
        buffer_ |= static_cast<std::uint32_t>(code) << filled_;
        filled_ += width;
        while (filled_ >= 8) {
            bytes_ += static_cast<char>(buffer_ & 0xff);
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    // A partial last byte is emitted with its unused high bits zero.
    std::string finish() {
        if (filled_ > 0) bytes_ += static_cast<char>(buffer_ & 0xff);
        return std::move(bytes_);
    }

private:
    std::string bytes_;
    std::uint32_t buffer_ = 0;
    int filled_ = 0;
};

// LZW-compresses colour indices the way GIF decoders expect: a code is one
// bit wider than the colour bits, widening as the table grows; the table
// stops growing at 4096 entries.
std::string lzw(const std::vector<std::uint8_t>& pixels, int minCodeSize) {
    // With minCodeSize 2, clear is 4 and end is 5, the first free code is 6, and codes start 3
    // bits wide.
    const unsigned clear = 1u << minCodeSize;
    const unsigned end = clear + 1;
    unsigned next = end + 1;
    int width = minCodeSize + 1;
    std::map<std::pair<unsigned, std::uint8_t>, unsigned> table;
    BitWriter out;
    out.put(clear, width);
    // front() requires at least one pixel; the icon supplies 154.
    unsigned prefix = pixels.front();
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const auto found = table.find({prefix, pixels[i]});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.put(prefix, width);
        if (next < 4096) {
            table[{prefix, pixels[i]}] = next++;
            // At width 3, assigning code 8 makes next 9, which is above 8, so the following codes
            // are written 4 bits wide; from 12 bits on the width stays.
            if (next > (1u << width) && width < 12) ++width;
        }
        prefix = pixels[i];
    }
    out.put(prefix, width);
    out.put(end, width);
    return out.finish();
}

// GIF stores 16-bit fields low byte first: 14 becomes 0E 00.
void putWord(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

}  // namespace

// Builds the file in GIF order: header, logical screen size, a two-entry colour table, an image
// descriptor covering the whole screen, LZW data in length-prefixed blocks, and the trailer.
std::string tackletNewIconGif() {
    constexpr unsigned kWidth = 14;
    constexpr unsigned kHeight = 11;
    constexpr std::array<std::string_view, kHeight> kArt{
        "..............",
        "..............",
        "...##....##...",
        "...###...##...",
        "...####..##...",
        "...##.##.##...",
        "...##..####...",
        "...##...###...",
        "...##....##...",
        "..............",
        "..............",
    };
    std::vector<std::uint8_t> pixels;
    for (const std::string_view line : kArt) {
        // Row-major order, as the image data expects: '#' is white (index 1) and everything else
        // is red (index 0).
        for (const char c : line) pixels.push_back(c == '#' ? 1 : 0);
    }

    std::string gif = "GIF89a";
    putWord(gif, kWidth);
    putWord(gif, kHeight);
    gif += '\x80';  // global colour table of 2 entries, 1 bit of colour
    gif += '\0';    // background colour index
    gif += '\0';    // no aspect ratio
    gif += "\xe0\x3c\x31";  // 0: red
    gif += "\xff\xff\xff";  // 1: white
    gif += ',';  // image descriptor: the whole screen, no local table
    putWord(gif, 0);
    putWord(gif, 0);
    putWord(gif, kWidth);
    putWord(gif, kHeight);
    // Packed field 0: no local colour table and no interlacing.
    gif += '\0';
    constexpr int kMinCodeSize = 2;  // the smallest GIF allows
    gif += static_cast<char>(kMinCodeSize);
    const std::string data = lzw(pixels, kMinCodeSize);
    // Image data travels in sub-blocks of at most 255 bytes, each preceded by its length: 300
    // bytes would become blocks of 255 and 45.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string_view block = std::string_view(data).substr(at, 255);
        gif += static_cast<char>(block.size());
        gif += block;
    }
    // A zero-length block ends the image data.
    gif += '\0';  // end of the image data
    gif += ';';   // trailer
    return gif;
}

// The clock and the tables are only read, so concurrent answers need no lock; the clock is called
// from whichever worker thread answers.
struct TackletService::State {
    const Clock clock;
    mutable std::mutex mutex;
    std::string setupText;

    explicit State(Clock c) : clock(std::move(c)) {}

    // Each call reads the clock again, so every answer is dated from the moment it is made.
    chr::year_month_day today() const { return localDate(clock()); }
    std::vector<TackletMessage> messages(int seq) const;
    HttpReply list(const HttpRequest& request) const;
    HttpReply messageList(const HttpRequest& request) const;
    HttpReply calendar() const;
};

// Rows keep the order of kRows, which lists each category newest first.
std::vector<TackletMessage> TackletService::State::messages(int seq) const {
    const chr::year_month_day date = today();
    std::vector<TackletMessage> out;
    for (const StoredRow& row : kRows) {
        if (row.category == seq) out.push_back(dated(row, date));
    }
    return out;
}

// ps picks the answer; cat_lst ignores every other field, and any other value, including a missing
// one, gets 400 with empty rows.
HttpReply TackletService::State::list(const HttpRequest& request) const {
    const std::string kind = formText(request, "ps");
    if (kind == "cat_lst") {
        std::string body = "{\"rows\":[";
        for (std::size_t i = 0; i < kCategories.size(); ++i) {
            if (i > 0) body += ',';
            body += "{\"seq\":" + std::to_string(kCategories[i].first) +
                    ",\"nm\":" + jsonString(kCategories[i].second) + "}";
        }
        return jsonReply(200, body + "]}");
    }
    if (kind == "msg_lst") return messageList(request);
    return jsonReply(400, "{\"rows\":[],\"error\":\"unknown request\"}");
}

// Bad numbers never fail the request: a page size that is missing or not
// above 0 is the default, a larger one than the maximum is cut, a page
// number below 1 is page 1, and a page past the end or an unknown category
// has no rows.
HttpReply TackletService::State::messageList(const HttpRequest& request) const {
    // The range check comes before the narrowing to int; a seq outside it gives no rows and a
    // totalCount of 0 instead of a wrapped value.
    const std::optional<long long> seq = formNumber(request, "catSeq");
    const std::vector<TackletMessage> rows =
        seq && *seq >= 0 && *seq <= 1'000'000 ? messages(static_cast<int>(*seq))
                                              : std::vector<TackletMessage>{};
    const std::optional<long long> askedSize = formNumber(request, "pgSz");
    // pgSz 0 or missing gives 10; pgSz 500 gives 100.
    const long long size = !askedSize || *askedSize <= 0
                               ? kDefaultPageSize
                               : std::min<long long>(*askedSize, kMaxPageSize);
    // pg "-3" or a missing pg is page 1. Even the capped page number of 10^12 times 100 stays well
    // inside long long.
    const long long page = std::max<long long>(1, formNumber(request, "pg").value_or(1));
    // Category 1 has 23 rows: page 3 at size 10 starts at 20 and returns rows 20 to 22.
    const long long first = (page - 1) * size;
    const long long total = static_cast<long long>(rows.size());

    // totalCount counts the whole category, not the page, so the page can compute how many pages
    // there are.
    std::string body = "{\"totalCount\":" + std::to_string(rows.size()) + ",\"rows\":[";
    for (long long i = first; i < total && i < first + size; ++i) {
        const TackletMessage& row = rows[static_cast<std::size_t>(i)];
        // The comma goes before every row but the first of the page.
        if (i > first) body += ',';
        body += "{\"pkt\":" + jsonString(row.packet) + ",\"dt\":" + jsonString(row.date) +
                ",\"gongji\":\"" + (row.notice ? "1" : "0") + "\"}";
    }
    return jsonReply(200, body + "]}");
}

// c_encoding numbers Sunday 0, which matches the Sunday-first header, so offset is the number of
// blank cells before day 1.
HttpReply TackletService::State::calendar() const {
    const chr::year_month_day date = today();
    const int year = static_cast<int>(date.year());
    const int month = static_cast<int>(static_cast<unsigned>(date.month()));
    const int days = static_cast<int>(static_cast<unsigned>((date.year() / date.month() / chr::last).day()));
    const int offset = static_cast<int>(
        chr::weekday{chr::sys_days{date.year() / date.month() / chr::day{1}}}.c_encoding());
    const std::string heading = format("%d년 %d월", year, month);

    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + heading +
        "</title>\n<style>\n"
        "body { margin: 0; padding: 8px 0; font: 12px \"굴림\", Gulim, sans-serif; background: #ffffff; }\n"
        "h1 { margin: 0 0 8px; font-size: 16px; text-align: center; color: #343736; }\n"
        "table { margin: 0 auto; border-collapse: collapse; }\n"
        "th, td { width: 92px; border: 1px solid #dedede; padding: 3px 5px; }\n"
        "th { height: 20px; background: #343736; color: #ffffff; text-align: center; }\n"
        "td { height: 58px; vertical-align: top; }\n"
        "th.sun, td.sun { color: #ec3232; }\n"
        "th.sat, td.sat { color: #3060c0; }\n"
        "th.sun, th.sat { background: #343736; }\n"
        "td.today { background: #fff4c0; font-weight: bold; }\n"
        "</style></head>\n<body><h1>" + heading + "</h1>\n<table>\n<tr>";
    constexpr std::array<const char*, 7> kWeekdays{"일", "월", "화", "수", "목", "금", "토"};
    for (int w = 0; w < 7; ++w) {
        html += std::string("<th") + (w == 0 ? " class=\"sun\"" : w == 6 ? " class=\"sat\"" : "") +
                ">" + kWeekdays[static_cast<std::size_t>(w)] + "</th>";
    }
    html += "</tr>\n";
    // Rounds up to whole weeks: a 31-day month starting on a Saturday (offset 6) gives (6 + 31 +
    // 6) / 7 * 7 = 42 cells, six rows.
    const int cells = (offset + days + 6) / 7 * 7;
    for (int cell = 0; cell < cells; ++cell) {
        const int w = cell % 7;
        if (w == 0) html += "<tr>";
        // Cells before day 1 or past the last day come out below 1 or above days and are drawn as
        // empty padding.
        const int day = cell - offset + 1;
        if (day < 1 || day > days) {
            html += "<td class=\"pad\"></td>";
        } else {
            std::string classes = "day";
            if (w == 0) classes += " sun";
            if (w == 6) classes += " sat";
            if (day == static_cast<int>(static_cast<unsigned>(date.day()))) classes += " today";
            html += "<td class=\"" + classes + "\">" + std::to_string(day) + "</td>";
        }
        if (w == 6) html += "</tr>\n";
    }
    html += "</table>\n</body></html>\n";
    return HttpReply{200, std::move(html), "text/html; charset=utf-8", {}};
}

TackletService::TackletService(Clock clock) : state_(std::make_shared<State>(std::move(clock))) {}

TackletService::~TackletService() = default;

void TackletService::install(WebServer& web) const {
    // Each lambda holds its own copy of the shared pointer, which keeps the state alive for as
    // long as the web server keeps the route.
    const std::shared_ptr<const State> state = state_;
    web.handle("POST", "/V2.aspx", [state](const HttpRequest& request) { return state->list(request); });
    // A browser preflight gets 204 with the allowed methods and headers, which it may cache for
    // 600 seconds.
    web.handle("OPTIONS", "/V2.aspx", [](const HttpRequest&) {
        HttpReply reply{204, {}, "text/plain; charset=utf-8", {}};
        allowAnyOrigin(reply);
        reply.headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
        reply.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type, X-Requested-With");
        reply.headers.emplace_back("Access-Control-Max-Age", "600");
        return reply;
    });
    web.handle("GET", "/appCal.aspx", [state](const HttpRequest&) { return state->calendar(); });
    // The icon is built once here and stored as a fixed body; later requests do not rebuild it.
    web.serve("/img/icon_new.gif", tackletNewIconGif(), "image/gif");
    web.handle("GET", "/tackletSetup.aspx", [state](const HttpRequest&) {
        // setSetupText may run at the same time on another thread, so the text is copied into the
        // reply under the lock.
        std::lock_guard lock(state->mutex);
        return HttpReply{200, state->setupText, "text/html; charset=utf-8", {}};
    });
}

void TackletService::setSetupText(std::string text) {
    std::lock_guard lock(state_->mutex);
    state_->setupText = std::move(text);
}

// Built straight from the constant table, so it needs neither the state nor the lock.
std::vector<TackletCategory> TackletService::categories() const {
    std::vector<TackletCategory> out;
    for (const auto& [seq, name] : kCategories) out.push_back({seq, name});
    return out;
}

// Uses the same clock as the list service, so a test sees exactly the dates a request made now
// would get.
std::vector<TackletMessage> TackletService::messages(int seq) const { return state_->messages(seq); }

}  // namespace pushsim
