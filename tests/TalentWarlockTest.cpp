// The Warlock's abilities: the amounts from intellect and from the Warlock's own maximum hit points, the
// drains, Hellfire's and Soul Burn's cost, Death Coil's threshold, the curses' order and Howl Of Terror.
#include <gtest/gtest.h>

#include <vector>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Readies single Warlock spells and compares damage, the caster's own hit points, cooldowns and
// texts after one or more ticks. Most tests build a Warlock, place foes in slots 0 to 2, learn a
// spell through with() and then tick, in that order. Two counters decide whether a spell goes: its
// own CD and spellCD, which the spells share.
struct Warlock : tvtest::TalentRules {
    // Learns a talent, then sets the Warlock's own maximum and hit points (spending refreshes them).
    Talent& with(const char* name, int level, int hp = 10000, int hpMax = 10000) {
        Talent& t = spend(name, level);
        c().hpMax = hpMax;
        c().hp = hp;
        // One tick from ready: the next tick counts this to 0 and the spell can go at once,
        // instead of after its builder's cooldown.
        t.CD = 1;
        c().spellCD = 0;
        return t;
    }
};
}  // namespace

TEST_F(Warlock, Blows) {
    const Blow blows[] = {
        {"Imp Minion", 10, 0, 0, 183, 100000, 100000, 129, 140, "Imp 129!", "FBSound"},
        {"Shadow Bolt", 10, 0, 0, 183, 100000, 100000, 147, 160, "Shadow 147!", "MindSearSound"},
    };
    for (const Blow& k : blows) check("Warlock", k);
}

TEST_F(Warlock, BlowsFromTheWarlocksOwnMaximum) {
    // The amounts are shares of the caster's maximum. Soul Burn deals 4% and costs 1.5% per level,
    // so at level 3 of 10000 it deals 1200 and takes 450, leaving 9000 - 450 = 8550. Starting at
    // 9000 leaves room for the drains to heal.
    struct Case {
        const char* talent;
        int level;
        int dealt, selfAfter;  // the target's loss; the Warlock's hit points after, from 9000 of 10000
        int cooldown;
        const char* text;
    } cases[] = {
        {"Demonic Power", 5, 1000, 9000, 280, "Demonic Power 1000!"},
        {"Soul Burn", 3, 1200, 8550, 340, "Soul Burn 1200!"},
        {"Life Drain", 2, 200, 9200, 220, "LifeDrain 200!"},
        {"Siphon Life", 3, 24, 9024, 20, ""},
        {"Hellfire", 4, 80, 8960, 20, ""},
    };
    for (const auto& k : cases) {
        make("Warlock");
        auto e = foe(0);
        // Empties the hit text, so that a row expecting none cannot fail on text left by the row
        // before.
        p.at("mainScreen/overlay/hb/damtb").text.clear();
        Talent& t = with(k.talent, k.level, 9000);
        tick();
        EXPECT_EQ(lost(*e), k.dealt) << k.talent;
        EXPECT_EQ(c().hp, k.selfAfter) << k.talent;
        EXPECT_EQ(t.CD, k.cooldown) << k.talent;
        EXPECT_EQ(hitText(), k.text) << k.talent;
    }
}

TEST_F(Warlock, SiphonLifeAndHellfireReachEveryEnemy) {
    make("Warlock");
    auto a = foe(0), b = foe(1), d = foe(2);
    with("Siphon Life", 3, 5000);
    tick();
    for (auto& e : {a, b, d}) EXPECT_EQ(lost(*e), 24);
    // The drain heals for each enemy struck, 3 x 24 = 72; starting at 5000 keeps the gain clear of
    // the maximum.
    EXPECT_EQ(c().hp, 5000 + 3 * 24);

    make("Warlock");
    a = foe(0), b = foe(1), d = foe(2);
    with("Hellfire", 4, 5000);
    tick();
    for (auto& e : {a, b, d}) EXPECT_EQ(lost(*e), 80);
    // Hellfire's cost is paid once, however many enemies it reaches: 5000 - 40 = 4960. It also
    // counts as damage taken.
    EXPECT_EQ(c().hp, 4960);
    EXPECT_EQ(c().taken, 40);
}

TEST_F(Warlock, HisOwnFireCanKillHim) {
    for (const char* spell : {"Hellfire", "Soul Burn"}) {
        make("Warlock");
        foe(0);
        // At 3 hit points the cost is certain to kill: Soul Burn at level 10 takes 15% of 10000,
        // which is 1500.
        with(spell, 10, 3);
        tick();
        EXPECT_LE(c().hp, 0) << spell;
        EXPECT_TRUE(c().dead) << spell;
    }
}

TEST_F(Warlock, LifeDrainWaitsAtFullHealthAndLetsTheNextSpellGo) {
    make("Warlock");
    auto e = foe(0);
    Talent& drain = with("Life Drain", 1);
    Talent& bolt = spend("Shadow Bolt", 1);
    // Learning the second spell refreshed the hit points, so full health has to be set again here.
    c().hpMax = c().hp = 10000;
    // Life Drain is asked first. If it cast at full health, it would take the turn from Shadow
    // Bolt.
    tm().MoveToFront(drain);
    bolt.CD = 1;
    tick();
    // The drain stays ready at 0, and the bolt goes in the same tick.
    EXPECT_EQ(drain.CD, 0);
    EXPECT_EQ(bolt.CD, 160);
}

TEST_F(Warlock, DeathCoilTakesALowTargetsLife) {
    make("Warlock");
    auto e = foe(0, 1000);
    e->tgt.reset();  // its death reports no kill, which would level the Warlock up
    Talent& coil = with("Death Coil", 2, 9900);  // below 300 of a 10000 maximum
    // Exactly 300 is not below the threshold, so the spell holds at 0. It needs no new countdown
    // and goes on the next tick, once the target is at 299.
    e->hp = 300;
    tick();
    EXPECT_EQ(coil.CD, 0);
    e->hp = 299;
    tick();
    EXPECT_EQ(coil.CD, 100);
    EXPECT_LE(e->hp, 0);
    EXPECT_EQ(c().hp, 10000);  // gained 299, held at the maximum
    EXPECT_EQ(hitText(), "Death Coil 299!");
}

TEST_F(Warlock, CursesGoToTheAddsFirst) {
    for (const char* curse : {"Corruption", "Impending Doom"}) {
        for (bool deadAdd : {false, true}) {
            make("Warlock");
            auto a = foe(0), b = foe(1), d = foe(2);
            // A dead add still on screen takes the curse and, never counting, every later one.
            b->dead = deadAdd;
            Talent& t = with(curse, 1);
            // Slots are served from 2 down to 0, the main target last. With a dead add in slot 1
            // the third curse goes to that add again, and slot 0 is not reached.
            auto order = deadAdd ? std::vector{d, b, b} : std::vector{d, b, a};
            for (auto& expected : order) {
                // The number of buffs is compared, not the curse's name, because the dead add may
                // already hold the same curse.
                const std::size_t held = expected->buffs.size();
                t.CD = 1;
                c().spellCD = 0;
                tick();
                EXPECT_EQ(expected->buffs.size(), held + 1) << curse;
                EXPECT_EQ(c().spellCD, 19) << curse;
                for (auto& e : {a, b, d}) e->Update();
            }
            if (!deadAdd) {
                // Every living enemy is cursed now, so nothing is cast: CD waits at 0 and spellCD
                // counts on to -1 instead of starting again at 19.
                t.CD = 1;
                c().spellCD = 0;
                tick();
                EXPECT_EQ(t.CD, 0) << curse << ": no one left to curse";
                EXPECT_EQ(c().spellCD, -1) << curse;
            } else {
                EXPECT_EQ(a->CheckBuffs(curse), nullptr) << curse;
            }
        }
    }
}

TEST_F(Warlock, ImpendingDoomBloomsAfterTenSeconds) {
    make("Warlock");
    auto e = foe(0);
    Talent& doom = with("Impending Doom", 2);
    stats(0, 0, 100);
    tick();
    ASSERT_NE(e->CheckBuffs("Impending Doom"), nullptr);
    // At 20 ticks a second ten seconds are 200 updates, so nothing may happen in the first 199.
    for (int i = 0; i < 199; ++i) e->Update();
    EXPECT_EQ(lost(*e), 0);
    e->Update();
    EXPECT_EQ(lost(*e), 40);
    EXPECT_EQ(e->CheckBuffs("Impending Doom"), nullptr);
    // Only the enemy was updated since the cast, so the spell's cooldown still has its starting
    // value.
    EXPECT_EQ(doom.CD, 200);
}

TEST_F(Warlock, HowlOfTerrorFrightensEveryEnemy) {
    make("Warlock");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& howl = with("Howl Of Terror", 1);
    // The sound is compared with its count before the cast, so earlier plays do not matter.
    const int sounds = p.sounds.count("BearSound");
    tick();
    EXPECT_EQ(howl.duration, 30);
    EXPECT_EQ(howl.CD, 280);
    EXPECT_EQ(p.sounds.count("BearSound"), sounds + 1);
    for (auto& e : {a, b, d}) EXPECT_NE(e->CheckBuffs("Howl Of Terror"), nullptr);
}
