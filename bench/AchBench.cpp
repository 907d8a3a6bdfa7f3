// The achievement look-ups that every kill makes: the dungeon bonus, the award of a key already done (the
// one-blow kill, a zone entry) and the save array, each inside a catch-up that may run them for a day of ticks.
#include <benchmark/benchmark.h>

#include "platform/Headless.h"
#include "shell/Main.h"
#include "world/AchMgr.h"

namespace {

struct Game {
    tv::HeadlessPlatform p;
    tv::Main main{p};
    Game() {
        p.finishLoading();
        main.amgr->Init();
        main.amgr->LoadAchs(tv::Value());
        main.amgr->AddAch("Complete The Scholomance Dungeon");
    }
};

void BM_CheckBonus(benchmark::State& state) {
    Game g;
    int32_t level = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.main.amgr->CheckBonus(level));
        level = level % 85 + 1;
    }
}
BENCHMARK(BM_CheckBonus);

void BM_AddAchDone(benchmark::State& state) {
    Game g;
    for (auto _ : state) g.main.amgr->AddAch("Complete The Scholomance Dungeon");
}
BENCHMARK(BM_AddAchDone);

void BM_AddAchUnknown(benchmark::State& state) {
    Game g;
    for (auto _ : state) g.main.amgr->AddAch("Naxxramas (Raid) Quests Complete");
}
BENCHMARK(BM_AddAchUnknown);

void BM_SaveAchs(benchmark::State& state) {
    Game g;
    for (auto _ : state) benchmark::DoNotOptimize(g.main.amgr->SaveAchs());
}
BENCHMARK(BM_SaveAchs);

}  // namespace

BENCHMARK_MAIN();
