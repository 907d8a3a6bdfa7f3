// The lock a running copy of the game holds on its save file: a second holder finds it taken until the first
// lets go, the lock file left behind keeps no later run out, and a save folder that cannot be written still
// locks. (Two real processes, and a killed first copy: AppSavesTest.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GameFixture.h"
#include "platform/RunLock.h"

using namespace tv;
using namespace tv::testing;
namespace fs = std::filesystem;

TEST(RunLock, ASecondHolderFindsItTakenUntilTheFirstLetsGo) {
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    {
        RunLock first(db + ".lock", db);
        EXPECT_EQ(first.state(), RunLock::State::Held) << first.note();
        RunLock second(db + ".lock", db);
        EXPECT_EQ(second.state(), RunLock::State::Taken) << second.note();
    }
    EXPECT_TRUE(fs::exists(db + ".lock"));
    RunLock later(db + ".lock", db);
    EXPECT_EQ(later.state(), RunLock::State::Held) << later.note();
}

TEST(RunLock, AFolderThatCannotBeWrittenStillLocksWhatItHolds) {
    struct Case {
        const char* what;
        bool lockFile, saveFile;  // left in the folder before it was made read-only
        RunLock::State state;
        const char* locked;
    } cases[] = {
        {"a lock file left there", true, true, RunLock::State::Held, "saves.db.lock"},
        {"the save file alone", false, true, RunLock::State::Held, "saves.db"},
        {"nothing at all", false, false, RunLock::State::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string db = dir.file("saves.db");
        if (c.lockFile) std::ofstream(db + ".lock");
        if (c.saveFile) std::ofstream(db) << "saves";
        fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
        // In a child that file permissions bind: 1 the right could not be given up, 2 the first lock, 3 the second.
        const int code = inChild([&] {
            if (geteuid() == 0 && !dropPermissionOverride()) return 1;
            RunLock first(db + ".lock", db);
            if (first.state() != c.state || (*c.locked && first.note() != "locked " + dir.file(c.locked))) return 2;
            RunLock second(db + ".lock", db);
            const auto kept = c.state == RunLock::State::Held ? RunLock::State::Taken : RunLock::State::None;
            return second.state() == kept ? 0 : 3;
        });
        fs::permissions(dir.path, fs::perms::owner_all);
        EXPECT_EQ(code, 0) << "the step that failed";
        EXPECT_EQ(fs::exists(db + ".lock"), c.lockFile) << "a lock file was made";
    }
}
