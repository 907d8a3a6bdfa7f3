// The save file in trouble as a real desktop makes it: held by another program, failing to read or write, cut
// short, damaged while it is repaired, in a folder that cannot be written. Whatever happens, no slot shows
// "<New>" for a character that is stored, and nothing is written over a record that was not read.
#include <gtest/gtest.h>
#include <signal.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "GameFixture.h"
#include "character/StateMgr.h"
#include "platform/FaultVfs.h"
#include "platform/SqliteStore.h"

using namespace tv;
using namespace tv::testing;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Characters "One" in slot 1 and "Two" in slot 2 of a save file, each saved by its first zone entry.
void twoCharacters(const std::string& db) {
    SqliteStoreProvider stores(db);
    {
        GameRun run(stores);
        run.create(1, "One");
    }
    GameRun run(stores);
    run.create(2, "Two");
}

// Another program that holds the save file for itself: not even read while it does.
struct Holder {
    sqlite3* h = nullptr;
    explicit Holder(const std::string& db) {
        sqlite3_open(db.c_str(), &h);
        sqlite3_exec(h, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr);
    }
    ~Holder() { sqlite3_close(h); }
};

std::string slotNotice(GameRun& run) { return run.p.at("loadScreen/savetb").text; }

}  // namespace

TEST(StoreTrouble, AFileThatCannotBeReadShowsItsSlotsUnreadableAndIsReadOnceItIsFree) {
    struct Case {
        const char* what;
        // Makes the file unreadable from outside; returns what mends it.
        std::function<std::function<void()>(const std::string& db, FaultVfs& vfs)> spoil;
    } cases[] = {
        {"held by another program",
         [](const std::string& db, FaultVfs&) -> std::function<void()> {
             auto held = std::make_shared<Holder>(db);
             return [held]() mutable { held.reset(); };
         }},
        {"failing to read",
         [](const std::string&, FaultVfs& vfs) -> std::function<void()> {
             vfs.fail(FaultVfs::Op::Read, 1, EIO, true);
             return [&vfs] { vfs.clear(); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string db = dir.file("saves.db");
        twoCharacters(db);
        const std::string before = bytesOf(db);
        FaultVfs vfs;
        std::function<void()> mend = c.spoil(db, vfs);
        {
            SqliteStoreProvider stores(db);
            GameRun run(stores);
            for (int n : {1, 2, 3}) EXPECT_EQ(run.slotText(n), "<Unreadable>") << n;
            EXPECT_NE(slotNotice(run).find("Some saves cannot be read now."), std::string::npos) << slotNotice(run);
            // Neither a character to play nor an empty slot to start: a taken slot and a free one alike.
            for (int n : {1, 3}) {
                run.select(n);
                EXPECT_TRUE(run.showing("loadScreen"));
                EXPECT_FALSE(run.showing("characterScreen"));
                EXPECT_FALSE(run.game.player);
            }
            run.p.release("loadScreen/c2d");
            run.p.release("confirmScreen/d");
            EXPECT_EQ(bytesOf(db), before) << "nothing written";

            // Once the file is free, choosing the slot again reads it.
            mend();
            run.select(2);
            ASSERT_TRUE(run.inPlay());
            EXPECT_EQ(run.game.player->mname, "Two");
        }
        SqliteStoreProvider stores(db);
        GameRun run(stores);
        EXPECT_EQ(run.slotText(1), "One");
        EXPECT_EQ(run.slotText(2), "Two");
        EXPECT_EQ(run.slotText(3), "<New>");
        EXPECT_EQ(storedRecord(stores, "char1")->get("mname"), Value("One"));
    }
}
