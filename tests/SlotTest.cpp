// The slot screen and the character screen: making a character, loading, deleting and restoring slots, and
// what the game does with names, records and stores that are missing or damaged.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "GameFixture.h"
#include "character/StateMgr.h"
#include "platform/SqliteStore.h"
#include "shell/SoundMgr.h"
#include "world/AchMgr.h"
#include "world/Zone.h"

using namespace tv;
using namespace tv::testing;

// Plays the same store provider through two successive games. The first makes a character purely
// by stage coordinates, and the second has to find it from what was stored. Screens are told apart
// by position: a screen in view has x 0 and one put away has x 1000.
TEST(Slots, ThePointerMakesPlaysQuitsAndContinuesACharacter) {
    // Declared outside the inner block so that it outlives the first game and platform. Only what
    // reached the stores can carry over to the second game.
    MemoryStoreProvider stores;
    {
        StoredPlatform p(stores);
        Main game(p);
        p.finishLoading();
        p.frames(120, 1000);
        // The pointer itself, at the controls' places on the stage, as a player clicks them.
        p.clickAt(400, 424);  // the title's button
        EXPECT_EQ(game.screen("loadScreen").x, 0);
        p.clickAt(520, 90);  // slot 1's select button
        ASSERT_EQ(game.screen("characterScreen").x, 0);
        EXPECT_EQ(p.sounds.stopped.size(), 1u);  // the intro music ends with the character screen
        p.clickAt(350, 92);  // into the name field, which takes the keys
        p.frames(1);
        for (int i = 0; i < 4; ++i) p.stage().backspace();  // the drawn "Hero"
        p.stage().textTyped("Wren");
        EXPECT_EQ(p.at("characterScreen/nametb").text, "Wren");
        // One step to the right from the class first shown gives Warrior, which is checked both
        // here and after the reload.
        p.clickAt(500, 235);  // the class's right arrow
        p.clickAt(400, 544);  // play
        ASSERT_TRUE(game.player);
        EXPECT_EQ(game.player->mclass, "Warrior");
        EXPECT_EQ(game.screen("mainScreen").x, 0);
        EXPECT_EQ(game.screen("characterScreen").x, 1000);
    }
    StoredPlatform p(stores);
    Main game(p);
    p.finishLoading();
    p.frames(120, 1000);
    p.clickAt(400, 424);
    EXPECT_EQ(p.at("loadScreen/c1tb").text, "Wren");
    // The same click that opened the character screen in the first run now goes straight into
    // play, because slot 1 has a name and a record behind it.
    p.clickAt(520, 90);
    ASSERT_TRUE(game.player);
    EXPECT_EQ(game.player->mname, "Wren");
    EXPECT_EQ(game.player->mclass, "Warrior");
    EXPECT_EQ(game.screen("mainScreen").x, 0);
    EXPECT_EQ(game.screen("loadScreen").x, 1000);
}

// The limit counts UTF-16 units, not bytes or letters. An emoji takes two units, so after eleven
// letters it would end at unit 13 and is dropped whole, while after ten it ends exactly at 12 and
// stays. An accented letter is two bytes but one unit, so twelve of them (24 bytes) fit.
TEST(Slots, NamesAreCutToTwelveUnitsWithoutSplittingAPair) {
    struct Case { std::string typed, kept; } cases[] = {
        {"Abcdefghijklmno", "Abcdefghijkl"},
        {"Abcdefghijk\xF0\x9F\x98\x80Z", "Abcdefghijk"},  // the emoji would be units 12 and 13
        {"Abcdefghij\xF0\x9F\x98\x80Z", "Abcdefghij\xF0\x9F\x98\x80"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        MemoryStoreProvider stores;
        {
            GameRun run(stores);
            // The cut is checked in three places: the name field, the live player and, after a
            // fresh start, the slot's label. All must agree, or the screen would show a name other
            // than the stored one.
            run.create(4, c.typed);
            ASSERT_TRUE(run.inPlay());
            EXPECT_EQ(run.p.at("characterScreen/nametb").text, c.kept);
            EXPECT_EQ(run.game.player->mname, c.kept);
        }
        GameRun run(stores);
        // For the empty name this expects an empty label, not "<New>": a taken slot with no name
        // must stay distinct from a free one.
        EXPECT_EQ(run.slotText(4), c.kept);
    }
}

TEST(Slots, EachRaceStartsInItsZone) {
    struct Case { bool horde; int steps; const char* race; const char* zone; } cases[] = {
        {false, 0, "Dwarf", "Dun Morough"},   {false, 1, "Human", "Goldshire"}, {false, 2, "Gnome", "Dun Morough"},
        {false, 3, "Night Elf", "Teldrassil"}, {false, 4, "Draenei", "Teldrassil"}, {false, 5, "Worgen", "Dun Morough"},
        {true, 0, "Troll", "Durotar"},        {true, 1, "Orc", "Durotar"},       {true, 2, "Tauren", "Mulgore"},
        {true, 3, "Undead", "Tirisfal Glades"}, {true, 4, "Blood Elf", "Tirisfal Glades"}, {true, 5, "Goblin", "Durotar"},
    };
    for (const auto& c : cases) {
        MemoryStoreProvider stores;
        GameRun run(stores);
        // The steps count presses from the first race of the chosen side, so 3 gives Night Elf
        // without the horde flag and Undead with it. The class is left at its first choice.
        run.create(1, "Z", c.steps, 0, c.horde);
        ASSERT_TRUE(run.inPlay()) << c.race;
        EXPECT_EQ(run.game.player->race, c.race);
        EXPECT_EQ(run.game.player->stmgr->zone->zname, c.zone) << c.race;
        // No save is asked for here, so this also shows that making a character writes its record,
        // with the zone number of the live zone.
        EXPECT_EQ(storedRecord(stores, "char1")->get("zoneNum"), Value(run.game.player->stmgr->zone->znum));
    }
}

// A player may type the very text that marks a free slot. If the game judged a slot by its label,
// choosing it would start a new character over this one.
TEST(Slots, ACharacterNamedNewIsLoadedNotReplaced) {
    MemoryStoreProvider stores;
    {
        GameRun run(stores);
        // No race steps and two class steps, which gives the Mage checked after the reload; a
        // replaced character would fail on the class as well as on the cash.
        run.create(5, "<New>", 0, 2);
        run.game.player->cash = 777;
        // The cash was changed in memory only, so it needs this save to be there for the second
        // run.
        run.game.Save();
    }
    GameRun run(stores);
    EXPECT_EQ(run.slotText(5), "<New>");
    run.select(5);
    ASSERT_TRUE(run.inPlay());
    EXPECT_EQ(run.game.player->cash, 777);
    EXPECT_EQ(run.game.player->mclass, "Mage");
}

// The names store counts as current only with the integer 7 as its version. A missing version, the
// integer 6 and the text "7" all fail that, and because slot 2 has a name but no record there is
// nothing to rebuild the name from.
TEST(Slots, EveryNameIsNewOnTheFirstStartAndAfterAVersionChange) {
    for (const Value& ver : {Value(), Value(int32_t{6}), Value("7")}) {
        MemoryStoreProvider stores;
        {
            auto n = stores.open("names");
            n->data().set("name2", Value("Old"));
            // With the none value the key is left out altogether, which is the case of a names
            // store that never had a version.
            if (!ver.isNone()) n->data().set("ver", ver);
            n->flush();
        }
        GameRun run(stores);
        EXPECT_EQ(run.slotText(2), "<New>");
        run.select(2);
        EXPECT_TRUE(run.showing("characterScreen"));
    }
}

namespace {

// Slots 1 ("One", cash 111, with a manual save, so it has a backup) and 2 ("Two", ascended when asked).
void twoCharacters(StoreProvider& stores, bool ascendTwo = false) {
    {
        // The first game is closed before the second starts, so slot 2 is created by a game that
        // has read slot 1 from the stores.
        GameRun first(stores);
        first.create(1, "One");
        first.game.player->cash = 111;
        first.game.Save(false, true);
    }
    GameRun second(stores);
    second.create(2, "Two");
    // Called while slot 2's character is in play, so the ascension is marked at index 2 of the
    // flags in the names store.
    if (ascendTwo) second.game.SaveAchComplete();
}

// Two characters saved in slots 1 and 2, the first with a backup, and slot 2 ascended; then a fresh start
// on the slot screen.
struct TwoSlots : ::testing::Test {
    // Wraps a plain provider, reachable as inner, with names of stores that must fail to open or
    // to flush, and logs the successful order of writes in flushes. It is declared before run
    // because members are destroyed in reverse: the game goes first, while its stores still exist.
    FaultyStores stores;
    std::unique_ptr<GameRun> run;
    void SetUp() override {
        twoCharacters(stores, true);
        // Drops the setup's own writes from the log. Tests that expect an empty log also rely on a
        // start with sound names writing nothing.
        stores.flushes.clear();
        run = std::make_unique<GameRun>(stores);
    }
    Main& game() { return run->game; }
    // Replaces the value under "char" by way of the inner provider, so the write neither lands in
    // the flush log nor meets an injected failure. A none value leaves the store without a record.
    void damage(const std::string& store, const Value& v) {
        auto h = stores.inner.open(store);
        h->data().set("char", v);
        h->flush();
    }
};

}  // namespace

TEST_F(TwoSlots, DeleteAfterConfirmationEmptiesTheSlotNameFirstAndKeepsTheBackup) {
    // The number of ascended slots, read from the stored flags: only slot 2 is marked, so deleting
    // that slot must bring it back to 0.
    EXPECT_EQ(game().asc, 1);
    run->p.release("loadScreen/c2d");
    EXPECT_TRUE(run->showing("confirmScreen"));
    // The first round cancels: the confirmation closes, the label stays and no store is written.
    // Only the second round confirms.
    run->p.release("confirmScreen/c");
    EXPECT_FALSE(run->showing("confirmScreen"));
    EXPECT_EQ(run->slotText(2), "Two");
    EXPECT_TRUE(stores.flushes.empty());

    run->p.release("loadScreen/c2d");
    run->p.release("confirmScreen/d");
    EXPECT_FALSE(run->showing("confirmScreen"));
    EXPECT_EQ(run->slotText(2), "<New>");
    EXPECT_EQ(game().asc, 0);
    // The order matters: with the name cleared first, a failure in between leaves a record that
    // can still be found, not a name pointing at nothing.
    EXPECT_EQ(stores.flushes, (std::vector<std::string>{"names", "char2"}));
    auto names = stores.inner.flushed("names");
    // The key stays in the store with a none value, so both its presence and its emptiness are
    // checked.
    EXPECT_TRUE(names->find("name2") && names->find("name2")->isNone());
    // The flags are indexed by slot number itself, so slot 2 is element 2 and element 0 belongs to
    // no slot.
    EXPECT_EQ((*names->get("ascs").array())[2], Value(int32_t{0}));
    EXPECT_FALSE(storedRecord(stores, "char2"));
    // Slot 1 and its backup are untouched; the deleted slot now starts a new game.
    EXPECT_EQ(run->slotText(1), "One");
    EXPECT_TRUE(storedRecord(stores, "charb1"));
    run->select(2);
    EXPECT_TRUE(run->showing("characterScreen"));
}

// The names are written first, so when that write fails the deletion stops before it reaches the
// record. The confirmation still closes, leaving the player on the slot screen.
TEST_F(TwoSlots, DeletingKeepsTheRecordWhenTheNamesCannotBeWritten) {
    stores.failFlush = {"names"};
    run->p.release("loadScreen/c1d");
    run->p.release("confirmScreen/d");
    EXPECT_TRUE(storedRecord(stores, "char1"));
    EXPECT_TRUE(run->p.logged("Delete failed"));
    EXPECT_FALSE(run->showing("confirmScreen"));
}

TEST_F(TwoSlots, RestoreButtonsShowWhereTheBackupCanBeRead) {
    damage("charb3", Value("not a record"));
    stores.failOpen = {"charb4"};
    // The new game is built before the old one is released, so for a moment both exist over the
    // same stores; the new one has read them before the old one is destroyed.
    run = std::make_unique<GameRun>(stores);  // the slot screen reads the backups as it opens
    // Of the ten slots only slot 1 has a usable backup: slot 3's holds a text, slot 4's cannot be
    // opened and the others have none.
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(run->p.at(GameRun::slotPath(n, "r")).visible, n == 1) << n;
    EXPECT_EQ(run->slotText(2), "Two");  // a backup that cannot be opened costs the screen nothing else
    stores.failOpen.clear();
    // The pointer on slot 1's button opens the restore confirmation; its cancel changes nothing.
    run->p.clickAt(725, 91);
    EXPECT_TRUE(run->showing("restoreScreen"));
    run->p.clickAt(480, 342);
    EXPECT_FALSE(run->showing("restoreScreen"));
    EXPECT_TRUE(stores.flushes.empty());
    // Slot 2 has no backup: a restore there (there is no button for it) writes nothing.
    game().r2();
    run->p.release("restoreScreen/r");
    EXPECT_TRUE(stores.flushes.empty());
    EXPECT_EQ(run->slotText(2), "Two");
}

TEST_F(TwoSlots, RestoreBringsBackTheBackupWithItsNameDeletedOrNot) {
    // The deleted pass runs first and ends with slot 1 restored, which gives the second pass a
    // record to play on from.
    for (bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "played on");
        run = std::make_unique<GameRun>(stores);
        if (deleted) {
            run->p.release("loadScreen/c1d");
            run->p.release("confirmScreen/d");
            ASSERT_EQ(run->slotText(1), "<New>");
        } else {
            auto later = storedRecord(stores, "char1");
            // The stored cash becomes 999 while the backup still says 111, so the check after
            // loading can tell a restored record from one left alone.
            later->set("cash", int32_t{999});
            damage("char1", Value(later));
        }
        // Forgets the writes of the deletion above, so the log holds the restore's two writes
        // alone.
        stores.flushes.clear();
        run->p.release("loadScreen/c1r");
        ASSERT_TRUE(run->showing("restoreScreen"));
        run->p.release("restoreScreen/r");
        EXPECT_FALSE(run->showing("restoreScreen"));
        // The record first, then the name with the names store's version.
        EXPECT_EQ(stores.flushes, (std::vector<std::string>{"char1", "names"}));
        // Compares the contents of the two records: the restore must copy the whole backup, not
        // just the name or the cash.
        EXPECT_EQ(*storedRecord(stores, "char1"), *storedRecord(stores, "charb1"));
        auto names = stores.inner.open("names");
        EXPECT_EQ(names->data().get("name1"), Value("One"));
        EXPECT_EQ(names->data().get("ver"), Value(int32_t{7}));
        names->close();
        EXPECT_EQ(run->slotText(1), "One");
        // Choosing the slot loads the backup, and so does the next start.
        run->select(1);
        ASSERT_TRUE(run->inPlay());
        EXPECT_EQ(game().player->mname, "One");
        EXPECT_EQ(game().player->cash, 111);
        run = std::make_unique<GameRun>(stores);
        EXPECT_EQ(run->slotText(1), "One");
    }
}

// The name alone does not make a slot playable. With no record to load, the choice falls through
// to the character screen, and the loading flag must be down again before the new game is made.
TEST_F(TwoSlots, ANameWithoutARecordStartsANewGameInThatSlot) {
    damage("char2", Value());
    run->select(2);
    ASSERT_TRUE(run->showing("characterScreen"));
    EXPECT_FALSE(game().loading);
    run->p.at("characterScreen/nametb").text = "Fresh";
    run->p.release("characterScreen/playbutton");
    ASSERT_TRUE(run->inPlay());
    EXPECT_EQ(storedRecord(stores, "char2")->get("mname"), Value("Fresh"));
}

// With a readable backup the game offers it and does not start afresh. Nothing may be written
// until the player confirms, since the bad value is still the only content of slot 1's own store.
TEST_F(TwoSlots, AnUnreadableRecordOpensTheRestoreWhenTheBackupCanBeRead) {
    damage("char1", Value("not a record"));
    stores.flushes.clear();
    run->select(1);
    EXPECT_TRUE(run->showing("restoreScreen"));
    EXPECT_FALSE(game().player);
    EXPECT_FALSE(game().loading);
    EXPECT_TRUE(stores.flushes.empty());  // nothing overwritten
    run->p.release("restoreScreen/r");
    run->select(1);
    ASSERT_TRUE(run->inPlay());
    EXPECT_EQ(game().player->cash, 111);
}

TEST_F(TwoSlots, AnUnreadableRecordWithoutBackupIsKeptAsideBeforeTheSlotStartsAgain) {
    // One value of each wrong kind: a text, a number and an array. None is a record, and slot 2
    // has no backup, so each leads to the character screen.
    const Value bad[] = {Value("garbage"), Value(int32_t{42}), Value(makeArray({Value(true)}))};
    for (const Value& v : bad) {
        SCOPED_TRACE(v.isText() ? "text" : v.isInt() ? "number" : "array");
        // Overwrites the record that the new game of the previous pass saved, so each pass starts
        // from a damaged slot again.
        damage("char2", v);
        GameRun again(stores);
        again.select(2);
        ASSERT_TRUE(again.showing("characterScreen"));
        EXPECT_FALSE(again.game.loading);
        auto kept = stores.inner.open("char2.damaged");
        const Value* k = nullptr;
        // Searches by value because the key depends on what was kept before. The pointer found
        // refers into the open store's data, so the handle must stay alive until the check.
        for (const auto& [key, val] : kept->data().entries())
            if (val == v) k = &val;
        EXPECT_TRUE(k) << "the damaged value is kept";
        again.p.release("characterScreen/playbutton");
        ASSERT_TRUE(again.inPlay());
    }
    // Every damaged value stays, each under its own key.
    EXPECT_EQ(stores.inner.open("char2.damaged")->data().entries().size(), 3u);
}

TEST_F(TwoSlots, AStoreThatCannotBeOpenedLeavesTheSlotScreenAndClearsTheFlag) {
    // The backup is shut off as well, so no restore can be offered and the slot screen is all that
    // remains.
    stores.failOpen = {"char1", "charb1"};
    run->select(1);
    EXPECT_FALSE(game().player);
    EXPECT_FALSE(game().loading);
    EXPECT_TRUE(run->showing("loadScreen"));
    EXPECT_TRUE(run->p.logged("cannot open char1"));
    stores.failOpen.clear();
    // The same game tries again once the store opens. This works only if the failed attempt left
    // no player and no raised loading flag behind.
    run->select(1);
    EXPECT_TRUE(run->inPlay());
}

// The flags array may be shorter than the slot numbers or hold values of other kinds. The start
// must neither fail nor tidy it up. In the second case the 1.0 and the bool together count as one
// ascended slot, not two.
TEST(Slots, ShortOrOddAscendedFlagsStartTheGameAndLoseNothing) {
    struct Case { Array stored; int asc; } cases[] = {
        {{Value(int32_t{0}), Value("x")}, 0},
        {{Value(int32_t{0}), Value(1.0), Value(true)}, 1},
        {{}, 0},
    };
    for (const auto& c : cases) {
        MemoryStoreProvider stores;
        {
            auto n = stores.open("names");
            n->data().set("ascs", Value(makeArray(c.stored)));
            // Without the current integer version the names would be taken for an older store, and
            // the label of slot 2 would be lost before the test reaches the flags.
            n->data().set("ver", Value(int32_t{7}));
            n->data().set("name2", Value("Kept"));
            n->flush();
        }
        GameRun run(stores);
        EXPECT_EQ(run.game.asc, c.asc);
        run.p.release("loadScreen/c2d");  // slot 2 lies beyond the short array
        run.p.release("confirmScreen/d");
        auto names = stores.flushed("names");
        // Deleting slot 2 must not lengthen or rewrite the array. In the second case there is an
        // element 2, the bool, and that too must come through unchanged.
        EXPECT_EQ(*names->get("ascs").array(), c.stored);
        EXPECT_EQ(run.slotText(2), "<New>");
        run.create(3, "Next");
        EXPECT_TRUE(run.inPlay());
    }
}

// Each case leaves something at the path that cannot serve as a save file: no database at all,
// half of one, and a valid database without the game's table. The provider has to set it aside on
// opening and begin with an empty one.
TEST(Slots, ADamagedDatabaseIsMovedAsideAndTheGameStartsWithAnEmptyOne) {
    TempFolder dir;
    struct Case { const char* what; std::function<void(const std::string&)> spoil; } cases[] = {
        {"text", [](const std::string& db) { std::ofstream(db, std::ios::binary) << "not a database, just text"; }},
        {"truncated", [](const std::string& db) {
             {
                 // The inner block closes the game and the provider before the file is cut to half
                 // its size, so nothing is still writing to it.
                 SqliteStoreProvider stores(db);
                 GameRun run(stores);
                 run.create(1, "Lost");
             }
             std::filesystem::resize_file(db, std::filesystem::file_size(db) / 2);
         }},
        {"another schema", [](const std::string& db) {
             sqlite3* h = nullptr;
             sqlite3_open(db.c_str(), &h);
             sqlite3_exec(h, "CREATE TABLE scores(who TEXT, points INTEGER); INSERT INTO scores VALUES('x', 1);",
                          nullptr, nullptr, nullptr);
             sqlite3_close(h);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file, so a file moved aside by one cannot satisfy the check of
        // the next.
        const std::string db = dir.file("saves" + std::to_string(++n) + ".db");
        c.spoil(db);
        SqliteStoreProvider stores(db);
        EXPECT_FALSE(stores.movedAside().empty());
        EXPECT_TRUE(std::filesystem::exists(stores.movedAside()));
        GameRun run(stores);
        EXPECT_EQ(run.slotText(1), "<New>");
        run.create(1, "Phoenix");
        EXPECT_TRUE(run.inPlay());
        EXPECT_TRUE(storedRecord(stores, "char1"));
    }
}

TEST(Slots, LoadingAnAscendedCharacterMarksTheSlotAndLeavesTheNamesAlone) {
    MemoryStoreProvider stores;
    {
        GameRun run(stores);
        run.create(6, "Ascended");
    }
    {
        auto h = stores.open("char6");
        // The record is shared with the store's data, so changing it here and flushing is enough;
        // it is not set back under its key.
        auto rec = h->data().get("char").record();
        // All 108 flags are set, so the character counts as ascended as soon as the flags are read
        // on loading.
        rec->set("achs", Value(makeArray(Array(108, Value(true)))));
        h->flush();
    }
    GameRun run(stores);
    run.select(6);
    ASSERT_TRUE(run.inPlay());
    EXPECT_EQ(run.game.asc, 1);
    auto names = stores.flushed("names");
    EXPECT_EQ((*names->get("ascs").array())[6], Value(int32_t{1}));
    EXPECT_EQ(names->get("name6"), Value("Ascended"));
    EXPECT_EQ(run.game.names, nullptr);  // closed by the ascension, so the load's save left it alone
    EXPECT_FALSE(run.game.loading);
}

namespace {

// A raw look at the save file from outside the game.
struct RawDb {
    sqlite3* h = nullptr;
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &h); }
    ~RawDb() { sqlite3_close(h); }
    // Returns the stored bytes of one store, or an empty string when there is no such row. The
    // bytes are copied out before the statement is finalized, because SQLite's column pointer is
    // no longer valid after that.
    std::string blob(const std::string& name) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT data FROM stores WHERE name = ?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        std::string out;
        if (sqlite3_step(s) == SQLITE_ROW)
            out.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    // Only updates: a name without a row changes nothing, so it can spoil an existing store but
    // not create one.
    void put(const std::string& name, const std::string& bytes) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "UPDATE stores SET data = ?2 WHERE name = ?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
    int count(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr);
        int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }
};

// Slots 1 and 2 taken in a save file; slot 3 empty.
void twoCharacters(const std::string& db) {
    // The provider lives only inside this function, so the file is closed on return and a test may
    // change it from outside.
    SqliteStoreProvider stores(db);
    twoCharacters(stores);
}

}  // namespace

TEST(Slots, DamagedNamesAreRebuiltFromTheSlotsAndNoRecordIsReplaced) {
    TempFolder dir;
    // Goes through the provider, so the stored bytes stay well formed and only their meaning is
    // wrong. The flipped-byte case instead edits the raw bytes, which spoils the encoding itself.
    auto rewrite = [](const std::string& db, const std::function<void(Record&)>& change) {
        SqliteStoreProvider stores(db);
        auto n = stores.open("names");
        change(n->data());
        n->flush();
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
        bool keptByTheGame;  // the names decode but hold the wrong kinds: the game keeps their copy
    } cases[] = {
        {"a flipped byte",
         [](const std::string& db) {
             RawDb r(db);
             std::string b = r.blob("names");
             // Flips a single bit in the middle of the bytes and keeps their length, so the damage
             // cannot be told by size.
             b[b.size() / 2] ^= 0x10;
             r.put("names", b);
         },
         false},
        {"the version as a text",
         [&](const std::string& db) { rewrite(db, [](Record& d) { d.set("ver", Value("7")); }); }, true},
        {"a name as a number",
         [&](const std::string& db) { rewrite(db, [](Record& d) { d.set("name1", Value(int32_t{42})); }); }, true},
        {"the ascended flags as a text",
         [&](const std::string& db) { rewrite(db, [](Record& d) { d.set("ascs", Value("1")); }); }, true},
        {"a name missing", [&](const std::string& db) { rewrite(db, [](Record& d) { d.set("name2", Value()); }); },
         false},
        {"an older version", [&](const std::string& db) { rewrite(db, [](Record& d) { d.set("ver", Value(6.0)); }); },
         false},
        {"a name far too long",
         [&](const std::string& db) { rewrite(db, [](Record& d) { d.set("name2", Value(std::string(100000, 'x'))); }); },
         true},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string db = dir.file("saves" + std::to_string(++k) + ".db");
        twoCharacters(db);
        c.spoil(db);
        std::string one, two;
        {
            RawDb r(db);
            // Taken after the names are spoilt but before the game sees them. Comparing raw bytes
            // afterwards shows that the records were not even written again, which comparing
            // values would not.
            one = r.blob("char1");
            two = r.blob("char2");
        }
        {
            SqliteStoreProvider stores(db);
            GameRun run(stores);
            EXPECT_EQ(run.slotText(1), "One");
            EXPECT_EQ(run.slotText(2), "Two");
            EXPECT_EQ(run.slotText(3), "<New>");
            if (c.keptByTheGame) {
                // The copy is kept by the game itself, in a store of its own, when the names
                // decode but hold wrong kinds.
                EXPECT_FALSE(stores.open("names.damaged")->data().entries().empty());
            }
            // A new game goes into the empty slot only, and writes the names again in full.
            run.create(3, "Three");
            ASSERT_TRUE(run.inPlay());
        }
        RawDb r(db);
        EXPECT_EQ(r.blob("char1"), one);
        EXPECT_EQ(r.blob("char2"), two);
        if (std::string(c.what) == "a flipped byte") {
            // Bytes that do not decode never reach the game as values, so the copy sits in a
            // separate row, its name extended after a dash, and there must be exactly one.
            EXPECT_EQ(r.count("SELECT count(*) FROM stores WHERE name LIKE 'names.damaged-%'"), 1);
        }
        SqliteStoreProvider stores(db);
        // A further start shows that the rebuilt names were written and did not just live in the
        // memory of the run before.
        GameRun run(stores);
        EXPECT_EQ(run.slotText(1), "One");
        EXPECT_EQ(run.slotText(3), "Three");
        run.select(2);
        ASSERT_TRUE(run.inPlay());
        EXPECT_EQ(run.game.player->mname, "Two");
    }
}

TEST(Slots, ASlotWithoutItsNameIsStillTakenWhateverItsRecordHolds) {
    // No names at all (a names store lost with its file), and slot 4 holding a record that cannot be read:
    // choosing slot 4 keeps that value aside before a new game there, as for a named slot.
    MemoryStoreProvider stores;
    {
        GameRun run(stores);
        run.create(1, "One");
    }
    {
        stores.open("names")->flush();  // empty
        auto h = stores.open("char4");
        // Slot 4 never had a character made in it, so no name points at this value.
        h->data().set("char", Value("garbage"));
        h->flush();
    }
    GameRun run(stores);
    EXPECT_EQ(run.slotText(1), "One");
    EXPECT_EQ(run.slotText(4), "<New>");
    // The label says "<New>", yet choosing the slot still looks at what its store holds and keeps
    // that before offering a new game.
    run.select(4);
    ASSERT_TRUE(run.showing("characterScreen"));
    EXPECT_EQ(stores.open("char4.damaged")->data().get("char"), Value("garbage"));
}

TEST(Slots, EachDamagedValueIsKeptAsideOnceHoweverOftenItIsFound) {
    // Names of the wrong kind are found again at every start until a save writes the names anew, and an
    // unreadable record each time its slot is chosen until a new game there is played.
    MemoryStoreProvider stores;
    auto spoil = [&](const std::string& store, const std::string& key, const Value& v) {
        auto h = stores.open(store);
        h->data().set(key, v);
        h->flush();
    };
    auto kept = [&](const std::string& store) { return stores.open(store + ".damaged")->data().entries().size(); };
    spoil("names", "ver", Value(int32_t{7}));
    spoil("names", "name1", Value(int32_t{42}));
    spoil("char3", "char", Value("garbage"));
    for (int start = 0; start < 3; ++start) {
        GameRun run(stores);
        run.select(3);
        ASSERT_TRUE(run.showing("characterScreen"));
    }
    EXPECT_EQ(kept("names"), 1u);
    EXPECT_EQ(kept("char3"), 1u);
    // Another damaged value joins the one kept.
    spoil("names", "name2", Value(true));
    spoil("char3", "char", Value(int32_t{7}));
    for (int start = 0; start < 2; ++start) {
        GameRun run(stores);
        run.select(3);
    }
    EXPECT_EQ(kept("names"), 2u);
    EXPECT_EQ(kept("char3"), 2u);
}

TEST(Slots, IndexDamageIsFoundSalvagedAndTheBackupStillOffered) {
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    twoCharacters(db);
    int indexPage = 0;
    {
        RawDb r(db);
        // Slot 1's record is spoilt, so that choosing it must offer its backup.
        std::string b = r.blob("char1");
        b[b.size() / 2] ^= 0x01;
        r.put("char1", b);
        // SQLite makes this index for a uniqueness rule on the table. Without such an index the
        // query gives -1, and the check below stops the test before any byte is written.
        indexPage = r.count("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_stores_1'");
        // Moves the contents of the write-ahead log into the main file; otherwise the direct edit
        // below could be hidden by newer pages in the log. The first column of the answer is 0
        // when the checkpoint was not blocked.
        ASSERT_EQ(r.count("PRAGMA wal_checkpoint(TRUNCATE)"), 0);
    }
    ASSERT_GT(indexPage, 0);
    {
        // The backup's key in the index names another store: looked up by name, the backup is not found,
        // and quick_check sees nothing wrong.
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        std::string page(4096, '\0');
        // Pages are numbered from 1 and taken as 4096 bytes, so page 3, for example, begins at
        // byte 8192.
        f.seekg((indexPage - 1) * 4096);
        f.read(page.data(), 4096);
        std::size_t at = page.find("charb1");
        ASSERT_NE(at, std::string::npos);
        // The digit is five bytes into "charb1", so the key becomes "charb7" in the index while
        // the table row keeps its name. The changed key still sorts between "char2" and "names",
        // so the index stays in order.
        f.seekp((indexPage - 1) * 4096 + static_cast<std::streamoff>(at) + 5);
        f.put('7');
    }
    SqliteStoreProvider stores(db);
    EXPECT_FALSE(stores.movedAside().empty());
    GameRun run(stores);
    const std::string notice = run.p.at("loadScreen/savetb").text;
    EXPECT_NE(notice.find("damaged"), std::string::npos) << notice;
    // Slot 1 is listed among the characters although its record was spoilt: the row itself was
    // recovered, and the damage to its contents shows only when the slot is chosen.
    EXPECT_NE(notice.find("Recovered: characters in slots 1, 2, backups of slots 1, slot names."), std::string::npos)
        << notice;
    EXPECT_EQ(run.slotText(1), "One");
    run.select(1);
    ASSERT_TRUE(run.showing("restoreScreen"));
    run.p.release("restoreScreen/r");
    run.select(1);
    ASSERT_TRUE(run.inPlay());
    EXPECT_EQ(run.game.player->cash, 111);
    run.game.Save(false, true);
    RawDb r(db);
    // After the manual save there must be one backup row: the save has to find the recovered row
    // and replace it, not add a second with the same name.
    EXPECT_EQ(r.count("SELECT count(*) FROM stores WHERE name = 'charb1'"), 1);
    EXPECT_EQ(r.count("SELECT count(*) FROM stores WHERE name LIKE 'char1.damaged-%'"), 1);
}

TEST(Slots, WithoutASaveFileTheSlotScreenSaysThatNothingIsKept) {
    MemoryStoreProvider stores;
    // Set before the game is built, since the notice is already on the slot screen when the run
    // starts.
    stores.state.trouble = StoreStatus::Trouble::Unavailable;  // what the app runs on when the file cannot be opened
    GameRun run(stores);
    EXPECT_EQ(run.p.at("loadScreen/savetb").text,
              "Progress is not being saved: the save file cannot be opened. Nothing of this run will be kept.");
    run.create(1, "Brief");
    run.p.frames(1);
    EXPECT_EQ(run.p.at("mainScreen/overlay/savetb").text, run.p.at("loadScreen/savetb").text);
}

TEST(Slots, AnAscendedCharacterLoadsAndKeepsItsRecordWhileTheNamesCannotBeWritten) {
    // All flags set ascends in the reading of the flags; all but the final meta ascends at the load's
    // first award call.
    struct Case { const char* what; std::size_t done; } cases[] = {{"every flag", 108},
                                                                  {"all but the final meta", 107}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyStores stores;
        {
            GameRun run(stores);
            run.create(6, "Ascended");
        }
        {
            auto h = stores.inner.open("char6");
            auto flags = makeArray(Array(108, Value(false)));
            // With 107 done, elements 0 to 106 are set and only element 107, the final meta, stays
            // false.
            for (std::size_t i = 0; i < c.done; ++i) (*flags)[i] = Value(true);
            h->data().get("char").record()->set("achs", Value(flags));
            h->flush();
        }
        GameRun run(stores);
        // Set after the start, so the game has read the names normally and only the writes that
        // come with loading fail.
        stores.failFlush = {"names"};
        run.select(6);
        ASSERT_TRUE(run.inPlay());
        EXPECT_FALSE(run.game.loading);
        EXPECT_TRUE(run.p.logged("disk full writing names"));
        // The ascension counts in memory even though its write failed, and the character is in
        // play all the same.
        EXPECT_EQ(run.game.asc, 1);
        auto rec = storedRecord(stores, "char6");
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->get("mname"), Value("Ascended"));
        EXPECT_FALSE(stores.inner.flushed("char6.damaged")) << "a readable record is not put aside";
        // The names store stays open, so the first save once it can be written again records the ascension.
        stores.failFlush.clear();
        // An ordinary save is enough: it writes the names along with the record, including the
        // flag that could not be stored before.
        run.game.Save();
        auto names = stores.inner.flushed("names");
        ASSERT_TRUE(names && names->get("ascs").isArray());
        EXPECT_EQ((*names->get("ascs").array())[6], Value(int32_t{1}));
        EXPECT_EQ(names->get("name6"), Value("Ascended"));
    }
}

namespace {

// Awards on one tick of the burst; every other tick does nothing.
struct AwardingChar : Char {
    using Char::Char;
    long ticks = 0;
    // Does not call the base version, so the ticks do no other work. The award comes on the second
    // tick so that most of the burst still lies ahead when the names write fails.
    void Update() override {
        if (++ticks == 2) mgr.amgr->AddAch("Explore Goldshire");
    }
};

}  // namespace

TEST(Slots, TheLastAwardInsideABurstWhileTheNamesCannotBeWrittenLetsTheBurstRunOn) {
    FaultyStores stores;
    GameRun run(stores);
    run.create(1, "Climber");
    ASSERT_TRUE(run.inPlay());
    Main& g = run.game;
    // The same character, loaded again as one that awards.
    auto c = std::make_shared<AwardingChar>("", "", "", "", g, true);
    g.player = c;
    // The load is called directly here, not through the slot screen, so the flag has to be raised
    // and lowered by hand around it.
    g.loading = true;
    c->Load(*storedRecord(stores, "char1"));
    g.loading = false;
    // The catalogue read again with every flag but the final meta's: the next award brings it.
    g.amgr->Init();
    auto flags = makeArray(Array(108, Value(true)));
    (*flags)[107] = Value(false);
    g.amgr->LoadAchs(Value(flags));
    stores.failFlush = {"names"};
    const double t = run.p.clk.ms;
    run.p.frameAt(t + 500);
    // A jump of 500 ms is worked off as ten ticks of 50 ms within one frame. The award falls on
    // the second, so the other eight must still run after the failed write; 50 ms more later gives
    // the eleventh.
    EXPECT_EQ(c->ticks, 10) << "the failing write does not end the burst";
    EXPECT_TRUE(g.amgr->Find("Complete all other achievements")->done);
    EXPECT_EQ(g.asc, 1);
    EXPECT_TRUE(run.p.logged("disk full writing names"));
    // The character's own record is written although the names store refuses, so the final flag is
    // already stored there.
    EXPECT_EQ((*storedRecord(stores, "char1")->get("achs").array())[107], Value(true)) << "the award's save";
    run.p.frameAt(t + 500);  // no time has passed: no tick runs
    EXPECT_EQ(c->ticks, 10);
    run.p.frameAt(t + 550);
    EXPECT_EQ(c->ticks, 11);
}

TEST_F(TwoSlots, AStoreThatCannotBeOpenedIsNeitherRestoredNorStartedAgain) {
    // Slot 1 has a backup that could be restored, slot 2 none that could stop a new game.
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const std::string name = "char" + std::to_string(n);
        auto before = storedRecord(stores, name);
        ASSERT_TRUE(before);
        // Only the slot's own store fails here; slot 1's backup can still be read. It must not be
        // offered all the same: a store that cannot be opened may hold a perfectly good record,
        // which a restore or a new game would replace.
        stores.failOpen = {name};
        run->select(n);
        EXPECT_FALSE(game().player);
        EXPECT_FALSE(game().loading);
        EXPECT_TRUE(run->showing("loadScreen"));
        EXPECT_FALSE(run->showing("restoreScreen"));
        EXPECT_FALSE(run->showing("characterScreen"));
        // Lifted before the comparison, which has to open the same store to read the record.
        stores.failOpen.clear();
        EXPECT_EQ(*storedRecord(stores, name), *before);
    }
    run->select(2);
    ASSERT_TRUE(run->inPlay());
    EXPECT_EQ(game().player->mname, "Two");
}
