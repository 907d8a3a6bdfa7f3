// The disk failing under a whole session of the game: the Nth write, sync or file creation fails with EIO,
// ENOSPC or EROFS, once or from then on, for every N a session makes, on a sound save file and on a damaged one
// that start-up repairs. After each, the next start shows both characters with a whole save point no older
// than the last commit that reported done, and every commit that failed was shown to the player.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "SaveFileFixture.h"
#include "platform/DebugLog.h"

using namespace tv;
using namespace tv::testing;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int32_t committed = -1;  // the kills of the last save point a commit reported done
    int failed = 0;          // commits that reported failing
    int untold = 0;          // of those, the ones the player was not shown
};

std::string overlayNotice(GameRun& run) { return run.p.at("mainScreen/overlay/savetb").text; }

// One session: the slot screen, slot 1 loaded, frames of kills, the Save button, a catch-up burst, Exit.
Outcome session(const std::string& db) {
    Outcome out;
    SqliteStoreProvider stores(db);
    GameRun run(stores);
    run.select(1);
    if (!run.inPlay()) return out;
    Char& c = *run.game.player;
    c.stmgr->Grind();
    bool lastFailed = false;
    auto done = [&](bool ok) {
        if (ok) out.committed = c.kills;
        else ++out.failed;
        lastFailed = !ok;
    };
    double now = run.p.clk.ms;
    auto frame = [&](double ms) {
        stores.beginFrame();
        now += ms;
        run.p.frameAt(now);
        // The frame's own drawing shows how the last commit went.
        if (lastFailed && overlayNotice(run).empty()) ++out.untold;
        done(stores.endFrame());
    };
    for (int i = 0; i < 2; ++i) frame(10000);
    // The Save button, pressed inside a frame as the app delivers it: its notice says whether the save reached
    // the disk, and a save called done must be on it.
    stores.beginFrame();
    run.p.release("mainScreen/overlay/otherPanel/saveb");
    const bool saved = run.game.savePanel && run.game.savePanel->at("titletb").text == "Game Saved";
    if (saved && stores.pendingCount() != 0) ++out.untold;
    done(saved);
    done(stores.endFrame());
    frame(2 * 60 * 1000.0);
    frame(50);
    stores.beginFrame();
    run.p.release("mainScreen/overlay/otherPanel/exitb");
    done(stores.endFrame());
    return out;
}

// The next start, on a disk that works again: what its slot screen reads, and a load of slot 1.
void nextStart(const std::string& db, const Outcome& o, bool play) {
    SqliteStoreProvider stores(db);
    for (const char* name : {"char1", "char2"}) {
        auto s = stores.open(name);
        ASSERT_FALSE(s->unreadable()) << name;
        ASSERT_FALSE(s->damaged()) << name;
    }
    auto rec = storedRecord(stores, "char1");
    ASSERT_TRUE(rec);
    EXPECT_EQ(keysOf(*rec), unequippedRecordKeys());
    EXPECT_GE(*rec->get("kills").asInt(), o.committed);
    EXPECT_EQ(storedRecord(stores, "char2")->get("mname"), Value("Two"));
    if (!play) return;
    GameRun run(stores);
    ASSERT_EQ(run.slotText(1), "One");
    ASSERT_EQ(run.slotText(2), "Two");
    run.select(1);
    EXPECT_TRUE(run.inPlay());
}

// The sanitizers slow a session some twentyfold: their build takes every fourth N (and the last), the plain
// build every one.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStride = 4;
#else
constexpr int kStride = 1;
#endif

int nextN(int n, int last) { return n == last ? last + 1 : std::min(n + kStride, last); }

const char* opName(FaultVfs::Op op) {
    switch (op) {
        case FaultVfs::Op::Write: return "write";
        case FaultVfs::Op::Sync: return "sync";
        case FaultVfs::Op::Create: return "create";
        default: return "other";
    }
}

}  // namespace

TEST(StoreFaultSweep, EveryFailingWriteSyncOrCreationLeavesAWholeSavePointAndIsShown) {
    setDebugLogSink([](const std::string&) {});  // thousands of failures are logged, by design
    // In memory where the machine has a folder for it: a sync there costs nothing, and the sweep makes thousands.
    TempFolder dir(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    int sessions = 0;
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged file" : "sound file");
        const std::string model = dir.file(damaged ? "damaged.db" : "sound.db");
        twoCharacters(model);
        if (damaged) misnameSlotTwo(model);
        const std::string db = dir.file("saves.db");
        auto fresh = [&] {
            for (const auto& e : fs::directory_iterator(dir.path))
                if (e.path().filename().string().rfind("saves.db", 0) == 0) fs::remove(e.path());
            fs::copy_file(model, db);
        };
        FaultVfs vfs;
        // A counted run gives the range of N.
        fresh();
        vfs.resetCounts();
        nextStart(db, session(db), true);
        const int counted[] = {vfs.count(FaultVfs::Op::Write), vfs.count(FaultVfs::Op::Sync),
                               vfs.count(FaultVfs::Op::Create)};
        ASSERT_GT(counted[0], 10);
        ASSERT_GT(counted[1], 0);
        ASSERT_GT(counted[2], 0);
        int k = 0;
        for (FaultVfs::Op op : {FaultVfs::Op::Write, FaultVfs::Op::Sync, FaultVfs::Op::Create}) {
            for (int err : {EIO, ENOSPC, EROFS}) {
                for (bool lasting : {false, true}) {
                    for (int n = 1; n <= counted[k]; n = nextN(n, counted[k])) {
                        SCOPED_TRACE(std::string(opName(op)) + " " + std::to_string(n) + " fails with " +
                                     std::strerror(err) + (lasting ? " from then on" : " once"));
                        fresh();
                        vfs.resetCounts();
                        vfs.fail(op, n, err, lasting);
                        Outcome o = session(db);
                        vfs.clear();
                        EXPECT_EQ(o.untold, 0);
                        // The whole slot screen and a load after the first and the last N.
                        nextStart(db, o, n == 1 || n == counted[k]);
                        ++sessions;
                        if (::testing::Test::HasFailure()) {
                            setDebugLogSink(nullptr);
                            return;
                        }
                    }
                }
            }
            ++k;
        }
    }
    setDebugLogSink(nullptr);
    EXPECT_GT(sessions, 100);
}
