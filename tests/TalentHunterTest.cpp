// The Hunter's abilities: their amounts, the pets with Beast Mastery and Spirit Bond, Fire Trap's cap,
// Serpent Sting's choice, Concussive Shot's gate, Frost Trap's count of attacks and dead enemies on screen.
#include <gtest/gtest.h>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Exercises the Hunter's shots, traps and pets by readying them and running the talents' tick,
// then reading what the enemies lost and which buffs they hold. Slot 0 is the target and slots 1
// and 2 hold adds, which matters for area damage and for the order in which a sting picks its
// victim. Trap and sting counters move in the enemies' own Update, so tests that depend on them
// call it between ticks. Stats and hit points are set after the points are spent, because spending
// refreshes the stats.
struct Hunter : tvtest::TalentRules {};
}  // namespace

TEST_F(Hunter, Blows) {
    // Fire Trap burns 15% of the target's maximum, capped at 1500: 8000 gives 1200, while 100000
    // would give 15000 and is held at the cap.
    const Blow blows[] = {
        {"Loyal Wolf", 10, 0, 155, 0, 100000, 100000, 155, 200, "Wolf 155!", "WolfSound"},
        {"Storm Serpent", 10, 127, 0, 0, 100000, 100000, 128, 240, "Storm Serpent 128!", "LightningSound"},
        {"Multishot", 10, 0, 155, 0, 100000, 100000, 78, 120, "Multishot 78!", "MultishotSound"},
        {"Aimed Shot", 10, 127, 0, 0, 100000, 100000, 255, 400, "Aimed Shot 255!", "AimedshotSound"},
        {"Fire Trap", 10, 0, 0, 0, 100000, 100000, 1500, 160, "Fire Trap 1500!", "FSSound"},
        {"Fire Trap", 10, 0, 0, 0, 8000, 8000, 1200, 160, "Fire Trap 1200!", "FSSound"},
    };
    for (const Blow& k : blows) check("Hunter", k);
}

TEST_F(Hunter, BeastMasteryAndSpiritBondStrengthenThePets) {
    struct Case {
        const char* pet;
        int mastery, bond, adds;
        int dealt, healed;
    } cases[] = {
        {"Loyal Wolf", 10, 0, 0, 150, 0},    // 1.5 times, rounded up twice
        {"Storm Serpent", 10, 0, 0, 170, 0},  // 1.7 times
        {"Loyal Wolf", 0, 3, 0, 100, 22},     // 100 x 3 x 0.07 lies just above 21
        {"Storm Serpent", 0, 3, 0, 100, 15},  // one hit
        {"Storm Serpent", 0, 3, 2, 100, 45},  // three hits
    };
    for (const Case& k : cases) {
        make("Hunter");
        auto e = foe(0);
        for (int s = 1; s <= k.adds; ++s) foe(s);
        Talent& pet = spend(k.pet, 10);
        if (k.mastery) spend("Beast Mastery", k.mastery);
        if (k.bond) spend("Spirit Bond", k.bond);
        stats(100, 100, 0);
        c().hpMax = 10000;
        // Starting at half health leaves room for the whole heal, so the maximum cannot cut it.
        // With two adds Storm Serpent hits three times and heals 15 for each hit.
        c().hp = 5000;
        pet.CD = 1;
        tick();
        EXPECT_EQ(lost(*e), k.dealt) << k.pet;
        EXPECT_EQ(c().hp, 5000 + k.healed) << k.pet;
    }
}

TEST_F(Hunter, FireTrapBurnsEachByItsOwnMaximum) {
    make("Hunter");
    auto a = foe(0, 200000), b = foe(1, 8000), d = foe(2, 2000);
    Talent& trap = spend("Fire Trap", 10);
    trap.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(lost(*a), 1500);
    EXPECT_EQ(lost(*b), 1200);
    EXPECT_EQ(lost(*d), 300);
    // The text is overwritten enemy by enemy, so the amount from the last slot remains.
    EXPECT_EQ(hitText(), "Fire Trap 300!");
}

TEST_F(Hunter, AreaShotsReachADeadEnemyStillOnScreen) {
    make("Hunter");
    auto a = foe(0), b = foe(1);
    // The enemy is marked dead but stays in its slot, and the slot is what the area shots and the
    // sting go by.
    b->dead = true;
    Talent& multi = spend("Multishot", 1);
    Talent& storm = spend("Storm Serpent", 1);
    Talent& sting = spend("Serpent Sting", 1);
    stats(100, 100, 0);
    multi.CD = storm.CD = sting.CD = 1;
    c().spellCD = 0;
    tick();
    // Multishot deals 5 and Storm Serpent 10.
    EXPECT_EQ(lost(*b), 5 + 10);
    EXPECT_NE(b->CheckBuffs("Serpent Sting"), nullptr);
    EXPECT_EQ(a->CheckBuffs("Serpent Sting"), nullptr);
}

TEST_F(Hunter, SerpentStingPassesOverStungEnemies) {
    make("Hunter");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& sting = spend("Serpent Sting", 1);
    // The sting takes the highest slot without a sting first and the target last.
    for (auto& expected : {d, b, a}) {
        sting.CD = 1;
        tick();
        EXPECT_NE(expected->CheckBuffs("Serpent Sting"), nullptr);
        EXPECT_EQ(sting.CD, 100);
        for (auto& e : {a, b, d}) e->Update();  // a stung enemy's counter leaves 0
    }
    sting.CD = 1;
    tick();
    // With all three stung it waits at 0 and adds no second entry, where the Druid's Moonfire
    // would strike the target again.
    EXPECT_EQ(sting.CD, 0);
    for (auto& e : {a, b, d}) EXPECT_EQ(e->buffs.size(), 1u);
}

TEST_F(Hunter, ConcussiveShotWaitsForTheGateButLeavesItOpen) {
    make("Hunter");
    auto e = foe(0);
    Talent& conc = spend("Concussive Shot", 1);
    Talent& aimed = spend("Aimed Shot", 1);
    // Before Aimed Shot in the priority, as the builder has it: both in one tick.
    conc.CD = aimed.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(conc.CD, 300);
    EXPECT_EQ(conc.duration, 10);
    EXPECT_NE(e->CheckBuffs("Concussive Shot"), nullptr);
    // Had Concussive Shot closed the gate, Aimed Shot would still be waiting at 0.
    EXPECT_EQ(aimed.CD, 400);
    // After it: it waits out the spell cooldown, and does not start one itself.
    tm().MoveToFront(aimed);
    conc.CD = aimed.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(aimed.CD, 400);
    EXPECT_EQ(conc.CD, 0);
    tick(19);
    EXPECT_EQ(conc.CD, 0);
    tick();
    EXPECT_EQ(conc.CD, 300);
    // A spell that starts the cooldown would leave 19 here.
    EXPECT_LE(c().spellCD, 0);
}

TEST_F(Hunter, FrostTrapSlowsTheNextAttacks) {
    make("Hunter");
    c().hp = c().hpMax = 1000000;
    auto e = foe(0);
    Talent& trap = spend("Frost Trap", 1);
    // Set again after spending, so that the character survives the 22 attacks.
    c().hp = c().hpMax = 1000000;
    trap.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(trap.duration, 20);
    // The counter of 20 falls once per attack, and the attack that finds it used up is still
    // slowed: 21 attacks get 20 extra ticks, and the entry goes with the last of them. The
    // twenty-second has the normal interval.
    for (int n = 1; n <= 21; ++n) {
        e->attackCD = 1;
        e->Update();
        EXPECT_EQ(e->attackCD, e->attackMaxCD + 20) << n;
        if (n < 21) {
            EXPECT_NE(e->CheckBuffs("Frost Trap"), nullptr) << n;
        }
    }
    EXPECT_EQ(e->CheckBuffs("Frost Trap"), nullptr);
    e->attackCD = 1;
    e->Update();
    EXPECT_EQ(e->attackCD, e->attackMaxCD);
}

TEST_F(Hunter, FrostTrapOnEveryEngagedEnemy) {
    make("Hunter");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& trap = spend("Frost Trap", 3);
    trap.CD = 1;
    c().spellCD = 0;
    tick();
    // 20 attacks for each of the 3 points, times 3 enemies sharing one counter.
    EXPECT_EQ(trap.duration, 180);
    for (auto& e : {a, b, d}) EXPECT_NE(e->CheckBuffs("Frost Trap"), nullptr);
}
