// The layer's HTTP GET client against a real server on loopback.

#include "platform/http.h"
#include "pushsim/web_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Collects what the handlers saw during one httpGet: every status passed to onStatus in order, the
// size of each block passed to onBlock, and all block bytes appended into one body.
struct Received {
    std::vector<int> statuses;
    std::vector<std::size_t> blockSizes;
    std::string body;
};

// Runs httpGet with the agent "TEST AGENT" and handlers that fill `out`. The onStatus handler
// returns `takeBody`, so passing false declines the body. The onBlock handler returns false once
// the collected body reaches `stopAfter`: with 1, the first block ends the transfer. With the
// default npos it never stops.
HttpGetResult get(const std::string& host, const std::string& path, Received& out, bool takeBody = true,
                  std::size_t stopAfter = std::string::npos)
{
    HttpGetRequest request;
    request.agent = "TEST AGENT";
    request.host = host;
    request.path = path;
    HttpGetHandlers handlers;
    // `out` is captured by reference, so the Received passed in must stay alive until httpGet
    // returns.
    handlers.onStatus = [&out, takeBody](int status) {
        out.statuses.push_back(status);
        return takeBody;
    };
    handlers.onBlock = [&out, stopAfter](const char* data, std::size_t size) {
        out.blockSizes.push_back(size);
        out.body.append(data, size);
        return out.body.size() < stopAfter;
    };
    return httpGet(request, handlers);
}

struct HttpClient : ::testing::Test {
    pushsim::WebServer web;
    void SetUp() override { ASSERT_TRUE(web.listen(0)); }
    std::string host() const { return "127.0.0.1:" + std::to_string(web.port()); }
};

// Deterministic, non-text bytes that include zeros, so a client that stopped at a zero byte or
// changed line ends would fail the comparison.
std::string binaryBody(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7919) >> 3);
    return body;
}

TEST_F(HttpClient, DeliversTheBodyInBlocksOfAtMostTheBlockSizeAfterTheStatus)
{
    const std::string body = binaryBody(70000);
    web.serve("/files/a.zip", body);
    Received got;
    // The path is given without a leading slash, yet it reaches the route "/files/a.zip".
    const HttpGetResult r = get(host(), "files/a.zip", got);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(got.statuses, std::vector<int>{200});
    EXPECT_EQ(got.body, body);
    ASSERT_FALSE(got.blockSizes.empty());
    // A 70000-byte body with blocks of at most 1024 bytes needs at least 69 onBlock calls.
    for (const std::size_t n : got.blockSizes)
        EXPECT_LE(n, 1024u);
    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].userAgent, "TEST AGENT");
}

TEST_F(HttpClient, AnAnswerWithoutBodyStillReportsItsStatus)
{
    // A 200 with an empty body calls onStatus once and onBlock never.
    web.serve("/empty", "");
    web.setStatus("/gone", 404);
    Received empty, gone;
    EXPECT_EQ(get(host(), "/empty", empty).status, 200);
    EXPECT_EQ(empty.statuses, std::vector<int>{200});
    EXPECT_TRUE(empty.blockSizes.empty());

    // An unwanted body is skipped, and that is no error.
    web.serve("/moved", "elsewhere", "text/plain", 302);
    Received moved;
    // The last argument false makes onStatus decline the body, so onBlock is never called and the
    // result still has error 0.
    const HttpGetResult r = get(host(), "/moved", moved, false);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.status, 302);
    EXPECT_TRUE(moved.body.empty());
    EXPECT_EQ(web.requests().size(), 2u);   // a redirect without a Location stays where it is

    EXPECT_EQ(get(host(), "/gone", gone).status, 404);
}

TEST_F(HttpClient, FollowsRedirectsOnHttpAndRefusesOtherSchemesAndEndlessChains)
{
    // Registers a handler at `from` that answers with `status` and a Location header of `to`.
    auto redirect = [this](const std::string& from, const std::string& to, int status = 302) {
        web.handle("GET", from, [to, status](const pushsim::HttpRequest&) {
            return pushsim::HttpReply{status, "moved", "text/plain", {{"Location", to}}};
        });
    };
    web.serve("/mirror/setup.txt", "the instructions", "text/plain");
    redirect("/absolute", "http://" + host() + "/mirror/setup.txt", 301);
    // The relative Location "mirror/setup.txt" must land on the served "/mirror/setup.txt"; the
    // case table expects the body and exactly two requests.
    redirect("/relative", "mirror/setup.txt", 307);
    redirect("/twice", "/absolute");
    redirect("/secure", "https://" + host() + "/mirror/setup.txt");
    redirect("/ftp", "ftp://" + host() + "/mirror/setup.txt");
    redirect("/loop", "/loop");

    // `statuses` holds only what reached onStatus: after followed redirects, only the final 200. A
    // refused redirect reports its 302 in the result but calls no handler.
    struct Case {
        const char* path;
        std::uint32_t error;
        int status;
        std::vector<int> statuses;   // what the caller's status handler saw
        const char* body;
        std::size_t requests;
    } cases[] = {
        {"/absolute", 0, 200, {200}, "the instructions", 2},
        {"/relative", 0, 200, {200}, "the instructions", 2},
        {"/twice", 0, 200, {200}, "the instructions", 3},
        {"/secure", ERROR_HTTP_REDIRECT_FAILED, 302, {}, "", 1},
        {"/ftp", ERROR_HTTP_REDIRECT_FAILED, 302, {}, "", 1},
        {"/loop", ERROR_HTTP_REDIRECT_FAILED, 302, {}, "", static_cast<std::size_t>(kMaxRedirects) + 1},
    };
    // Worked counts: "/twice" takes 3 requests (/twice, /absolute, /mirror/setup.txt). "/loop"
    // takes the first request plus kMaxRedirects follows before failing with
    // ERROR_HTTP_REDIRECT_FAILED. The https and ftp targets are refused without a second request.
    for (const Case& c : cases) {
        // The server's request log grows across cases, so each case counts only the requests it
        // added.
        const std::size_t before = web.requests().size();
        Received got;
        const HttpGetResult r = get(host(), c.path, got);
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(got.statuses, c.statuses) << c.path;
        EXPECT_EQ(got.body, c.body) << c.path;
        EXPECT_EQ(web.requests().size() - before, c.requests) << c.path;
    }
}

TEST_F(HttpClient, AHandlerCanEndTheTransfer)
{
    web.serve("/big", binaryBody(300000));
    Received got;
    // With stopAfter 1, the first block already reaches the limit. The transfer ends after one
    // block, and a handler ending it still counts as success (error 0).
    const HttpGetResult r = get(host(), "/big", got, true, 1);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(got.blockSizes.size(), 1u);
}

TEST_F(HttpClient, PathsAreSentAsWrittenWithBlanksAndNonAsciiEncoded)
{
    // The path has no leading slash and contains a blank and non-ASCII characters. The 200 and
    // body "x" show it reached the route registered with exactly these characters.
    web.serve("/a b/파일.zip", "x");
    web.serve("/q", "y");
    Received first, second;
    EXPECT_EQ(get(host(), "a b/파일.zip", first).status, 200);
    EXPECT_EQ(first.body, "x");
    // The text after '?' arrives as the request's query, with '&' intact, while "/q" still matches
    // the route.
    EXPECT_EQ(get(host(), "q?v=1&w=2", second).status, 200);
    EXPECT_EQ(web.requests().back().query, "v=1&w=2");
}

TEST_F(HttpClient, HostTextsThatAreNoPlainHostAreRefusedUnsent)
{
    // Each text is rejected before any connection: empty, with user info, port 0, port above
    // 65535, non-numeric port, a slash, an unclosed IPv6 bracket, a blank, and a fragment. The
    // check at the end confirms the server saw no request at all.
    for (const std::string& bad : {std::string(""), std::string("user@127.0.0.1"), std::string("127.0.0.1:0"),
                                  std::string("127.0.0.1:65536"), std::string("127.0.0.1:x"), std::string("a/b"),
                                  std::string("[::1"), std::string("ex ample.com"), host() + "#frag"}) {
        Received got;
        const HttpGetResult r = get(bad, "/x", got);
        EXPECT_EQ(r.error, ERROR_INTERNET_INVALID_URL) << bad;
        EXPECT_EQ(r.status, 0) << bad;
        EXPECT_TRUE(got.statuses.empty()) << bad;
    }
    EXPECT_TRUE(web.requests().empty());
}

TEST(HttpClientFailure, ANoServerPortGivesCannotConnect)
{
    // The probe server takes a free port and is destroyed when the block ends, leaving that port
    // without a listener.
    std::uint16_t closedPort;
    {
        pushsim::WebServer probe;
        ASSERT_TRUE(probe.listen(0));
        closedPort = probe.port();
    }
    Received got;
    const HttpGetResult r = get("127.0.0.1:" + std::to_string(closedPort), "/x", got);
    EXPECT_EQ(r.error, ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(got.statuses.empty());
}

// The environment's proxy is used: a request for a host that does not exist arrives at the proxy
// in absolute form.
TEST_F(HttpClient, GoesThroughTheEnvironmentsProxy)
{
    // http_proxy is restored (or unset) right after the call, before any ASSERT can return early,
    // so later tests in the process do not inherit the proxy.
    const char* saved = std::getenv("http_proxy");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("http_proxy", ("http://" + host()).c_str(), 1);
    Received got;
    // A host under ".invalid" cannot be resolved, so the request can only reach this server
    // through the proxy. It answers 404 because no route matches the absolute-form path.
    const HttpGetResult r = get("updates.invalid", "/tackletSetup.aspx", got);
    if (previous)
        ::setenv("http_proxy", previous->c_str(), 1);
    else
        ::unsetenv("http_proxy");
    EXPECT_EQ(r.status, 404);
    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "http://updates.invalid/tackletSetup.aspx");
}

// A server that accepts and then says nothing holds the caller only for the stall time-out.
TEST_F(HttpClient, AStalledServerIsGivenUpAfterTheStallTimeout)
{
    // The handler blocks until `release` is set, so the server accepts the connection but never
    // answers while httpGet waits.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    web.handle("GET", "/stall", [&](const pushsim::HttpRequest&) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return pushsim::HttpReply{200, "late"};
    });
    HttpGetRequest request;
    request.host = host();
    request.path = "/stall";
    // A one-second stall limit keeps the test short. The result must be ERROR_INTERNET_TIMEOUT
    // with no status and no onStatus call.
    request.stallTimeout = std::chrono::seconds(1);
    bool sawStatus = false;
    HttpGetHandlers handlers;
    handlers.onStatus = [&](int) { return sawStatus = true; };
    const HttpGetResult r = httpGet(request, handlers);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_EQ(r.error, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(sawStatus);
}

} // namespace
