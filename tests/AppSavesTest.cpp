// The real game and its save file, process against process: one running copy per save file, a second one
// ending before it touches the saves or the debug log, and a run whose last commit fails telling the player,
// with the reason, before its window closes.
#include <gtest/gtest.h>

#ifdef TOLVAREN_EXE

#include <sqlite3.h>

#include "GameFixture.h"
#include "ProcessFixture.h"
#include "platform/SqliteStore.h"

using namespace tv;
using namespace tv::testing;

namespace {

// A save file holding one character, in slot 1.
void oneCharacter(const std::string& db, const std::string& name) {
    SqliteStoreProvider stores(db);
    GameRun run(stores);
    run.create(1, name);
}

// A copy of the game started by the test, killed at the end of the test if it is still running.
struct Copy {
    pid_t pid = -1;
    ~Copy() { end(); }
    void end() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

bool endedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

}  // namespace

TEST(OneCopy, ASecondCopyOnTheSameSavesEndsWithItsMessageAndAKilledFirstLetsGo) {
    // The saves named by the option, by the environment, or the default ones in the user data folder.
    for (const std::string how : {"--db", "TOLVAREN_DB", "default"}) {
        SCOPED_TRACE(how);
        TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        const fs::path data = tmp.path / "Tolvaren" / "Tolvaren";
        fs::create_directories(data);
        std::string db = (tmp.path / "mine.db").string();
        std::vector<std::string> args = {TOLVAREN_EXE, "--leaderboard", "none"};
        std::vector<std::string> add = quietGame(tmp.path);
        add.push_back("SDL_VIDEODRIVER=offscreen");
        if (how == "--db") {
            args.insert(args.end(), {"--db", db});
        } else if (how == "TOLVAREN_DB") {
            add.push_back("TOLVAREN_DB=" + db);
        } else {
            db = (data / "saves.db").string();
        }
        oneCharacter(db, "Keeper");
        const std::vector<std::string> env = environment(DisplayVars, add);
        auto start = [&](const std::string& out, long frames) {
            std::vector<std::string> a = args;
            a.insert(a.end(), {"--quit-after-frames", std::to_string(frames)});
            return spawn(a, env, tmp.path / out);
        };
        // A copy run for a few frames, to its end: its output.
        auto briefly = [&](const std::string& out, int& status) {
            if (!waitFor(start(out, 5), 60, status)) return "did not end by itself: " + slurp(tmp.path / out);
            return slurp(tmp.path / out);
        };

        Copy first;
        first.pid = start("first.txt", 1000000);
        ASSERT_TRUE(waitForFile(tmp.path / "first.txt", 60, "saves: locked")) << slurp(tmp.path / "first.txt");
        const std::string saves = slurp(db), wal = slurp(db + "-wal"), log = slurp(data / "debug.log");
        ASSERT_NE(log.find("saves: " + db), std::string::npos) << log;

        int status = 0;
        std::string said = briefly("second.txt", status);
        EXPECT_TRUE(endedWith(status, 1)) << said;
        EXPECT_NE(said.find("Tolvaren is already running with these saves (" + db + ")."), std::string::npos) << said;
        EXPECT_EQ(slurp(db), saves);
        EXPECT_EQ(slurp(db + "-wal"), wal);
        EXPECT_EQ(slurp(data / "debug.log").compare(0, log.size(), log), 0) << "the first copy's debug log was touched";

        if (how == "--db") {
            // Other saves beside them are another game: it runs, and keeps out of the first copy's debug log.
            said = runToEnd({TOLVAREN_EXE, "--leaderboard", "none", "--db", (tmp.path / "other.db").string(),
                             "--quit-after-frames", "5"},
                            env, tmp.path / "other.txt", status);
            EXPECT_TRUE(endedWith(status, 0)) << said;
            EXPECT_NE(said.find("debug log: another copy of the game is writing"), std::string::npos) << said;
            EXPECT_EQ(slurp(data / "debug.log").compare(0, log.size(), log), 0) << "the first copy's debug log was touched";
        }

        // Killed, the first copy lets go of the saves by itself.
        first.end();
        said = briefly("third.txt", status);
        EXPECT_TRUE(endedWith(status, 0)) << said;
        EXPECT_NE(said.find("saves: locked"), std::string::npos) << said;
    }
}

#endif  // TOLVAREN_EXE
