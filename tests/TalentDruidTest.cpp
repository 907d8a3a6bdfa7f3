// The Druid's abilities: their amounts, Rip's threshold, Moonfire's choice of enemy, the heals, Pounce and
// Demoralizing Roar with its count of attacks.
#include <gtest/gtest.h>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Checks the Druid's strikes, heals and crowd control by readying an ability, ticking the talents
// and reading hit points, buffs and counters. Two clocks are kept apart: tick runs the character's
// talents, while effects on enemies move only when a test calls the enemy's Update. Strength,
// agility and intellect are set after the points are spent, because spending refreshes them.
struct Druid : tvtest::TalentRules {};
}  // namespace

TEST_F(Druid, Blows) {
    const Blow blows[] = {
        {"Claw", 10, 0, 141, 0, 100000, 100000, 57, 160, "Claw 57!", "SSSound"},
        {"Rip", 5, 0, 141, 0, 100000, 49999, 57, 300, "Rip 57!", "CritSound"},
        {"Moonfire", 10, 0, 0, 183, 100000, 100000, 74, 120, "Moonfire 74!", "MFSound"},
        {"Swipe", 10, 141, 0, 0, 100000, 100000, 57, 200, "Swipe 57!", "SwipeSound"},
    };
    for (const Blow& k : blows) check("Druid", k);
}

TEST_F(Druid, StrikesReadyTogetherLandInPriorityOrder) {
    make("Druid");
    auto e = foe(0);
    auto add = foe(1);
    for (const char* n : {"Claw", "Moonfire", "Swipe"}) spend(n, 1).CD = 1;
    stats(100, 100, 100);
    tick();
    // Each strike deals 4. Moonfire passes over the target for the add, so both enemies lose 8
    // from different pairs of strikes.
    EXPECT_EQ(lost(*e), 4 + 4);    // Claw, Swipe
    EXPECT_EQ(lost(*add), 4 + 4);  // Moonfire's blast on the fresh add, Swipe
    EXPECT_EQ(hitText(), "Swipe 4!");
}

TEST_F(Druid, RipNeedsATargetBelowHalf) {
    make("Druid");
    auto e = foe(0, 100);
    Talent& rip = spend("Rip", 1);
    stats(0, 100, 0);
    // Exactly half of the maximum of 100 is not low enough; 49 is, and Rip then deals 8.
    e->hp = 50;
    rip.CD = 1;
    tick();
    EXPECT_EQ(e->hp, 50);
    e->hp = 49;
    tick();
    EXPECT_EQ(e->hp, 41);
}

TEST_F(Druid, MoonfireBurnsTheFreshAddsFirst) {
    make("Druid");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& mf = spend("Moonfire", 1);
    stats(0, 0, 100);
    // Fresh enemies are taken from the highest slot down to the target. Once all hold the burn,
    // the blast falls on the target again.
    std::shared_ptr<Enemy> order[] = {d, b, a, a};
    for (auto& expected : order) {
        const int before[] = {lost(*a), lost(*b), lost(*d)};
        mf.CD = 1;
        tick();
        for (auto& e : {a, b, d}) e->Update();  // the burn starts each holder's counter
        const int after[] = {lost(*a), lost(*b), lost(*d)};
        const Enemy* hit = nullptr;
        for (int i = 0; i < 3; ++i)
            if (after[i] - before[i] == 4) hit = (i == 0 ? a : i == 1 ? b : d).get();
        EXPECT_EQ(hit, expected.get());
    }
    EXPECT_EQ(a->buffs.size(), 2u);  // the target holds it twice
}

TEST_F(Druid, HealingTouchCastsOnlyWhenItFits) {
    make("Druid");
    foe(0);
    Talent& ht = spend("Healing Touch", 10);
    stats(0, 0, 250);  // heals 300
    c().hpMax = 10000;
    // With 299 missing the heal of 300 does not fit and waits at 0; with 300 missing it is cast.
    c().hp = 9701;
    ht.CD = 1;
    tick();
    EXPECT_EQ(c().hp, 9701);
    EXPECT_EQ(ht.CD, 0);
    c().hp = 9700;
    tick();
    EXPECT_EQ(c().hp, 10000);
    EXPECT_EQ(ht.CD, 240);
    EXPECT_EQ(hitText(), "Heal 300!");
}

TEST_F(Druid, RejuvinateStartsTheHealOverTimeWhenHurt) {
    make("Druid");
    foe(0);
    Talent& rj = spend("Rejuvinate", 1);
    c().hp = c().hpMax;
    rj.CD = 1;
    tick();
    EXPECT_EQ(rj.CD, 0) << "at full health it waits";
    EXPECT_EQ(c().SWP, 0);
    // Unlike Healing Touch, this heal needs no room for its whole amount: ten missing hit points
    // are enough.
    c().hp -= 10;
    const int heal = p.sounds.count("HealSound"), swp = p.sounds.count("SWPSound");
    tick();
    EXPECT_EQ(c().SWP, 100);
    EXPECT_EQ(rj.CD, 200);
    EXPECT_EQ(p.sounds.count("HealSound"), heal + 1);
    EXPECT_EQ(p.sounds.count("SWPSound"), swp + 1);
}

TEST_F(Druid, PounceStunsFourTenthsOfASecondPerPoint) {
    make("Druid");
    auto e = foe(0);
    Talent& pounce = spend("Pounce", 10);
    pounce.CD = 1;
    tick();
    // Ten points give 4 seconds, which at 20 ticks a second is 80. The enemy stays quiet for one
    // tick more than the counter, 81 in all, and attacks in the next.
    EXPECT_EQ(pounce.duration, 80);
    EXPECT_TRUE(p.logged("STUN!"));
    e->attackCD = 1;
    const int hits = c().hitCount;
    for (int i = 0; i < 81; ++i) e->Update();
    EXPECT_EQ(c().hitCount, hits);
    e->Update();
    EXPECT_EQ(c().hitCount, hits + 1);
}

TEST_F(Druid, DemoralizingRoarLastsItsHoldersAttacks) {
    make("Druid");
    c().hp = c().hpMax = 100000;
    auto a = foe(0), b = foe(1);
    Talent& roar = spend("Demoralizing Roar", 1);
    // Set again because spending refreshes the stats; the large pool lets the character outlast
    // the eleven attacks below.
    c().hp = c().hpMax = 100000;
    roar.CD = 1;
    tick();
    EXPECT_EQ(roar.duration, 10);
    EXPECT_TRUE(p.logged("IN DEMO"));
    // The two attack in turn; the tenth attack between them drops it from its maker, the next from the other.
    for (int n = 1; n <= 11; ++n) {
        Enemy& e = n % 2 ? *a : *b;
        // Forces an attack in this single Update, since the counter falls by attacks and not by
        // ticks.
        e.attackCD = 1;
        e.Update();
        // The tenth attack is b's, as n is even, and already removes b's entry, so holding is
        // checked for the first nine alone. The eleventh, made by a, removes the last one.
        if (n < 10) {
            ASSERT_NE(e.CheckBuffs("Demoralizing Roar"), nullptr) << n;
        }
    }
    EXPECT_EQ(b->CheckBuffs("Demoralizing Roar"), nullptr);
    EXPECT_EQ(a->CheckBuffs("Demoralizing Roar"), nullptr);
}
