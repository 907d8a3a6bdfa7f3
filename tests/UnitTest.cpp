// The fighter base: the one damage entry with its counters, reactive talents, splash and threat; the level
// table; effects on a fighter.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "WorldFixture.h"

using namespace tv;
using tvtest::World;

namespace {

// Sets up small fights against a test world and checks the exact numbers left on both sides.
// Enemies here replace the death handling with a counter and an optional callback, so a test can
// see how often a death fires and act in the middle of one. The fixture puts such enemies straight
// into the player's slots, and damage to them then moves the player's totals as well as their own.
// Each fight calls player() before foe(), which takes its target from game.player.
struct CountingEnemy : Enemy {
    using Enemy::Enemy;
    int dies = 0;
    std::function<void()> onDie;
    void Die() override {
        ++dies;
        // Set before the callback, so onDie already sees the enemy as dead.
        dead = true;
        if (onDie) onDie();
    }
};

struct Fight : World {
    // A negative hp keeps the level's full hit points. Any other value lowers only hp, never
    // hpMax, so foe(1, 0, 10) stands at 10 of 105.
    std::shared_ptr<CountingEnemy> foe(int level, int slot, int hp = -1) {
        MobInfo rec{"Wolf", "Wolf Pelt", static_cast<double>(level)};
        auto e = std::make_shared<CountingEnemy>(rec, slot, game);
        e->tgt = game.player;
        if (hp >= 0) e->hp = hp;
        player().enemies[static_cast<std::size_t>(slot)] = e;
        return e;
    }
    // The bar is drawn by stretching its "val" part sideways: 1 is full, 0 is empty.
    double fill(Unit& u) { return u.hpBar->obj("val")->scaleX; }
};

}  // namespace

TEST(LevelTable, EachBandFromItsOwnBaseTestedFromTheTop) {
    // Most rows sit on either side of a band's edge. From 10 to 19 the hit points go from 150 to
    // 240, 10 a level, and 20 starts at 250. Levels 160 and 170 expect the same 107000, so a band
    // must not simply carry on from the one below it.
    struct Case { int level, hp, dmg; } cases[] = {
        {0, 100, 3},        {1, 105, 3},       {5, 125, 6},         {9, 145, 9},         {10, 150, 10},
        {19, 240, 23},      {20, 250, 30},     {29, 430, 57},       {30, 450, 60},       {85, 13000, 940},
        {89, 15400, 1076},  {90, 16000, 1110}, {159, 105250, 6490}, {160, 107000, 6660}, {170, 107000, 6660},
        {175, 116500, 7260},
    };
    for (auto c : cases) {
        auto [hp, dmg] = Unit::calcStats(c.level);
        EXPECT_EQ(hp, c.hp) << "level " << c.level;
        EXPECT_EQ(dmg, c.dmg) << "level " << c.level;
    }
}

TEST_F(Fight, HitOnAnEnemyMovesThePlayersCountersThreatAndBar) {
    player();
    auto e = foe(10, 0);  // 150 hit points
    e->Damage(25.9);      // a real amount loses its fraction first
    EXPECT_EQ(e->hp, 125);
    EXPECT_EQ(e->rage, 25);
    EXPECT_EQ(e->hitCount, 1);
    EXPECT_EQ(e->aggro, 10);  // capped at its full value of 10
    EXPECT_EQ(game.player->hit, 25);
    EXPECT_EQ(game.player->taken, 0);
    EXPECT_EQ(game.player->stmgr->dmgCalc, 25);
    EXPECT_DOUBLE_EQ(fill(*e), 125.0 / 150);
    EXPECT_EQ(e->hpBar->child("valtb")->text, "125/150");
    // With the cap raised, threat grows by the damage dealt: 10 + 30 = 40, then 40 + 60 lands
    // exactly on 100.
    e->aggroMax = 100;
    e->Damage(30);
    EXPECT_EQ(e->aggro, 40);
    e->Damage(60);
    EXPECT_EQ(e->aggro, 100);  // reaching the cap holds there
    EXPECT_EQ(e->dies, 0);
}

TEST_F(Fight, HitOnThePlayerCountsTakenAndChargesRage) {
    Char& c = player();
    c.hp = c.hpMax = 100;
    Talent& rage = learn("Rage", 1);
    // Each hit taken shortens this by one whatever its size: 5 to 4 on the hit of 0, then 3 on the
    // hit of 12.
    rage.CD = 5;
    c.Damage(0);  // a hit of 0 still counts
    EXPECT_EQ(c.hitCount, 1);
    EXPECT_EQ(rage.CD, 4);
    c.Damage(12);
    EXPECT_EQ(c.taken, 12);
    EXPECT_EQ(c.hp, 88);
    EXPECT_EQ(c.rage, 12);
    EXPECT_EQ(c.hit, 0);
    EXPECT_EQ(c.stmgr->dmgCalc, 0);
    EXPECT_EQ(rage.CD, 3);
    learn("Rage", 0);  // unlearnt talents are left alone
    c.Damage(1);
    EXPECT_EQ(rage.CD, 3);
}

TEST_F(Fight, GhoulTestUsesTheHitPointsBeforeTheHit) {
    Char& c = player();
    c.hpMax = 100;
    c.hp = 40;
    Talent& ghoul = learn("Ghoul", 1);
    ghoul.ghoul = true;
    c.Damage(20);  // takes the player below 30 %, but it stood at 40 before
    EXPECT_TRUE(ghoul.ghoul);
    c.Damage(1);  // now at 20 before the hit
    EXPECT_FALSE(ghoul.ghoul);
}

TEST_F(Fight, ZeroHitBreaksSapAndADeadFighterDiesOnce) {
    player();
    auto sap = std::make_shared<Talent>(game, player());
    sap->tname = "Sap";
    auto other = std::make_shared<Talent>(game, player());
    other->tname = "Frost Nova";
    auto e = foe(1, 0, 10);
    // Sap stands on both sides of the other effect, so removing only the first match, or skipping
    // an entry while erasing, would show.
    e->buffs = {sap, other, sap};
    e->Damage(0);
    EXPECT_EQ(e->hitCount, 1);
    ASSERT_EQ(e->buffs.size(), 1u);
    EXPECT_EQ(e->buffs[0], other);
    e->Damage(15);
    EXPECT_EQ(e->dies, 1);
    EXPECT_EQ(e->hpBar->child("valtb")->text, "-5/105");
    e->Damage(7);  // dead: still loses hit points and moves the counters
    EXPECT_EQ(e->dies, 1);
    EXPECT_EQ(e->hp, -12);
    EXPECT_EQ(e->hitCount, 3);
    EXPECT_EQ(game.player->hit, 22);
    EXPECT_EQ(fill(*e), 0);
}

TEST_F(Fight, SoulLinkSplashesThroughTheOtherEnemiesOwnDamage) {
    player();
    learn("Soul Link", 2);
    auto e0 = foe(10, 0);
    auto e1 = foe(10, 1, 8);  // dies to the splash
    auto e2 = foe(10, 2);
    int e1DiedWhileE0Hp = -1;
    e1->onDie = [&] { e1DiedWhileE0Hp = e0->hp; };
    e0->Damage(100);  // splash ceil(100 x 0.05 x 2) = 10
    EXPECT_EQ(e0->hp, 50);
    EXPECT_EQ(e1->dies, 1);
    EXPECT_EQ(e1DiedWhileE0Hp, 150);  // the splash death ran inside the blow, before its own hit points fell
    EXPECT_EQ(e1->hp, -2);
    EXPECT_EQ(e2->hp, 140);
    EXPECT_EQ(e2->aggro, 10);
    // The splash counts in full for the player, even on the enemy that had only 8 left: 100 + 10 +
    // 10.
    EXPECT_EQ(game.player->hit, 120);
    EXPECT_EQ(game.player->stmgr->dmgCalc, 120);
    // Only a hit on slot 0 splashes.
    e2->Damage(10);
    EXPECT_EQ(e0->hp, 50);
}

TEST_F(Fight, SplashSurvivesADeathThatEmptiesTheSlots) {
    player();
    // At level 10 the splash is ceil(20 x 0.05 x 10) = 10, more than enough for enemy 1 with its
    // single hit point.
    learn("Soul Link", 10);
    auto e0 = foe(10, 0);
    auto e1 = foe(10, 1, 1);
    auto e2 = foe(10, 2);
    std::weak_ptr<Enemy> gone = e1;
    // The splash kills enemy 1, whose death drops every enemy; enemy 2 is read afresh and is gone.
    e1->onDie = [&] { game.player->enemies = {}; };
    // Drops the test's own hold, leaving the slot's. Once onDie clears the slots, the damage code
    // must itself keep enemy 1 alive until its call returns.
    e1.reset();
    e0->Damage(20);
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(e2->hp, 150);
    // The blow that started the splash still lands, although its target has left the slots: 150 -
    // 20.
    EXPECT_EQ(e0->hp, 130);
}

TEST_F(Fight, CountersSaturateInsteadOfOverflowing) {
    Char& c = player();
    c.hp = c.hpMax = 100;
    // Adding 10 would pass INT_MAX, and signed overflow is undefined in C++, so the sum has to be
    // bounded before it is stored.
    c.taken = INT_MAX - 5;
    c.rage = INT_MAX - 5;
    c.Damage(10);
    EXPECT_EQ(c.taken, INT_MAX);
    EXPECT_EQ(c.rage, INT_MAX);
    auto e = foe(1, 0);
    c.hit = INT_MAX - 1;
    // 1e12 does not fit an int, and converting such a double is undefined, so the amount needs its
    // limit before the conversion.
    e->Damage(1e12);
    EXPECT_EQ(c.hit, INT_MAX);
    EXPECT_EQ(e->dies, 1);
}

TEST_F(Fight, NPCDamageTouchesNoCounterNoTalentNoThreat) {
    player();
    auto sap = std::make_shared<Talent>(game, player());
    sap->tname = "Sap";
    auto e = foe(1, 0, 20);
    e->buffs = {sap};
    e->NPCDamage(15.5);
    EXPECT_EQ(e->hp, 5);
    EXPECT_EQ(e->hitCount, 0);
    EXPECT_EQ(e->aggro, 0);
    EXPECT_EQ(e->rage, 0);
    EXPECT_EQ(e->buffs.size(), 1u);
    EXPECT_EQ(game.player->hit, 0);
    // These two take it from 5 to 0 and then to -5, with one death between them.
    e->NPCDamage(5);
    e->NPCDamage(5);
    EXPECT_EQ(e->dies, 1);
    EXPECT_EQ(e->hpBar->child("valtb")->text, "-5/105");
}

TEST_F(Fight, BarsNeverShowANonFiniteOrOutOfRangeFill) {
    player();
    auto e = foe(1, 0);
    // With hpMax 0 a plain division gives NaN for 0/0 and infinity for 5/0. The bar must show
    // empty and full there, and stay within 0 to 1 elsewhere.
    struct Case { int hp, hpMax; double fill; } cases[] = {{0, 0, 0}, {5, 0, 1}, {-5, 0, 0}, {-50, 100, 0}, {150, 100, 1},
                                                          {25, 100, 0.25}};
    for (auto c : cases) {
        e->hp = c.hp;
        e->hpMax = c.hpMax;
        // The fields were written directly, so the bar has to be redrawn by hand.
        e->UpdateHP();
        EXPECT_EQ(fill(*e), c.fill) << c.hp << "/" << c.hpMax;
    }
}

TEST_F(Fight, EffectsFoundAndRemovedByExactName) {
    auto a = std::make_shared<Talent>(game, player());
    a->tname = "Corruption";
    auto b = std::make_shared<Talent>(game, player());
    b->tname = "Shadow Word Pain";
    auto e = foe(1, 0);
    e->buffs = {a, b};
    EXPECT_EQ(e->CheckBuffs("Corruption"), a.get());
    EXPECT_EQ(e->CheckBuffs("corruption"), nullptr);
    // Removing a name that is not there leaves the list and its order as they were.
    e->RemoveBuff("Moonfire");
    EXPECT_EQ(e->buffs, (std::vector<std::shared_ptr<Talent>>{a, b}));
    e->RemoveBuff("Corruption");
    EXPECT_EQ(e->buffs, (std::vector<std::shared_ptr<Talent>>{b}));
}
