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

TEST(LastCommit, AnExitThatCannotSaveTellsThePlayerWhyBeforeTheWindowCloses) {
    const std::string server = findProgram("Xvfb");
    for (const char* tool : {"Xvfb", "xdotool"})
        ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing (scripts/setup.sh installs it)";
    // The Exit button, and closing the window (the request to quit that the desktop sends).
    for (const bool button : {true, false}) {
        SCOPED_TRACE(button ? "the Exit button" : "the window closed");
        TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        VirtualDisplay xvfb(server, tmp.path / "xvfb.log");
        ASSERT_FALSE(xvfb.name().empty()) << slurp(tmp.path / "xvfb.log");
        Desktop desk("DISPLAY=" + xvfb.name());
        std::vector<std::string> add = quietGame(tmp.path);
        add.push_back(desk.display);
        const std::string db = (tmp.path / "saves.db").string();
        oneCharacter(db, "Keeper");

        const fs::path shot = tmp.path / "title.bmp", out = tmp.path / "out.txt";
        Copy game;
        game.pid = spawn({TOLVAREN_EXE, "--db", db, "--leaderboard", "none", "--screenshot", shot.string(),
                          "--screenshot-frame", "125"},
                         environment(DisplayVars, add), out);
        ASSERT_TRUE(waitForFile(shot, 60)) << slurp(out);
        ASSERT_EQ(desk.run("xdotool search --sync --name '^Tolvaren$' windowfocus --sync >/dev/null"), 0);
        desk.click(desk.centre("TitleScreenAsset", 0, 0, "beginb"));
        desk.click(desk.centre("LoadScreenAsset", 0, 0, "c1s"));
        ASSERT_TRUE(waitForFile(out, 30, "Leaderboard report")) << slurp(out);  // the slot is loaded
        desk.settle();

        // Another program takes the save file's write lock while the character plays.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        if (button) {
            desk.click(desk.centre("OverlayAsset", 0, 0, "actionPanel/moreb"));
            desk.click(desk.centre("OverlayAsset", -1000, 0, "otherPanel/exitb"));  // where the More panel shows
        } else {
            ::kill(game.pid, SIGTERM);
        }
        const char* told = "Tolvaren could not save your progress: another program is using the save file.";
        EXPECT_TRUE(waitForFile(out, 30, told)) << slurp(out);
        // The game, its window with it, waits for the player to read the message box (a third down the window);
        // Return dismisses it.
        int status = 0;
        EXPECT_EQ(::waitpid(game.pid, &status, WNOHANG), 0) << "the game ended before the player was told";
        EXPECT_EQ(desk.run("sh -c 'for i in $(seq 50); do eval $(xdotool mousemove 512 256 getmouselocation --shell); "
                           "if xdotool getwindowname $WINDOW | grep -qx \"Tolvaren: progress not saved\"; then "
                           "exec xdotool windowfocus --sync $WINDOW key Return; fi; sleep 0.2; done; exit 1'"),
                  0);
        ASSERT_TRUE(waitFor(game.pid, 30, status)) << slurp(out);
        game.pid = -1;
        EXPECT_TRUE(endedWith(status, 1)) << slurp(out);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        // What was saved before is kept.
        SqliteStoreProvider saves(db);
        auto rec = storedRecord(saves, "char1");
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->get("mname"), Value("Keeper"));
    }
}

#endif  // TOLVAREN_EXE
