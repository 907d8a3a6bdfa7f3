// The on-disk store under the catch-up's load: a save after every kill, thousands within one frame.
// The slot store holds one 42-key character record (arrays of up to 108 entries, two lists of nine items).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <sqlite3.h>

#include <filesystem>
#include <vector>

#include "platform/SqliteStore.h"

namespace {

using namespace tv;

std::shared_ptr<Record> item(int i, bool withCount) {
    auto r = makeRecord();
    r->set("name", "Gleaming Breastplate of the Bear " + std::to_string(i));
    r->set("rarity", int32_t(i % 5));
    r->set("ilevel", int32_t(80 + i % 6));
    r->set("type", "Plate");
    r->set("slot", int32_t(i % 3));
    r->set("str", int32_t(120 + i));
    r->set("agi", int32_t(40));
    r->set("int", int32_t(0));
    r->set("sta", int32_t(150 + i));
    r->set("armor", int32_t(2100));
    r->set("dps", 187.25 + i);
    r->set("sellVal", int32_t(12500 + i));
    r->set("bVal", int32_t(0));
    r->set("desc", "");
    if (withCount) r->set("count", int32_t(1 + i % 3));
    return r;
}

std::shared_ptr<Array> ints(int n, int base) {
    auto a = makeArray();
    for (int i = 0; i < n; ++i) a->emplace_back(int32_t(base + i % 7));
    return a;
}

// A level-85 character's record, the keys in the order the game writes them.
std::shared_ptr<Record> charRecord() {
    auto r = makeRecord();
    r->set("mname", "Ysoldeheart");
    r->set("mclass", "Death Knight");
    r->set("race", "Mountain Dwarf");
    r->set("gender", "Female");
    for (const char* k : {"tPoints", "level", "xp", "zoneNum"}) r->set(k, int32_t(85));
    r->set("zQuests", ints(35, 10));
    r->set("cTalents", ints(24, 0));
    auto names = makeArray();
    for (int i = 0; i < 24; ++i) names->push_back(Value("Talent number " + std::to_string(i)));
    r->set("nTalents", names);
    for (const char* k : {"cash", "deaths", "kills", "rests", "hit", "taken", "gold", "dwon", "dlost"})
        r->set(k, int32_t(123456));
    r->set("lastDuel", "Brannoch");
    r->set("played", 987654.321);
    r->set("extrainventory", int32_t(6));
    r->set("mountlevel", int32_t(4));
    r->set("LE", item(1, false));
    r->set("RE", item(2, false));
    r->set("BE", item(3, false));
    auto inv = makeArray(), bank = makeArray();
    for (int i = 0; i < 9; ++i) {
        inv->push_back(Value(item(10 + i, true)));
        bank->push_back(Value(item(20 + i, true)));
    }
    r->set("cItems", inv);
    r->set("bItems", bank);
    auto achs = makeArray();
    for (int i = 0; i < 108; ++i) achs->emplace_back(i % 3 == 0);
    r->set("achs", achs);
    r->set("hReset", Value());
    r->set("hPos", int32_t(11));
    r->set("raidLevel", int32_t(10));
    r->set("raidExp", int32_t(4500));
    r->set("hBadges2", 350.0);
    r->set("craftLevel", int32_t(5));
    auto loot = makeArray();
    for (int i = 0; i < 5; ++i) loot->emplace_back(i > 1);
    r->set("lootval", loot);
    r->set("pullval", int32_t(3));
    r->set("restval", 0.5);
    r->set("waitval", 2.0);
    r->set("mute", false);
    r->set("ver", int32_t(2));
    return r;
}

struct TempDb {
    std::string dir;
    std::string path;
    TempDb() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tvbench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir = tmpl;
        path = dir + "/saves.db";
    }
    ~TempDb() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_Encode(benchmark::State& state) {
    Record slot;
    slot.set("char", charRecord());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string blob = encodeStoreBlob(slot);
        bytes = blob.size();
        benchmark::DoNotOptimize(blob.data());
    }
    state.counters["blob bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State& state) {
    Record slot;
    slot.set("char", charRecord());
    std::string blob = encodeStoreBlob(slot);
    Record out;
    std::string why;
    for (auto _ : state) benchmark::DoNotOptimize(decodeStoreBlob(blob, out, why));
}
BENCHMARK(BM_Decode);

// A crafted names row of about a megabyte: 160,000 keys of no value.
void BM_DecodeManyKeys(benchmark::State& state) {
    const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const Value none;
    Record many;
    for (int i = 0; i < 160000; ++i)
        many.add({'k', digits[i % 62], digits[i / 62 % 62], digits[i / 3844]}, none);  // all distinct
    std::string blob = encodeStoreBlob(many);
    Record out;
    std::string why;
    for (auto _ : state)
        if (!decodeStoreBlob(blob, out, why)) state.SkipWithError(why.c_str());
    state.counters["blob bytes"] = static_cast<double>(blob.size());
}
BENCHMARK(BM_DecodeManyKeys)->Unit(benchmark::kMillisecond);

// For scale: a copy of the same data in memory, sharing nothing.
void BM_DeepCopy(benchmark::State& state) {
    Record slot;
    slot.set("char", charRecord());
    for (auto _ : state) {
        Record copy = deepCopy(slot);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_DeepCopy);

// One flush of the held slot store after each kill; every frame groups `range(0)` of them (0: no grouping,
// each flush its own commit).
void BM_Flush(benchmark::State& state) {
    TempDb tmp;
    SqliteStoreProvider stores(tmp.path);
    auto slot = stores.open("char1");
    auto rec = charRecord();
    slot->data().set("char", rec);
    int perFrame = static_cast<int>(state.range(0));
    int32_t kills = 0;
    for (auto _ : state) {
        if (perFrame) stores.beginFrame();
        for (int i = 0; i < std::max(perFrame, 1); ++i) {
            rec->set("kills", ++kills);
            slot->flush();
        }
        if (perFrame) stores.endFrame();
    }
    state.SetItemsProcessed(state.iterations() * std::max(perFrame, 1));
    state.SetLabel("items = flushes");
}
BENCHMARK(BM_Flush)->Arg(0)->Arg(1)->Arg(100)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The game's whole save cycle on the store: open (reads the last flush), put the record, flush, close.
void BM_SaveCycle(benchmark::State& state) {
    TempDb tmp;
    SqliteStoreProvider stores(tmp.path);
    auto rec = charRecord();
    int perFrame = static_cast<int>(state.range(0));
    int32_t kills = 0;
    for (auto _ : state) {
        if (perFrame) stores.beginFrame();
        for (int i = 0; i < std::max(perFrame, 1); ++i) {
            auto slot = stores.open("char1");
            rec->set("kills", ++kills);
            slot->data().set("char", rec);
            slot->flush();
            slot->close();
        }
        if (perFrame) stores.endFrame();
    }
    state.SetItemsProcessed(state.iterations() * std::max(perFrame, 1));
    state.SetLabel("items = saves");
}
BENCHMARK(BM_SaveCycle)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Start-up's look at a full save file (ten slots and their backups, the names, the mail, a few damaged
// copies kept aside): range(0) 0 runs PRAGMA quick_check alone, 1 integrity_check alone, 2 the whole opening
// of the provider, which runs integrity_check among its other checks.
void BM_StartUpCheck(benchmark::State& state) {
    TempDb tmp;
    {
        SqliteStoreProvider stores(tmp.path);
        auto rec = charRecord();
        std::vector<std::string> names = {"names", "mail"};
        for (int n = 1; n <= 10; ++n) {
            names.push_back("char" + std::to_string(n));
            names.push_back("charb" + std::to_string(n));
            if (n <= 3) names.push_back("char" + std::to_string(n) + ".damaged-20240101-120000");
        }
        for (const auto& name : names) {
            auto s = stores.open(name);
            s->data().set("char", rec);
            s->flush();
        }
    }
    const char* pragma = state.range(0) == 0 ? "PRAGMA quick_check" : "PRAGMA integrity_check";
    for (auto _ : state) {
        if (state.range(0) == 2) {
            SqliteStoreProvider stores(tmp.path);
            benchmark::DoNotOptimize(&stores);
            continue;
        }
        sqlite3* db = nullptr;
        sqlite3_open_v2(tmp.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, pragma, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    state.counters["file KiB"] = static_cast<double>(std::filesystem::file_size(tmp.path)) / 1024;
    state.SetLabel(state.range(0) == 0 ? "quick_check" : state.range(0) == 1 ? "integrity_check" : "whole start-up");
}
BENCHMARK(BM_StartUpCheck)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
