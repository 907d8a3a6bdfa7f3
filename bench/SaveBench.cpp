// The game's save after every kill: building the 42-key record of a level-85 character in full gear and
// writing it into its slot store, on the on-disk store with the frame's saves grouped as the app groups them,
// and on the memory store for the record's own cost.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "character/Char.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "platform/Headless.h"
#include "platform/SqliteStore.h"
#include "shell/Main.h"
#include "world/ZoneMgr.h"

namespace {

using namespace tv;

struct DiskPlatform : HeadlessPlatform {
    StoreProvider& shared;
    explicit DiskPlatform(StoreProvider& s) : shared(s) {}
    StoreProvider& stores() override { return shared; }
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
    char tmpl[] = "/tmp/tvsavebench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = tmpl;
    {
        SqliteStoreProvider stores(dir + "/saves.db");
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
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveToDiskGrouped)->Arg(1)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
