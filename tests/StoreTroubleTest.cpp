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

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "SaveFileFixture.h"
#include "platform/DebugLog.h"

using namespace tv;
using namespace tv::testing;
namespace fs = std::filesystem;

namespace {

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
            EXPECT_NE(slotNotice(run).find("Some saves cannot be read now;"), std::string::npos) << slotNotice(run);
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

            // Once the file is free, choosing the slot again reads it, and saving works as ever.
            mend();
            run.select(2);
            ASSERT_TRUE(run.inPlay());
            EXPECT_EQ(run.game.player->mname, "Two");
            run.game.Save(false, true);
            EXPECT_FALSE(run.p.logged("GOT THE SAVE ERROR"));
            // Not held for this run alone: another program can write the file meanwhile.
            sqlite3* other = nullptr;
            sqlite3_open(db.c_str(), &other);
            EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
        }
        SqliteStoreProvider stores(db);
        GameRun run(stores);
        EXPECT_EQ(run.slotText(1), "One");
        EXPECT_EQ(run.slotText(2), "Two");
        EXPECT_EQ(run.slotText(3), "<New>");
        EXPECT_EQ(storedRecord(stores, "char1")->get("mname"), Value("One"));
    }
}

TEST(StoreTrouble, ASchemaFoundDamagedWhenLookedAtAgainLeavesTheSlotsUnreadable) {
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    twoCharacters(db);
    const std::string sound = bytesOf(db);
    std::string spoilt = sound;
    const std::size_t at = spoilt.find("CREATE TABLE stores");
    ASSERT_NE(at, std::string::npos);
    ASSERT_LT(at, 4096u);
    spoilt[at + 5] = 'X';  // the table's own definition no longer parses
    auto held = std::make_shared<Holder>(db);
    SqliteStoreProvider stores(db);
    GameRun run(stores);
    ASSERT_EQ(run.slotText(1), "<Unreadable>");
    // While it is held, the schema is spoilt; once it is free, a look again finds it damaged: the slots stay
    // unreadable, and the file is neither written nor moved (its repair waits for the next start).
    std::ofstream(db, std::ios::binary | std::ios::trunc) << spoilt;
    held.reset();
    run.select(1);
    EXPECT_TRUE(run.showing("loadScreen"));
    EXPECT_EQ(run.slotText(1), "<Unreadable>");
    EXPECT_TRUE(stores.movedAside().empty());
    EXPECT_EQ(bytesOf(db), spoilt);
    std::ofstream(db, std::ios::binary | std::ios::trunc) << sound;
    run.select(1);
    ASSERT_TRUE(run.inPlay());
    EXPECT_EQ(run.game.player->mname, "One");
}

TEST(StoreTrouble, ATruncatedFileGivesBackEveryRecordItsPagesHold) {
    TempFolder dir;
    const std::string model = dir.file("model.db");
    std::map<std::string, std::string> blobs;  // every store's stored bytes
    {
        SqliteStoreProvider stores(model);
        for (int n = 1; n <= 10; ++n)
            for (const std::string kind : {"char", "charb"}) {
                auto s = stores.open(kind + std::to_string(n));
                s->data().set("n", int32_t(n));
                s->data().set("bulk", std::string(1500, static_cast<char>('a' + n)));
                s->flush();
                blobs[kind + std::to_string(n)] = encodeStoreBlob(s->data());
            }
    }
    const std::string whole = bytesOf(model);
    ASSERT_EQ(whole.size() % 4096, 0u);
    const std::size_t pages = whole.size() / 4096;
    for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{4}, pages / 2}) {
        SCOPED_TRACE(std::to_string(cut) + " pages short");
        const std::string db = dir.file("saves" + std::to_string(cut) + ".db");
        const std::string kept = whole.substr(0, whole.size() - cut * 4096);
        std::ofstream(db, std::ios::binary) << kept;
        SqliteStoreProvider stores(db);
        ASSERT_FALSE(stores.movedAside().empty());
        EXPECT_EQ(bytesOf(stores.movedAside()), kept) << "the damaged file is kept as it was";
        int intact = 0;
        for (const auto& [name, blob] : blobs) {
            // A record whose bytes are all still in the file (each fits in one page) comes back whole.
            const bool there = kept.find(blob.substr(0, blob.size() - 4)) != std::string::npos;
            auto s = stores.open(name);
            if (there) {
                ++intact;
                EXPECT_EQ(encodeStoreBlob(s->data()), blob) << name;
            } else {
                EXPECT_TRUE(s->data().entries().empty()) << name;
            }
        }
        EXPECT_GT(intact, 0);
        EXPECT_EQ(static_cast<std::size_t>(intact), stores.status().recovered.size());
    }
}

TEST(StoreTrouble, ASalvageThatCannotReadLeavesTheDamagedFileAndShowsNoSlotEmpty) {
    TempFolder dir;
    const std::string model = dir.file("model.db");
    twoCharacters(model);
    misnameSlotTwo(model);
    const std::string db = dir.file("saves.db");
    FaultVfs vfs;
    fs::copy_file(model, db);
    vfs.resetCounts();
    { SqliteStoreProvider counted(db); }
    const int reads = vfs.count(FaultVfs::Op::Read);
    ASSERT_GT(reads, 5);
    for (int n = 1; n <= reads; ++n) {
        SCOPED_TRACE("reads fail from the " + std::to_string(n) + "th on");
        for (const auto& e : fs::directory_iterator(dir.path))
            if (e.path().filename().string().rfind("saves.db", 0) == 0) fs::remove(e.path());
        fs::copy_file(model, db);
        vfs.fail(FaultVfs::Op::Read, n, EIO, true);
        {
            SqliteStoreProvider stores(db);
            GameRun run(stores);
            for (int slot : {1, 2}) {
                const std::string text = run.slotText(slot);
                EXPECT_TRUE(text == (slot == 1 ? "One" : "Two") || text == "<Unreadable>") << text;
            }
            if (stores.movedAside().empty()) {
                EXPECT_EQ(bytesOf(db), bytesOf(model)) << "the damaged file stays as it is";
            }
            vfs.clear();
        }
        // The next start reads both characters; the slot screen itself is looked at once, after the last.
        SqliteStoreProvider stores(db);
        EXPECT_EQ(storedRecord(stores, "char1")->get("mname"), Value("One"));
        EXPECT_EQ(storedRecord(stores, "char2")->get("mname"), Value("Two"));
        if (n < reads) continue;
        GameRun run(stores);
        EXPECT_EQ(run.slotText(1), "One");
        EXPECT_EQ(run.slotText(2), "Two");
        run.select(2);
        ASSERT_TRUE(run.inPlay());
        EXPECT_EQ(run.game.player->mname, "Two");
    }
}

TEST(StoreTrouble, RowsThatOnlyAKeptCopyHoldsComeBack) {
    // An earlier run moved the damaged file aside but could not write what it recovered: the live file is
    // empty and the kept copy holds both characters.
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    twoCharacters(db);
    fs::rename(db, db + ".damaged-20260101-120000");
    {
        SqliteStoreProvider stores(db);
        GameRun run(stores);
        EXPECT_EQ(run.slotText(1), "One");
        EXPECT_EQ(run.slotText(2), "Two");
        EXPECT_NE(slotNotice(run).find("saves.db.damaged-20260101-120000"), std::string::npos) << slotNotice(run);
    }
    // Written back for good: the next start finds them in the file itself and says nothing.
    SqliteStoreProvider stores(db);
    GameRun run(stores);
    EXPECT_EQ(run.slotText(2), "Two");
    EXPECT_EQ(slotNotice(run), "");
}

TEST_F(PlayingOnFaultyDisk, WhileCommitsFailAFrameTriesOnceAndEverySaveLearnsOfIt) {
    vfs->fail(FaultVfs::Op::Write, 1, EIO, true);
    for (int frame = 0; frame < 3; ++frame) {
        const int kills = run->game.player->kills, failures = vfs->failures();
        const auto logged = std::count(run->p.log.begin(), run->p.log.end(), "GOT THE SAVE ERROR");
        EXPECT_FALSE(this->frame(30 * 60 * 1000.0));
        EXPECT_GT(run->game.player->kills, kills + 10);
        EXPECT_EQ(vfs->failures() - failures, 1) << "one attempt in the frame";
        // The first frame's saves are grouped and its end fails; from then on every save of a burst learns of it.
        const auto errors = std::count(run->p.log.begin(), run->p.log.end(), "GOT THE SAVE ERROR") - logged;
        if (frame == 0) {
            EXPECT_EQ(errors, 0);
        } else {
            EXPECT_GE(errors, run->game.player->kills - kills);  // every kill saves, and so do level-ups
        }
    }
    vfs->clear();
    EXPECT_TRUE(this->frame(50));
    EXPECT_EQ(storedRecord(*stores, "char1")->get("kills"), Value(run->game.player->kills));
}

TEST(StoreTrouble, ASaveAskedForIsCommittedAtOnceOrSaysWhyNot) {
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    twoCharacters(db);
    SqliteStoreProvider stores(db);
    GameRun run(stores);
    run.select(1);
    ASSERT_TRUE(run.inPlay());
    auto onDisk = [&] {
        SqliteStoreProvider other(db);
        return *storedRecord(other, "char1")->get("cash").asInt();
    };
    stores.beginFrame();
    run.game.player->cash = 1234;
    run.p.release("mainScreen/overlay/otherPanel/saveb");
    EXPECT_TRUE(stores.commitNow());
    EXPECT_EQ(onDisk(), 1234) << "inside the frame, before its end";
    {
        sqlite3* other = nullptr;
        sqlite3_open(db.c_str(), &other);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        run.game.player->cash = 5678;
        run.p.release("mainScreen/overlay/otherPanel/saveb");
        EXPECT_FALSE(stores.commitNow());
        EXPECT_EQ(stores.status().trouble, StoreStatus::Trouble::Locked);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    EXPECT_TRUE(stores.commitNow());
    EXPECT_EQ(onDisk(), 5678);
    stores.endFrame();
}

TEST(StoreTrouble, ARecoveryThatGaveUpOrWaitsForItsRepairSaysSo) {
    struct Case {
        StoreStatus status;
        const char* says;
    } cases[] = {
        {{StoreStatus::Trouble::None, "/saves/saves.db.damaged-1", {"char1"}, false, true},
         "The save file was damaged and is kept as saves.db.damaged-1. Recovered: characters in slots 1. The recovery "
         "stopped after 100,000 unreadable rows: there may be more."},
        {{StoreStatus::Trouble::Failing, "", {"char2", "names"}, true, false},
         "The save file is damaged and cannot be repaired yet. Read from it: characters in slots 2, slot names."},
        // Runs of three or more slots are written as a range, so that ten of them fit beside the other notices.
        {{StoreStatus::Trouble::None, "/saves/saves.db.damaged-1",
          {"char1", "char2", "char4", "char5", "char6", "char7", "char9", "charb1", "charb2", "charb3", "charb4",
           "charb5", "charb6", "charb7", "charb8", "charb9", "charb10"}},
         "Recovered: characters in slots 1, 2, 4-7, 9, backups of slots 1-10."},
    };
    for (const auto& c : cases) {
        MemoryStoreProvider stores;
        stores.state = c.status;
        GameRun run(stores);
        EXPECT_NE(slotNotice(run).find(c.says), std::string::npos) << slotNotice(run);
    }
}

TEST_F(PlayingOnFaultyDisk, ADiskMountedReadOnlyIsReadOnlyNotFailing) {
    vfs->fail(FaultVfs::Op::Write, 1, EROFS, true);
    EXPECT_FALSE(frame(30 * 60 * 1000.0));
    EXPECT_FALSE(frame(30 * 60 * 1000.0));
    EXPECT_EQ(stores->status().trouble, StoreStatus::Trouble::ReadOnly);
    EXPECT_FALSE(run->p.logged("GOT THE SAVE ERROR")) << "the saves wait, as for a read-only file";
    EXPECT_EQ(vfs->failures(), 2) << "one attempt a frame";
    EXPECT_EQ(run->p.at("mainScreen/overlay/savetb").text,
              "Progress is not being saved: the save file is read-only. Trying again.");
    vfs->clear();
    EXPECT_TRUE(frame(0));
    EXPECT_EQ(storedRecord(*stores, "char1")->get("kills"), Value(run->game.player->kills));
}

TEST(StoreTrouble, ASalvageThatGivesUpSaysSo) {
    // The index cannot be read, so nothing tells how far the table goes, and its last page is gone.
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    {
        SqliteStoreProvider stores(db);
        for (int n = 1; n <= 10; ++n) {
            auto s = stores.open("char" + std::to_string(n));
            s->data().set("bulk", std::string(1500, 'x'));
            s->flush();
        }
    }
    int indexPage = 0;
    {
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_stores_1'", -1, &s,
                           nullptr);
        if (sqlite3_step(s) == SQLITE_ROW) indexPage = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(h);
    }
    ASSERT_GT(indexPage, 1);
    std::string bytes = bytesOf(db);
    std::fill_n(bytes.begin() + (indexPage - 1) * 4096, 4096, '\0');
    bytes.resize(bytes.size() - 4096);
    std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;
    MemoryStoreProvider shown;  // the slot screen of the run, told what the salvage found
    {
        std::vector<std::string> log;
        setDebugLogSink([&log](const std::string& l) { log.push_back(l); });
        SqliteStoreProvider stores(db);
        setDebugLogSink(nullptr);
        ASSERT_TRUE(stores.status().salvageCut);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return l.find("salvage stopped after 100000 unreadable rows") != std::string::npos;
        }));
        shown.state = stores.status();
    }
    GameRun run(shown);
    EXPECT_NE(slotNotice(run).find("The recovery stopped after 100,000 unreadable rows"), std::string::npos)
        << slotNotice(run);
}
