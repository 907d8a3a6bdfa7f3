// The zone table: its rows in save order, their records, spellings, map buttons and pictures.
#include <gtest/gtest.h>

#include <set>

#include "WorldFixture.h"

using namespace tv;
using tvtest::World;

// Builds the whole zone table through the fixture and checks it at three depths: counts and rules
// over every row, then the columns of chosen rows, then the exact text of creatures, drops and
// bosses. A zone's position is part of its identity, since znum and the saved quest progress both
// go by index, so inserting or moving a row shifts what follows it. The tests only read the table
// and make no enemy, which matters because making a dungeon elite fills in the drop name that is
// expected to be empty here.
TEST_F(World, TableHoldsThirtyFiveZonesWithTheirRecordCounts) {
    auto& zones = game.zmgr->zones;
    ASSERT_EQ(zones.size(), 35u);
    // The totals check one another. With two low, two middle and two or three high records in each
    // zone, 35 * 6 = 210, and the 8 zones with a third high record bring the sum to 218.
    std::size_t grind = 0, dungeon = 0, threes = 0;
    std::set<const MobInfo*> seen;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        Zone& z = *zones[i];
        EXPECT_EQ(z.znum, static_cast<int32_t>(i));
        for (auto* list : {&z.lowMobs, &z.medMobs, &z.highMobs}) {
            EXPECT_GE(list->size(), 2u) << z.zname;
            EXPECT_LE(list->size(), 3u) << z.zname;
            grind += list->size();
            for (auto& m : *list) {
                EXPECT_FALSE(m->drnm.empty()) << m->name;
                // The set holds addresses, so a record listed twice fails while two records of the
                // same name pass. Drawing a grind creature writes its level into the record, and a
                // shared one would carry that level into the other zone.
                EXPECT_TRUE(seen.insert(m.get()).second) << m->name << " shared";
            }
        }
        threes += z.highMobs.size() == 3;
        EXPECT_LE(z.lowMobs.size(), 2u);
        EXPECT_LE(z.medMobs.size(), 2u);
        dungeon += z.instance.size();
        for (auto& m : z.instance) EXPECT_TRUE(m->drnm.empty()) << m->name;
        // Holds in both directions: a zone whose dungeon is "none" has no bosses, and a zone with
        // bosses has a dungeon name for the map to show.
        EXPECT_EQ(z.dname == "none", z.instance.empty()) << z.zname;
        EXPECT_EQ(z.questsComplete, 0);
        EXPECT_EQ(z.inPos, 0);
        ASSERT_TRUE(z.myButton) << z.zname;
        EXPECT_TRUE(z.myButton->doubleClickEnabled);
        EXPECT_TRUE(z.myButton->child("q") && z.myButton->child("loc")) << z.zname;
        ASSERT_TRUE(z.bgImage);
        EXPECT_TRUE(p.library.has(z.bgImage->symbol)) << z.bgImage->symbol;
    }
    EXPECT_EQ(grind, 218u);
    EXPECT_EQ(dungeon, 58u);
    EXPECT_EQ(threes, 8u);
    EXPECT_FALSE(p.logged("no button"));
}

// Button names can't be worked out from the row number: row 4 has b5, row 21 has b26 and row 23
// has b24, while Ice Crown has b31b next to the raid's b31. Each is therefore written out beside
// its row.
TEST_F(World, RowsInSaveOrder) {
    struct Row {
        int i;
        const char* name;
        int minLvl, questNum;
        const char* faction;
        int zx, zy;
        const char* button;
        const char* bg;
        const char* dname;
        bool heroic, raid;
    } rows[] = {
        {0, "Goldshire", 1, 3, "Ally", 80, 70, "b0", "GoldshireAsset", "none", false, false},
        {1, "Teldrassil", 1, 3, "Ally", 0, 15, "b1", "TeldrasilAsset", "none", false, false},
        {4, "Westfall", 11, 4, "Ally", 70, 80, "b5", "WestfallAsset", "Deadmines", false, false},
        {6, "Duskwood", 21, 4, "", 90, 75, "b7", "DarkshireAsset", "none", false, false},
        {9, "Thousand Needles", 31, 4, "", 15, 80, "b12", "ThousandNeedlesAsset", "none", false, false},
        {10, "Stranglethorn Vale", 31, 4, "", 80, 100, "b10", "StranglethornAsset", "none", false, false},
        {17, "Western Plaguelands", 51, 6, "", 25, 90, "b18", "WPLAsset", "Scholomance", false, false},
        {19, "Zangamarsh", 61, 7, "", 150, 120, "b20", "ZangamarshAsset", "Coilfang Resevoir", false, false},
        {21, "The Barrens", 11, 8, "Horde", 15, 70, "b26", "BarrensAsset", "none", false, false},
        {23, "Durotar", 1, 3, "Horde", 20, 60, "b24", "DurotarAsset", "none", false, false},
        {26, "Ice Crown", 71, 8, "", 70, 0, "b31b", "IceCrownAsset", "none", false, false},
        {29, "Naxxramas (Raid)", 85, 0, "", 95, 15, "b31", "NaxxramasAsset", "none", false, true},
        {32, "Deepholm", 81, 12, "", 50, 50, "b34", "DeepholmAsset", "Heroic Stonecore", true, false},
        {34, "Twilight Highlands", 81, 12, "", 90, 40, "b36", "TwilightAsset", "none", false, false},
    };
    for (auto r : rows) {
        Zone& z = *game.zmgr->zones[static_cast<std::size_t>(r.i)];
        EXPECT_EQ(z.zname, r.name);
        EXPECT_EQ(z.minLvl, r.minLvl) << r.name;
        EXPECT_EQ(z.questNum, r.questNum) << r.name;
        EXPECT_EQ(z.faction, r.faction) << r.name;
        EXPECT_EQ(z.zx, r.zx) << r.name;
        EXPECT_EQ(z.zy, r.zy) << r.name;
        // Compares pointers, so the zone must hold the very button on the world map, not another
        // of the same kind.
        EXPECT_EQ(z.myButton, game.worldMap->child(r.button)) << r.name;
        EXPECT_EQ(z.bgImage->symbol, r.bg) << r.name;
        EXPECT_EQ(z.dname, r.dname) << r.name;
        EXPECT_EQ(z.heroic, r.heroic) << r.name;
        EXPECT_EQ(z.raid, r.raid) << r.name;
    }
    // Factions: 0 to 5 Alliance, 21 to 25 Horde, the rest open to both.
    for (std::size_t i = 0; i < 35; ++i) {
        const char* f = i <= 5 ? "Ally" : (i >= 21 && i <= 25) ? "Horde" : "";
        EXPECT_EQ(game.zmgr->zones[i]->faction, f) << i;
    }
}

TEST_F(World, RecordsSpelledAndOrderedAsTheWorldHasThem) {
    // Joins each record to "name (drop)", so one vector comparison covers the count, the order and
    // both spellings. The match is letter for letter: a changed spelling in the table needs the
    // same change here.
    auto names = [](const std::vector<std::shared_ptr<MobInfo>>& l) {
        std::vector<std::string> out;
        for (auto& m : l) out.push_back(m->name + " (" + m->drnm + ")");
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(zone("Goldshire").lowMobs), (V{"Young Wolf (Wolf Pelt)", "Defias Recruit (Linen Cloth)"}));
    EXPECT_EQ(names(zone("Stranglethorn Vale").lowMobs),
              (V{"Kurzen Jungle Fighter (Jungle Juice)", "Panther (Bristely Whisker)"}));
    EXPECT_EQ(names(zone("Tanaris").medMobs),
              (V{"Gusting Vortex (Elemental Air)", "Treasure Hunting Pirate (Volotile Rum)"}));
    EXPECT_EQ(names(zone("Netherstorm").highMobs),
              (V{"Overseer Athanel (Sunfury Signet)", "Etherium Assasin (Netherweave Cloth)",
                 "Mutated Farahlon Lasher (Hypnotic Flower)"}));
    EXPECT_EQ(names(zone("Uldum").lowMobs), (V{"Saphire Scarab (Scarab Wings)", "Crazed Digger (Elementium Ore)"}));
    EXPECT_EQ(names(zone("Vashj'ir").highMobs),
              (V{"Sira'kess Sea Witch (Embersilk Cloth)", "Seabrush Terapin (Savage Leather)"}));
    EXPECT_EQ(names(zone("Ice Crown").highMobs),
              (V{"Chained Abomination (Frostweave Cloth)", "Argent Skytalon (Frostweave Cloth)",
                 "Cultest Corruptor (Foul Idol)"}));
    EXPECT_EQ(names(zone("Twilight Highlands").highMobs),
              (V{"Dragonmaw Black Drake (Savage Leather)", "Twilight Abductor (Book: Eclipse)",
                 "Twilight Cryomagus (Book: Breaking Dawn)"}));
    // Only names are compared, as boss records carry no drop of their own. Their order matters
    // because inPos indexes this list, making it the order in which the bosses are met.
    auto bosses = [](const Zone& z) {
        std::vector<std::string> out;
        for (auto& m : z.instance) out.push_back(m->name);
        return out;
    };
    EXPECT_EQ(bosses(zone("Westfall")), (V{"Sneed", "Mr. Smite", "Edwin Van Cleef"}));
    EXPECT_EQ(bosses(zone("Zangamarsh")), (V{"Hungarfen", "The Black Stalker", "Mennu The Betrayer", "Quagmirran",
                                             "Hydromancer Thespia", "Warlord Kalithresh"}));
    EXPECT_EQ(bosses(zone("Deepholm")), (V{"Corborus", "Slab Hide", "Ozruk", "High Priestess Azil"}));
    EXPECT_EQ(zone("Tanaris").dname, "Zul'Farrak");
    // The same creature in two zones is two records.
    EXPECT_NE(zone("Goldshire").lowMobs[0], zone("Dun Morough").lowMobs[0]);
    // Shows that the inequality above is between two records of the same name, not between two
    // different creatures.
    EXPECT_EQ(zone("Dun Morough").lowMobs[0]->name, "Young Wolf");
}
