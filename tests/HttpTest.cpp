// The web request layer: encoding and query building, the leaderboard address setting, and libcurl's
// requests against a listener on the loopback address that the test starts itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "LoopbackServer.h"
#include "platform/CurlHttp.h"
#include "platform/DebugLog.h"
#include "platform/Headless.h"
#include "platform/Http.h"

using namespace tv;

namespace {

// Collects the debug log for the test's lifetime.
struct LogFixture : ::testing::Test {
    std::vector<std::string> log;
    void SetUp() override {
        setDebugLogSink([this](const std::string& l) { log.push_back(l); });
    }
    void TearDown() override { setDebugLogSink(nullptr); }
    bool logged(const std::string& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

using tv::testing::LoopbackServer;

struct Requests : LogFixture {};
struct Report : LogFixture {};

const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nnot read!!\n";

// Polls as the frame loop would, until `done` or about ten seconds have passed.
template <class F>
bool pollUntil(Http& h, F done) {
    for (int i = 0; i < 2000; ++i) {
        h.poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A loopback port with nothing listening on it.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherUtf8Byte) {
    struct Case { std::string in, out; } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"A b", "A%20b"},
        {"%", "%25"},
        {"=", "%3D"},
        {"&", "%26"},
        {"+", "%2B"},
        {"/?#[]@!$'()*,;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
        {"\r\n\t", "%0D%0A%09"},
        {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
        {"\xc3\xa9", "%C3%A9"},                  // é
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},  // a four-byte emoji
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
}

TEST(WithoutCredentials, LeavesOutTheUserAndPasswordBeforeTheHostOnly) {
    struct Case { const char *url, *shown; } cases[] = {
        {"https://user:secret@lb.example.org:8443/p?q=1", "https://lb.example.org:8443/p?q=1"},
        {"http://user@127.0.0.1/x", "http://127.0.0.1/x"},
        {"https://a@b:c@host", "https://host"},  // everything up to the last "@" before the host
        {"HTTPS://u:p@[::1]:8443", "HTTPS://[::1]:8443"},
        {"https://host/a@b?mail=x@y#z@w", "https://host/a@b?mail=x@y#z@w"},
        {"https://host", "https://host"},
        {"ftp://u:p@h /x", "ftp://h /x"},
        {"u:p@host/x", "host/x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(withoutCredentials(c.url), c.shown) << c.url;
}

TEST(BuildQuery, KeepsTheGivenOrderAndEncodesKeysAndValues) {
    EXPECT_EQ(buildQuery({}), "");
    EXPECT_EQ(buildQuery({{"name", "A b"}, {"score", "3"}, {"race", "Night Elf"}, {"id", "x=1&y%"},
                          {"version", "4"}}),
              "name=A%20b&score=3&race=Night%20Elf&id=x%3D1%26y%25&version=4");
    EXPECT_EQ(buildQuery({{"z", "1"}, {"a", ""}, {"a b", "2"}}), "z=1&a=&a%20b=2");
}

namespace {
struct LeaderboardAddress : LogFixture {
    void SetUp() override {
        LogFixture::SetUp();
        const char* e = std::getenv("TOLVAREN_LEADERBOARD");
        if (e) saved_ = e;
        ::unsetenv("TOLVAREN_LEADERBOARD");
    }
    void TearDown() override {
        if (saved_) ::setenv("TOLVAREN_LEADERBOARD", saved_->c_str(), 1);
        else ::unsetenv("TOLVAREN_LEADERBOARD");
        LogFixture::TearDown();
    }
    std::optional<std::string> read(std::vector<std::string> args) {
        args.insert(args.begin(), "tolvaren");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return leaderboardBase(static_cast<int>(args.size()), argv.data());
    }
    std::optional<std::string> saved_;
};
}  // namespace

TEST_F(LeaderboardAddress, OptionOverEnvironmentAndNoneWhenNeither) {
    EXPECT_EQ(read({}), std::nullopt);
    EXPECT_EQ(read({"--other", "x"}), std::nullopt);
    EXPECT_TRUE(log.empty());

    ::setenv("TOLVAREN_LEADERBOARD", "https://env.example.org", 1);
    EXPECT_EQ(read({}), "https://env.example.org");
    EXPECT_EQ(read({"--leaderboard", "http://127.0.0.1:8080/lb/"}), "http://127.0.0.1:8080/lb");
    EXPECT_EQ(read({"--data", "x", "--leaderboard=https://opt.example.org"}), "https://opt.example.org");

    ::setenv("TOLVAREN_LEADERBOARD", "", 1);  // set but empty: none
    EXPECT_EQ(read({}), std::nullopt);
    EXPECT_TRUE(log.empty());
}

TEST_F(LeaderboardAddress, InvalidAddressesReadAsNoneWithALogLine) {
    const char* bad[] = {"",  "example.org", "ftp://example.org", "file:///etc/passwd", "https://", "http:///x",
                         "http://:80", "https://h/p?x=1", "https://h/#f", "https://h /p", "https://h\n/p",
                         "javascript:alert(1)", "https://\xc3\xa9.example"};
    for (const char* b : bad) {
        log.clear();
        EXPECT_EQ(read({"--leaderboard", b}), std::nullopt) << b;
        EXPECT_EQ(log.size(), 1u) << b;
    }
    EXPECT_TRUE(isHttpBase("HTTPS://Example.org:8443/prefix"));
    EXPECT_TRUE(isHttpBase("http://[::1]:8080"));

    // An invalid option is not replaced by the environment's address; an invalid environment is ignored.
    ::setenv("TOLVAREN_LEADERBOARD", "https://env.example.org", 1);
    EXPECT_EQ(read({"--leaderboard", "ftp://x"}), std::nullopt);
    EXPECT_EQ(read({"--leaderboard"}), std::nullopt);
    ::setenv("TOLVAREN_LEADERBOARD", "gopher://x", 1);
    log.clear();
    EXPECT_EQ(read({}), std::nullopt);
    EXPECT_TRUE(logged("TOLVAREN_LEADERBOARD"));
    // An address refused is logged without its user and password.
    log.clear();
    EXPECT_EQ(read({"--leaderboard", "gopher://user:secret@x/"}), std::nullopt);
    EXPECT_TRUE(logged("gopher%3A%2F%2Fx%2F"));
    EXPECT_FALSE(logged("secret"));
}

TEST_F(Report, WithoutAnAddressTheReportIsLoggedNotSent) {
    RecordingHttp http;
    const std::string pq = "/Tolvaren/HighScore3.php?" + buildQuery({{"name", "A b"}, {"version", "4"}});
    sendOrLog(http, std::nullopt, pq);
    EXPECT_TRUE(http.urls.empty());
    EXPECT_TRUE(logged("/Tolvaren/HighScore3.php?name=A%20b&version=4"));

    sendOrLog(http, "http://127.0.0.1:9/", pq);
    EXPECT_EQ(http.urls, std::vector<std::string>{"http://127.0.0.1:9/Tolvaren/HighScore3.php?name=A%20b&version=4"});
}

TEST(HeadlessHttp, PlatformHandsOutTheRecorderAndNoAddress) {
    HeadlessPlatform p;
    p.http().get("http://127.0.0.1/x");
    p.http().poll();
    EXPECT_EQ(p.requests.urls, std::vector<std::string>{"http://127.0.0.1/x"});
    EXPECT_EQ(p.requests.polls, 1);
    EXPECT_EQ(p.leaderboard, std::nullopt);
}

TEST_F(Requests, CurlSendsExactlyThePathAndQuery) {
    LoopbackServer server(kOk);
    CurlHttp http;
    const std::string pq = "/Tolvaren/HighScore3.php?" +
                           buildQuery({{"name", "A b\xc3\xa9"}, {"score", "3"}, {"race", "Night Elf"},
                                       {"class", "Death Knight"}, {"gender", "Female"}, {"id", "NameHasInvalidCharacters"},
                                       {"version", "4"}});
    http.get(server.base() + pq);
    EXPECT_EQ(http.inFlight(), 1u);
    ASSERT_TRUE(pollUntil(http, [&] { return http.inFlight() == 0; }));
    EXPECT_EQ(server.requests(),
              std::vector<std::string>{"GET /Tolvaren/HighScore3.php?name=A%20b%C3%A9&score=3&race=Night%20Elf"
                                       "&class=Death%20Knight&gender=Female&id=NameHasInvalidCharacters&version=4"
                                       " HTTP/1.1"});
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(Requests, AnErrorStatusIsLoggedAndARedirectIsNotFollowed) {
    LoopbackServer server("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
    CurlHttp http;
    http.get(server.base() + "/first");
    ASSERT_TRUE(pollUntil(http, [&] { return http.inFlight() == 0; }));
    // A followed redirect would have been requested before the first request finished.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /first HTTP/1.1"});

    LoopbackServer failing("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    http.get(failing.base() + "/x");
    ASSERT_TRUE(pollUntil(http, [&] { return http.inFlight() == 0; }));
    EXPECT_TRUE(logged("answered 500"));
}

TEST_F(Requests, FailuresGoToTheLogOnly) {
    CurlHttp http(CurlHttpLimits{2000, 300, 8});
    // Nothing listening.
    http.get("http://127.0.0.1:" + std::to_string(closedPort()) + "/x");
    EXPECT_EQ(http.inFlight(), 1u);  // get() came back without waiting for the outcome
    // Only http and https are spoken.
    http.get("file:///etc/hostname");
    http.get("ftp://127.0.0.1:" + std::to_string(closedPort()) + "/x");
    // A listener that never answers runs into the total timeout.
    LoopbackServer silent("", true);
    http.get(silent.base() + "/slow");
    ASSERT_TRUE(pollUntil(http, [&] { return http.inFlight() == 0; }));
    int failed = 0;
    for (const auto& l : log) failed += l.find("HTTP GET failed") != std::string::npos;
    EXPECT_EQ(failed, 4);
    EXPECT_TRUE(logged("Couldn't connect"));
    EXPECT_TRUE(logged("Unsupported protocol (Protocol \"file\" not supported or disabled in libcurl): file:///"));
    EXPECT_TRUE(logged("Timeout was reached"));
}

TEST_F(Requests, TheLogShowsNoUserOrPassword) {
    LoopbackServer failing("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    LoopbackServer silent("", true);
    const std::string refused = "127.0.0.1:" + std::to_string(closedPort());
    {
        CurlHttp http(CurlHttpLimits{2000, 10000, 2});
        http.get("http://user:secret@" + refused + "/a");
        http.get("http://user:secret@127.0.0.1:" + std::to_string(failing.port()) + "/b");
        http.get("http://user:secret@127.0.0.1:" + std::to_string(silent.port()) + "/c");  // over the cap
        ASSERT_TRUE(pollUntil(http, [&] { return http.inFlight() == 0; }));
    }
    EXPECT_TRUE(logged("HTTP GET failed"));
    EXPECT_TRUE(logged(": http://" + refused + "/a"));
    EXPECT_TRUE(logged("answered 500: " + failing.base() + "/b"));
    EXPECT_TRUE(logged("dropped, 2 requests already in flight: " + silent.base() + "/c"));
    EXPECT_FALSE(logged("secret"));
    EXPECT_FALSE(logged("user"));
}

TEST_F(Requests, RequestsBeyondTheCapAreDroppedAndDestructionAbandonsTheRest) {
    LoopbackServer silent("", true);
    {
        CurlHttp http(CurlHttpLimits{2000, 10000, 2});
        http.get(silent.base() + "/1");
        http.get(silent.base() + "/2");
        http.get(silent.base() + "/3");
        EXPECT_EQ(http.inFlight(), 2u);
        EXPECT_TRUE(logged("HTTP GET dropped, 2 requests already in flight: " + silent.base() + "/3"));
        ASSERT_TRUE(pollUntil(http, [&] { return silent.accepted() == 2; }));
        http.poll();
        EXPECT_EQ(http.inFlight(), 2u);  // still waiting on the silent listener; the poll came back
    }  // destroyed with two requests in flight: everything is released (the sanitizer build checks leaks)
    EXPECT_EQ(silent.accepted(), 2);
}

namespace {
struct Fetches : LogFixture {};
}  // namespace

TEST_F(Fetches, ReplyComesBackFromALaterPollNeverFromTheFetchItself) {
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    CurlHttp http;
    std::optional<FetchResult> got;
    http.fetch(server.base() + "/client?x=1", FetchLimits{}, [&](FetchResult r) { got = std::move(r); });
    EXPECT_FALSE(got);
    ASSERT_TRUE(pollUntil(http, [&] { return got.has_value(); }));
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "hello");
    EXPECT_FALSE(got->verified);  // plain http is never a verified server
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /client?x=1 HTTP/1.1"});
    EXPECT_TRUE(log.empty());
}

TEST_F(Fetches, RepliesBeyondTheSizeLimitFail) {
    const std::string body(3000, 'x');
    // With its length declared, and without (sent until the connection closes).
    LoopbackServer declared("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nConnection: close\r\n\r\n" + body);
    LoopbackServer undeclared("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
    CurlHttp http;
    std::vector<FetchResult> got;
    for (LoopbackServer* s : {&declared, &undeclared})
        http.fetch(s->base() + "/big", FetchLimits{1000, 2000, 5000}, [&](FetchResult r) { got.push_back(std::move(r)); });
    ASSERT_TRUE(pollUntil(http, [&] { return got.size() == 2; }));
    for (const FetchResult& r : got) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "reply larger than 1000 bytes");
        EXPECT_TRUE(r.body.empty());
    }
    // Exactly at the limit is fine.
    LoopbackServer exact("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
    std::optional<FetchResult> one;
    http.fetch(exact.base() + "/", FetchLimits{3000, 2000, 5000}, [&](FetchResult r) { one = std::move(r); });
    ASSERT_TRUE(pollUntil(http, [&] { return one.has_value(); }));
    EXPECT_TRUE(one->ok);
    EXPECT_EQ(one->body.size(), 3000u);
}

TEST_F(Fetches, FailuresAndRefusalsReachTheCallbackOnly) {
    CurlHttp http(CurlHttpLimits{2000, 10000, 2});
    LoopbackServer silent("", true);
    std::vector<std::string> errors;
    auto keep = [&](FetchResult r) {
        EXPECT_FALSE(r.ok);
        errors.push_back(r.error);
    };
    http.fetch("http://127.0.0.1:" + std::to_string(closedPort()) + "/x", FetchLimits{}, keep);
    http.fetch(silent.base() + "/slow", FetchLimits{1000, 2000, 300}, keep);
    http.fetch(silent.base() + "/third", FetchLimits{}, keep);  // beyond the two in flight
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(pollUntil(http, [&] { return errors.size() == 3; }));
    EXPECT_EQ(errors[0], "not started, 2 requests already in flight");
    EXPECT_NE(errors[1].find("Couldn't connect"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("Timeout"), std::string::npos) << errors[2];
    EXPECT_TRUE(log.empty());  // the fetcher decides what to log
}

TEST_F(Fetches, ACallbackMayStartAnotherFetchAndAThrowingOneIsLogged) {
    LoopbackServer server(kOk);
    CurlHttp http;
    int done = 0;
    http.fetch(server.base() + "/1", FetchLimits{}, [&](FetchResult) {
        ++done;
        http.fetch(server.base() + "/2", FetchLimits{}, [&](FetchResult r) {
            ++done;
            EXPECT_TRUE(r.ok);
            throw std::runtime_error("handler broke");
        });
    });
    ASSERT_TRUE(pollUntil(http, [&] { return done == 2 && http.inFlight() == 0; }));
    http.poll();
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET /1 HTTP/1.1", "GET /2 HTTP/1.1"}));
    EXPECT_TRUE(logged("HTTP fetch handler failed: handler broke"));
}
