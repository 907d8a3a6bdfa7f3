// The Mage's spells: their amounts, the choice between area and single-target spells, Pyroblast's threshold,
// Scorch's mark, Cone of Cold's shares, Frost Nova's stun, Blizzard and Presence of Mind.
#include <gtest/gtest.h>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Plays the Mage's spells against one to three enemies and checks which of them are cast, in which
// tick and for how much. The helper ready learns a set of spells and opens the gate, tick lets the
// talents choose, and cast tells afterwards whether a spell has just gone off. The choice depends
// on the occupied slots: area spells come first against several enemies, single-target spells
// against one. A gated cast blocks the next gated one for 20 ticks, which is why the tests advance
// in steps of 19, 1 and 20.
struct Mage : tvtest::TalentRules {
    // Learns the spells and makes them all ready, the gate open.
    void ready(std::initializer_list<const char*> names) {
        for (const char* n : names) spend(n, 1);
        for (const char* n : names) t(n).CD = 0;
        c().spellCD = 0;
    }
    // CD equals maxCD just in the tick of the cast, before the next count-down, so this must be
    // asked at once. A talent not yet counted down from its full cooldown would also read as cast,
    // which ready prevents by setting CD to 0.
    bool cast(const char* n) { return t(n).CD == t(n).maxCD; }
};
}  // namespace

TEST_F(Mage, Blows) {
    const Blow blows[] = {
        {"Ice Lance", 10, 0, 0, 183, 100000, 100000, 55, 60, "Ice Lance 55!", "ILSound"},
        {"Arcane Blast", 5, 0, 0, 183, 100000, 100000, 55, 160, "Arcane Blast 55!", "AESound"},
        {"Fire Blast", 10, 0, 0, 183, 100000, 100000, 183, 200, "Fire Blast 183!", "FBSound"},
        {"Flame Strike", 3, 0, 0, 183, 100000, 100000, 66, 300, "Flame Strike 66!", "FSSound"},
        {"Pyroblast", 10, 0, 0, 400, 100000, 100000, 1400, 600, "Pyroblast 1400!", "PyroSound"},
        {"Cone of Cold", 2, 0, 0, 183, 100000, 100000, 90, 500, "Cone of Cold 90!", "FNSound"},
        {"Scorch", 1, 0, 0, 300, 100000, 100000, 30, 240, "Scorch 30!", "ScorchSound"},
        {"Blizzard", 10, 0, 0, 183, 100000, 100000, 19, 28, "", ""},
    };
    for (const Blow& k : blows) check("Mage", k);
}

TEST_F(Mage, AloneTheSingleTargetSpellsGoFirst) {
    make("Mage");
    foe(0);
    ready({"Fire Blast", "Arcane Blast", "Frost Nova", "Flame Strike", "Cone of Cold", "Presence of Mind"});
    tick();
    EXPECT_TRUE(cast("Fire Blast"));
    for (const char* n : {"Arcane Blast", "Frost Nova", "Flame Strike", "Cone of Cold", "Presence of Mind"})
        EXPECT_EQ(t(n).CD, 0) << n;
    // With no single-target spell ready, the area spells take their turn.
    tick(20);
    EXPECT_TRUE(cast("Frost Nova"));  // the first of them in the priority order
}

TEST_F(Mage, WithAPackTheAreaSpellsGoFirst) {
    make("Mage");
    foe(0);
    foe(1);
    ready({"Arcane Blast", "Flame Strike", "Fire Blast", "Scorch", "Pyroblast", "Ice Lance"});
    // Arcane Blast is cast and closes the gate. Ice Lance does not need the gate, yet it stays
    // back as long as another area spell is ready.
    tick();
    EXPECT_TRUE(cast("Arcane Blast"));
    for (const char* n : {"Flame Strike", "Fire Blast", "Scorch", "Pyroblast", "Ice Lance"}) EXPECT_EQ(t(n).CD, 0) << n;
    tick(19);
    EXPECT_EQ(t("Ice Lance").CD, 0) << "Flame Strike is still ready";
    tick();
    // The last area spell is cast; with none ready, Ice Lance, which does not wait for the gate, follows at once.
    EXPECT_TRUE(cast("Flame Strike"));
    EXPECT_TRUE(cast("Ice Lance"));
    EXPECT_EQ(t("Fire Blast").CD, 0);
    // Arcane Blast and Flame Strike are both still cooling down when the gate opens, so the
    // single-target spells get their turn.
    tick(20);
    EXPECT_TRUE(cast("Fire Blast"));
}

TEST_F(Mage, PyroblastSkipsATargetItWouldOverkill) {
    make("Mage");
    auto e = foe(0, 100000);
    Talent& pyro = spend("Pyroblast", 10);
    stats(0, 0, 400);
    c().spellCD = 0;
    pyro.CD = 1;
    // The spell deals 1400 here and needs a target with more than a quarter of that: 350 is
    // refused, 351 is accepted.
    e->hp = 350;
    tick();
    EXPECT_EQ(pyro.CD, 0);
    e->hp = 351;
    tick();
    EXPECT_EQ(pyro.CD, 600);
}

TEST_F(Mage, IceLanceAndBlizzardIgnoreTheGate) {
    make("Mage");
    auto e = foe(0);
    ready({"Fire Blast", "Ice Lance", "Blizzard"});
    stats(0, 0, 100);
    // The gate is closed for 15 more ticks. Ice Lance and Blizzard act regardless, and the tick
    // merely lowers spellCD to 14.
    c().spellCD = 15;
    tick();
    EXPECT_TRUE(cast("Ice Lance"));
    EXPECT_TRUE(cast("Blizzard"));
    EXPECT_EQ(t("Fire Blast").CD, 0);
    EXPECT_EQ(c().spellCD, 14) << "neither starts the spell cooldown";
    // Ice Lance and a gated spell in the same tick.
    t("Ice Lance").CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_TRUE(cast("Fire Blast"));
    EXPECT_TRUE(cast("Ice Lance"));
}

TEST_F(Mage, ScorchMarksItsTarget) {
    struct Case {
        double intellect;
        // The first cast sets the mark after its own damage, so the bonus of one half starts with
        // the second: 30 becomes 45, and 31 becomes 46.5, rounded up to 47.
        int first, later;
    } cases[] = {{300, 30, 45}, {310, 31, 47}};
    for (const Case& k : cases) {
        make("Mage");
        auto e = foe(0);
        Talent& scorch = spend("Scorch", 1);
        stats(0, 0, k.intellect);
        for (int cast = 0; cast < 3; ++cast) {
            const int before = e->hp;
            scorch.CD = 1;
            c().spellCD = 0;
            tick();
            EXPECT_EQ(before - e->hp, cast == 0 ? k.first : k.later) << k.intellect << " cast " << cast;
        }
        EXPECT_TRUE(e->scorch);
    }
}

TEST_F(Mage, ConeOfColdSharesSixTimesItsBase) {
    struct Case {
        bool slots[3];
        // The total of 60 is divided according to the last occupied slot: with slots 0 and 2
        // filled each enemy takes 20, as if slot 1 were filled too.
        int each;
    } cases[] = {{{true, false, false}, 60}, {{true, true, false}, 30}, {{true, true, true}, 20}, {{true, false, true}, 20}};
    for (const Case& k : cases) {
        make("Mage");
        std::shared_ptr<Enemy> es[3];
        for (int s = 0; s < 3; ++s)
            if (k.slots[s]) es[s] = foe(s);
        Talent& coc = spend("Cone of Cold", 1);
        stats(0, 0, 250);  // base 10
        coc.CD = 1;
        c().spellCD = 0;
        tick();
        for (int s = 0; s < 3; ++s)
            if (es[s]) {
                EXPECT_EQ(lost(*es[s]), k.each) << "slot " << s;
            }
        EXPECT_EQ(hitText(), "Cone of Cold " + std::to_string(k.each) + "!");
    }
}

TEST_F(Mage, FrostNovaFreezesEveryEngagedEnemy) {
    make("Mage");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& nova = spend("Frost Nova", 4);
    nova.CD = 1;
    c().spellCD = 0;
    tick();
    // Ten ticks for each of the 4 points, times the 3 enemies that drain the one counter together.
    EXPECT_EQ(nova.duration, 120);
    EXPECT_EQ(nova.CD, 240);
    for (auto& e : {a, b, d}) e->attackCD = 1;
    const int hits = c().hitCount;
    // Each round takes 3 from the 120, so 40 rounds empty it and one more stays quiet; all three
    // enemies attack in the forty-second.
    for (int round = 0; round < 41; ++round)
        for (auto& e : {a, b, d}) e->Update();
    EXPECT_EQ(c().hitCount, hits);
    for (auto& e : {a, b, d}) e->Update();
    EXPECT_EQ(c().hitCount, hits + 3);
}

TEST_F(Mage, BlizzardWaitsForATargetThenKeepsItsBeat) {
    make("Mage");
    Talent& blizzard = spend("Blizzard", 10);
    // Without a target the count-down goes on past 0: 28 - 40 = -12.
    tick(40);
    EXPECT_EQ(blizzard.CD, -12);
    auto e = foe(0);
    auto add = foe(1);
    stats(0, 0, 100);
    p.rnd.script({});
    tick();
    EXPECT_EQ(lost(*e), 10);
    EXPECT_EQ(lost(*add), 10);
    // The strike restarted the full 28 instead of making up for the overdue ticks, so 27 ticks are
    // quiet and the next one strikes.
    tick(27);
    EXPECT_EQ(lost(*e), 10);
    tick();
    EXPECT_EQ(lost(*e), 20);
}

TEST_F(Mage, BlizzardDrawsShatterForEachEnemy) {
    make("Mage");
    auto e = foe(0), add = foe(1);
    Talent& blizzard = spend("Blizzard", 10);
    spend("Shatter", 5);  // doubles when the draw is at most 0.1
    stats(0, 0, 100);
    blizzard.CD = 1;
    // Each enemy has a draw of its own, in slot order: 0.5 leaves the target's damage at 10, while
    // 0.05 doubles the add's to 20. A single draw for both would give equal losses.
    p.rnd.script({0.5, 0.05});
    tick();
    EXPECT_EQ(lost(*e), 10);
    EXPECT_EQ(lost(*add), 20);
}

TEST_F(Mage, PresenceOfMindRefreshesEverything) {
    make("Mage");
    foe(0);
    Talent& pom = spend("Presence of Mind", 10);
    // The first wait is 700 ticks; casting the spell shortens the cooldown to 300, as checked
    // below.
    EXPECT_EQ(pom.CD, 700);
    Talent& fire = spend("Fire Blast", 1);
    Talent& lance = spend("Ice Lance", 1);
    Talent& shield = spend("Mana Shield", 1);
    fire.CD = 150;
    lance.CD = 50;
    shield.CD = shield.maxCD = 800;
    // It must act before the others in the pass: Ice Lance then finds its CD cleared and casts in
    // the same tick. Placed behind it, the refresh would come too late and leave Ice Lance at 0.
    tm().MoveToFront(pom);
    pom.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(pom.CD, 300);
    EXPECT_EQ(pom.maxCD, 300);
    // The spell itself goes through the gate and closes it, which is what holds Fire Blast back
    // despite its cleared cooldown.
    EXPECT_EQ(c().spellCD, 19);
    EXPECT_EQ(fire.CD, 0) << "gated: waits out the spell cooldown";
    EXPECT_EQ(lance.CD, 60) << "ungated: cast in the same tick";
    EXPECT_EQ(shield.CD, 0);
    EXPECT_EQ(t("Conjure").CD, 0) << "passives too";
}

TEST_F(Mage, ManaShieldIsFiredByTheEnemysAttack) {
    make("Mage");
    auto e = foe(0);
    Talent& shield = spend("Mana Shield", 10);
    // Set after spending, which refreshes the stats.
    c().hp = c().hpMax = 10000;
    EXPECT_EQ(shield.CD, 0);
    // The shield is ready as soon as it is learnt and answers inside the enemy's Update, not in
    // the talents' tick: the attack costs no hit points and starts the cooldown of 300. The tick
    // then does no more than count it down.
    e->attackCD = 1;
    e->Update();
    EXPECT_EQ(c().hp, 10000);
    EXPECT_EQ(shield.CD, 300);
    tick(10);
    EXPECT_EQ(shield.CD, 290);
}
