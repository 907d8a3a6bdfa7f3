// The Warrior's abilities: Whirlwind, Execute, Blood Strike's recoil, Rage's count of hits and Resiliance.
#include <gtest/gtest.h>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Checks the Warrior's blows and the talents that answer hits or heal over time. Setting CD to 1
// makes a timed ability go on the next tick, while Rage uses CD to count hits. Hit points are set
// after talents and stats, because those refresh them, and tests then read the enemies' losses and
// the Warrior's own counters.
struct Warrior : tvtest::TalentRules {
    void sturdy() { c().hp = c().hpMax = 100000; }
};
}  // namespace

TEST_F(Warrior, Blows) {
    // Fractions are rounded up: Blood Strike at level 3 with 183 strength gives 0.1 x 3 x 183 =
    // 54.9, so 55. Execute's target stands at 29999 of 100000, just under its limit of 30%.
    const Blow blows[] = {
        // 100 x 0.07 x 10 lies just above 70.
        {"Whirlwind", 10, 100, 0, 0, 100000, 100000, 71, 300, "Whirlwind 71!", "WWSound"},
        {"Execute", 10, 200, 0, 0, 100000, 29999, 500, 200, "Execute 500!", "ExecuteSound"},
        {"Blood Strike", 10, 200, 0, 0, 100000, 100000, 200, 200, "Blood Strike 200!", "BSSound"},
        {"Blood Strike", 3, 183, 0, 0, 100000, 100000, 55, 200, "Blood Strike 55!", "BSSound"},
    };
    for (const Blow& k : blows) check("Warrior", k);
}

TEST_F(Warrior, WhirlwindStrikesEveryEngagedEnemy) {
    make("Warrior");
    auto a = foe(0), b = foe(1), d = foe(2);
    spend("Whirlwind", 10).CD = 1;
    stats(100, 0, 0);
    tick();
    // Each enemy takes the full 71; the blow is not shared out between them.
    for (auto& e : {a, b, d}) EXPECT_EQ(lost(*e), 71);
}

TEST_F(Warrior, ExecuteNeedsATargetBelowThirtyPercent) {
    make("Warrior");
    auto e = foe(0, 100);
    Talent& ex = spend("Execute", 1);
    stats(100, 0, 0);
    // Of 100 hit points 30 is exactly the limit and does not qualify. At 29 the waiting ability
    // strikes for 0.25 x 100 = 25 and leaves 4.
    e->hp = 30;
    ex.CD = 1;
    tick();
    EXPECT_EQ(e->hp, 30);
    e->hp = 29;
    tick();
    EXPECT_EQ(e->hp, 4);
}

TEST_F(Warrior, BloodStrikesRecoilIsAHitTaken) {
    make("Warrior");
    sturdy();
    auto e = foe(0);
    Talent& bs = spend("Blood Strike", 10);
    Talent& rage = spend("Rage", 1);
    stats(200, 0, 0);
    // Repeated because the spending and the stats above refreshed the hit points, and the recoil
    // is measured from a full bar.
    sturdy();
    bs.CD = 1;
    tick();
    EXPECT_EQ(lost(*e), 200);
    // The recoil is a quarter of the blow, 200 / 4 = 50. It passes through the same counters as an
    // enemy's hit: damage taken, stored rage, and one hit off Rage's five.
    EXPECT_EQ(c().hpMax - c().hp, 50);
    EXPECT_EQ(c().taken, 50);
    EXPECT_EQ(c().rage, 50);
    EXPECT_EQ(rage.CD, 4);
}

TEST_F(Warrior, RageStrikesBackAfterFiveHits) {
    make("Warrior");
    Talent& rage = spend("Rage", 10);
    sturdy();
    // Hits with no target keep counting, a hit of 0 among them.
    for (double hit : {100.0, 0.0, 150.0, 250.0}) c().Damage(hit);
    // Time does not lower Rage's count. After four hits it stays at 5 - 4 = 1 through 30 ticks.
    tick(30);
    EXPECT_EQ(rage.CD, 1);
    auto e = foe(0);
    tick();
    EXPECT_EQ(lost(*e), 0);
    // The fifth hit completes the count though it adds nothing: 100 + 0 + 150 + 250 = 500. At
    // level 10 half of that, 250, is dealt on the next tick, and both counters start again.
    c().Damage(0);
    EXPECT_EQ(rage.CD, 0);
    EXPECT_EQ(c().rage, 500);
    tick();
    EXPECT_EQ(lost(*e), 250);
    EXPECT_EQ(hitText(), "Rage 250!");
    EXPECT_EQ(rage.CD, 5);
    EXPECT_EQ(c().rage, 0);
    EXPECT_DOUBLE_EQ(rage.ability->child("cd")->scaleY, 1);
    c().Damage(10);
    c().Damage(10);
    // The cover is redrawn by the tick and shows the hits still needed, 5 - 2 = 3 of 5.
    tick();
    EXPECT_DOUBLE_EQ(rage.ability->child("cd")->scaleY, 3.0 / 5);
}

TEST_F(Warrior, ResilianceHealsEverySecondWithoutATarget) {
    make("Warrior");
    Talent& res = spend("Resiliance", 10);
    c().hp = c().hpMax = 1000;
    c().hp = 900;
    res.CD = 1;
    tick();
    EXPECT_EQ(c().hp, 910);
    // Heals come 20 ticks apart, so 19 ticks change nothing and the next one heals 10, which is
    // 0.1% of 1000 per level.
    tick(19);
    EXPECT_EQ(c().hp, 910);
    tick();
    EXPECT_EQ(c().hp, 920);
    c().hp = 999;
    tick(20);
    EXPECT_EQ(c().hp, 1000);  // not above the maximum
    tick(40);
    EXPECT_LT(res.CD, 0) << "at full health it waits, counting on";
    c().dead = true;
    c().hp = 500;
    tick();
    EXPECT_EQ(c().hp, 500) << "nor does it heal the dead";

    // The counter is already below 0, so the heal comes on the first tick after death is lifted:
    // 0.1% of 1500 is 1.5, rounded up to 2.
    c().dead = false;
    res.level = 1;
    c().hpMax = 1500;
    tick();
    EXPECT_EQ(c().hp, 502);
}

TEST_F(Warrior, ReactiveTalentsWaitAtZeroForTheFight) {
    make("Warrior");
    auto e = foe(0);
    for (const char* n : {"Cleave", "Heroic Strike", "Last Stand"}) spend(n, 1);
    // Long enough for Last Stand's 60 seconds, 1200 ticks, to run out.
    tick(1300);
    // These abilities are set off by attacks or deadly hits, not by the tick, so they hold at 0
    // and the enemy loses nothing.
    for (const char* n : {"Cleave", "Heroic Strike", "Last Stand"}) EXPECT_EQ(t(n).CD, 0) << n;
    EXPECT_EQ(lost(*e), 0);
    EXPECT_EQ(t("Battle Stance").CD, Talent::Passive);
}
