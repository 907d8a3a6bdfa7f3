// Loading a saved character: every key read back, checked and clamped, the level replay, the talents' and
// items' own catches, and the leaderboard report.
#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"
#include "character/Bar.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/RaidMgr.h"
#include "character/StateMgr.h"
#include "platform/Numbers.h"
#include "shell/SoundMgr.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/Zone.h"

using namespace tv;
using namespace tv::testing;

namespace {

// A record as the game saves it, for slot 1, and a way to load a changed copy of it.
struct Saved : ::testing::Test {
    // Each GameRun is built on this same provider, so what one run writes the next can read; that
    // is how a changed record reaches a fresh game.
    MemoryStoreProvider stores;
    Record base;
    void SetUp() override {
        // The run is local and ends with SetUp, so a test inherits the stores and the copied
        // record but no live game.
        GameRun run(stores);
        run.create(1, "Vera", 1, 1);  // Human Warrior
        // The result is dereferenced unchecked, so create() must already have saved the new
        // character.
        base = *storedRecord(stores, "char1");
    }
    void store(const Record& r) {
        auto h = stores.open("char1");
        // Values hold nested lists and records by shared pointer. The deep copy keeps the stored
        // ones apart from the caller's, so a game that changes what it loaded cannot alter `r` or
        // `base`.
        h->data().set("char", Value(std::make_shared<Record>(deepCopy(r))));
        h->flush();
    }
    // Loads `r` from slot 1 in a new run; the run is in play afterwards.
    std::unique_ptr<GameRun> load(const Record& r) {
        // The record has to be in place before select(1) reads the slot. The caller must keep the
        // returned run alive while it looks at the player or its managers.
        store(r);
        auto run = std::make_unique<GameRun>(stores);
        run->select(1);
        return run;
    }
};

}  // namespace

// Puts one changed key at a time into a copy of the base record, loads it, and checks both the
// field that was read and the save that the load ends with.
TEST_F(Saved, EveryValueIsCheckedAsItIsRead) {
    // The smallest item these cases load. Each call builds a new record, so unknownItem can change
    // the type without touching the item used by the good cases.
    auto body = [] {
        auto r = std::make_shared<Record>();
        r->set("type", Value("plate armor"));
        r->set("level", Value(int32_t{1}));
        r->set("rarity", Value(int32_t{1}));
        r->set("heirloom", Value(false));
        return r;
    };
    auto unknownItem = [&] {
        auto r = body();
        r->set("type", Value("nothing we know"));
        return Value(r);
    };
    using Check = std::function<void(Char&, GameRun&)>;
    // Numbers out of range mostly go to the nearest limit (level 200 reads as 85), fractions are
    // cut (12.9 reads as 12), and a wrong type gives the default, so the text "12" reads as level
    // 1. There are exceptions: zoneNum 35 falls back to zone 0, not to 34, and an infinite waitval
    // gives 0 where 1e12 gives 300. Lists are checked element by element: lootval {false, "x"}
    // keeps the false and leaves the other four true. Checks of level 1 on unrelated keys only
    // show that the load got through.
    struct Case { const char* key; Value value; Check check; } cases[] = {
        {"level", Value(int32_t{200}), [](Char& c, GameRun&) { EXPECT_EQ(c.level, 85); }},
        {"level", Value(int32_t{-3}), [](Char& c, GameRun&) { EXPECT_EQ(c.level, 1); }},
        {"level", Value("12"), [](Char& c, GameRun&) { EXPECT_EQ(c.level, 1); }},
        {"level", Value(12.9), [](Char& c, GameRun&) { EXPECT_EQ(c.level, 12); }},
        {"hPos", Value(int32_t{40}), [](Char& c, GameRun&) { EXPECT_EQ(c.hPos, 11); EXPECT_EQ(c.rmgr->iraid, 11); }},
        {"hPos", Value(int32_t{-1}), [](Char& c, GameRun&) { EXPECT_EQ(c.rmgr->iraid, 0); }},
        {"raidLevel", Value(int32_t{0}), [](Char& c, GameRun&) { EXPECT_EQ(c.rmgr->raidLevel, 1); }},
        {"raidLevel", Value(int32_t{99}), [](Char& c, GameRun&) { EXPECT_EQ(c.rmgr->raidLevel, 10); }},
        {"raidLevel", Value("x"), [](Char& c, GameRun&) { EXPECT_EQ(c.rmgr->raidLevel, 1); }},
        {"extrainventory", Value(int32_t{9}), [](Char& c, GameRun&) { EXPECT_EQ(c.extrainventory, 6); }},
        {"extrainventory", Value(int32_t{-2}), [](Char& c, GameRun&) { EXPECT_EQ(c.extrainventory, 0); }},
        {"mountlevel", Value(int32_t{7}), [](Char& c, GameRun&) { EXPECT_EQ(c.mountlevel, 4); }},
        {"mountlevel", Value(int32_t{-1}), [](Char& c, GameRun&) { EXPECT_EQ(c.mountlevel, 0); }},
        {"zoneNum", Value(int32_t{35}), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->zone->znum, 0); }},
        {"zoneNum", Value(int32_t{-1}), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->zone->znum, 0); }},
        {"zoneNum", Value("3"), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->zone->znum, 0); }},
        {"zoneNum", Value(int32_t{34}), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->zone->znum, 34); }},
        {"mclass", Value("Bard"), [](Char& c, GameRun&) { EXPECT_EQ(c.mclass, "Rogue"); }},
        {"mclass", Value(int32_t{5}), [](Char& c, GameRun&) { EXPECT_EQ(c.mclass, "Rogue"); }},
        {"mclass", Value("Shaman"), [](Char& c, GameRun&) { EXPECT_EQ(c.mclass, "Shaman"); }},
        {"mname", Value(int32_t{17}), [](Char& c, GameRun&) { EXPECT_EQ(c.mname, ""); }},
        {"race", Value(true), [](Char& c, GameRun&) { EXPECT_EQ(c.race, ""); }},
        {"played", Value("long"), [](Char& c, GameRun&) { EXPECT_EQ(c.played, 8553600); }},
        {"played", Value(std::nan("")), [](Char& c, GameRun&) { EXPECT_EQ(c.played, 8553600); }},
        {"craftLevel", Value("x"), [](Char& c, GameRun&) { EXPECT_EQ(c.craftLevel, 5); }},
        {"craftLevel", Value(int32_t{40}), [](Char& c, GameRun&) { EXPECT_EQ(c.craftLevel, 40); }},
        {"craftLevel", Value(int32_t{INT32_MAX}), [](Char& c, GameRun&) { EXPECT_EQ(c.craftLevel, 85); }},
        {"craftLevel", Value(int32_t{-7}), [](Char& c, GameRun&) { EXPECT_EQ(c.craftLevel, 5); }},
        {"pullval", Value(int32_t{9}), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->pullval, 3); }},
        {"pullval", Value(int32_t{0}), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->pullval, 1); }},
        {"restval", Value("x"), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->restval, 0.25); }},
        {"restval", Value(0.4), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->restval, 0.4); }},
        {"restval", Value(7.0), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->restval, 1); }},
        {"restval", Value(-0.5), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->restval, 0); }},
        {"waitval", Value(INFINITY), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->waitval, 0); }},
        {"waitval", Value(150.0), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->waitval, 150); }},
        {"waitval", Value(1e12), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->waitval, 300); }},
        {"waitval", Value(-3.0), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->waitval, 0); }},
        {"hReset", Value("soon"), [](Char& c, GameRun&) { EXPECT_FALSE(c.hReset); }},
        {"hReset", Value(Date{1e12}), [](Char& c, GameRun&) { EXPECT_EQ(c.hReset, Date{1e12}); }},
        {"mute", Value("yes"), [](Char&, GameRun& r) { EXPECT_FALSE(r.game.smgr->mute); }},
        {"mute", Value(true), [](Char&, GameRun& r) { EXPECT_TRUE(r.game.smgr->mute); }},
        {"lootval", Value("x"), [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->lootval[0], true); }},
        {"lootval", Value(makeArray({Value(false), Value("x")})),
         [](Char& c, GameRun&) { EXPECT_EQ(c.stmgr->lootval, (std::array<bool, 5>{false, true, true, true, true})); }},
        {"cTalents", Value("x"), [](Char& c, GameRun&) { EXPECT_EQ(c.tPoints, 0); }},
        {"nTalents", Value(int32_t{3}), [](Char& c, GameRun&) { EXPECT_EQ(c.tPoints, 0); }},
        {"BE", Value(body()), [](Char& c, GameRun&) { ASSERT_TRUE(c.imgr->BE); EXPECT_EQ(c.imgr->BE->type, "plate armor"); }},
        {"BE", Value("plate armor"),
         [](Char& c, GameRun& r) { EXPECT_FALSE(c.imgr->BE); EXPECT_TRUE(r.p.logged("LOAD ERROR")); }},
        {"RE", unknownItem(), [](Char& c, GameRun& r) { EXPECT_FALSE(c.imgr->RE); EXPECT_TRUE(r.p.logged("LOAD ERROR")); }},
        {"cItems", Value(int32_t{5}),
         [](Char& c, GameRun& r) { EXPECT_EQ(c.imgr->itemCount, 0); EXPECT_TRUE(r.p.logged("LOAD ERROR")); }},
        {"bItems", Value(makeArray({Value(int32_t{1}), Value(body())})),
         [](Char& c, GameRun&) { EXPECT_EQ(c.imgr->bankList.size(), 1u); }},
        {"achs", Value("x"), [](Char& c, GameRun&) { EXPECT_EQ(c.level, 1); }},
        {"zQuests", Value(makeArray({Value(int32_t{-4}), Value("x")})), [](Char& c, GameRun&) { EXPECT_EQ(c.level, 1); }},
        {"xp", Value("x"), [](Char& c, GameRun&) { EXPECT_EQ(c.xp, 0); }},
        {"cash", Value(true), [](Char& c, GameRun&) { EXPECT_EQ(c.cash, 0); }},
        {"hBadges2", Value("x"), [](Char& c, GameRun&) { EXPECT_EQ(c.hBadges, 0); }},
        {"tPoints", Value(2.5), [](Char& c, GameRun&) { EXPECT_EQ(c.tPoints, 2); }},
    };
    for (const auto& c : cases) {
        // Several rows share a key, so a failure message names the key but not the exact row.
        SCOPED_TRACE(c.key);
        // A new copy for each row, so that no earlier change is still in the record.
        Record r = deepCopy(base);
        // Replaces the key, or adds it where the base record has none, as with "BE".
        r.set(c.key, c.value);
        auto run = load(r);
        // Stops the test here if the load failed, because the next lines dereference the player.
        ASSERT_TRUE(run->inPlay());
        // The flag has to be cleared even after a load that logged an error and dropped an item.
        EXPECT_FALSE(run->game.loading);
        // An ASSERT inside a check leaves only that lambda; the save is still examined and the
        // loop goes on.
        c.check(*run->game.player, *run);
        // The load ends with a save of what was read, and the game goes on from there.
        auto again = storedRecord(stores, "char1");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->get("ver"), Value(int32_t{7}));
        // A bad value must neither lose a key nor add one. "BE" is saved only when an item was
        // loaded there, so the good item gives one key more than the base and the rejected text
        // gives none.
        EXPECT_EQ(keysOf(*again).size(), keysOf(base).size() + (again->has("BE") ? 1 : 0));
    }
}

// Covers the limit put on the experience when it is read, and the carry into the next raid level
// when more is added.
TEST_F(Saved, RaidExperienceIsReadWithinItsRaidLevelAndNeverOverflows) {
    // Below the highest raid level the experience stays under that level's need; at the highest it keeps
    // growing, up to the limit of its 32 bits.
    struct Case { int32_t level, exp, read, afterBoss, levelAfter; } cases[] = {
        {1, 2, 2, 9, 2},
        {1, INT32_MAX, 2, 9, 2},
        {5, 1000, 44, 9, 6},
        {3, -40, 0, 10, 3},
        {10, 5000, 5000, 5010, 10},
        {10, INT32_MAX, INT32_MAX, INT32_MAX, 10},
        {10, INT32_MIN, 0, 10, 10},
    };
    // Traced for level 5: 1000 is read as 44, one below the need of 45; adding 10 makes 54, which
    // pays the 45 and leaves 9 at level 6. Level 1 needs 3, so 2 + 10 also leaves 9.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.exp));
        Record r = deepCopy(base);
        // Both keys are set together because the limit on the experience depends on the raid
        // level.
        r.set("raidLevel", Value(c.level));
        r.set("raidExp", Value(c.exp));
        auto run = load(r);
        ASSERT_TRUE(run->inPlay());
        RaidMgr& raid = *run->game.player->rmgr;
        EXPECT_EQ(raid.raidExp, c.read);
        // In the row that starts at INT32_MAX a plain 32-bit addition would overflow, so the sum
        // must stop at the limit. At level 10 the level stays where it is.
        raid.AddExp(10);  // the last boss
        EXPECT_EQ(raid.raidExp, c.afterBoss);
        EXPECT_EQ(raid.raidLevel, c.levelAfter);
    }
}

// With no keys at all, every field checked here must come from its default.
TEST_F(Saved, AnEmptyRecordLoadsAsANewRogueOfNinetyNineDays) {
    auto run = load(Record());
    ASSERT_TRUE(run->inPlay());
    Char& c = *run->game.player;
    EXPECT_EQ(c.mclass, "Rogue");
    EXPECT_EQ(c.mname, "");
    EXPECT_EQ(c.race, "");
    EXPECT_EQ(c.level, 1);
    // This is 8553600 seconds, the same default that an unreadable "played" value gets.
    EXPECT_EQ(c.played, 99.0 * 24 * 60 * 60);
    EXPECT_EQ(c.craftLevel, 5);
    EXPECT_EQ(c.stmgr->zone->zname, "Goldshire");
    EXPECT_TRUE(c.attack);  // the class's icon was set up
    // The record had no version; the loaded character carries the current one all the same.
    EXPECT_EQ(c.ver, Value(int32_t{7}));
}

// Loading rebuilds the character by going up through the levels. That must not have the side
// effects of really gaining them, such as talent points or the level sound.
TEST_F(Saved, TheLevelReplayEndsWhereTheLevelStandsAndGivesNoPoints) {
    Record r = deepCopy(base);
    r.set("level", Value(int32_t{85}));
    // Any point granted during the 84 level steps from 1 to 85 would show up as more than these 3.
    r.set("tPoints", Value(int32_t{3}));
    r.set("xp", Value(int32_t{500}));
    auto run = load(r);
    Char& c = *run->game.player;
    EXPECT_EQ(c.level, 85);
    EXPECT_EQ(c.nextlvl, Char::NextLevel(85));
    EXPECT_EQ(c.tPoints, 3);
    EXPECT_EQ(c.hp, c.hpMax);
    EXPECT_EQ(run->p.sounds.count("LevelSoundAsset"), 0);
    // The percentage is cut to five characters, not rounded: 12.3456 would show as 12.34. The
    // 100.0 keeps the division in floating point.
    const std::string want = numText(100.0 * 500 / c.nextlvl).substr(0, 5) + "% XP";
    EXPECT_EQ(Bar::Text(*c.xpBar, "valtb")->text, want);
}

// Calls LoadTalents directly on three hand-made talents, so the matching of levels to names can be
// checked without a class's own talent list.
TEST(Talents, RestoredFromTheSavedListsOnlyWhenTheyFit) {
    HeadlessPlatform p;
    Main game(p);
    p.finishLoading();
    // A character about to be loaded: its managers, no class yet.
    auto c = std::make_shared<Char>("Aria", "Human", "", "Female", game, true);
    game.player = c;
    // The order of the calls matters: without saved names, levels are matched to talents by
    // position in this list.
    auto add = [&](const char* name, int tree) {
        auto t = std::make_shared<Talent>(game, *c);
        t->tname = name;
        t->tree = tree;
        c->tmgr->talents.push_back(t);
    };
    add("A", 0);
    // B and C share tree 1, so that tree's total must be the sum of two talents.
    add("B", 1);
    add("C", 1);
    auto ints = [](std::initializer_list<int> v) {
        auto a = makeArray();
        for (int x : v) a->emplace_back(static_cast<int32_t>(x));
        return Value(a);
    };
    auto texts = [](std::initializer_list<const char*> v) {
        auto a = makeArray();
        for (const char* x : v) a->emplace_back(std::string(x));
        return Value(a);
    };
    // `want` follows the order A, B, C, whatever the order of the saved lists. In the first row C
    // gets 2, A gets 12 cut to 10, and B gets 0. Unknown names are skipped one by one, but too
    // many levels, or lists of different lengths, restore nothing.
    struct Case { const char* what; Value levels, names; std::array<int, 3> want; std::array<int, 3> trees; int points; } cases[] = {
        {"by name", ints({2, 12, 0}), texts({"C", "A", "B"}), {10, 0, 2}, {10, 2, 0}, 0},
        {"by position without names", ints({1, 2}), Value(), {1, 2, 0}, {1, 2, 0}, 0},
        {"more levels than talents", ints({1, 1, 1, 1}), Value(), {0, 0, 0}, {0, 0, 0}, 0},
        {"lists of other lengths", ints({1, 2}), texts({"A", "B", "C"}), {0, 0, 0}, {0, 0, 0}, 0},
        {"unknown names", ints({3, 4, 5}), texts({"X", "B", "Y"}), {0, 4, 0}, {0, 4, 0}, 0},
        {"not lists", Value("x"), Value(int32_t{1}), {0, 0, 0}, {0, 0, 0}, 0},
        // A saved level reads as 0 to 10: no points beyond a full talent.
        {"a huge level", ints({2000000000}), Value(), {10, 0, 0}, {10, 0, 0}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The same talents serve every row, so levels, tree totals and points are cleared first.
        for (auto& t : c->tmgr->talents) t->level = 0;
        c->tmgr->tree = {0, 0, 0};
        c->tPoints = 0;
        // Set by hand because no real load is running around this call.
        game.loading = true;
        c->tmgr->LoadTalents(k.levels, k.names);
        game.loading = false;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c->tmgr->talents[i]->level, k.want[i]) << i;
        EXPECT_EQ(c->tmgr->tree[0], k.trees[0]);
        // The last two entries of `trees` are not trees 1 and 2: they are added together and
        // compared with tree 1.
        EXPECT_EQ(c->tmgr->tree[1], k.trees[1] + k.trees[2]);
        // Restoring talents neither spends nor refunds points, so the count stays 0 in each row.
        EXPECT_EQ(c->tPoints, k.points);
    }
    // The names come out in list order, which is what lets a later load match them again. Both
    // sides are dereferenced to compare the contents and not the pointers.
    EXPECT_EQ(*c->tmgr->SaveTalentsNames(), *texts({"A", "B", "C"}).array());
}
