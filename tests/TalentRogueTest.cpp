// The Rogue's abilities: their amounts, cooldowns and cues, the stuns, Sap's choice of add, Mug's money and
// Adrenaline Rush's timer.
#include <gtest/gtest.h>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Checks the Rogue's strikes, stuns and timers by setting a learnt talent's cooldown to 1 and
// running a tick. These tests never open a spellCD gate: strikes that are ready together all land
// in one tick, in priority order. Abilities that lack their condition, such as a weak enough
// target or an add to sap, wait at 0 and go as soon as it is met.
struct Rogue : tvtest::TalentRules {};
}  // namespace

TEST_F(Rogue, Blows) {
    // Poison takes a share of the target's hit points: 180 of 9000 is 2 percent at level 10. It
    // stops at 200, so 10000 and 50000 give the same, and it deals at least 1 even where the share
    // is a fraction.
    const Blow blows[] = {
        {"Sinister Strike", 10, 0, 183, 0, 100000, 100000, 46, 100, "Sinister Strike 46!", "SSSound"},
        {"Backstab", 7, 0, 183, 0, 100000, 49999, 103, 160, "Backstab 103!", "SSSound"},
        {"Mug", 3, 0, 183, 0, 100000, 100000, 33, 280, "Mug 33!", "SSSound"},
        {"Poison", 10, 0, 183, 0, 10000, 10000, 200, 20, "", ""},
        {"Poison", 10, 0, 183, 0, 50000, 50000, 200, 20, "", ""},
        {"Poison", 10, 0, 183, 0, 9000, 9000, 180, 20, "", ""},
        {"Poison", 1, 0, 183, 0, 150, 150, 1, 20, "", ""},
    };
    for (const Blow& k : blows) check("Rogue", k);
}

TEST_F(Rogue, BackstabNeedsATargetBelowHalfItsHitPoints) {
    make("Rogue");
    auto e = foe(0, 100);
    Talent& bs = spend("Backstab", 1);
    stats(0, 100, 0);
    // Exactly half does not count as below half, so the blow waits. At 49 it lands and takes 8.
    e->hp = 50;
    bs.CD = 1;
    tick();
    EXPECT_EQ(e->hp, 50);
    EXPECT_EQ(bs.CD, 0);
    e->hp = 49;
    tick();
    EXPECT_EQ(e->hp, 41);
}

TEST_F(Rogue, MugStealsByTheTargetsLevel) {
    make("Rogue");
    auto e = foe(0, 100000, 20);
    Talent& mug = spend("Mug", 1);
    // The gain goes by the target's level of 20: the lowest roll gives 40 copper a level, or 800,
    // and the highest 79 a level, or 1580.
    for (auto [r, gain] : {std::pair{0.0, 800}, std::pair{0.999, 1580}}) {
        const int before = c().cash;
        mug.CD = 1;
        // Sets the next random number, so it must come right before the tick in which Mug rolls.
        p.rnd.script(r);
        tick();
        EXPECT_EQ(c().cash - before, gain) << r;
    }
    EXPECT_EQ(p.at("mainScreen/overlay/money/s").text, "23");  // 2380 copper: the money shown is refreshed
}

TEST_F(Rogue, CheapShotStunsHalfASecondPerPoint) {
    make("Rogue");
    auto e = foe(0);
    Talent& cs = spend("Cheap Shot", 10);
    cs.CD = 1;
    const int sounds = p.sounds.count("CSSound");
    tick();
    EXPECT_EQ(cs.duration, 100);
    EXPECT_EQ(cs.CD, 300);
    EXPECT_EQ(p.sounds.count("CSSound"), sounds + 1);
    e->attackCD = 7;
    const int hits = c().hitCount;
    // The stun holds through all these updates without using up the 7 left on the enemy's attack.
    // Seven more then bring the blow, no sooner.
    for (int i = 0; i < 101; ++i) e->Update();
    EXPECT_EQ(c().hitCount, hits);
    EXPECT_EQ(e->attackCD, 7);  // the countdown stood still
    for (int i = 0; i < 7; ++i) e->Update();
    EXPECT_EQ(c().hitCount, hits + 1);
}

TEST_F(Rogue, SapPutsTheAddToSleep) {
    make("Rogue");
    Talent& sap = spend("Sap", 10);
    auto target = foe(0);
    sap.CD = 1;
    tick();
    EXPECT_EQ(sap.CD, 0) << "alone: nothing to sap";

    auto one = foe(1);
    tick();
    EXPECT_NE(one->CheckBuffs("Sap"), nullptr);
    EXPECT_EQ(sap.duration, 40000);
    // The first cast replaces the builder's 1200 ticks by the cooldown for level 10.
    EXPECT_EQ(sap.maxCD, 400);
    EXPECT_EQ(sap.CD, 400);

    auto two = foe(2);
    target->dead = true;  // the pack is enough
    sap.CD = 1;
    tick();
    // The add in slot 1 already sleeps, so the second Sap goes to slot 2, and it does so although
    // the target in slot 0 is dead.
    EXPECT_NE(two->CheckBuffs("Sap"), nullptr);
    EXPECT_EQ(one->buffs.size(), 1u);
    // Any damage wakes it.
    two->Damage(1);
    EXPECT_EQ(two->CheckBuffs("Sap"), nullptr);
}

TEST_F(Rogue, SapsFirstUseWaitsItsBuilderCooldown) {
    make("Rogue");
    foe(0);
    auto add = foe(1);
    spend("Sap", 10);
    // The first use takes the full 1200 ticks even at level 10. The shorter 400 applies only after
    // a cast.
    tick(1199);
    EXPECT_EQ(add->CheckBuffs("Sap"), nullptr);
    tick();
    EXPECT_NE(add->CheckBuffs("Sap"), nullptr);
}

TEST_F(Rogue, StrikesReadyTogetherLandInPriorityOrder) {
    make("Rogue");
    auto e = foe(0, 1000);
    // 400 of 1000 is below half, otherwise Backstab would hold back and only two strikes would
    // land.
    e->hp = 400;
    for (const char* n : {"Sinister Strike", "Mug", "Backstab"}) spend(n, 1).CD = 1;
    // Mug refreshes the stats, so the character's own agility at its level: 113 at level 50.
    c().level = 50;
    c().UpdateStats();
    // The amounts below depend on this agility, so the test stops here if the stats come out
    // differently.
    ASSERT_EQ(c().agility, 113);
    tick();
    EXPECT_EQ(e->hp, 400 - 3 - 7 - 10);
    // The text shown last is Backstab's, which confirms that it struck after the other two.
    EXPECT_EQ(hitText(), "Backstab 10!");
}

TEST_F(Rogue, AdrenalineRushStartsTheCharactersTimer) {
    const Blow ar = {"Adrenaline Rush", 10, 0, 0, 0, 1000, 1000, 0, 600, "", "BubbleSound"};
    check("Rogue", ar);
    // Level 10 runs the timer for 200 ticks, 10 seconds.
    EXPECT_EQ(c().SWP4, 200);
}

TEST_F(Rogue, StartingCooldownsAndReactiveTalents) {
    make("Rogue");
    // Checked before any point is spent: the builder starts a talent with its whole cooldown still
    // to run, so CD equals maxCD. Passive marks talents without a cooldown.
    struct Start {
        const char* talent;
        int cd;
    } starts[] = {{"Cheap Shot", 300}, {"Mug", 280},  {"Backstab", 160}, {"Dodge", 0},    {"Adrenaline Rush", 600},
                  {"Sap", 1200},       {"Poison", 20}, {"Vanish", 0},     {"Sinister Strike", 100},
                  {"Agile Strikes", Talent::Passive},  {"Dual Wield", Talent::Passive}};
    for (const Start& s : starts) {
        EXPECT_EQ(t(s.talent).CD, s.cd) << s.talent;
        EXPECT_EQ(t(s.talent).maxCD, s.cd) << s.talent;
    }
    // Vanish and Dodge count down on the bar and wait at 0 for the fight to fire them.
    auto e = foe(0);
    Talent& vanish = spend("Vanish", 1);
    // Shortened so that 10 ticks go well past the end. The cooldown must stop at 0, with no cast
    // and no harm to the enemy.
    vanish.CD = vanish.maxCD = 5;
    tick(10);
    EXPECT_EQ(vanish.CD, 0);
    EXPECT_EQ(e->hp, e->hpMax);
}
