// The talents' part of the character's tick: a level-85 character of each class with every talent at ten
// points, against three enemies that neither die nor strike during the run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "character/Char.h"
#include "character/Enemy.h"
#include "platform/Headless.h"
#include "shell/Main.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/MobInfo.h"
#include "world/ZoneMgr.h"

namespace {

// The benchmark argument indexes this table, so its order fixes which run is which class: argument
// 4 is Druid.
const char* const Classes[] = {"Rogue",   "Warrior", "Mage",    "Priest",  "Druid",
                               "Paladin", "Hunter",  "Warlock", "Shaman", "Death Knight"};

struct QuietSound : tv::Sound {
    std::shared_ptr<tv::SoundChannel> play(double) override { return nullptr; }
};
struct QuietAudio : tv::Audio {
    std::shared_ptr<tv::Sound> make(const std::string&) override { return std::make_shared<QuietSound>(); }
};
// Replaces the headless audio so that cues raised by talents are not recorded during the timed
// loop.
struct BenchPlatform : tv::HeadlessPlatform {
    QuietAudio quiet;
    tv::Audio& audio() override { return quiet; }
};

void TalentTick(benchmark::State& state) {
    BenchPlatform p;
    tv::Main game{p};
    p.finishLoading();
    game.zmgr->InitZones();
    game.mainScreenbg = p.make("GoldshireAsset");
    game.mainScreen->addChild(game.mainScreenbg);
    game.overlay = p.make("OverlayAsset");
    game.mainScreen->addChild(game.overlay);
    const char* mclass = Classes[state.range(0)];
    game.player = std::make_shared<tv::Char>("Bench", "Human", mclass, "Female", game);
    tv::Char& c = *game.player;
    game.loading = true;
    while (c.level < 85) c.levelUp();
    c.tPoints = 150;
    // Walks a copy of the list, so the loop stays valid even if AddTalent changes the manager's
    // own vector.
    for (const auto& t : std::vector<std::shared_ptr<tv::Talent>>(c.tmgr->talents))
        for (int i = 0; i < 10; ++i) t->AddTalent();
    game.loading = false;
    for (int slot = 0; slot < 3; ++slot) {
        tv::MobInfo rec{"Wolf", "Wolf Pelt", 85};
        auto e = std::make_shared<tv::Enemy>(rec, slot, game);
        // Large enough to outlast the run, yet still within a signed 32-bit integer.
        e->hp = e->hpMax = 2000000000;
        e->tgt = game.player;
        c.enemies[static_cast<std::size_t>(slot)] = e;
        if (slot == 0) c.tgt = e;
    }
    for (auto _ : state) {
        // Only the talent manager is ticked. The enemies' Update is not called, so they do not
        // strike, and the character's own is not either, so the loop lowers spellCD itself, by one
        // per pass.
        c.tmgr->Update();
        c.spellCD -= 1;
        c.hp = c.hpMax / 2;  // hurt, so the heals keep their turn
        benchmark::ClobberMemory();
    }
    state.SetLabel(mclass);
}
// Both ends are included, giving ten runs, one per entry of Classes; a larger bound would read
// past the table.
BENCHMARK(TalentTick)->DenseRange(0, 9);

}  // namespace

BENCHMARK_MAIN();
