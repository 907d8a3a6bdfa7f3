// The game killed at random moments of a catch-up burst, in which every kill saves: the database stays whole
// and the slot always loads to a complete save point, never older than the last finished frame.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "GameFixture.h"
#include "character/StateMgr.h"
#include "platform/SqliteStore.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;
using namespace tv::testing;

namespace {

// The character's own tick, fighting in Grind mode; every kill saves. `gold`, which play never changes, is
// made to follow the kills, so a record that mixed two save points would show it.
struct CountingChar : Char {
    using Char::Char;
    void Kill(Enemy& e) override {
        for (const auto& slot : enemies)
            if (slot.get() == &e) gold = kills + 1;
        Char::Kill(e);
    }
};

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string out = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return out;
}

// The child: continues (or starts) the character of slot 1 and runs bursts of ticks, one frame each, reporting
// the kills on disk after every finished frame. Never returns.
[[noreturn]] void play(const std::string& db, int out, unsigned seed) {
    std::mt19937 r(seed);
    SqliteStoreProvider stores(db);
    GameRun run(stores);
    Main& game = run.game;
    if (run.slotText(1) == "<New>") {
        run.create(1, "Burst");
    } else {
        run.select(1);
    }
    if (!game.player) _exit(2);
    // The same character, loaded again as one that counts.
    auto c = std::make_shared<CountingChar>("", "", "", "", game, true);
    game.player = c;
    game.loading = true;
    c->Load(*storedRecord(stores, "char1"));
    game.loading = false;
    c->stmgr->Grind();
    double now = run.p.clk.ms;
    for (;;) {
        stores.beginFrame();
        now += 50.0 * (1 + r() % 72000);  // up to an hour of ticks in one frame
        run.p.frameAt(now);
        if (!stores.endFrame()) _exit(3);
        int32_t k = c->kills;
        if (write(out, &k, sizeof k) != sizeof k) _exit(4);
    }
}

}  // namespace

TEST(Reliability, KilledInACatchUpBurstTheSlotLoadsToAWholeSavePoint) {
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    std::mt19937 rng(11);
    int32_t lastLoaded = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        unsigned seed = static_cast<unsigned>(rng());
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            play(db, fds[1], seed);
        }
        close(fds[1]);
        int32_t committed = -1;
        auto drain = [&](int timeoutMs) {
            pollfd pfd{fds[0], POLLIN, 0};
            while (poll(&pfd, 1, timeoutMs) > 0) {
                int32_t v;
                if (read(fds[0], &v, sizeof v) != sizeof v) return;
                committed = v;
                timeoutMs = 0;
            }
        };
        drain(20000);  // the first finished frame
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 60000);
        while (std::chrono::steady_clock::now() < until) drain(1);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended by itself: " << WEXITSTATUS(status);
        drain(100);
        close(fds[0]);
        ASSERT_GE(committed, 0);

        EXPECT_EQ(integrity(db), "ok");
        SqliteStoreProvider stores(db);
        EXPECT_TRUE(stores.movedAside().empty());
        auto rec = storedRecord(stores, "char1");
        ASSERT_TRUE(rec);
        EXPECT_EQ(keysOf(*rec), unequippedRecordKeys());
        const int32_t kills = *rec->get("kills").asInt();
        EXPECT_GE(kills, committed);  // never older than the last finished frame
        EXPECT_GE(kills, lastLoaded);
        EXPECT_EQ(*rec->get("gold").asInt(), kills);  // one save point, not a mix of two
        GameRun run(stores);
        EXPECT_EQ(run.slotText(1), "Burst");
        run.select(1);
        ASSERT_TRUE(run.inPlay());
        EXPECT_EQ(run.game.player->kills, kills);
        lastLoaded = kills;
    }
    EXPECT_GT(lastLoaded, 20);
}

namespace {

// A character made in slot 1 of a fresh save file, fighting in its start zone.
void startFighting(GameRun& run) {
    run.create(1, "Steady");
    run.game.player->stmgr->Grind();
}

std::string notice(GameRun& run) { return run.p.at("mainScreen/overlay/savetb").text; }

}  // namespace

TEST(Reliability, AWriteLockThroughCatchUpFramesPutsTheSavesOffAndTheNewestLands) {
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    SqliteStoreProvider stores(db);
    GameRun run(stores);
    startFighting(run);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Two frames of ten minutes each, every kill saving: no save waits on the lock, so none fails either.
    const int32_t before = run.game.player->kills;
    double now = run.p.clk.ms;
    for (int frame = 0; frame < 2; ++frame) {
        stores.beginFrame();
        now += 10 * 60 * 1000.0;
        run.p.frameAt(now);
        EXPECT_FALSE(stores.endFrame());
    }
    EXPECT_GT(run.game.player->kills, before);
    EXPECT_FALSE(run.p.logged("GOT THE SAVE ERROR"));
    EXPECT_EQ(notice(run), "Progress is not being saved: another program is using the save file. Trying again.");

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    stores.beginFrame();
    run.p.frameAt(now);
    EXPECT_TRUE(stores.endFrame());
    run.p.frameAt(now);
    EXPECT_EQ(notice(run), "");
    SqliteStoreProvider again(db);
    EXPECT_EQ(storedRecord(again, "char1")->get("kills"), Value(run.game.player->kills));
}

namespace {

bool says(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// In the child, on a save file that cannot be written from start-up on: the slot screen says `why`, the
// slot loads all the same, the game says progress is not being saved, and once `mend` has ended the trouble
// the next save is written (with cash 4242) and the notice goes. `putOff`: the saves meanwhile wait rather
// than fail. Returns the number of the step that failed, 0 when none did.
int troubledRun(const std::string& db, const char* why, bool putOff, const std::function<void()>& mend) {
    SqliteStoreProvider stores(db);
    GameRun run(stores);
    if (run.slotText(1) != "Steady") return 1;
    if (!says(run.p.at("loadScreen/savetb").text, why)) return 2;
    run.select(1);
    if (!run.inPlay()) return 3;
    run.p.frameAt(run.p.clk.ms);
    if (!says(notice(run), "Progress is not being saved")) return 4;
    if (putOff && run.p.logged("GOT THE SAVE ERROR")) return 5;
    mend();
    run.game.player->cash = 4242;
    run.game.Save();
    run.p.frameAt(run.p.clk.ms);
    if (!notice(run).empty()) return 6;
    // The file is shared again: another program can read it while the game runs on.
    sqlite3* other = nullptr;
    sqlite3_open_v2(db.c_str(), &other, SQLITE_OPEN_READONLY, nullptr);
    const int rc = sqlite3_exec(other, "SELECT count(*) FROM stores", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return rc == SQLITE_OK ? 0 : 7;
}

}  // namespace

TEST(Reliability, AFullDiskOrAReadOnlyFileOrFolderAtStartUpIsShownAndSavingResumesByItself) {
    namespace fs = std::filesystem;
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    struct Case {
        const char* what;
        const char* why;  // what the slot screen says
        bool putOff;
        // In the child: spoils the machine and returns what mends it (0: cannot be spoilt here).
        std::function<std::function<void()>(const std::string& db)> spoil;
    } cases[] = {
        // A file at its size limit fails its writes as a disk error, not always as a full disk: only the
        // start-up, which cannot even read it as it is, is sure to tell.
        {"a full disk", "the disk is full", false,
         [](const std::string&) -> std::function<void()> {
             rlimit lim{};
             getrlimit(RLIMIT_FSIZE, &lim);
             const rlim_t room = lim.rlim_cur;
             lim.rlim_cur = 0;  // not one byte more can be written
             setrlimit(RLIMIT_FSIZE, &lim);
             return [lim, room]() mutable {
                 lim.rlim_cur = room;
                 setrlimit(RLIMIT_FSIZE, &lim);
             };
         }},
        // SQLite cannot make the log and its index beside the file: the file is read without them.
        {"a read-only folder", "read-only", true,
         [readOnly](const std::string& db) -> std::function<void()> {
             if (geteuid() == 0 && !dropPermissionOverride()) return nullptr;
             const std::string folder = fs::path(db).parent_path().string();
             fs::permissions(folder, readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
             return [folder] { fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add); };
         }},
        {"a read-only file", "read-only", true,
         [readOnly](const std::string& db) -> std::function<void()> {
             if (geteuid() == 0 && !dropPermissionOverride()) return nullptr;
             fs::permissions(db, readOnly);
             return [db, readOnly] {
                 for (const char* f : {"", "-wal", "-shm"})
                     if (fs::exists(db + f)) fs::permissions(db + f, readOnly | fs::perms::owner_write);
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string db = dir.file("saves.db");
        {
            SqliteStoreProvider stores(db);
            GameRun run(stores);
            startFighting(run);
        }
        int code = inChild([&] {
            std::function<void()> mend = c.spoil(db);
            return mend ? troubledRun(db, c.why, c.putOff, mend) : 10;
        });
        EXPECT_EQ(code, 0) << "the step that failed";
        SqliteStoreProvider stores(db);
        EXPECT_EQ(storedRecord(stores, "char1")->get("cash"), Value(int32_t{4242}));
    }
}
