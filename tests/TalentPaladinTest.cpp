// The Paladin's abilities: their amounts, Divine Shield against a stunned target, Hammer of Justice's
// durations and open gate, Holy Shock's choice, the heals while hurt, Hammer of Wrath's threshold, the seals.
#include <gtest/gtest.h>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Checks what each Paladin ability does on the tick it becomes ready, and what holds it back.
// Blows compares plain amounts from a table. The other tests learn a talent, make it due with
// ready(), run one tick and look at its cooldown, the enemy and the character. ready() also sets
// spellCD to 0, because a cast can shut this gate for the spells after it. A talent whose
// condition fails stays at 0 and tries again on the next tick.
struct Paladin : tvtest::TalentRules {
    void ready(Talent& talent) {
        talent.CD = 1;
        c().spellCD = 0;
    }
};
}  // namespace

TEST_F(Paladin, Blows) {
    // Hammer of Wrath's target stands at 19999 of 100000, just under the fifth of its hit points
    // that the ability asks for.
    const Blow blows[] = {
        {"Crusader Strike", 10, 141, 0, 125, 100000, 100000, 313, 320, "Crusader Strike 313!", "SSSound"},
        {"Consecrate", 5, 141, 0, 125, 100000, 100000, 59, 140, "Consecrate 59!", "BubbleSound"},
        {"Hammer of Wrath", 3, 141, 0, 125, 100000, 19999, 235, 240, "Hammer of Wrath 235!", "HammerOfWrathSound"},
        // At full health Holy Shock strikes.
        {"Holy Shock", 10, 141, 0, 125, 100000, 100000, 235, 240, "Holy Shock 235!", "HNSound"},
    };
    for (const Blow& k : blows) check("Paladin", k);
}

TEST_F(Paladin, DivineShieldIsKeptBackWhileTheOnlyEnemyIsStunned) {
    make("Paladin");
    auto e = foe(0);
    Talent& ds = spend("Divine Shield", 10);
    // The stun is made by hand and put straight into the enemy's buffs, so the test depends on
    // neither Hammer of Justice's cooldown nor the gate.
    auto hoj = std::make_shared<Talent>(game, c());
    hoj->tname = "Hammer of Justice";
    e->buffs.push_back(hoj);
    ready(ds);
    tick();
    EXPECT_EQ(ds.CD, 0);
    foe(2);  // slot 2 alone does not release it
    tick();
    EXPECT_EQ(ds.CD, 0);
    foe(1);
    tick();
    EXPECT_EQ(ds.CD, 360);
    EXPECT_EQ(c().bubble, 99999999);
    EXPECT_EQ(c().SWP, 100);
    EXPECT_EQ(c().spellCD, 19);
}

TEST_F(Paladin, DivineShieldLastsHalfASecondPerPoint) {
    // 20 ticks are a second, so one point gives 10 ticks and ten points give 100.
    for (auto [level, ticks] : {std::pair{1, 10}, std::pair{10, 100}}) {
        make("Paladin");
        foe(0);
        Talent& ds = spend("Divine Shield", level);
        ready(ds);
        tick();
        EXPECT_EQ(c().SWP, ticks);
    }
}

TEST_F(Paladin, HammerOfJusticeNeedsNoShieldAndLeavesTheGateOpen) {
    make("Paladin");
    auto e = foe(0);
    Talent& hoj = spend("Hammer of Justice", 1);
    Talent& sor = spend("Seal of Righteousness", 1);
    c().bubble = 5;
    ready(hoj);
    sor.CD = 1;
    tick();
    EXPECT_EQ(hoj.CD, 0) << "a shield is up";
    // The seal casts in the same tick: an ability held back by its condition does not shut the
    // gate for those behind it.
    EXPECT_EQ(sor.CD, 400);
    c().bubble = 0;
    // The seal's cast has used the gate, so it is opened again by hand. Hammer of Justice is still
    // at 0 and needs no reset.
    c().spellCD = 0;
    sor.CD = 1;
    tick();
    // The stun and the spell after it in the same tick.
    EXPECT_EQ(hoj.CD, 500);
    EXPECT_NE(e->CheckBuffs("Hammer of Justice"), nullptr);
    // Had the stun shut the gate, the seal would still be waiting at 0.
    EXPECT_EQ(sor.CD, 400);
    EXPECT_EQ(c().SWP2, 200);
}

TEST_F(Paladin, HammerOfJusticeDurations) {
    // Written out because 14 ticks per level does not hold throughout: level 9 gives 125, not 126.
    const int durations[] = {14, 28, 42, 56, 70, 84, 98, 112, 125, 140};
    for (int level = 1; level <= 10; ++level) {
        make("Paladin");
        foe(0);
        Talent& hoj = spend("Hammer of Justice", level);
        ready(hoj);
        tick();
        EXPECT_EQ(hoj.duration, durations[level - 1]) << level;
    }
}

TEST_F(Paladin, HammerOfWrathLeavesTheGateOpenAndNeedsAWeakTarget) {
    make("Paladin");
    auto e = foe(0, 1000);
    Talent& how = spend("Hammer of Wrath", 1);
    Talent& cs = spend("Crusader Strike", 1);
    stats(100, 0, 100);
    // Exactly a fifth of 1000 is not enough. The cast comes at 199.
    e->hp = 200;
    ready(how);
    tick();
    EXPECT_EQ(how.CD, 0);
    EXPECT_EQ(e->hp, 200);
    e->hp = 199;
    c().spellCD = 0;
    cs.CD = 1;
    // Puts Hammer of Wrath before Crusader Strike, so that the second cast in the same tick proves
    // the first one left the gate open.
    tm().MoveToFront(how);
    tick();
    EXPECT_EQ(how.CD, 240);
    EXPECT_EQ(cs.CD, 320);
    EXPECT_EQ(e->hp, 199 - 60 - 24);
}

TEST_F(Paladin, HolyShockHealsOnlyBelowHalfAndWhenItFits) {
    // Healing needs less than half the hit points, so 499 of 1000 heals and 500 does not. In the
    // last case 14 is below half of 30, but 14 + 18 = 32 would pass the maximum, so the spell
    // strikes.
    struct Case {
        int hpMax, hp;
        bool heals;
    } cases[] = {{1000, 400, true}, {1000, 600, false}, {1000, 499, true}, {1000, 500, false}, {30, 14, false}};
    for (const Case& k : cases) {
        make("Paladin");
        auto e = foe(0);
        Talent& hs = spend("Holy Shock", 1);
        stats(100, 0, 100);  // 18
        c().hpMax = k.hpMax;
        c().hp = k.hp;
        ready(hs);
        tick();
        EXPECT_EQ(c().hp, k.heals ? k.hp + 18 : k.hp) << k.hp;
        // The spell does one or the other, never both, and the cooldown is 240 either way.
        EXPECT_EQ(lost(*e), k.heals ? 0 : 18) << k.hp;
        EXPECT_EQ(hs.CD, 240);
    }
}

TEST_F(Paladin, JudgementAndTheHealsWaitUntilHurt) {
    make("Paladin");
    auto e = foe(0);
    Talent& j = spend("Judgement", 4);
    Talent& soi = spend("Seal of Insight", 1);
    Talent& hl = spend("Holy Light", 3);
    stats(141, 0, 125);
    c().hpMax = 10000;
    c().hp = 10000;
    for (Talent* x : {&j, &soi, &hl}) x->CD = 1;
    c().spellCD = 0;
    tick();
    for (Talent* x : {&j, &soi, &hl}) EXPECT_EQ(x->CD, 0) << x->tname;
    // Now 1000 are missing. All three wait at 0 with the gate open, so only the priority decides
    // who goes first.
    c().hp = 9000;
    tick();
    // The first in the priority order casts: Seal of Insight.
    EXPECT_EQ(soi.CD, 400);
    EXPECT_EQ(c().SWP3, 200);
    // Each cast keeps the gate shut for a while, so the other two follow 20 ticks apart.
    tick(20);
    EXPECT_EQ(hl.CD, 160);
    EXPECT_EQ(c().hp, 9059);
    tick(20);
    EXPECT_EQ(j.CD, 160);
    EXPECT_EQ(lost(*e), 64);
    // Judgement heals by the 64 it deals, on top of the 59 from Holy Light.
    EXPECT_EQ(c().hp, 9059 + 64);
    EXPECT_EQ(hitText(), "Judgement 64!");
}
