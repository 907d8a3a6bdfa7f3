// A zone's hand-outs (grind creatures, quests, dungeon elites), the world map's texts, markers and travel,
// and the quest progress in the save record.
#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "character/Bar.h"
#include "character/Item.h"
#include "world/AchMgr.h"

using namespace tv;
using tvtest::World;

namespace {

// Drives a zone's hand-outs with scripted random draws, then checks the map's texts, travel and
// markers, and last the saving and loading of quest progress. The zone's own counters steer most
// of it: questsComplete against questNum decides whether a quest is left, and inPos picks the next
// boss. Grind creatures and quests point at records owned by the zone, so tests find the list by
// address. Scripted values are used up in order, so they must be queued before the call and in the
// order the code draws them.
enum List { Low, Med, High };

// Matches by address, since names may repeat. A record from elsewhere is reported with ADD_FAILURE
// because gtest's fatal assertions need a function returning void; Low is then returned just so
// that the caller can go on.
List listOf(const Zone& z, const MobInfo* m) {
    for (auto& r : z.lowMobs)
        if (r.get() == m) return Low;
    for (auto& r : z.medMobs)
        if (r.get() == m) return Med;
    for (auto& r : z.highMobs)
        if (r.get() == m) return High;
    ADD_FAILURE() << "not a record of " << z.zname;
    return Low;
}

}  // namespace

// The expected level is the player's level plus d - 5, kept within the zone's range and at most
// 85. Duskwood at 25 with d = 9 gives 29; at 30 the same draw would give 34 and stops at 30; at 25
// with d = 0 it would give 20 and is raised to 21.
TEST_F(World, GrindCreatureLevelAndListForEveryDraw) {
    struct Case {
        const char* zone;
        int level;
        int lvl[10];
        List list[10];     // with the band draw (where there is one) at 0, so that the list follows r alone
        bool bandDraw;     // a separate 0 to 8 draw picks the list
    } cases[] = {
        {"Goldshire", 1, {1, 1, 1, 1, 1, 1, 2, 3, 4, 5}, {Low, Low, Low, Low, Low, Low, Low, Med, Med, Med}, false},
        {"Duskwood", 25, {21, 21, 22, 23, 24, 25, 26, 27, 28, 29},
         {Low, Low, Low, Med, Med, Med, High, High, High, High}, false},
        {"Duskwood", 30, {25, 26, 27, 28, 29, 30, 30, 30, 30, 30},
         {Med, High, High, High, High, Low, Low, Low, Low, Low}, false},
        {"Duskwood", 31, {26, 27, 28, 29, 30, 30, 30, 30, 30, 30}, {}, true},
        {"Hellfire Peninsula", 40, {61, 61, 61, 61, 61, 61, 61, 61, 61, 61}, {Low, Low, Low, Low, Low, Low, Low, Low, Low, Low},
         false},
        {"Mount Hyjal", 85, {81, 81, 82, 83, 84, 85, 85, 85, 85, 85},
         {Low, Low, Low, Med, Med, Med, High, High, High, High}, false},
        {"Mount Hyjal", 81, {81, 81, 81, 81, 81, 81, 82, 83, 84, 85},
         {Low, Low, Low, Low, Low, Low, Low, Med, Med, Med}, false},
        {"Naxxramas (Raid)", 20, {85, 85, 85, 85, 85, 85, 85, 85, 85, 85}, {}, true},
        {"Naxxramas (Raid)", 85, {85, 85, 85, 85, 85, 85, 85, 85, 85, 85}, {}, true},
    };
    for (auto& c : cases) {
        Zone& z = zone(c.zone);
        for (int d = 0; d < 10; ++d) {
            // Without a band draw the index draw is the last; with one, each band s of 0 to 8 is tried.
            for (int s = 0; s < (c.bandDraw ? 9 : 1); ++s) {
                // The order of the queue is the order of use: level, then band if there is one,
                // then index. Swapped values would still be consumed but would answer the wrong
                // draws.
                p.rnd.script(pick(d, 10));
                if (c.bandDraw) p.rnd.script(pick(s, 9));
                p.rnd.script(0.99);  // the last record of the list
                long before = p.rnd.draws;
                auto rec = z.GetMob(c.level);
                // The count catches a draw added or dropped on either path, which would shift the
                // scripted values that follow; the check that none is pending catches a value left
                // over.
                EXPECT_EQ(p.rnd.draws - before, c.bandDraw ? 3 : 2);
                EXPECT_EQ(p.rnd.pending(), 0u);
                ASSERT_TRUE(rec);
                EXPECT_EQ(rec->lvl, c.lvl[d]) << c.zone << " L" << c.level << " d" << d;
                // The nine bands split evenly: 0 to 2 low, 3 to 5 middle, 6 to 8 high. The case's
                // own list is left empty and not read when there is a band draw.
                List want = c.bandDraw ? (s <= 2 ? Low : s <= 5 ? Med : High) : c.list[d];
                EXPECT_EQ(listOf(z, rec.get()), want) << c.zone << " L" << c.level << " d" << d << " s" << s;
                auto& l = want == Low ? z.lowMobs : want == Med ? z.medMobs : z.highMobs;
                // With 0.99 the index is 1 in a list of two and 2 in a list of three, so the last
                // record is due whatever the length.
                EXPECT_EQ(rec, l.back());
            }
        }
    }
}

TEST_F(World, GrindRecordIsTheZonesOwnAndAnEnemyKeepsWhatItCopied) {
    player();
    Zone& z = zone("Goldshire");
    p.rnd.script({pick(9, 10), 0.0});  // r = 5, the middle list, its first record
    auto rec = z.GetMob(1);
    EXPECT_EQ(rec, z.medMobs[0]);
    // The enemy is made before the second draw on purpose: that draw rewrites the level in the
    // shared record from 5 to 3, and the enemy must keep its 5.
    auto e = std::make_shared<Enemy>(*rec, 0, game);
    EXPECT_EQ(e->level, 5);
    p.rnd.script({pick(7, 10), 0.0});
    auto again = z.GetMob(1);  // r = 3: the same middle record, handed out at a new level
    EXPECT_EQ(again, rec);
    EXPECT_EQ(rec->lvl, 3);
    EXPECT_EQ(e->level, 5);
}

// The quests are split into thirds, the expected list being q * 3 / n rounded down. For seven
// quests that gives 0, 0, 0, 1, 1, 2, 2, so the low list gets the extra one.
TEST_F(World, QuestListRecordAndLevelByQuestNumber) {
    struct Case {
        const char* zone;
        int n;
        std::vector<List> lists;
    } cases[] = {
        {"Goldshire", 3, {Low, Med, High}},
        {"Darkshore", 4, {Low, Low, Med, High}},
        {"Hellfire Peninsula", 7, {Low, Low, Low, Med, Med, High, High}},
        {"Mount Hyjal", 12, {Low, Low, Low, Low, Med, Med, Med, Med, High, High, High, High}},
    };
    for (auto& c : cases) {
        Zone& z = zone(c.zone);
        ASSERT_EQ(z.questNum, c.n);
        for (int q = 0; q < c.n; ++q) {
            z.questsComplete = q;
            // Alternates the two ends of the draw, so that even quests ask for the highest goal,
            // 15, and odd ones for the lowest, 5.
            p.rnd.script(q % 2 ? 0.0 : 0.9999);
            auto quest = z.GetQuest();
            ASSERT_TRUE(quest) << c.zone << " " << q;
            EXPECT_EQ(listOf(z, quest->mob.get()), c.lists[static_cast<std::size_t>(q)]) << c.zone << " " << q;
            auto& l = c.lists[static_cast<std::size_t>(q)] == Low ? z.lowMobs
                      : c.lists[static_cast<std::size_t>(q)] == Med ? z.medMobs
                                                                     : z.highMobs;
            // The index uses the quest's number in the zone, not its place within the third. Quest
            // 1 in Goldshire is the first from the middle list, yet takes record 1 % 2 = 1.
            EXPECT_EQ(quest->mob, l[static_cast<std::size_t>(q) % l.size()]) << c.zone << " " << q;
            EXPECT_EQ(quest->max, q % 2 ? 5 : 15);
            EXPECT_EQ(quest->val, 0);
            EXPECT_FALSE(quest->complete);
            // The cast keeps the fraction; integer division would give 0 for each quest. Mount
            // Hyjal's quest 5 comes to 81 + 5 / 12 * 10, about 85.17, and is capped at 85.
            double lvl = z.minLvl + static_cast<double>(q) / c.n * 10;
            EXPECT_EQ(quest->lvl, lvl > 85 ? 85 : lvl) << c.zone << " " << q;
        }
    }
    // Levels are reals, not rounded; a zone of minimum 81 reaches the cap from its sixth quest on.
    Zone& g = zone("Goldshire");
    double want[] = {1, 4.333333333333333, 7.666666666666666};
    for (int q = 0; q < 3; ++q) {
        g.questsComplete = q;
        EXPECT_EQ(g.GetQuest()->lvl, want[q]);
    }
    Zone& h = zone("Mount Hyjal");
    h.questsComplete = 4;
    EXPECT_EQ(h.GetQuest()->lvl, 81 + 4 / 12.0 * 10);
    EXPECT_LT(h.GetQuest()->lvl, 85);
    h.questsComplete = 5;
    EXPECT_EQ(h.GetQuest()->lvl, 85);
}

// The draw count is read before the five calls and compared after them, so each must find that
// nothing is left before it asks for a random number.
TEST_F(World, NoQuestLeftGivesNoneAndDrawsNothing) {
    long before = p.rnd.draws;
    Zone& g = zone("Goldshire");
    g.questsComplete = 3;
    EXPECT_FALSE(g.GetQuest());
    // The raid has no quests, so 0 done of 0 already counts as finished.
    EXPECT_FALSE(zone("Naxxramas (Raid)").GetQuest());
    Zone& d = zone("Durotar");
    d.questNum = 0;  // an Alliance character entered it
    EXPECT_FALSE(d.GetQuest());
    EXPECT_FALSE(zone("Goldshire").GetInstance(10));  // no dungeon
    Zone& w = zone("Westfall");
    // Westfall has three bosses at indexes 0 to 2, so 3 is one past the end and must be refused
    // before the list is read.
    w.inPos = 3;  // past the final boss
    EXPECT_FALSE(w.GetInstance(10));
    EXPECT_EQ(p.rnd.draws, before);
}

// A dungeon elite has two levels. Its strength and experience come from the record's 27, while the
// level it shows is 20, the top of Westfall's range. The 40 passed in changes neither.
TEST_F(World, DungeonEliteMadeAtTheRecordLevelShownAtTheZoneTop) {
    player();
    Zone& w = zone("Westfall");
    auto e = w.GetInstance(40);
    ASSERT_TRUE(e);
    EXPECT_EQ(w.instance[0]->lvl, 27);
    EXPECT_EQ(w.instance[0]->drnm, "Trash");  // written by the enemy's making
    EXPECT_EQ(e->type, "Sneed");
    EXPECT_EQ(e->level, 20);
    EXPECT_EQ(e->hpMax, 390);  // the level table at 27
    EXPECT_EQ(e->hp, 390);
    EXPECT_EQ(e->baseDmg, 51);
    // Rounding comes before doubling: 374.5 becomes 374 and then 748, where doubling first would
    // give 749.
    EXPECT_EQ(e->xp, 2 * (27 * 27 / 2 + 10));  // floor(364.5 + 10), doubled
    EXPECT_TRUE(e->elite);
    EXPECT_EQ(e->pos, 0);
    EXPECT_EQ(e->hpBar->child("toptb")->text, "Sneed");
    EXPECT_EQ(e->hpBar->child("valtb")->text, "390/390");
    EXPECT_EQ(e->hpBar->x, 60);
    EXPECT_EQ(e->hpBar->y, 150);
    EXPECT_TRUE(game.mainScreen->contains(e->hpBar.get()));
}

TEST_F(World, DungeonRecordLevelsAndShownLevels) {
    player();
    struct Case { const char* zone; int first, shown; } cases[] = {
        {"Westfall", 27, 20},           {"Ashenvale", 37, 30},       {"Arathi Highlands", 49, 40},
        {"Tanaris", 63, 50},            {"Western Plaguelands", 73, 60}, {"Hellfire Peninsula", 85, 70},
        {"Zangamarsh", 85, 70},         {"Howling Fjord", 97, 80},   {"Uldum", 108, 85},
        {"Deepholm", 120, 85},
    };
    for (auto c : cases) {
        Zone& z = zone(c.zone);
        for (std::size_t i = 0; i < z.instance.size(); ++i) {
            z.inPos = static_cast<int32_t>(i);
            auto e = z.GetInstance(1);
            ASSERT_TRUE(e);
            // Each boss is two levels above the one before, so Zangamarsh's six run from 85 to 95.
            // The record level may pass 85; the shown one stays the same for the whole dungeon.
            EXPECT_EQ(z.instance[i]->lvl, c.first + 2 * static_cast<int>(i)) << c.zone << " " << i;
            EXPECT_EQ(e->level, c.shown) << c.zone;
            EXPECT_EQ(e->hpMax, Unit::calcStats(c.first + 2 * static_cast<int>(i)).first);
        }
    }
}

// The item's level follows the shown level, 20 or 85, not the record's 27 or 120. Rarity is 1 in
// Westfall and 3 for each boss of Deepholm, whose row is marked heroic.
TEST_F(World, DungeonLootTiers) {
    player();
    Zone& w = zone("Westfall");
    auto e = w.GetInstance(1);
    ASSERT_TRUE(e->drop);
    EXPECT_EQ(e->drop->rarity, 1);
    EXPECT_EQ(e->drop->level, 20);
    Zone& d = zone("Deepholm");
    for (int i = 0; i < 4; ++i) {
        d.inPos = i;
        auto boss = d.GetInstance(1);
        ASSERT_TRUE(boss->drop);
        EXPECT_EQ(boss->drop->rarity, 3);
        EXPECT_EQ(boss->drop->level, 85);
    }
}

// An empty faction still leaves its separating space, hence the double space in "Duskwood  21-30".
// Ranges span ten levels, except that zones starting at 81 stop at 85.
TEST_F(World, MapHoverWritesTheZoneAndDungeonLines) {
    struct Case { const char* button; const char* line; const char* dungeon; } cases[] = {
        {"b5", "Westfall Ally 11-20", "Dungeon: Deadmines"},
        {"b7", "Duskwood  21-30", ""},
        {"b31", "Naxxramas (Raid)  85-94", ""},
        {"b33", "Uldum  81-85", "Dungeon: Halls of Origination"},
        {"b26", "The Barrens Horde 11-20", ""},
        {"b34", "Deepholm  81-85", "Dungeon: Heroic Stonecore"},
        {"b0", "Goldshire Ally 1-10", ""},
    };
    // The order helps: Duskwood comes straight after Westfall, so its empty dungeon line shows
    // that the earlier text was cleared.
    for (auto c : cases) {
        ASSERT_TRUE(p.hover(std::string("worldMap/") + c.button)) << c.button;
        EXPECT_EQ(p.at("worldMap/nametb").text, c.line);
        EXPECT_EQ(p.at("worldMap/dtb").text, c.dungeon);
        p.out(std::string("worldMap/") + c.button);
        EXPECT_EQ(p.at("worldMap/nametb").text, c.line);  // pointer out leaves the texts
    }
}

TEST_F(World, MapDoubleClickStartsAJourneyUnlessOneIsUnderWay) {
    player();
    Zone& w = zone("Wetlands");
    ASSERT_TRUE(p.doubleClick("worldMap/b8"));
    EXPECT_EQ(game.player->stmgr->mstate, "travel");
    ASSERT_TRUE(game.worldMap->prop<Zone*>("newZone"));
    EXPECT_EQ(*game.worldMap->prop<Zone*>("newZone"), &w);
    // A travelBar on the world map is what marks a journey under way. The state is then set to
    // "combat" so that a second start would show up as a change back to "travel", besides
    // replacing newZone.
    game.worldMap->props["travelBar"] = Bar::Make(p, "BarAsset", "QuestBarAsset");
    game.player->stmgr->mstate = "combat";
    p.doubleClick("worldMap/b9");
    EXPECT_EQ(*game.worldMap->prop<Zone*>("newZone"), &w);
    EXPECT_EQ(game.player->stmgr->mstate, "combat");
}

// Both ways of earning are covered: CheckAch must work with no player made yet, and SetQ awards as
// well as updating markers. The achievement is found by the zone's name followed by "Quests
// Complete"; Westfall, with nothing done, is the control.
TEST_F(World, FinishedZonesEarnTheirQuestAchievement) {
    game.amgr->Init();
    game.amgr->LoadAchs(Value());
    zone("Goldshire").questsComplete = 3;
    game.zmgr->CheckAch();  // on a load, before the character exists
    EXPECT_TRUE(game.amgr->Find("Goldshire Quests Complete")->done);
    EXPECT_FALSE(game.amgr->Find("Teldrassil Quests Complete")->done);
    player();
    zone("Teldrassil").questsComplete = 3;
    game.zmgr->SetQ();  // on opening the map
    EXPECT_TRUE(game.amgr->Find("Teldrassil Quests Complete")->done);
    EXPECT_FALSE(game.amgr->Find("Westfall Quests Complete")->done);
}

TEST_F(World, MapMarkersFollowQuestsFactionAndLocation) {
    Char& c = player();
    c.ally = true;
    Zone& a = zone("Goldshire");
    Zone& b = zone("Westfall");
    c.stmgr->zone = &a;
    game.zmgr->SetQ();
    // The first SetQ put the location marker on Goldshire, so the second must hide it there as
    // well as show it on Westfall. The loop below checks that no other zone keeps one.
    c.stmgr->zone = &b;  // travelled from A to B
    zone("Teldrassil").questsComplete = 3;
    game.zmgr->SetQ();
    auto q = [](Zone& z) { return z.myButton->child("q")->visible; };
    auto loc = [](Zone& z) { return z.myButton->child("loc")->visible; };
    for (auto& z : game.zmgr->zones) EXPECT_EQ(loc(*z), z.get() == &b) << z->zname;
    EXPECT_TRUE(q(a));
    EXPECT_FALSE(q(zone("Teldrassil")));        // all done
    EXPECT_FALSE(q(zone("Durotar")));           // the other faction's
    EXPECT_FALSE(q(zone("Naxxramas (Raid)")));  // 0 of 0
    EXPECT_TRUE(q(zone("Duskwood")));
    c.ally = false;
    // Changing the side has no effect on the markers until SetQ runs again; then Goldshire loses
    // its quest marker and Durotar gains one.
    game.zmgr->SetQ();
    EXPECT_FALSE(q(a));
    EXPECT_TRUE(q(zone("Durotar")));
    zone("Durotar").questNum = 0;  // a Horde zone entered by an Alliance character counts as finished
    c.ally = true;
    game.zmgr->SetQ();
    EXPECT_FALSE(q(zone("Durotar")));
}

TEST_F(World, QuestProgressSavedAndRestored) {
    auto& zones = game.zmgr->zones;
    // The repeating 0 to 4 makes a shift in order visible. It also gives the raid zone, row 29, a
    // count of 4 with no quests to do, which must come back unchanged: loading doesn't cap the
    // count at questNum.
    for (std::size_t i = 0; i < zones.size(); ++i) zones[i]->questsComplete = static_cast<int32_t>(i % 5);
    auto saved = game.zmgr->SaveZones();
    ASSERT_EQ(saved->size(), 35u);
    EXPECT_EQ((*saved)[7], Value(2));
    EXPECT_TRUE((*saved)[7].isInt());
    HeadlessPlatform p2;
    Main g2(p2);
    p2.finishLoading();
    g2.zmgr->InitZones();
    g2.zmgr->LoadZones(Value(saved));
    for (std::size_t i = 0; i < zones.size(); ++i) EXPECT_EQ(g2.zmgr->zones[i]->questsComplete, static_cast<int32_t>(i % 5));
    // Only completed counts are in the record, so questNum comes from the freshly built table.
    EXPECT_EQ(g2.zmgr->zones[23]->questNum, 3);  // a faction's drop to 0 is never saved
}

TEST_F(World, SavedQuestProgressIsCheckedWhereItIsRead) {
    auto& zones = game.zmgr->zones;
    // Forty entries for 35 zones: the five extra must be ignored, while the last zone still reads
    // its own 1.
    Array a(40, Value(1));
    a[0] = Value(-4);            // would index a creature list out of range
    a[1] = Value(2.9);           // the fraction is dropped
    a[2] = Value("three");       // not a number
    // Converting so large a double straight to a 32-bit integer is undefined in C++, so the range
    // has to be limited before the conversion.
    a[3] = Value(1e300);         // saturates: nothing left to do there
    a[29] = Value(-1);           // the raid zone: 0 of 0
    game.zmgr->LoadZones(Value(makeArray(a)));
    EXPECT_EQ(zones[0]->questsComplete, 0);
    EXPECT_EQ(zones[1]->questsComplete, 2);
    EXPECT_EQ(zones[2]->questsComplete, 0);
    EXPECT_EQ(zones[3]->questsComplete, INT32_MAX);
    // Left at -1, the count would be below the raid's questNum of 0 and the zone would seem to
    // have a quest left.
    EXPECT_EQ(zones[29]->questsComplete, 0);
    EXPECT_EQ(zones[34]->questsComplete, 1);
    EXPECT_TRUE(zones[0]->GetQuest());
    EXPECT_FALSE(zones[3]->GetQuest());
    EXPECT_FALSE(zones[29]->GetQuest());
    // Zone 34 held 1 from the load before, so reading 0 shows that missing entries are reset, not
    // left as they were.
    game.zmgr->LoadZones(Value(makeArray({Value(2), Value(1)})));  // shorter: the rest read 0
    EXPECT_EQ(zones[0]->questsComplete, 2);
    EXPECT_EQ(zones[1]->questsComplete, 1);
    EXPECT_EQ(zones[34]->questsComplete, 0);
    // A value of the wrong type acts like an empty record: zone 0 goes from 2 back to 0.
    game.zmgr->LoadZones(Value("not an array"));
    EXPECT_EQ(zones[0]->questsComplete, 0);
}
