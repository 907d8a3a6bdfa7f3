// The leaderboard report sent when a saved character is loaded, and the duel ID it carries.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GameFixture.h"
#include "LoopbackServer.h"
#include "character/Duel.h"
#include "platform/CurlHttp.h"
#include "platform/Http.h"

using namespace tv;
using namespace tv::testing;

namespace {

struct Reported : ::testing::Test {
    MemoryStoreProvider stores;
    // A character saved in slot 1 under that name, then a new run on the slot screen.
    std::unique_ptr<GameRun> saved(const std::string& name, int raceSteps = 1, int classSteps = 0) {
        {
            GameRun run(stores);
            run.create(1, name, raceSteps, classSteps);
            run.game.player->level = 12;
            run.game.Save();
            EXPECT_TRUE(run.p.requests.urls.empty());  // a new character reports nothing
        }
        return std::make_unique<GameRun>(stores);
    }
    static std::string expectedQuery(Char& c, const std::string& id) {
        return "/Tolvaren/HighScore3.php?name=" + percentEncode(c.mname) + "&score=12&race=" + percentEncode(c.race) +
               "&class=" + percentEncode(c.mclass) + "&gender=" + c.gender + "&id=" + percentEncode(id) + "&version=4";
    }
};

}  // namespace

TEST_F(Reported, EveryLoadSendsOneRequestToTheBaseAddress) {
    auto run = saved("Vera Sk\xC3\xA9");  // a blank and a letter beyond ASCII
    run->p.leaderboard = "https://scores.example.org/lb";
    run->select(1);
    ASSERT_TRUE(run->inPlay());
    Char& c = *run->game.player;
    ASSERT_EQ(run->p.requests.urls.size(), 1u);
    const std::string& url = run->p.requests.urls[0];
    EXPECT_EQ(url, "https://scores.example.org/lb" + expectedQuery(c, c.CreateDuelID()));
    EXPECT_NE(url.find("name=Vera%20Sk%C3%A9&score=12&race=Human&class=Rogue&gender=Male&id="), std::string::npos);
    EXPECT_EQ(c.CreateDuelID().find_first_of("%="), std::string::npos);
}

TEST_F(Reported, WithoutAnAddressTheReportGoesToTheDebugLogOnly) {
    auto run = saved("Vera");
    run->select(1);
    ASSERT_TRUE(run->inPlay());
    EXPECT_TRUE(run->p.requests.urls.empty());
    Char& c = *run->game.player;
    EXPECT_TRUE(run->p.logged("Leaderboard report (no address set, not sent): " + expectedQuery(c, c.CreateDuelID())));
}

TEST_F(Reported, ADuelIdHoldingPercentOrEqualsIsReplaced) {
    // The first character moves 33 places along the printable characters: from the end of the code space,
    // U+10FFE4 comes round to "%" and U+10FFFC to "=".
    for (const char* name : {"\xF4\x8F\xBF\xA4" "Bang", "\xF4\x8F\xBF\xBC" "Nine"}) {
        auto run = saved(name);
        run->p.leaderboard = "http://127.0.0.1:9";
        run->select(1);
        Char& c = *run->game.player;
        ASSERT_NE(c.CreateDuelID().find_first_of("%="), std::string::npos) << name;
        ASSERT_EQ(run->p.requests.urls.size(), 1u);
        EXPECT_EQ(run->p.requests.urls[0], "http://127.0.0.1:9" + expectedQuery(c, "NameHasInvalidCharacters"));
    }
}

namespace {

// The game on the headless platform, with its web requests sent for real.
struct WiredPlatform : StoredPlatform {
    CurlHttp curl;
    using StoredPlatform::StoredPlatform;
    Http& http() override { return curl; }
};

}  // namespace

TEST_F(Reported, TheRequestReachesALoopbackListenerWithTheExactPathAndQuery) {
    { saved("Lo Op"); }
    LoopbackServer server("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    WiredPlatform p(stores);
    Main game(p);
    p.leaderboard = server.base();
    p.finishLoading();
    p.frames(120, 1000);
    p.release("titleScreen/beginb");
    p.release("loadScreen/c1s");
    ASSERT_TRUE(game.player);
    const std::string want = "GET " + expectedQuery(*game.player, game.player->CreateDuelID()) + " HTTP/1.1";
    // The frame loop moves the request along; nothing waits for it.
    for (int i = 0; i < 2000 && server.requests().empty(); ++i) {
        p.curl.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], want);
}
