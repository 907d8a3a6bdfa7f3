// The character's tick at the top of the game: a level-85 character of each class, without equipment or
// talents, in Grind mode with three enemies pulled. Measured three ways: the tick while the three enemies
// stay engaged (nothing dies), the tick as the game plays on from there (kills with their saves, pulls,
// rests, deaths), and a whole day of ticks made up in one frame by the frame loop's catch-up, with the
// process's resident memory before and after. The playing runs are made in two zones: Uldum, of the
// character's own level, where it loses every fight of three, and Duskwood, far below it, where it wins them
// and every kill saves.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "character/Char.h"
#include "character/Enemy.h"
#include "character/StateMgr.h"
#include "platform/Headless.h"
#include "shell/Main.h"
#include "world/AchMgr.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

// Every allocation of the process is counted, to show what the tick allocates.
namespace {
std::atomic<long> allocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* const Classes[] = {"Rogue",   "Warrior", "Mage",    "Priest",  "Druid",
                               "Paladin", "Hunter",  "Warlock", "Shaman", "Death Knight"};
const char* const Zones[] = {"Uldum", "Duskwood"};

void classesAndZones(benchmark::internal::Benchmark* b) {
    for (int z = 0; z < 2; ++z)
        for (int k = 0; k < 10; ++k) b->Args({k, z});
}

std::string label(const benchmark::State& state) {
    return std::string(Classes[state.range(0)]) + " in " + Zones[state.range(1)];
}

// Sounds that play into nothing: the headless recorder would keep every playback of a day in its list.
struct QuietSound : tv::Sound {
    std::shared_ptr<tv::SoundChannel> play(double) override { return nullptr; }
};
struct QuietAudio : tv::Audio {
    std::shared_ptr<tv::Sound> make(const std::string&) override { return std::make_shared<QuietSound>(); }
};
struct BenchPlatform : tv::HeadlessPlatform {
    QuietAudio quiet;
    tv::Audio& audio() override { return quiet; }
};

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
double statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
    return 0;
}

struct Game {
    BenchPlatform p;
    tv::Main game{p};
    std::shared_ptr<tv::Char> c;

    Game(const char* mclass, const char* zoneName) {
        p.finishLoading();
        p.frames(120, 0);
        game.zmgr->InitZones();
        game.amgr->Init();
        game.mainScreenbg = p.make("GoldshireAsset");
        game.mainScreen->addChild(game.mainScreenbg);
        game.overlay = p.make("OverlayAsset");
        game.overlay->name = "overlay";
        game.mainScreen->addChild(game.overlay);
        tv::Main::show(*game.mainScreen);
        c = std::make_shared<tv::Char>("Aria", "Human", mclass, "Female", game);
        game.player = c;
        game.slot = 1;  // a game in play always has its slot: its saves go there
        game.loading = true;  // the levels as a load replays them: no pictures, no points
        while (c->level < 85) c->levelUp();
        game.loading = false;
        tv::Zone* where = nullptr;
        for (auto& z : game.zmgr->zones)
            if (z->zname == zoneName) where = z.get();
        c->SetZone(*where);
        c->stmgr->pullval = 3;
        c->stmgr->Grind();
        // Frame 401: no frame of the measured ticks rolls for extra enemies.
        game.frames = 401;
        c->Update();  // the pull of three
    }
};

void BM_TickThreeEngaged(benchmark::State& state) {
    Game g(Classes[state.range(0)], "Uldum");
    tv::Char& c = *g.c;
    c.hp = c.hpMax = 1000000000;
    for (auto& e : c.enemies) e->hp = e->hpMax = 1000000000;
    for (int t = 0; t < 1000; ++t) c.Update();  // the texts the fight writes reach their length
    const long before = allocations.load();
    for (auto _ : state) c.Update();
    state.counters["allocs/tick"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.SetLabel(Classes[state.range(0)]);
    state.counters["ns/tick"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["engaged"] = (c.enemies[0] != nullptr) + (c.enemies[1] != nullptr) + (c.enemies[2] != nullptr);
}
BENCHMARK(BM_TickThreeEngaged)->DenseRange(0, 9)->Unit(benchmark::kNanosecond);

void BM_TickPlaying(benchmark::State& state) {
    Game g(Classes[state.range(0)], Zones[state.range(1)]);
    tv::Char& c = *g.c;
    const int kills = c.kills;
    const long before = allocations.load();
    for (auto _ : state) c.Update();
    state.counters["allocs/tick"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.SetLabel(label(state));
    state.counters["ns/tick"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["kills"] = c.kills - kills;
}
BENCHMARK(BM_TickPlaying)->Apply(classesAndZones)->Unit(benchmark::kNanosecond);

// One frame that makes up a whole day: 1,728,000 ticks through Main's catch-up, every kill saving.
void BM_DayOfTicks(benchmark::State& state) {
    Game g(Classes[state.range(0)], Zones[state.range(1)]);
    tv::Char& c = *g.c;
    g.game.Init();
    double now = 0;
    const double before = statusKb("VmRSS");
    const int kills = c.kills, deaths = c.deaths;
    const long allocs = allocations.load();
    for (auto _ : state) {
        now += 86400000.0;
        g.p.frameAt(now);
    }
    state.SetLabel(label(state));
    state.counters["allocs/tick"] =
        static_cast<double>(allocations.load() - allocs) / (static_cast<double>(state.iterations()) * 1728000.0);
    state.counters["rss_before_kB"] = before;
    state.counters["rss_after_kB"] = statusKb("VmRSS");
    state.counters["peak_kB"] = statusKb("VmHWM");
    state.counters["kills/day"] = static_cast<double>(c.kills - kills) / static_cast<double>(state.iterations());
    state.counters["deaths/day"] = static_cast<double>(c.deaths - deaths) / static_cast<double>(state.iterations());
    state.counters["ns/tick"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1728000.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DayOfTicks)->Apply(classesAndZones)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
