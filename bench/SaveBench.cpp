// The game's save after every kill: building the 42-key record of a level-85 character in full gear and
// writing it into its slot store, on the on-disk store with the frame's saves grouped as the app groups them,
// and on the memory store for the record's own cost. Then a whole day of play made up in one frame, every
// save going to the on-disk store, as the app runs it, and the same day with the database locked or its disk
// read-only.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "character/Char.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "platform/FaultVfs.h"
#include "platform/Headless.h"
#include "platform/SqliteStore.h"
#include "character/StateMgr.h"
#include "shell/Main.h"
#include "world/AchMgr.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

namespace {

using namespace tv;

// Sounds that play into nothing, so that a day of cues is not kept in the headless recorder's list.
struct QuietSound : Sound {
    std::shared_ptr<SoundChannel> play(double) override { return nullptr; }
};
struct QuietAudio : Audio {
    std::shared_ptr<Sound> make(const std::string&) override { return std::make_shared<QuietSound>(); }
};

struct DiskPlatform : HeadlessPlatform {
    StoreProvider& shared;
    QuietAudio quiet;
    explicit DiskPlatform(StoreProvider& s) : shared(s) {}
    StoreProvider& stores() override { return shared; }
    Audio& audio() override { return quiet; }
};

struct TempFolder {
    std::string path;
    TempFolder() {
        char tmpl[] = "/tmp/tvsavebench-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~TempFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

// A level-85 Warrior in slot 1 with both hands, a body item, six bags of inventory and a full bank.
void dress(HeadlessPlatform& p, Main& game) {
    p.finishLoading();
    p.frames(120, 1000);
    p.release("titleScreen/beginb");
    p.release("loadScreen/c1s");
    p.at("characterScreen/nametb").text = "Benchmark";
    p.release("characterScreen/rclass");
    p.release("characterScreen/playbutton");
    Char& c = *game.player;
    while (c.level < 85) c.levelUp();
    c.extrainventory = 6;
    auto make = [&](const char* type, int32_t rarity) {
        auto it = std::make_shared<Item>(game);
        it->Init(type, 85, rarity);
        it->Activate(c);
        return it;
    };
    for (auto [type, rarity] : {std::pair{"sword", 3}, {"shield", 3}, {"plate armor", 4}}) {
        auto it = make(type, rarity);
        c.imgr->AddItem(it);
        c.imgr->UpdateItemDisplay();
        it->Equip(true);
    }
    for (int i = 0; i < 9; ++i) {
        c.imgr->AddItem(make(i % 2 ? "axe" : "staff", 1 + i % 4));
        c.imgr->bankList.push_back(make("dagger", 1 + i % 4));
    }
    c.imgr->UpdateItemDisplay();
}

void BM_BuildRecord(benchmark::State& state) {
    HeadlessPlatform p;
    Main game(p);
    dress(p, game);
    for (auto _ : state) benchmark::DoNotOptimize(game.BuildRecord());
}
BENCHMARK(BM_BuildRecord);

void BM_SaveToMemory(benchmark::State& state) {
    HeadlessPlatform p;
    Main game(p);
    dress(p, game);
    for (auto _ : state) game.Save();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveToMemory);

// Saves within frames of the on-disk store; the frame ends (one commit) after every `range(0)` saves, as a
// catch-up burst does after its thousands of kills.
void BM_SaveToDiskGrouped(benchmark::State& state) {
    TempFolder dir;
    if (dir.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    SqliteStoreProvider stores(dir.path + "/saves.db");
    DiskPlatform p(stores);
    Main game(p);
    dress(p, game);
    const int64_t perFrame = state.range(0);
    int64_t n = 0;
    stores.beginFrame();
    for (auto _ : state) {
        game.Save();
        if (++n % perFrame == 0) {
            stores.endFrame();
            stores.beginFrame();
        }
    }
    stores.endFrame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveToDiskGrouped)->Arg(1)->Arg(1000)->Arg(100000);

const char* const Classes[] = {"Rogue",   "Warrior", "Mage",    "Priest",  "Druid",
                               "Paladin", "Hunter",  "Warlock", "Shaman", "Death Knight"};
// Uldum, of the character's own level, where a character without gear or talents mostly dies; Duskwood, far
// below it, where it kills all day.
const char* const Zones[] = {"Uldum", "Duskwood"};

void classesAndZones(benchmark::internal::Benchmark* b) {
    for (int z = 0; z < 2; ++z)
        for (int k = 0; k < 10; ++k) b->Args({k, z});
}

// A level-85 character of the class in slot 1, made through the character screen, in Grind mode with
// three enemies pulled (in Uldum or in Duskwood); one frame then makes up a whole day (1,728,000 ticks), every kill saving into the
// on-disk store, the frame's saves committed together at its end as the app does.
enum class Trouble { None, Locked, ReadOnlyDisk };

void dayOnDisk(benchmark::State& state, Trouble trouble) {
    TempFolder dir;
    if (dir.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::optional<FaultVfs> disk;
    if (trouble == Trouble::ReadOnlyDisk) disk.emplace();
    SqliteStoreProvider stores(dir.path + "/saves.db");
    DiskPlatform p(stores);
    Main game(p);
    p.finishLoading();
    p.frames(120, 0);
    p.release("titleScreen/beginb");
    p.release("loadScreen/c1s");
    for (int i = 0; i < state.range(0); ++i) p.release("characterScreen/rclass");
    p.release("characterScreen/playbutton");
    Char& c = *game.player;
    game.loading = true;  // the levels as a load replays them
    while (c.level < 85) c.levelUp();
    game.loading = false;
    for (auto& z : game.zmgr->zones)
        if (z->zname == Zones[state.range(1)]) c.SetZone(*z);
    c.stmgr->pullval = 3;
    c.stmgr->Grind();
    game.frames = 401;
    const int kills = c.kills;
    const int deaths = c.deaths;
    double now = p.clk.ms;
    sqlite3* other = nullptr;
    if (disk) disk->fail(FaultVfs::Op::Write, 1, EROFS, true);  // the disk goes read-only under the game
    if (trouble == Trouble::Locked) {
        sqlite3_open((dir.path + "/saves.db").c_str(), &other);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    for (auto _ : state) {
        stores.beginFrame();
        now += 86400000.0;
        p.frameAt(now);
        stores.endFrame();
    }
    state.SetLabel(std::string(Classes[state.range(0)]) + " in " + Zones[state.range(1)]);
    state.counters["kills/day"] = static_cast<double>(c.kills - kills) / static_cast<double>(state.iterations());
    state.counters["deaths/day"] = static_cast<double>(c.deaths - deaths) / static_cast<double>(state.iterations());
    state.counters["level"] = c.level;
    state.counters["log lines"] = static_cast<double>(p.log.size());  // a failing save would log every kill
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
}

void BM_DayOnDisk(benchmark::State& state) { dayOnDisk(state, Trouble::None); }
BENCHMARK(BM_DayOnDisk)->Apply(classesAndZones)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same day while another program holds the database's write lock throughout: the frame's saves wait
// for a later commit, and the frame takes no longer than with the lock free.
void BM_DayOnDiskLocked(benchmark::State& state) { dayOnDisk(state, Trouble::Locked); }
BENCHMARK(BM_DayOnDiskLocked)->Args({0, 1})->Args({4, 1})->Unit(benchmark::kMillisecond)->Iterations(2);

// The same day on a disk that has gone read-only under the game: the saves wait as for a lock, and the frame
// costs no more than with the disk writable.
void BM_DayOnReadOnlyDisk(benchmark::State& state) { dayOnDisk(state, Trouble::ReadOnlyDisk); }
BENCHMARK(BM_DayOnReadOnlyDisk)->Args({0, 1})->Args({4, 1})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
