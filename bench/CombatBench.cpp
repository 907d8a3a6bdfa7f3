// The fight's hot paths: an enemy's tick with its attack on the player, a blow on an enemy, and the whole
// life of a grind enemy from the zone's hand-out to the end of its slide.
#include <benchmark/benchmark.h>

#include "character/Char.h"
#include "character/Enemy.h"
#include "platform/Headless.h"
#include "shell/Main.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

namespace {

struct Game {
    tv::HeadlessPlatform p;
    tv::Main game{p};
    Game() {
        p.finishLoading();
        game.zmgr->InitZones();
        game.mainScreenbg = p.make("GoldshireAsset");
        game.mainScreen->addChild(game.mainScreenbg);
        game.overlay = p.make("OverlayAsset");
        game.mainScreen->addChild(game.overlay);
        game.player = std::make_shared<tv::Char>("Aria", "Human", "Warrior", "Female", game);
        game.player->hp = game.player->hpMax = 2000000000;
    }
};

// One enemy tick that attacks every time.
void BM_EnemyAttackTick(benchmark::State& state) {
    Game g;
    tv::MobInfo rec{"Wolf", "Wolf Pelt", 40};
    auto e = std::make_shared<tv::Enemy>(rec, 0, g.game);
    e->tgt = g.game.player;
    g.game.player->enemies[0] = e;
    for (auto _ : state) {
        e->attackCD = 1;
        e->Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnemyAttackTick);

// One blow on an enemy that does not kill it.
void BM_BlowOnEnemy(benchmark::State& state) {
    Game g;
    tv::MobInfo rec{"Wolf", "Wolf Pelt", 40};
    auto e = std::make_shared<tv::Enemy>(rec, 0, g.game);
    e->tgt = g.game.player;
    g.game.player->enemies[0] = e;
    for (auto _ : state) {
        e->hp = 1000000;
        e->Damage(17);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlowOnEnemy);

// A grind enemy handed out, made, killed with one blow and slid out of its slot.
void BM_GrindEnemyLife(benchmark::State& state) {
    Game g;
    tv::Zone& z = *g.game.zmgr->zones[6];
    for (auto _ : state) {
        auto rec = z.GetMob(25);
        auto e = std::make_shared<tv::Enemy>(*rec, 0, g.game);
        e->tgt = g.game.player;
        g.game.player->enemies[0] = e;
        e->Damage(1e9);
        while (g.game.player->enemies[0]) e->Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrindEnemyLife);

}  // namespace

BENCHMARK_MAIN();
