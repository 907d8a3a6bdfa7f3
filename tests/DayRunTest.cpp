// A new character left to itself for a simulated day: the frame loop's catch-up runs its ticks, and the
// game's invariants hold after every frame. Memory stays flat: nothing the fight makes outlives its use.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "character/Char.h"
#include "character/Enemy.h"
#include "character/StateMgr.h"
#include "platform/Headless.h"
#include "shell/Main.h"
#include "world/AchMgr.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;

namespace {

struct Day : ::testing::Test {
    HeadlessPlatform p;
    Main game{p};
    std::shared_ptr<Char> c;
    std::vector<std::weak_ptr<Enemy>> seen;
    std::size_t screenBase = 0, overlayBase = 0, holderBase = 0, logBase = 0;
    int kills = 0;

    void SetUp() override {
        p.finishLoading();
        p.frames(120, 0);
        game.zmgr->InitZones();
        game.amgr->Init();
        game.mainScreenbg = p.make("GoldshireAsset");
        game.mainScreen->addChild(game.mainScreenbg);
        game.overlay = p.make("OverlayAsset");
        game.overlay->name = "overlay";
        game.mainScreen->addChild(game.overlay);
        Main::show(*game.mainScreen);
        c = std::make_shared<Char>("Aria", "Human", "Warrior", "Female", game);
        game.player = c;
        game.slot = 1;  // a game in play always has its slot: its saves go there
        c->SetZone(*game.zmgr->zones[0]);
        // What stands for the whole run: the screens, panels, the character's own bars and icon.
        screenBase = game.mainScreen->children().size();
        holderBase = game.mainScreenbg->children().size();
        overlayBase = game.overlay->children().size();
        if (c->ach) --overlayBase;  // the popup of the zone's exploration
        logBase = p.log.size();
        game.Init();
    }

    void check(const std::string& when) {
        SCOPED_TRACE(when);
        static const std::set<std::string> states{"combat", "rest", "dead", "market", "travel", "retquest"};
        static const std::set<std::string> modes{"grind", "idle", "quest", "instance"};
        const StateMgr& sm = *c->stmgr;
        ASSERT_TRUE(states.count(sm.mstate)) << sm.mstate;
        ASSERT_TRUE(modes.count(sm.gameMode)) << sm.gameMode;
        ASSERT_EQ(c->dead, sm.mstate == "dead");
        ASSERT_GE(c->hp, 0);
        ASSERT_LE(c->hp, c->hpMax);
        ASSERT_GE(c->level, 1);
        ASSERT_LE(c->level, 85);
        ASSERT_GE(c->xp, 0);
        ASSERT_GE(c->cash, 0);
        ASSERT_GE(c->kills, kills);
        kills = c->kills;
        ASSERT_GE(c->restTime, 0);
        ASSERT_LE(c->restTime, c->restMaxTime);
        if (c->dead) {
            ASSERT_TRUE(c->restBar);
            ASSERT_EQ(c->restBar->parent(), game.mainScreen.get());
        }

        // The target is always the enemy in slot 0; each enemy sits in its own row and fights the character.
        if (std::shared_ptr<Unit> t = c->tgt.lock()) {
            ASSERT_EQ(t.get(), c->enemies[0].get());
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const std::shared_ptr<Enemy>& e = c->enemies[k];
            if (!e) continue;
            seen.push_back(e);
            ASSERT_EQ(e->pos, static_cast<int>(k));
            ASSERT_EQ(e->tgt.lock(), c);
            ASSERT_EQ(e->hpBar->parent(), game.mainScreen.get());
            if (!e->dead) {
                ASSERT_EQ(e->hpBar->y, 150 + 50.0 * k);
                ASSERT_GT(e->hp, 0);
            }
        }

        // Flat display tree: up to three enemy bars and the rest, quest and trip bars come and go.
        ASSERT_LE(game.mainScreen->children().size(), screenBase + 3 + 3);
        ASSERT_LE(game.mainScreenbg->children().size(), holderBase + 1);  // the level-up picture
        ASSERT_LE(game.overlay->children().size(), overlayBase + 3);        // the popup and two flask icons
        ASSERT_EQ(p.log.size(), logBase) << p.log.back();  // nothing went wrong on the way
    }
};

}  // namespace

TEST_F(Day, ALevelOneCharacterPlaysADayByItself) {
    StateMgr& sm = *c->stmgr;
    sm.Quest();
    double now = 0;
    for (int minute = 1; minute <= 24 * 60; ++minute) {
        // Midday: every enemy pulls two more and the rest waits until the last tenth of the hit points.
        if (minute == 12 * 60) {
            sm.pullval = 3;
            sm.restval = 0.1;
            sm.Grind();
        }
        now += 60000;
        p.frameAt(now);
        p.sounds.plays.clear();  // the recorder's own list, not the game's
        check("minute " + std::to_string(minute));
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(c->stmgr->totalTime, 1 + 24 * 60 * 60 * 20);
    EXPECT_EQ(c->played, 24 * 60 * 60);
    EXPECT_EQ(game.zmgr->zones[0]->questsComplete, 3);  // the start zone's quests, then Grind
    EXPECT_GT(c->level, 10);
    EXPECT_GT(c->kills, 1000);
    EXPECT_GT(c->rests, 10);
    EXPECT_GT(c->deaths, 0);
    EXPECT_GT(c->cash, 0);

    // Every enemy met has gone, but those still engaged.
    std::size_t alive = 0;
    for (const auto& w : seen) {
        std::shared_ptr<Enemy> e = w.lock();
        if (!e) continue;
        ++alive;
        EXPECT_TRUE(e == c->enemies[0] || e == c->enemies[1] || e == c->enemies[2]);
    }
    EXPECT_LE(alive, 3u);
}
