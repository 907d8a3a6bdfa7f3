// The Death Knight's abilities: their amounts, the diseases with Pestilence and Crypt Fever's cap, the
// shares of Howling Blast, Obliterate's bonus, the two stuns that wait for each other, the heals and the Ghoul.
#include <gtest/gtest.h>

#include <vector>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Runs the Death Knight's abilities through the talents' tick and compares hit points, cooldowns
// and stun counters with worked amounts. Single blows go from a table row into check, which builds
// a fresh character and a lone target for that row; the other tests fill the enemy slots by hand.
// The order of the set-up matters: make gives a new character, points are spent next, and strength
// is set after that, because spending refreshes the stats. A CD of 1 with spellCD at 0 then lets
// an ability act in the very next tick.
struct DeathKnight : tvtest::TalentRules {};
}  // namespace

TEST_F(DeathKnight, Blows) {
    // Rows with an empty text demand that no hit text appears, since check clears it first; an
    // empty sound is not checked. Crypt Fever takes 3.5% of the target's maximum, capped at 350:
    // 5000 gives 175, 10000 gives exactly 350, and 200000 is held at 350 instead of 7000.
    const Blow blows[] = {
        {"Heartstrike", 10, 208, 0, 0, 100000, 100000, 146, 200, "Heartstrike 146!", "SSSound"},
        {"Obliterate", 10, 208, 0, 0, 100000, 100000, 125, 180, "Obliterate 125!", "SSSound"},
        {"Howling Blast", 10, 208, 0, 0, 100000, 100000, 252, 320, "Blast 252!", "FNSound"},
        {"Frost Fever", 10, 208, 0, 0, 100000, 100000, 11, 40, "", ""},
        {"Blood Plague", 10, 208, 0, 0, 100000, 100000, 32, 40, "", ""},
        {"Crypt Fever", 10, 0, 0, 0, 200000, 200000, 350, 40, "", ""},
        {"Crypt Fever", 10, 0, 0, 0, 10000, 10000, 350, 40, "", ""},
        {"Crypt Fever", 10, 0, 0, 0, 5000, 5000, 175, 40, "", ""},
    };
    for (const Blow& k : blows) check("Death Knight", k);
}

TEST_F(DeathKnight, ObliterateCountsEveryLearntDisease) {
    make("Death Knight");
    auto e = foe(0);
    Talent& obl = spend("Obliterate", 10);
    // The huge CD keeps the diseases from striking in this tick, so the loss is Obliterate's alone
    // and its bonus comes from their being learnt. Without them it deals 125, as in Blows; 188 is
    // one and a half times that, rounded up.
    for (const char* d : {"Frost Fever", "Blood Plague", "Crypt Fever"}) spend(d, 1).CD = 100000;
    stats(208, 0, 0);
    obl.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(lost(*e), 188);  // no disease has struck it yet
}

TEST_F(DeathKnight, HowlingBlastDividesSixParts) {
    struct Case {
        bool slots[3];
        // Six parts of 42 are divided by the position of the last occupied slot, not by the number
        // of enemies: slots 0 and 2 give 84 each, just as three enemies do, while slots 0 and 1
        // give 126.
        int each;
    } cases[] = {{{true, false, false}, 252}, {{true, true, false}, 126}, {{true, true, true}, 84}, {{true, false, true}, 84}};
    for (const Case& k : cases) {
        make("Death Knight");
        std::shared_ptr<Enemy> es[3];
        for (int s = 0; s < 3; ++s)
            if (k.slots[s]) es[s] = foe(s);
        Talent& hb = spend("Howling Blast", 10);
        stats(208, 0, 0);
        hb.CD = 1;
        c().spellCD = 0;
        tick();
        for (int s = 0; s < 3; ++s) {
            if (es[s]) {
                EXPECT_EQ(lost(*es[s]), k.each) << "slot " << s;
            }
        }
        EXPECT_EQ(hitText(), "Blast " + std::to_string(k.each) + "!");
    }
}

TEST_F(DeathKnight, DiseasesStrikeEveryEnemyFasterWithPestilence) {
    make("Death Knight");
    auto a = foe(0, 200000), b = foe(1, 5000), d = foe(2, 100000);
    Talent& crypt = spend("Crypt Fever", 10);
    crypt.CD = 1;
    tick();
    EXPECT_EQ(lost(*a), 350);
    EXPECT_EQ(lost(*b), 175);
    EXPECT_EQ(lost(*d), 350);
    EXPECT_EQ(crypt.CD, 40);
    spend("Pestilence", 10);
    tick(40);  // the next strike sets the new interval
    EXPECT_EQ(crypt.maxCD, 20);
    tick(20);
    // One strike came at the start, one at the end of the 40 ticks already running, and one after
    // the new 20.
    EXPECT_EQ(lost(*b), 3 * 175);
    // A refund of Pestilence leaves the shortened interval in place.
    c().level = 40;
    tm().Respec();
    spend("Crypt Fever", 1);
    crypt.CD = 1;
    tick();
    EXPECT_EQ(crypt.maxCD, 20);
}

TEST_F(DeathKnight, StrangulateAndHungeringColdWaitForEachOther) {
    make("Death Knight");
    auto e = foe(0);
    Talent& strangle = spend("Strangulate", 2);
    Talent& cold = spend("Hungering Cold", 1);
    strangle.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(strangle.duration, 20);
    EXPECT_EQ(strangle.CD, 300);
    EXPECT_NE(e->CheckBuffs("Strangulate"), nullptr);
    cold.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(cold.CD, 0) << "the lone target is strangled";
    // One enemy that is not strangled is enough to release the spell, which has been waiting at 0
    // with the gate open.
    auto add = foe(1);
    tick();
    EXPECT_EQ(cold.CD, 280);
    // The counter gets 8 for each of the two engaged enemies, the strangled one included; with a
    // lone enemy, as below, it is 8.
    EXPECT_EQ(cold.duration, 16);
    EXPECT_NE(add->CheckBuffs("Hungering Cold"), nullptr);

    make("Death Knight");
    e = foe(0);
    // New names are needed because a reference cannot be rebound: strangle and cold still refer to
    // the former character's talents.
    Talent& cold2 = spend("Hungering Cold", 1);
    Talent& strangle2 = spend("Strangulate", 1);
    cold2.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(cold2.duration, 8);
    strangle2.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(strangle2.CD, 0) << "the target holds Hungering Cold";
}

TEST_F(DeathKnight, RuneTapMustFitAndDeathstrikeHealsUpToTheMaximum) {
    make("Death Knight");
    auto e = foe(0);
    Talent& tap = spend("Rune Tap", 10);
    stats(208, 0, 0);
    c().hpMax = 10000;
    // The heal is 167 and must fit whole: with 166 missing it waits at 0, with 167 missing it is
    // cast.
    c().hp = 10000 - 166;
    tap.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(c().hp, 10000 - 166);
    EXPECT_EQ(tap.CD, 0);
    c().hp = 10000 - 167;
    tick();
    EXPECT_EQ(c().hp, 10000);
    EXPECT_EQ(tap.CD, 160);
    EXPECT_EQ(hitText(), "Rune 167!");

    make("Death Knight");
    e = foe(0);
    Talent& ds = spend("Deathstrike", 10);
    stats(208, 0, 0);
    c().hpMax = 10000;
    c().hp = 10000;
    ds.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(ds.CD, 0) << "at full health it waits";
    // Ten missing hit points are enough here, and the heal stops at the maximum instead of having
    // to fit.
    c().hp = 9990;
    tick();
    EXPECT_EQ(lost(*e), 104);
    EXPECT_EQ(c().hp, 10000);
}

TEST_F(DeathKnight, HeartstrikeHitsEveryEnemy) {
    make("Death Knight");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& hs = spend("Heartstrike", 10);
    stats(208, 0, 0);
    hs.CD = 1;
    c().spellCD = 0;
    tick();
    // Each enemy takes the full 146; nothing is shared out as with Howling Blast.
    for (auto& e : {a, b, d}) EXPECT_EQ(lost(*e), 146);
}

TEST_F(DeathKnight, TheGhoulFightsOnlyOnceRaised) {
    make("Death Knight");
    auto e = foe(0);
    Talent& ghoul = spend("Ghoul", 3);
    stats(208, 0, 0);
    // Three whole cooldowns pass, yet CD stays at 100, so the first strike after raising still
    // needs a full count-down.
    tick(300);
    EXPECT_EQ(ghoul.CD, 100);
    EXPECT_EQ(ghoul.ability->child("cd")->scaleY, 1);
    EXPECT_EQ(lost(*e), 0);
    ghoul.ghoul = true;
    tick(99);
    EXPECT_EQ(lost(*e), 0);
    tick();
    EXPECT_EQ(lost(*e), 32);
    EXPECT_EQ(hitText(), "Ghoul 32!");
    EXPECT_EQ(ghoul.CD, 100);
}

TEST_F(DeathKnight, BoneShieldStartsWithNoCharge) {
    make("Death Knight");
    Talent& bone = spend("Bone Shield", 1);
    EXPECT_EQ(bone.CD, 360);
    // No enemy is present, and the count-down runs all the same: 360 - 121 = 239.
    tick(121);
    EXPECT_EQ(bone.CD, 239);
}
