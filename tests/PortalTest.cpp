// The portal client: its address, its loading at start-up, the check of its server before anything of it
// runs, and the desktop's loader, which never runs a downloaded module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/DebugLog.h"
#include "platform/Headless.h"
#include "platform/Portal.h"
#include "shell/Main.h"

using namespace tv;

namespace {

class FakeModule : public PortalModule, public PortalServices {
public:
    int connects = 0;
    bool fails = false;
    PortalServices& services() override { return *this; }
    void connect() override {
        ++connects;
        if (fails) throw std::runtime_error("portal down");
    }
};

// Start-up with the given load parameter ("" present but empty; none: absent).
struct StartUp : ::testing::Test {
    HeadlessPlatform p;
    std::unique_ptr<Main> game = std::make_unique<Main>(p);

    void start(std::optional<std::string> address) {
        if (address) p.parameters["pendralux_api_path"] = *address;
        p.finishLoading();
    }
    DisplayPtr holder() { return game->self->child("pendraluxLoader"); }
    void complete(bool authenticated, std::shared_ptr<PortalModule> content) {
        ASSERT_EQ(p.portalLoader.loads.size(), 1u);
        p.portalLoader.loads[0].complete(PortalLoad{authenticated, std::move(content)});
    }
};

const char* Address = "https://127.0.0.1:8443/portal/client.swf?v=2";

}  // namespace

TEST_F(StartUp, WithoutAnAddressNothingIsLoaded) {
    EXPECT_EQ(std::string(Main::PortalDefault), "");
    for (std::optional<std::string> given : {std::optional<std::string>(), std::optional<std::string>("")}) {
        HeadlessPlatform q;
        Main g(q);
        if (given) q.parameters["pendralux_api_path"] = *given;
        q.finishLoading();
        EXPECT_TRUE(q.portalLoader.loads.empty());
        EXPECT_TRUE(q.portalLoader.domains.empty());
        EXPECT_FALSE(g.pendralux);
        EXPECT_FALSE(g.self->child("pendraluxLoader"));
        EXPECT_TRUE(q.logged("Portal client: no address"));
        EXPECT_TRUE(g.achScreen);  // start-up went on
    }
}

TEST_F(StartUp, LoadsFromTheParameterAllowingItsDomainAndHoldsTheLoaderBeneathTheScreens) {
    start(Address);
    ASSERT_EQ(p.portalLoader.loads.size(), 1u);
    EXPECT_EQ(p.portalLoader.loads[0].url, Address);
    EXPECT_EQ(p.portalLoader.domains, std::vector<std::string>{"127.0.0.1"});
    ASSERT_TRUE(holder());
    EXPECT_EQ(p.stage().root().childIndex(game->self.get()), 0);  // the app's own display is the bottom one
    EXPECT_FALSE(game->pendralux);                                 // none until the load completes
    EXPECT_TRUE(p.requests.urls.empty());
}

TEST_F(StartUp, AModuleFromAnAuthenticatedServerIsKeptAndConnectedOnce) {
    start(Address);
    auto module = std::make_shared<FakeModule>();
    complete(true, module);
    EXPECT_EQ(game->pendralux, module);
    EXPECT_EQ(module->connects, 1);
}

TEST_F(StartUp, AModuleWhoseServerFailedTheCheckIsNotRun) {
    start(Address);
    auto module = std::make_shared<FakeModule>();
    complete(false, module);
    EXPECT_FALSE(game->pendralux);
    EXPECT_EQ(module->connects, 0);
    EXPECT_TRUE(p.logged("not authenticated"));
    complete(true, nullptr);  // a completion with nothing in it changes nothing either
    EXPECT_FALSE(game->pendralux);
}

TEST_F(StartUp, AFailingConnectOrLoaderLeavesStartUpAndPlayUnchanged) {
    start(Address);
    auto module = std::make_shared<FakeModule>();
    module->fails = true;
    complete(true, module);
    EXPECT_EQ(module->connects, 1);
    EXPECT_TRUE(p.logged("connect failed: portal down"));

    HeadlessPlatform q;
    q.portalLoader.failToStart = true;
    q.parameters["pendralux_api_path"] = Address;
    Main g(q);
    q.finishLoading();
    EXPECT_TRUE(q.logged("Portal client: loading could not start"));
    EXPECT_FALSE(g.pendralux);
    EXPECT_EQ(g.masterVer, 7);
    ASSERT_TRUE(g.achScreen);
    q.frames(120, 1000.0);
    EXPECT_EQ(g.screen("titleScreen").x, 0);  // the title shows as ever
}

TEST_F(StartUp, ACompletionAfterTheGameIsGoneIsIgnored) {
    start(Address);
    auto late = p.portalLoader.loads.at(0).complete;
    game.reset();
    auto module = std::make_shared<FakeModule>();
    late(PortalLoad{true, module});
    EXPECT_EQ(module->connects, 0);
}

TEST(DesktopPortalLoader, NeverRunsWhatItFetchesWhateverTheReply) {
    HeadlessPlatform p;
    HttpPortalLoader loader(p.requests, FetchLimits{4096, 1000, 2000});
    loader.allowDomain("127.0.0.1");
    EXPECT_TRUE(p.logged("nothing is opened to 127.0.0.1"));

    loader.load("http://127.0.0.1/client", [](const PortalLoad&) { FAIL() << "completed"; });
    EXPECT_TRUE(p.requests.fetches.empty());  // not over https: not even fetched
    EXPECT_TRUE(p.logged("not https"));

    struct Case {
        FetchResult reply;
        const char* logged;
    } cases[] = {
        {{false, 0, false, "", "Couldn't connect"}, "load failed (Couldn't connect)"},
        {{true, 404, true, "", ""}, "answered 404"},
        {{true, 200, false, "code", ""}, "server was not authenticated"},
        {{true, 200, true, "code", ""}, "4 bytes from https://127.0.0.1/client over a verified connection"},
    };
    for (const Case& c : cases) {
        p.requests.fetches.clear();
        p.log.clear();
        bool completed = false;
        loader.load("https://127.0.0.1/client", [&](const PortalLoad&) { completed = true; });
        ASSERT_EQ(p.requests.fetches.size(), 1u);
        EXPECT_EQ(p.requests.fetches[0].url, "https://127.0.0.1/client");
        EXPECT_EQ(p.requests.fetches[0].limits.maxBytes, 4096u);
        EXPECT_EQ(p.requests.fetches[0].limits.totalTimeoutMs, 2000);
        p.requests.fetches[0].done(c.reply);
        EXPECT_FALSE(completed) << c.logged;
        EXPECT_TRUE(p.logged(c.logged)) << c.logged;
    }
}

TEST(DesktopPortalLoader, LogsItsAddressWithoutUserOrPassword) {
    HeadlessPlatform p;
    HttpPortalLoader loader(p.requests);
    loader.load("http://user:secret@127.0.0.1/client", [](const PortalLoad&) {});
    loader.load("https://user:secret@127.0.0.1/client", [](const PortalLoad&) {});
    ASSERT_EQ(p.requests.fetches.size(), 1u);
    EXPECT_EQ(p.requests.fetches[0].url, "https://user:secret@127.0.0.1/client");  // sent as given
    p.requests.fetches[0].done(FetchResult{false, 0, false, "", "Couldn't connect"});
    EXPECT_TRUE(p.logged("not https: http%3A%2F%2F127.0.0.1%2Fclient"));
    EXPECT_TRUE(p.logged("loading https://127.0.0.1/client"));
    EXPECT_TRUE(p.logged("load failed (Couldn't connect): https://127.0.0.1/client"));
    EXPECT_FALSE(p.logged("secret"));
}

TEST(PortalAddressing, HttpsAddressesAndTheirHosts) {
    struct Case {
        const char* url;
        bool https;
        const char* host;
    } cases[] = {
        {"https://portal.example.org/api/client.swf", true, "portal.example.org"},
        {"HTTPS://User@Host.example:8443/p?q=1", true, "Host.example"},
        {"https://[::1]:8443/x", true, "[::1]"},
        {"https://127.0.0.1?x", true, "127.0.0.1"},
        {"http://portal.example.org/x", false, "portal.example.org"},
        {"https://", false, ""},
        {"https://:443/x", false, ""},
        {"https://[::1/x", false, ""},
        {"https://h/x#frag", false, "h"},
        {"https://h /x", false, "h "},
        {"ftp://h/x", false, "h"},
        {"portal.example.org", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHttpsAddress(c.url), c.https) << c.url;
        EXPECT_EQ(hostOf(c.url), c.host) << c.url;
    }
}

namespace {
struct PortalOption : ::testing::Test {
    std::vector<std::string> log;
    std::optional<std::string> saved;
    void SetUp() override {
        setDebugLogSink([this](const std::string& l) { log.push_back(l); });
        if (const char* e = std::getenv("TOLVAREN_PORTAL")) saved = e;
        ::unsetenv("TOLVAREN_PORTAL");
    }
    void TearDown() override {
        if (saved) ::setenv("TOLVAREN_PORTAL", saved->c_str(), 1);
        else ::unsetenv("TOLVAREN_PORTAL");
        setDebugLogSink(nullptr);
    }
    std::optional<std::string> read(std::vector<std::string> args) {
        args.insert(args.begin(), "tolvaren");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return portalAddress(static_cast<int>(args.size()), argv.data());
    }
};
}  // namespace

TEST_F(PortalOption, OptionOverEnvironmentAndOnlyHttps) {
    EXPECT_EQ(read({}), std::nullopt);
    EXPECT_EQ(read({"--db", "x"}), std::nullopt);
    EXPECT_TRUE(log.empty());
    ::setenv("TOLVAREN_PORTAL", "https://env.example.org/c", 1);
    EXPECT_EQ(read({}), "https://env.example.org/c");
    EXPECT_EQ(read({"--portal", "https://127.0.0.1/a?b=1"}), "https://127.0.0.1/a?b=1");
    EXPECT_EQ(read({"--portal=https://127.0.0.1/b"}), "https://127.0.0.1/b");
    EXPECT_TRUE(log.empty());
    // The option decides even when it is bad: the environment does not stand in for it.
    EXPECT_EQ(read({"--portal", "http://127.0.0.1/a"}), std::nullopt);
    EXPECT_EQ(read({"--portal"}), std::nullopt);
    EXPECT_EQ(log.size(), 2u);
    ::setenv("TOLVAREN_PORTAL", "file:///etc/passwd", 1);
    EXPECT_EQ(read({}), std::nullopt);
    EXPECT_EQ(log.size(), 3u);
    ::setenv("TOLVAREN_PORTAL", "", 1);
    EXPECT_EQ(read({}), std::nullopt);
    EXPECT_EQ(log.size(), 3u);
}
