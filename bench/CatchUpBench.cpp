// The frame loop's catch-up: one frame making up a whole day of ticks.
#include <benchmark/benchmark.h>

#include "character/Char.h"
#include "platform/Headless.h"
#include "shell/Main.h"

namespace {

struct CountingChar : tv::Char {
    using Char::Char;
    long ticks = 0;
    void Update() override { benchmark::DoNotOptimize(++ticks); }
};

// The loop's own cost per tick, with a character whose tick does nothing.
void BM_CatchUpDay(benchmark::State& state) {
    tv::HeadlessPlatform p;
    tv::Main game(p);
    p.finishLoading();
    auto c = std::make_shared<CountingChar>(game);
    game.player = c;
    double now = 0;
    p.clk.ms = now;
    game.Init();
    for (auto _ : state) {
        now += 86400000.0;
        p.frameAt(now);
    }
    state.counters["ticks/frame"] = static_cast<double>(c->ticks) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(c->ticks);
}
BENCHMARK(BM_CatchUpDay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
