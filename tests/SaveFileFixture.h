#pragma once
// Save files made and spoilt for the tests of the on-disk store in trouble.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "GameFixture.h"
#include "character/StateMgr.h"
#include "platform/FaultVfs.h"
#include "platform/SqliteStore.h"

namespace tv::testing {

inline std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Characters "One" in slot 1 and "Two" in slot 2 of a save file, each saved by its first zone entry.
inline void twoCharacters(const std::string& db) {
    SqliteStoreProvider stores(db);
    {
        GameRun run(stores);
        run.create(1, "One");
    }
    GameRun run(stores);
    run.create(2, "Two");
}

// The index of the stores table names slot 2's store wrongly: start-up finds the file damaged (integrity_check)
// and salvages every row from the table itself.
inline void misnameSlotTwo(const std::string& db) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_stores_1'", -1, &s, nullptr);
    const int page = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_finalize(s);
    sqlite3_close(h);
    ASSERT_GT(page, 0);
    std::string bytes = bytesOf(db);
    const std::size_t at = bytes.find("char2", static_cast<std::size_t>(page - 1) * 4096);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] = '7';
    std::ofstream(db, std::ios::binary) << bytes;
}

// Slot 1 of two characters in play, fighting, its saves going through a file system that fails on cue.
struct PlayingOnFaultyDisk : ::testing::Test {
    TempFolder dir;
    std::string db = dir.file("saves.db");
    std::unique_ptr<FaultVfs> vfs;
    std::unique_ptr<SqliteStoreProvider> stores;
    std::unique_ptr<GameRun> run;
    double now = 0;
    void SetUp() override {
        twoCharacters(db);
        vfs = std::make_unique<FaultVfs>();
        stores = std::make_unique<SqliteStoreProvider>(db);
        run = std::make_unique<GameRun>(*stores);
        run->select(1);
        ASSERT_TRUE(run->inPlay());
        run->game.player->stmgr->Grind();
        now = run->p.clk.ms;
    }
    void TearDown() override {
        run.reset();
        stores.reset();
        vfs.reset();
    }
    // One frame making up `ms` of play; the commit at its end says how it went.
    bool frame(double ms) {
        stores->beginFrame();
        now += ms;
        run->p.frameAt(now);
        return stores->endFrame();
    }
};

}  // namespace tv::testing
