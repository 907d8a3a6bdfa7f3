// The Shaman's abilities: their amounts, Healing Wave's three heals, Chain Lightning's shares, Frost Shock's
// slow, Lava Burst's mark, Earthquake, the totems.
#include <gtest/gtest.h>

#include <vector>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Checks the Shaman's spells and totems, mostly by making one talent due, setting spellCD to 0 and
// running a tick. Several spells depend on what is already there: Healing Wave on the missing hit
// points, Chain Lightning on the enemy's slot, Frost Shock on the current attack interval and Lava
// Burst on a mark it leaves itself. Where a test casts repeatedly, it sets the cooldown and the
// gate again before each tick.
struct Shaman : tvtest::TalentRules {};
}  // namespace

TEST_F(Shaman, Blows) {
    const Blow blows[] = {
        {"Stormstrike", 10, 0, 141, 141, 100000, 100000, 85, 220, "Stormstrike 85!", "HammerOfWrathSound"},
        {"Lava Burst", 10, 0, 0, 141, 100000, 100000, 99, 280, "Lava 99!", "FBSound"},
        {"Frost Shock", 5, 0, 0, 141, 100000, 100000, 15, 160, "Shock 15!", "FNSound"},
        {"Earthquake", 3, 0, 0, 141, 100000, 100000, 17, 280, "Quake 17!", "FBSound"},
        {"Chain Lightning", 10, 0, 0, 141, 100000, 100000, 129, 360, "Lightning 129!", "LightningSound"},
    };
    for (const Blow& k : blows) check("Shaman", k);
}

TEST_F(Shaman, HealingWavePicksTheLargestHealThatFits) {
    // The heals are 150, 100 and 50, each with its own cooldown, and the largest that fits whole
    // is taken. With 149 missing 150 is too much, so 100 is cast. With 49 missing none fits.
    struct Case {
        int missing;
        int healed, cooldown;
    } cases[] = {{200, 150, 420}, {150, 150, 420}, {149, 100, 280}, {99, 50, 140}, {50, 50, 140}, {49, 0, 0}};
    for (const Case& k : cases) {
        make("Shaman");
        auto e = foe(0);
        Talent& wave = spend("Healing Wave", 10);
        // Stormstrike shows the state of the gate: due in the same tick, it casts only if Healing
        // Wave did not.
        Talent& bolt = spend("Stormstrike", 1);  // after it in the priority
        stats(0, 100, 100);
        c().hpMax = 10000;
        c().hp = 10000 - k.missing;
        wave.CD = bolt.CD = 1;
        c().spellCD = 0;
        tick();
        EXPECT_EQ(c().hp, 10000 - k.missing + k.healed) << k.missing;
        EXPECT_EQ(wave.CD, k.cooldown) << k.missing;
        if (k.healed) {
            // The chosen heal also sets maxCD, so a small heal is ready again sooner than a large
            // one.
            EXPECT_EQ(wave.maxCD, k.cooldown);
            EXPECT_EQ(bolt.CD, 0) << "the gate is shut";
        } else {
            EXPECT_EQ(wave.maxCD, 100) << "untouched";
            EXPECT_EQ(bolt.CD, 220) << "the spell behind it goes";
        }
    }
}

TEST_F(Shaman, ChainLightningSharesByItsHops) {
    make("Shaman");
    // Slot 1 is left empty on purpose, to show that the share depends on the slot and not on how
    // many enemies were struck before.
    auto a = foe(0), d = foe(2);
    Talent& cl = spend("Chain Lightning", 10);
    stats(0, 0, 141);
    cl.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(lost(*a), 129);
    // Slot 2 gets a third of 129. As the second enemy hit it would have taken two thirds, or 86,
    // which is the share of slot 1 further down.
    EXPECT_EQ(lost(*d), 43);
    EXPECT_EQ(hitText(), "Lightning 129!");
    auto b = foe(1);
    cl.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(lost(*b), 86);
    // Only the full hit on the first target is shown, not the shares.
    EXPECT_EQ(hitText(), "Lightning 129!");
}

TEST_F(Shaman, FrostShockSlowsOnlyUpToFortyTicks) {
    // Levels 1, 2 and 3 add 0, 1 and 2 ticks, but only while the interval is at most 40. From 40
    // level 2 reaches 41 and stays there, while from 35 it still grows with each of the three
    // shocks.
    struct Case {
        int level, interval;
        std::vector<int> after;  // the interval after each of three shocks
    } cases[] = {{1, 40, {40, 40, 40}}, {2, 40, {41, 41, 41}}, {3, 40, {42, 42, 42}}, {2, 35, {36, 37, 38}}};
    for (const Case& k : cases) {
        make("Shaman");
        auto e = foe(0);
        e->attackMaxCD = k.interval;
        Talent& shock = spend("Frost Shock", k.level);
        for (int expected : k.after) {
            shock.CD = 1;
            c().spellCD = 0;
            tick();
            EXPECT_EQ(e->attackMaxCD, expected) << k.level << " from " << k.interval;
        }
    }
}

TEST_F(Shaman, LavaBurstHitsHarderOnAMarkedTarget) {
    make("Shaman");
    auto e = foe(0);
    Talent& lava = spend("Lava Burst", 10);
    stats(0, 0, 141);
    // The first hit of 99 leaves the mark, and the later ones gain from it. The mark is not used
    // up, so the third hit is 170 again.
    for (int expected : {99, 170, 170}) {
        const int before = e->hp;
        lava.CD = 1;
        c().spellCD = 0;
        tick();
        EXPECT_EQ(before - e->hp, expected);
    }
    EXPECT_TRUE(e->scorch);
}

TEST_F(Shaman, EarthquakeStunsAndStrikesEveryEnemy) {
    make("Shaman");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& quake = spend("Earthquake", 3);
    stats(0, 0, 141);
    quake.CD = 1;
    c().spellCD = 0;
    tick();
    // Level 3 stuns for 54 ticks, 2.7 seconds, and the same cast also deals its 17 to all three
    // enemies.
    EXPECT_EQ(quake.duration, 54);
    for (auto& e : {a, b, d}) {
        EXPECT_EQ(lost(*e), 17);
        EXPECT_NE(e->CheckBuffs("Earthquake"), nullptr);
    }
}

TEST_F(Shaman, HealthStreamHealsOnlyWithALivingTarget) {
    make("Shaman");
    Talent& stream = spend("Health Stream Totem", 10);
    stats(0, 0, 141);
    c().hpMax = 1000;
    c().hp = 500;
    // Long enough for the totem to become due. Without an enemy it waits at 0, so the first tick
    // after one appears heals 9 at once.
    tick(40);
    EXPECT_EQ(c().hp, 500);
    auto e = foe(0);
    tick();
    EXPECT_EQ(c().hp, 509);
    // The totem strikes every 20 ticks, which brings the second 9.
    tick(20);
    EXPECT_EQ(c().hp, 518);
    EXPECT_EQ(stream.CD, 20);  // just struck again
}

TEST_F(Shaman, WindfurySwingsAScaledAttack) {
    make("Shaman");
    auto e = foe(0);
    Talent& wf = spend("Windfury Totem", 5);
    // A regular attack of the level-1 Shaman with r = 0.5: 15 + floor(8 x 0.5) + ceil(1.5) = 21.
    wf.CD = 1;
    // The attack's roll is fixed at 0.5. The empty queue afterwards shows that the swing did draw
    // it.
    p.rnd.script(0.5);
    tick();
    EXPECT_EQ(p.rnd.pending(), 0u);
    // Of the regular attack's 21 only 10 arrive at level 5, about half.
    EXPECT_EQ(lost(*e), 10);
    EXPECT_EQ(wf.CD, 120);
    EXPECT_EQ(hitText(), "Windfury 10!");
}

TEST_F(Shaman, ReactiveTalentsWaitForTheFight) {
    make("Shaman");
    Talent& re = spend("Reincarnation", 1);
    EXPECT_EQ(re.CD, 1200) << "first ready a minute after its first point";
    tick(1200);
    // Reaching 0 does not use the talent up: it stays there, ready, with no fight to call on it.
    EXPECT_EQ(re.CD, 0);
    EXPECT_EQ(t("Ghost Wolf").CD, Talent::Passive);
}
