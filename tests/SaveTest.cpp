// The save record and its stores: the record's keys, order and types, the guards, the first save of a run,
// the manual save with its backup and notice, failures, and round-trips through a quit and a restart.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/RaidMgr.h"
#include "character/StateMgr.h"
#include "platform/SqliteStore.h"
#include "shell/SoundMgr.h"
#include "world/AchMgr.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;
using namespace tv::testing;

TEST(SaveRecord, FirstSaveOfANewCharacterWritesTheRecordTheNameAndTheVersion) {
    MemoryStoreProvider stores;
    GameRun run(stores);
    run.create(2, "Aria", 3, 2);  // Night Elf Mage
    ASSERT_TRUE(run.inPlay());
    EXPECT_EQ(run.game.player->stmgr->zone->zname, "Teldrassil");

    auto rec = storedRecord(stores, "char2");
    ASSERT_TRUE(rec);
    std::vector<std::string> expected;
    for (const auto& k : recordKeys())
        if (k != "LE" && k != "RE" && k != "BE") expected.push_back(k);
    EXPECT_EQ(keysOf(*rec), expected);

    const Record& r = *rec;
    EXPECT_EQ(r.get("mname"), Value("Aria"));
    EXPECT_EQ(r.get("mclass"), Value("Mage"));
    EXPECT_EQ(r.get("race"), Value("Night Elf"));
    EXPECT_EQ(r.get("gender"), Value("Male"));
    EXPECT_EQ(r.get("level"), Value(int32_t{1}));
    EXPECT_EQ(r.get("zoneNum"), Value(int32_t{1}));
    EXPECT_EQ(r.get("craftLevel"), Value(int32_t{5}));
    EXPECT_EQ(r.get("played"), Value(0.0));  // a real, not a whole number
    EXPECT_EQ(r.get("restval"), Value(0.25));
    EXPECT_EQ(r.get("waitval"), Value(0.0));
    EXPECT_EQ(r.get("hBadges2"), Value(0.0));
    EXPECT_EQ(r.get("pullval"), Value(int32_t{1}));
    EXPECT_EQ(r.get("mute"), Value(false));
    EXPECT_TRUE(r.find("hReset") && r.find("hReset")->isNone());
    EXPECT_TRUE(r.find("ver") && r.find("ver")->isNone());  // unset before the first tick
    EXPECT_EQ(r.get("zQuests").array()->size(), 35u);
    EXPECT_EQ(r.get("achs").array()->size(), 108u);
    EXPECT_EQ(*r.get("lootval").array(), Array(5, Value(true)));
    // The explore award of the start zone is in the flags of this very save.
    EXPECT_EQ(r.get("achs"), Value(run.game.amgr->SaveAchs()));

    auto names = stores.flushed("names");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->get("name2"), Value("Aria"));
    EXPECT_EQ(names->get("ver"), Value(int32_t{7}));
    EXPECT_EQ(run.game.names, nullptr);
    EXPECT_EQ(run.game.charStores[2], nullptr);
    EXPECT_FALSE(run.game.loading);
    EXPECT_FALSE(stores.flushed("charb2"));  // no backup without a manual save
}
