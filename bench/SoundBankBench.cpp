// Rendering the game's sounds, which the desktop app does at start-up: the 45 cue sounds when the sound
// manager is made, the three intro sounds at the first frame.
#include <benchmark/benchmark.h>

#include "platform/SoundBank.h"

namespace {

void BM_RenderCueSounds(benchmark::State& state) {
    std::vector<std::string> cues;
    for (const std::string& s : tv::SoundBank::symbols())
        if (s != "IntroSound" && s != "YseltSound" && s != "GameSound") cues.push_back(s);
    for (auto _ : state)
        for (const std::string& s : cues) benchmark::DoNotOptimize(tv::SoundBank::render(s));
}
BENCHMARK(BM_RenderCueSounds)->Unit(benchmark::kMillisecond);

void BM_RenderIntroSounds(benchmark::State& state) {
    for (auto _ : state)
        for (const char* s : {"IntroSound", "YseltSound", "GameSound"}) benchmark::DoNotOptimize(tv::SoundBank::render(s));
}
BENCHMARK(BM_RenderIntroSounds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
