#pragma once
// Whole runs of the game over one store provider: start, the title, the slot screen, a new character or a
// load, all through the controls. Several runs one after the other on the same provider are quitting and
// starting the app again.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "character/Char.h"
#include "platform/Headless.h"
#include "shell/Main.h"

namespace tv::testing {

// The headless platform with its stores taken from outside, so that they outlive the run.
struct StoredPlatform : HeadlessPlatform {
    StoreProvider& shared;
    explicit StoredPlatform(StoreProvider& s) : shared(s) {}
    StoreProvider& stores() override { return shared; }
};

// One run of the app, up to the slot screen.
struct GameRun {
    StoredPlatform p;
    Main game{p};
    explicit GameRun(StoreProvider& s) : p(s) {
        p.finishLoading();
        p.frames(120, 1000);
        p.release("titleScreen/beginb");
    }
    static std::string slotPath(int n, const char* what) { return "loadScreen/c" + std::to_string(n) + what; }
    std::string slotText(int n) { return p.at(slotPath(n, "tb")).text; }
    // Slot n's select button, then (on the character screen) the name and the play button.
    void create(int n, const std::string& name, int raceSteps = 0, int classSteps = 0, bool horde = false) {
        p.release(slotPath(n, "s"));
        p.at("characterScreen/nametb").text = name;
        if (horde) p.release("characterScreen/rfac");
        for (int i = 0; i < raceSteps; ++i) p.release("characterScreen/rrace");
        for (int i = 0; i < classSteps; ++i) p.release("characterScreen/rclass");
        p.release("characterScreen/playbutton");
    }
    void select(int n) { p.release(slotPath(n, "s")); }
    bool inPlay() { return game.player && game.screen("mainScreen").x == 0; }
    bool showing(const char* screen) { return game.screen(screen).x == 0; }
};

// The saved record of a slot (or backup) store, or none.
inline std::shared_ptr<Record> storedRecord(StoreProvider& s, const std::string& store) {
    auto h = s.open(store);
    Value v = h->data().get("char");
    h->close();
    return v.isRecord() ? std::make_shared<Record>(deepCopy(*v.record())) : nullptr;
}

// The 42 keys of the save record in their order.
inline const std::vector<std::string>& recordKeys() {
    static const std::vector<std::string> keys = {
        "mname",     "mclass",         "race",       "gender",   "tPoints",  "level",      "xp",      "zoneNum",
        "zQuests",   "cTalents",       "nTalents",   "cash",     "deaths",   "kills",      "rests",   "hit",
        "taken",     "gold",           "dwon",       "dlost",    "lastDuel", "played",     "extrainventory",
        "mountlevel", "LE",            "RE",         "BE",       "cItems",   "bItems",     "achs",    "hReset",
        "hPos",      "raidLevel",      "raidExp",    "hBadges2", "craftLevel", "lootval",  "pullval", "restval",
        "waitval",   "mute",           "ver"};
    return keys;
}

// The keys of the save record of a character with nothing equipped ("LE", "RE" and "BE" left out).
inline std::vector<std::string> unequippedRecordKeys() {
    std::vector<std::string> keys;
    for (const auto& k : recordKeys())
        if (k != "LE" && k != "RE" && k != "BE") keys.push_back(k);
    return keys;
}

inline std::vector<std::string> keysOf(const Record& r) {
    std::vector<std::string> out;
    for (const auto& [k, v] : r.entries()) out.push_back(k);
    return out;
}

// A folder of its own for a test's database files.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string tmpl = (base / "tvsaves-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Memory stores whose flushes fail, or whose opens fail, for the names the test picks; records the order of
// every flush that succeeds. Their status and commits are the inner stores' (and their test knobs).
struct FaultyStores : StoreProvider {
    MemoryStoreProvider inner;
    std::set<std::string> failFlush, failOpen;
    std::vector<std::string> flushes;
    const StoreStatus& status() const override { return inner.status(); }
    bool commitNow() override { return inner.commitNow(); }

    struct Handle : Store {
        FaultyStores& owner;
        std::string name;
        std::shared_ptr<Store> s;
        Handle(FaultyStores& o, std::string n, std::shared_ptr<Store> st) : owner(o), name(std::move(n)), s(std::move(st)) {}
        Record& data() override { return s->data(); }
        void flush() override {
            if (owner.failFlush.count(name)) throw std::runtime_error("disk full writing " + name);
            s->flush();
            owner.flushes.push_back(name);
        }
        void close() override { s->close(); }
    };
    std::shared_ptr<Store> open(const std::string& name) override {
        if (failOpen.count(name)) throw std::runtime_error("cannot open " + name);
        return std::make_shared<Handle>(*this, name, inner.open(name));
    }
};

// Runs `body` in a child process and returns its exit code (0: every step held). A write beyond a file size
// limit fails there instead of ending the child.
template <typename Body>
int inChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// File permissions bind the administrator only once it gives up its right to pass over them. Giving that up,
// rather than becoming another user, keeps the game's own files (a checkout only its owner may read) in reach.
inline bool dropPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        data[CAP_TO_INDEX(cap)].permitted &= ~CAP_TO_MASK(cap);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace tv::testing
