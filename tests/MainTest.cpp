// Start-up, the intro timeline, the frame loop's catch-up, keys and lifecycle.
#include <gtest/gtest.h>

#include "character/Char.h"
#include "platform/Headless.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"

using namespace tv;

namespace {

// Replaces the character's whole update with a counter, so the tests measure how often the frame
// loop ticks and nothing else happens in a tick.
struct CountingChar : Char {
    using Char::Char;
    long ticks = 0;
    void Update() override { ++ticks; }
};

struct Started : ::testing::Test {
    // The platform is declared before the game because the game is built on it: members are
    // constructed in this order and destroyed in reverse.
    HeadlessPlatform p;
    Main game{p};
    void SetUp() override { p.finishLoading(); }
    // Puts a counting character in play with the clock at `ms`.
    CountingChar& play(double ms) {
        auto c = std::make_shared<CountingChar>(game);
        game.player = c;
        // The clock must be set before Init(), which takes the current time as the start for
        // counting ticks.
        p.clk.ms = ms;
        game.Init();
        // The reference stays good after this function because game.player shares ownership of the
        // character.
        return *c;
    }
};

}  // namespace

TEST_F(Started, ScreensInDrawingOrderAllButIntroHidden) {
    const char* order[] = {"introScreen", "titleScreen", "characterScreen", "loadScreen", "mainScreen", "worldMap",
                           "raidInfoPanel", "achScreen", "helpPanel", "confirmScreen", "restoreScreen"};
    const auto& kids = p.stage().root().children();
    ASSERT_EQ(kids.size(), 12u);  // the app's own drawing, then the screens
    // Index 0 is the app's own drawing, so screen i is child i + 1. A hidden screen is not removed
    // but parked at x = 1000.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(kids[i + 1]->name, order[i]);
        EXPECT_EQ(kids[i + 1]->x, i == 0 ? 0 : 1000) << order[i];
    }
    EXPECT_EQ(game.masterVer, 7);
    EXPECT_FALSE(game.loading);
}

TEST(Progress, BarWidthFollowsLoadedShareAndEmptyTotalDrawsNothingWide) {
    HeadlessPlatform p;
    Main game(p);
    // The width is the loaded share of 100, rounded: 1 of 3 gives 33 and 2 of 3 gives 67. A total
    // of zero gives 0 even with 5 loaded, so there is no division by zero.
    struct Case { double loaded, total, width; } cases[] = {{0, 200, 0}, {50, 200, 25}, {1, 3, 33}, {2, 3, 67},
                                                            {200, 200, 100}, {0, 0, 0}, {5, 0, 0}};
    for (auto c : cases) {
        game.showProgress(c.loaded, c.total);
        // Still one rectangle after several calls: each call replaces the last bar and does not
        // draw over it.
        ASSERT_EQ(game.self->graphics.size(), 1u);
        auto r = game.self->graphics[0];
        EXPECT_EQ(r.w, c.width) << c.loaded << "/" << c.total;
        EXPECT_EQ(r.x, 100);
        EXPECT_EQ(r.y, 100);
        EXPECT_EQ(r.h, 10);
    }
}

TEST_F(Started, IntroTimeline) {
    // Counts are totals up to that frame. The first sound plays at frames 10, 26, 42 and 58, 16
    // apart, and there is no fifth. The rows for 9, 63 and 119 sit one frame before a change,
    // which pins the change to its exact frame.
    struct Step { int frame; int yselt, game, intro; bool title; } steps[] = {
        {1, 0, 0, 0, false},   {9, 0, 0, 0, false},  {10, 1, 0, 0, false}, {26, 2, 0, 0, false},
        {42, 3, 0, 0, false},  {58, 4, 0, 0, false}, {63, 4, 0, 0, false}, {64, 4, 1, 0, false},
        {119, 4, 1, 0, false}, {120, 4, 1, 1, true}, {400, 4, 1, 1, true}};
    int at = 0;
    for (auto s : steps) {
        // The table gives absolute frames, so only the difference from the last row is run.
        p.frames(s.frame - at);
        at = s.frame;
        EXPECT_EQ(p.sounds.count("YseltSound"), s.yselt) << "frame " << s.frame;
        EXPECT_EQ(p.sounds.count("GameSound"), s.game) << "frame " << s.frame;
        EXPECT_EQ(p.sounds.count("IntroSound"), s.intro) << "frame " << s.frame;
        EXPECT_EQ(game.screen("titleScreen").x == 0, s.title) << "frame " << s.frame;
    }
    // The three intro sounds are made at frame 1, after the 45 of the constructor.
    ASSERT_EQ(p.sounds.made.size(), 48u);
    // Made sounds are listed in order, so index 45 is the first one after the constructor's 45.
    EXPECT_EQ(p.sounds.made[45], "IntroSound");
    EXPECT_TRUE(game.smgr->introch);
}

TEST_F(Started, CatchUp) {
    // `ms` is the absolute clock, `ticks` what this one frame runs, and `missed` the time left
    // over below 50 ms.
    struct Frame { double ms; long ticks; double missed; };
    // With the clock at 1000 on Init, 1049 leaves 49 ms and no tick; 2 ms more make 51, so one
    // tick and 1 left. Three days and 20 ms run only MaxCatchUp ticks, and the other whole ticks
    // are dropped. A clock set back runs nothing and wraps the remainder into range: 30 - 3600010
    // ms is 20 above a multiple of 50.
    struct Case { const char* what; std::vector<Frame> frames; } cases[] = {
        {"49 then 2 ms", {{1049, 0, 49}, {1051, 1, 1}}},
        {"150 ms", {{1150, 3, 0}}},
        {"three days away", {{1000 + 3 * 86400000.0 + 20, Main::MaxCatchUp, 20}}},
        {"clock set back an hour", {{1000 - 3600000.0 + 7, 0, 7}, {1000 - 3600000.0 + 57, 1, 7}}},
        {"clock set back, remainder kept", {{1030, 0, 30}, {1030 - 3600000.0 - 10, 0, 20}}},
    };
    for (auto& c : cases) {
        // A fresh game for each case, so no remainder carries over from the one before.
        HeadlessPlatform p2;
        Main g(p2);
        p2.finishLoading();
        auto ch = std::make_shared<CountingChar>(g);
        g.player = ch;
        p2.clk.ms = 1000;
        g.Init();
        long total = 0;
        for (auto f : c.frames) {
            p2.frameAt(f.ms);
            total = ch->ticks;
            EXPECT_EQ(total, f.ticks) << c.what << " at " << f.ms;
            // Holds after every frame, also when the clock jumps backwards; a negative remainder
            // would delay the next ticks.
            EXPECT_GE(g.missed, 0) << c.what;
            EXPECT_LT(g.missed, 50) << c.what;
            EXPECT_DOUBLE_EQ(g.missed, f.missed) << c.what << " at " << f.ms;
            // Reset so that the next row counts its own frame alone.
            ch->ticks = 0;
        }
    }
}

TEST_F(Started, CatchUpFollowsWallClockAtAnyFrameRate) {
    for (double fps : {60.0, 20.0, 10.0}) {
        HeadlessPlatform p2;
        Main g(p2);
        p2.finishLoading();
        auto ch = std::make_shared<CountingChar>(g);
        g.player = ch;
        p2.clk.ms = 0;
        g.Init();
        // Each time is worked out from the frame number, so rounding does not add up. Ten seconds
        // hold 200 ticks at any rate: at 60 a frame often runs none, at 10 it runs two. The
        // tolerance of one covers a last tick that rounding puts just past the end.
        for (int f = 1; f <= fps * 10; ++f) p2.frameAt(f * 1000.0 / fps);
        EXPECT_NEAR(static_cast<double>(ch->ticks), 200, 1) << fps << " frames per second";
    }
}

TEST_F(Started, NoTickBeforePlayAndFirstTickFiftyMsAfterInit) {
    p.frames(500, 10'000'000);  // the title and slot screens may stay open for hours
    auto& c = play(20'000'000);
    // 49 ms after Init() is still too early; the time spent on the screens before it must not
    // count.
    p.frameAt(20'000'049);
    EXPECT_EQ(c.ticks, 0);
    p.frameAt(20'000'050);
    EXPECT_EQ(c.ticks, 1);
}

TEST_F(Started, KeysAndLifecycle) {
    // Before play the game has no key handler: the back key does not end the app.
    p.keyDown(Key::Back);
    EXPECT_EQ(p.exits, 0);
    play(0);
    p.keyDown(Key::Control);
    EXPECT_TRUE(game.ctrlDown);
    p.keyUp(Key::Control);
    EXPECT_FALSE(game.ctrlDown);
    // Deactivating mutes the sound, and coming back does not unmute it.
    p.stage().deactivate();
    EXPECT_TRUE(game.smgr->mute);
    p.stage().activate();
    EXPECT_TRUE(game.smgr->mute);
    // Taken just before the key, so only a flush caused by leaving would change it.
    auto flushes = p.store.flushCount;
    p.keyDown(Key::Back);
    EXPECT_EQ(p.exits, 1);
    EXPECT_EQ(p.store.flushCount, flushes);  // no save on the way out
}

TEST_F(Started, FocusReturnsToTopLevelUnlessCharacterScreenShows) {
    auto name = game.screen("characterScreen").find("nametb");
    ASSERT_TRUE(name);
    p.stage().setFocus(name);
    // The focus is taken away by the frame, not at the moment it is set, so a frame must run
    // before each check.
    p.frames(1);
    EXPECT_EQ(p.stage().focus(), nullptr);
    Main::show(game.screen("characterScreen"));
    p.stage().setFocus(name);
    p.frames(1);
    EXPECT_EQ(p.stage().focus(), name);
}

TEST_F(Started, TitleButtonOpensSlotScreenWithTenNewSlots) {
    // Frame 120 of the intro is the one that brings the title screen in.
    p.frames(120);
    ASSERT_TRUE(p.release("titleScreen/beginb"));
    EXPECT_EQ(game.screen("titleScreen").x, 1000);
    EXPECT_EQ(game.screen("loadScreen").x, 0);
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(p.at("loadScreen/c" + std::to_string(n) + "tb").text, "<New>");
}

TEST_F(Started, SlotNamesShownOnlyForTheCurrentVersion) {
    for (double ver : {7.0, 6.0}) {
        HeadlessPlatform p2;
        {
            // Written and closed before the game is built, because the game reads the names on its
            // way up.
            auto names = p2.store.open("names");
            names->data().set("ver", Value(ver));
            names->data().set("name3", Value("Aria"));
            names->flush();
        }
        Main g(p2);
        p2.finishLoading();
        p2.release("titleScreen/beginb");
        EXPECT_EQ(p2.at("loadScreen/c3tb").text, ver == 7 ? "Aria" : "<New>");
        // With another version the name is not just hidden on the screen but gone from the game's
        // store data.
        EXPECT_EQ(g.names->data().get("name3").isNone(), ver != 7);
    }
}

TEST_F(Started, AscendedSlotsCountedFromNamesStore) {
    HeadlessPlatform p2;
    {
        auto names = p2.store.open("names");
        // Slots index the array directly, so eleven entries are needed to reach slot 10. Here 1, 3
        // and 4 are marked, which makes three.
        names->data().set("ascs", Value(makeArray({0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0})));
        names->flush();
    }
    Main g(p2);
    p2.finishLoading();
    EXPECT_EQ(g.asc, 3);
    // The same array as the store's, not a copy.
    EXPECT_EQ(g.ascs, g.names->data().get("ascs").array());
}

TEST_F(Started, CharacterScreenArrows) {
    auto text = [&](const char* f) { return p.at(std::string("characterScreen/") + f).text; };
    EXPECT_EQ(text("factb"), "Alliance");
    EXPECT_EQ(text("racetb"), "Dwarf");
    EXPECT_EQ(text("classtb"), "Rogue");
    EXPECT_EQ(text("gendertb"), "Male");
    // Compares only the first 28 characters, enough to tell that the text belongs to the Rogue.
    EXPECT_EQ(text("classdesctb").substr(0, 28), "The Rogue is an cunning figh");
    p.release("characterScreen/lclass");
    EXPECT_EQ(text("classtb"), "Death Knight");
    // Two presses go once round the two genders and end at the start.
    p.release("characterScreen/rgender");
    p.release("characterScreen/rgender");
    EXPECT_EQ(text("gendertb"), "Male");
    // The faction arrows keep the race position.
    const char* pairs[][2] = {{"Dwarf", "Troll"}, {"Human", "Orc"}, {"Gnome", "Tauren"},
                              {"Night Elf", "Undead"}, {"Draenei", "Blood Elf"}, {"Worgen", "Goblin"}};
    // Each round goes to the Horde, reads the race at the same position, comes back and moves one
    // race on. Returning before rrace matters, since the next row expects an Alliance race.
    for (auto& pr : pairs) {
        EXPECT_EQ(text("racetb"), pr[0]);
        p.release("characterScreen/rfac");
        EXPECT_EQ(text("factb"), "Horde");
        EXPECT_EQ(text("racetb"), pr[1]);
        p.release("characterScreen/lfac");
        p.release("characterScreen/rrace");
    }
    EXPECT_EQ(text("racetb"), "Dwarf");  // past the last entry back to the first
    // The left arrow wraps as well, from the first race to the last.
    p.release("characterScreen/lrace");
    EXPECT_EQ(text("racetb"), "Worgen");
}

TEST(Ascension, SlotMarkedInNamesStoreAndStoreClosed) {
    // `asc` is the number of marked slots afterwards. In the second case the mark at index 2 stays
    // there because the zeros go on the end; with slot 5 added that makes two. In the third, slot
    // 6 needs seven entries, so the size is 7 and not 11.
    struct Case { std::vector<int> stored; int slot; int asc; std::size_t size; } cases[] = {
        {{}, 3, 1, 11},                            // no array yet: made with 11 entries
        {{0, 0, 1, 0, 0, 0, 0, 0}, 5, 2, 11},      // eight entries: three zeros appended first
        {{0, 1, 0}, 6, 2, 7},                      // another length grows to reach the slot
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 2, 11},
    };
    for (auto& c : cases) {
        HeadlessPlatform p;
        // An empty list leaves the key out of the store altogether, instead of storing an empty
        // array.
        if (!c.stored.empty()) {
            auto names = p.store.open("names");
            auto a = makeArray();
            for (int v : c.stored) a->emplace_back(static_cast<int32_t>(v));
            names->data().set("ascs", Value(a));
            names->flush();
        }
        Main g(p);
        p.finishLoading();
        g.slot = c.slot;
        g.SaveAchComplete();
        EXPECT_EQ(g.asc, c.asc);
        // The store is closed and let go, so the checks below read the flushed copy.
        EXPECT_EQ(g.names, nullptr);
        auto saved = p.store.flushed("names")->get("ascs").array();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->size(), c.size);
        const int32_t* mark = (*saved)[static_cast<std::size_t>(c.slot)].asInt();
        ASSERT_TRUE(mark);
        EXPECT_EQ(*mark, 1);
    }
}

TEST_F(Started, ABurstEndedByAFailingTickCountsItsTimeOnce) {
    struct FailingChar : CountingChar {
        using CountingChar::CountingChar;
        void Update() override {
            // Counts before it throws, so the failing tick is included. Only the third fails;
            // later ticks run normally.
            if (++ticks == 3) throw std::runtime_error("the tick broke");
        }
    };
    auto c = std::make_shared<FailingChar>(game);
    game.player = c;
    p.clk.ms = 1000;
    game.Init();
    p.frameAt(1500);  // ten ticks due; the third fails and ends the burst
    EXPECT_EQ(c->ticks, 3);
    EXPECT_TRUE(p.logged("the tick broke"));
    EXPECT_DOUBLE_EQ(game.missed, 0);
    // The same time again: the seven ticks lost with the burst are not made up. The next one is
    // due 50 ms after 1500, so 1549 is still too early.
    p.frameAt(1500);
    EXPECT_EQ(c->ticks, 3);
    p.frameAt(1549);
    EXPECT_EQ(c->ticks, 3);
    p.frameAt(1550);
    EXPECT_EQ(c->ticks, 4);
}

TEST_F(Started, TheFrameCountOutlastsThirtyTwoBits) {
    game.frames = INT32_MAX;
    p.frames(2);
    // Widened before the addition, because adding 2 to INT32_MAX as an int would overflow.
    EXPECT_EQ(game.frames, int64_t{INT32_MAX} + 2);
}
