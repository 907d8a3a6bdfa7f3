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
    // The steps count on from the first choice: race 0 is Dwarf, so 3 passes Human and Gnome to
    // Night Elf; class 0 is Rogue, so 2 passes Warrior to Mage.
    run.create(2, "Aria", 3, 2);  // Night Elf Mage
    ASSERT_TRUE(run.inPlay());
    EXPECT_EQ(run.game.player->stmgr->zone->zname, "Teldrassil");

    auto rec = storedRecord(stores, "char2");
    ASSERT_TRUE(rec);
    std::vector<std::string> expected;
    // LE, RE and BE are the worn pieces, and a new character wears none. Their keys are left out
    // of the record altogether rather than stored as none. The vectors are compared whole, so the
    // order of the keys counts as well.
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
    // find tells a key stored with no value from a key that is absent: the pointer must be there
    // and what it points to must be none.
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
    // The version must be the whole number 7. With 6, or with 7 as a text, the next start does not
    // take the names store as it stands.
    EXPECT_EQ(names->get("ver"), Value(int32_t{7}));
    // The first save of a run writes the names, then lets go of that store, which is why later
    // saves of the run do not flush it again. The slot's own handle is dropped too once its write
    // has worked.
    EXPECT_EQ(run.game.names, nullptr);
    EXPECT_EQ(run.game.charStores[2], nullptr);
    EXPECT_FALSE(run.game.loading);
    EXPECT_FALSE(stores.flushed("charb2"));  // no backup without a manual save
}

namespace {

// Puts a finished item in the bag the way play does, with the display brought up to date, and
// hands it back so that wear can equip that very item.
std::shared_ptr<Item> carry(Main& game, Char& c, const std::string& type, int32_t level, int32_t rarity, int32_t count = 1) {
    auto it = std::make_shared<Item>(game);
    it->Init(type, level, rarity);
    it->Activate(c);
    it->count = count;
    c.imgr->AddItem(it);
    c.imgr->UpdateItemDisplay();
    return it;
}

// Equipping takes the item out of the bag again. That is why a character who wears three things
// and carries an axe and some cloth has two entries in cItems, not five.
void wear(Main& game, Char& c, const std::string& type, int32_t level, int32_t rarity) {
    carry(game, c, type, level, rarity)->Equip(true);
}

// A character that has lived a while: every saved field away from its default.
void liveALittle(Main& game, Char& c) {
    while (c.level < 42) c.levelUp();
    // The plain fields are set after the level-ups, so whatever levelUp does to them is
    // overwritten and the values below are the ones that reach the record.
    c.tPoints = 7;
    c.xp = 123;
    c.cash = 98765;
    c.deaths = 3;
    c.kills = 1000;
    c.rests = 44;
    c.hit = 123456;
    c.taken = 6543;
    c.gold = 11;
    c.dwon = 2;
    c.dlost = 1;
    c.lastDuel = "Zed";
    // 3600.1 has no exact binary form, so it comes back equal only if the full double is stored;
    // rounding to a float or to a short text would show.
    c.played = 3600.1;
    c.extrainventory = 2;
    c.mountlevel = 3;
    // The half millisecond would be lost if the date were stored as a whole number.
    c.hReset = Date{1.7e12 + 0.5};
    c.hPos = 4;
    c.rmgr->iraid = 4;
    c.rmgr->raidLevel = 3;
    c.rmgr->raidExp = 17;
    c.hBadges = 12.5;
    c.craftLevel = 9;
    // A mixed pattern, unlike the five true flags of a new character, so a load that fell back to
    // the defaults would be noticed.
    c.stmgr->lootval = {true, false, true, false, true};
    c.stmgr->pullval = 2;
    c.stmgr->restval = 0.1;
    c.stmgr->waitval = 1.5;
    game.smgr->mute = true;
    game.zmgr->zones[5]->questsComplete = 3;
    wear(game, c, "sword", 40, 2);
    wear(game, c, "shield", 40, 3);
    wear(game, c, "plate armor", 41, 2);
    carry(game, c, "axe", 30, 1);
    carry(game, c, "Linen Cloth", 12, 0, 7);
    // This item goes straight into the bank list and never enters the bag, so it counts in bItems
    // and not in cItems.
    auto banked = std::make_shared<Item>(game);
    banked->Init("dagger", 20, 4);
    banked->Activate(c);
    c.imgr->bankList.push_back(banked);
    c.SetZone(*game.zmgr->zones[24]);  // Mulgore; saves
}

}  // namespace

TEST(SaveRecord, EveryKeyComesBackAfterQuittingAndStartingAgain) {
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    // Declared outside the block because the record must outlive the first run: the provider and
    // the game are destroyed at the block's end, before the same file is opened again.
    std::shared_ptr<Record> saved;
    {
        SqliteStoreProvider stores(db);
        GameRun run(stores);
        run.create(3, "Brakka", 1, 1, true);  // Orc Warrior
        ASSERT_TRUE(run.inPlay());
        liveALittle(run.game, *run.game.player);
        // The first argument forces a save during a load, the second makes it a manual one, and
        // only a manual save writes the backup charb3.
        run.game.Save(false, true);
        saved = storedRecord(stores, "char3");
        ASSERT_TRUE(saved);
        // With both hands and the body filled, no key is left out, so here the full list is
        // expected.
        EXPECT_EQ(keysOf(*saved), recordKeys());
        EXPECT_EQ(saved->get("cash"), Value(int32_t{98765}));
        EXPECT_EQ(saved->get("cItems").array()->size(), 2u);
        EXPECT_EQ(saved->get("bItems").array()->size(), 1u);
        EXPECT_EQ(saved->get("mute"), Value(true));
        auto backup = storedRecord(stores, "charb3");
        ASSERT_TRUE(backup);
        EXPECT_EQ(*backup, *saved);
    }

    SqliteStoreProvider stores(db);
    GameRun run(stores);
    EXPECT_EQ(run.slotText(3), "Brakka");
    run.select(3);
    ASSERT_TRUE(run.inPlay());
    EXPECT_FALSE(run.game.loading);
    // Choosing the slot loads the character and saves it again, so this is a record the second run
    // wrote. Comparing it with the first shows that a value survives reading, living in the game's
    // objects and writing.
    auto again = storedRecord(stores, "char3");
    ASSERT_TRUE(again);
    ASSERT_EQ(keysOf(*again), recordKeys());
    for (const auto& k : recordKeys()) {
        // The version is the one key that changes on the way: none in the first run, which never
        // ticked, 7 in the save made by the load, and 2 after the first tick.
        if (k == "ver") continue;
        EXPECT_EQ(again->get(k), saved->get(k)) << k;
    }
    EXPECT_TRUE(saved->get("ver").isNone());
    EXPECT_EQ(again->get("ver"), Value(int32_t{7}));

    // The character itself, not only its record.
    Char& c = *run.game.player;
    EXPECT_EQ(c.level, 42);
    EXPECT_EQ(c.nextlvl, Char::NextLevel(42));
    EXPECT_EQ(c.hp, c.hpMax);
    EXPECT_EQ(c.stmgr->zone->zname, "Mulgore");
    EXPECT_EQ(c.rmgr->iraid, 4);
    EXPECT_TRUE(run.game.smgr->mute);
    // The hands and the body must be filled before the sword's type is read through RE, hence the
    // assertion that stops the test.
    ASSERT_TRUE(c.imgr->RE && c.imgr->LE && c.imgr->BE);
    EXPECT_EQ(c.imgr->RE->type, "sword");
    EXPECT_EQ(c.imgr->bankList.size(), 1u);
    EXPECT_EQ(run.game.zmgr->zones[5]->questsComplete, 3);
}

TEST(SaveRecord, EmptyHandsHaveNoKeysAfterARoundTrip) {
    MemoryStoreProvider stores;
    {
        GameRun run(stores);
        run.create(1, "Plain");
        // Only the body is clothed, so one key of the three must appear and the other two must
        // stay away. A load that made empty entries for bare hands would add them to the record
        // saved afterwards.
        wear(run.game, *run.game.player, "cloth armor", 1, 1);
        run.game.Save();
    }
    GameRun run(stores);
    run.select(1);
    ASSERT_TRUE(run.inPlay());
    auto rec = storedRecord(stores, "char1");
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->has("LE"));
    EXPECT_FALSE(rec->has("RE"));
    EXPECT_TRUE(rec->has("BE"));
}

// The tick marks the character with version 2; the next save carries it.
TEST(SaveRecord, VersionIsTwoOnceTheLoadedCharacterHasTicked) {
    MemoryStoreProvider stores;
    {
        GameRun run(stores);
        run.create(1, "Tick");
    }
    GameRun run(stores);
    run.select(1);
    // A tick is due for every 50 ms of play, so this frame runs exactly one.
    run.p.frameAt(run.p.clk.ms + 50);
    run.game.Save();
    EXPECT_EQ(storedRecord(stores, "char1")->get("ver"), Value(int32_t{2}));
}

namespace {

struct InPlay : ::testing::Test {
    // Declared before the run so that it is destroyed after it; the run works on these stores
    // until its end.
    FaultyStores stores;
    std::unique_ptr<GameRun> run;
    void SetUp() override {
        run = std::make_unique<GameRun>(stores);
        // Creating the character already saves once, so char1 and names are in the flush list
        // before a test begins. Tests therefore compare with a count taken beforehand, or look at
        // the end of the list.
        run->create(1, "Keeper");
        ASSERT_TRUE(run->inPlay());
    }
    Main& game() { return run->game; }
    // Counts the writes that worked: a flush made to fail is not entered in the list.
    int flushesOf(const std::string& name) {
        return static_cast<int>(std::count(stores.flushes.begin(), stores.flushes.end(), name));
    }
};

}  // namespace

TEST_F(InPlay, SavesAreSkippedWhileLoadingUnlessForcedAndAlwaysClearTheFlag) {
    int before = flushesOf("char1");
    game().loading = true;
    game().Save();
    EXPECT_EQ(flushesOf("char1"), before);
    EXPECT_TRUE(game().loading);  // a skipped save leaves the load's flag alone
    game().Save(true);
    EXPECT_EQ(flushesOf("char1"), before + 1);
    EXPECT_FALSE(game().loading);
    // Later saves of the run leave the names store alone.
    game().Save();
    EXPECT_EQ(flushesOf("char1"), before + 2);
    // The single write is the one from creating the character in SetUp.
    EXPECT_EQ(flushesOf("names"), 1);
}

TEST_F(InPlay, ManualSaveWritesTheBackupClosesPanelsAndShowsTheNotice) {
    Main& g = game();
    g.setPanel = run->p.make("SettingsPanelAsset");
    g.overlay->addChild(g.setPanel);
    // The save clears g.setPanel, so a second pointer is needed to see that the panel has also
    // left its parent.
    DisplayPtr settings = g.setPanel;
    if (!g.talentPanel) {  // made by the talent manager once the class trees are in
        g.talentPanel = run->p.make("TalentsPanelAsset");
        g.overlay->addChild(g.talentPanel);
    } else {
        Main::show(*g.talentPanel);
    }
    g.Save(false, true);
    EXPECT_EQ(*storedRecord(stores.inner, "charb1"), *storedRecord(stores.inner, "char1"));
    EXPECT_EQ(g.setPanel, nullptr);
    EXPECT_EQ(settings->parent(), nullptr);
    // The talent panel is kept and moved off the stage, where x is 1000 or more, while the
    // settings panel is taken out and dropped.
    EXPECT_GE(g.talentPanel->x, 1000);
    EXPECT_EQ(g.savePanel->x, 390);
    // The slot first, the backup after it.
    ASSERT_GE(stores.flushes.size(), 2u);
    EXPECT_EQ(stores.flushes[stores.flushes.size() - 2], "char1");
    EXPECT_EQ(stores.flushes.back(), "charb1");
    // A second manual save leaves the notice where it is.
    g.Save(false, true);
    EXPECT_EQ(g.savePanel->x, 390);
}

TEST_F(InPlay, FailuresAreLoggedClearTheFlagAndLoseNothingElse) {
    struct Case {
        const char* what;
        std::set<std::string> failFlush, failOpen;
        const char* logged;
        // What must hold after the failed save. The two writes are independent: with char1
        // failing, the backup is still written. Only a failed slot write leaves the slot's handle
        // open, to be used by the next save.
        bool slotSaved, backupSaved, handleKept;
    } cases[] = {
        {"backup write fails", {"charb1"}, {}, "Save process Error:disk full writing charb1", true, false, false},
        {"backup cannot open", {}, {"charb1"}, "Save process Error:cannot open charb1", true, false, false},
        {"slot write fails", {"char1"}, {}, "GOT THE SAVE ERROR", false, true, true},
        {"slot cannot open", {}, {"char1"}, "Save process Error:cannot open char1", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Main& g = game();
        // From the second case on, the stored slot holds 99 from the recovery save, so 4242 there
        // can only have come from the save under test.
        g.player->cash = 4242;
        stores.failFlush = c.failFlush;
        stores.failOpen = c.failOpen;
        // Emptied so that a message from an earlier case cannot pass for this one.
        run->p.log.clear();
        int slotBefore = flushesOf("char1"), backupBefore = flushesOf("charb1");
        g.Save(false, true);
        // A flag left set would make every later unforced save skip itself.
        EXPECT_FALSE(g.loading);
        EXPECT_TRUE(run->p.logged(c.logged));
        EXPECT_EQ(flushesOf("char1"), slotBefore + (c.slotSaved ? 1 : 0));
        EXPECT_EQ(flushesOf("charb1"), backupBefore + (c.backupSaved ? 1 : 0));
        EXPECT_EQ(g.charStores[1] != nullptr, c.handleKept);
        if (c.slotSaved) {
            EXPECT_EQ(storedRecord(stores.inner, "char1")->get("cash"), Value(int32_t{4242}));
        }
        // Once the store is back, the next save goes through (on the handle kept open, if any).
        stores.failFlush.clear();
        stores.failOpen.clear();
        g.player->cash = 99;
        // This save also prepares the next case: it closes a handle kept by a failed write, so the
        // next save has to open the slot again and can meet an open failure.
        g.Save();
        EXPECT_EQ(storedRecord(stores.inner, "char1")->get("cash"), Value(int32_t{99}));
        EXPECT_EQ(g.charStores[1], nullptr);
        g.player->cash = 0;
    }
}

TEST_F(InPlay, AManualSaveTheStoresKeepForLaterIsNotCalledSavedAndTheNoticeSaysWhy) {
    using T = StoreStatus::Trouble;
    struct Case {
        const char* what;
        T trouble;
        bool committed;
        const char *title, *info;
    } cases[] = {
        {"a lock", T::Locked, false, "Not Saved Yet",
         "Another program is using the save file.\nYour character is saved once it lets go."},
        {"a read-only file", T::ReadOnly, false, "Not Saved Yet",
         "The save file is read-only.\nYour character is saved once it can be written."},
        {"a full disk", T::Full, false, "Not Saved Yet", "The disk is full.\nYour character is saved once there is room."},
        {"a failing file", T::Failing, false, "Not Saved Yet",
         "The save file cannot be written.\nSaving is tried again with every save."},
        {"no reason given", T::None, false, "Not Saved Yet",
         "The save file cannot be written.\nSaving is tried again with every save."},
        {"no save file", T::Unavailable, false, "Save Failed",
         "The save file cannot be opened.\nNothing of this run will be kept."},
        // On the disk: the drawn texts, back after the failures.
        {"committed", T::None, true, "Game Saved", "Your character has been saved."},
    };
    Main& g = game();
    // Rises with every press, from 1 to 14 over two buttons and seven cases, so a stored value
    // always belongs to the press just made.
    int32_t cash = 0;
    for (const char* button : {"saveb", "exitb"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(button) + ", " + c.what);
            // Set on the inner stores: the flushes work, and only the commit reports trouble. This
            // is the difference from the failures made with failFlush and failOpen.
            stores.inner.state.trouble = c.trouble;
            stores.inner.commitResult = c.committed;
            g.player->cash = ++cash;
            const int exits = run->p.exits;
            run->p.release(std::string("mainScreen/overlay/otherPanel/") + button);
            // The comparison adds 1 for the exit button and 0 for the save button. Leaving is not
            // held back by a commit that did not happen.
            EXPECT_EQ(run->p.exits, exits + (std::string(button) == "exitb"));
            EXPECT_EQ(g.savePanel->x, 390);
            EXPECT_EQ(g.savePanel->at("titletb").text, c.title);
            EXPECT_EQ(g.savePanel->at("infotb").text, c.info);
            // The slot and its backup are flushed all the same, to wait in the stores for their commit.
            EXPECT_EQ(storedRecord(stores.inner, "char1")->get("cash"), Value(cash));
            EXPECT_EQ(storedRecord(stores.inner, "charb1")->get("cash"), Value(cash));
            g.player->stmgr->SaveDone();
        }
    }
}

TEST_F(InPlay, TheSaveNoticeTellsWhichPartOfAManualSaveFailed) {
    // No working save comes between these cases, so their order matters. A failed slot write keeps
    // the handle open, and a later save would go through it without opening the slot, so the case
    // that cannot open comes first. When both parts fail, the slot's failure is the one shown.
    struct Case {
        const char* what;
        std::set<std::string> failFlush, failOpen;
        const char *title, *info;
    } cases[] = {
        {"backup write fails", {"charb1"}, {}, "Backup Failed", "The backup could not be written."},
        {"backup cannot open", {}, {"charb1"}, "Backup Failed", "The backup could not be written."},
        {"slot cannot open", {}, {"char1"}, "Save Failed", "Your character was not saved."},
        {"slot write fails", {"char1"}, {}, "Save Failed", "Your character was not saved."},
        {"slot and backup fail", {"char1", "charb1"}, {}, "Save Failed", "Your character was not saved."},
        // The drawn texts come back with the first save that works.
        {"nothing fails", {}, {}, "Game Saved", "Your character has been saved."},
    };
    Main& g = game();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sets are replaced in each case, so no failure carries over from the one before.
        stores.failFlush = c.failFlush;
        stores.failOpen = c.failOpen;
        g.Save(false, true);
        EXPECT_EQ(g.savePanel->x, 390);
        EXPECT_EQ(g.savePanel->at("titletb").text, c.title);
        EXPECT_EQ(g.savePanel->at("infotb").text, c.info);
        g.player->stmgr->SaveDone();
    }
}
