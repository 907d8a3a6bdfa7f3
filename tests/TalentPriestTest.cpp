// The Priest's spells: their amounts, Shadow Form's ban on the Holy spells and its raise, the heals that must
// fit, the shield, Shadow Word Pain's choice of enemy, Holy Nova's and Mind Sear's healing.
#include <gtest/gtest.h>

#include "TalentFixture.h"

using namespace tv;

namespace {
// Checks the Priest's spells one cast at a time: damage, healing, the shield and the choice of
// target. The tests learn talents, fix the stats, use sturdy() to set how many hit points are
// missing, then make a spell due and open the spellCD gate before a tick. Talents also act on each
// other: Shadow Form raises shadow damage and blocks the Holy spells, and Vampiric Embrace turns
// damage into healing. Spells that may not cast stay at cooldown 0 and leave the gate open.
struct Priest : tvtest::TalentRules {
    // The maximum is far above any amount healed here, so the argument alone decides whether a
    // heal has room.
    void sturdy(int missing = 0) {
        c().hpMax = 100000;
        c().hp = 100000 - missing;
    }
};
}  // namespace

TEST_F(Priest, Blows) {
    const Blow blows[] = {
        {"Smite", 10, 0, 0, 183, 100000, 100000, 110, 120, "Smite 110!", "SmiteSound"},
        {"Holy Fire", 5, 0, 0, 183, 100000, 100000, 183, 400, "Holy Fire 183!", "HolyFireSound"},
        {"Mind Blast", 10, 0, 0, 183, 100000, 100000, 183, 200, "Mind Blast 183!", "MBSound"},
        {"Mind Sear", 3, 0, 0, 183, 100000, 100000, 33, 160, "Mind Sear 33!", "MindSearSound"},
        {"Holy Nova", 7, 0, 0, 183, 100000, 100000, 52, 160, "Holy Nova 52!", "HNSound"},
    };
    for (const Blow& k : blows) check("Priest", k);
    EXPECT_TRUE(p.logged("Called Mind Sear"));
}

TEST_F(Priest, ShadowFormForbidsTheHolySpells) {
    make("Priest");
    foe(0);
    const char* holy[] = {"Smite", "Heal", "Greater Heal", "Holy Fire", "Holy Nova"};
    const char* shadow[] = {"Power Word Shield", "Shadow Word Pain", "Mind Blast", "Mind Sear"};
    for (const char* n : holy) spend(n, 1);
    for (const char* n : shadow) spend(n, 1);
    spend("Shadow Form", 1);
    // 5000 missing hit points give the heals room, so only Shadow Form can be what stops them.
    sturdy(5000);
    for (const char* n : holy) t(n).CD = 0;
    for (const char* n : shadow) t(n).CD = 0;
    // One round for each of the four shadow spells. The gate is opened by hand each time, as a
    // cast shuts it for the next.
    for (int i = 0; i < 4; ++i) {
        c().spellCD = 0;
        tick();
    }
    for (const char* n : holy) EXPECT_EQ(t(n).CD, 0) << n;
    // A spell cast in the first round has counted down at most 3 ticks since, so it is still above
    // maxCD - 4.
    for (const char* n : shadow) EXPECT_GT(t(n).CD, t(n).maxCD - 4) << n << " was cast";
    EXPECT_EQ(c().hp, 95000);
    // A refund frees them again.
    c().level = 30;
    tm().Respec();
    // The refund took Shadow Form's points as well, which lifts the ban, so Smite can cast on the
    // next tick.
    spend("Smite", 1).CD = 0;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(t("Smite").CD, 120);
}

TEST_F(Priest, ShadowFormAndVampiricEmbraceRaiseMindBlast) {
    // One point of Mind Blast with 1000 intellect deals 100, and five points of Shadow Form make
    // it 120. In the second case four points of Vampiric Embrace return a fifth of 300, which is
    // 60.
    struct Case {
        double intellect;
        int level, shadowForm, embrace;
        int dealt, healed;
    } cases[] = {{1000, 1, 5, 0, 120, 0}, {300, 10, 0, 4, 300, 60}, {183, 10, 0, 0, 183, 0}};
    for (const Case& k : cases) {
        make("Priest");
        auto e = foe(0);
        Talent& mb = spend("Mind Blast", k.level);
        if (k.shadowForm) spend("Shadow Form", k.shadowForm);
        if (k.embrace) spend("Vampiric Embrace", k.embrace);
        stats(0, 0, k.intellect);
        sturdy(1000);
        mb.CD = 1;
        c().spellCD = 0;
        tick();
        EXPECT_EQ(lost(*e), k.dealt) << k.intellect;
        EXPECT_EQ(c().hp, 99000 + k.healed) << k.intellect;
    }
}

TEST_F(Priest, MindSearHealsOncePerEnemyStruck) {
    make("Priest");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& ms = spend("Mind Sear", 4);
    spend("Shadow Form", 2);
    spend("Vampiric Embrace", 3);
    stats(0, 0, 500);
    sturdy(1000);
    ms.CD = 1;
    c().spellCD = 0;
    tick();
    for (auto& e : {a, b, d}) EXPECT_EQ(lost(*e), 130);
    // The healing is worked out and cut down for each enemy: 15 percent of 130 is 19.5, so 19
    // three times, or 57. Taken once from the total of 390 it would be 58.
    EXPECT_EQ(c().hp, 99000 + 3 * 19);
}

TEST_F(Priest, HealsCastOnlyWhenTheyFit) {
    for (const char* heal : {"Heal", "Greater Heal"}) {
        make("Priest");
        foe(0);
        Talent& h = spend(heal, 10);
        stats(0, 0, std::string(heal) == "Heal" ? 200 : 100);  // both heal 200
        // One hit point too few is missing for a heal of 200, so the spell is held back and not
        // cut to fit.
        sturdy(199);
        h.CD = 1;
        c().spellCD = 0;
        tick();
        EXPECT_EQ(c().hp, 99801) << heal;
        // Nothing was cast, so the gate was not shut and has counted on below 0.
        EXPECT_EQ(c().spellCD, -1) << heal;
        // Exactly 200 are missing, which is enough. The cooldown has waited at 0 since the last
        // tick, so no reset is needed.
        c().hp = 99800;
        tick();
        EXPECT_EQ(c().hp, 100000) << heal;
        EXPECT_EQ(h.CD, h.maxCD) << heal;
        EXPECT_EQ(hitText(), "Heal 200!");
    }
}

TEST_F(Priest, TheShieldReplacesWhatIsLeft) {
    make("Priest");
    foe(0);
    Talent& pws = spend("Power Word Shield", 4);
    stats(0, 0, 183);
    c().bubble = 37;
    pws.CD = 1;
    c().spellCD = 0;
    tick();
    // The new shield is 110, not 37 + 110 = 147.
    EXPECT_EQ(c().bubble, 110);
    EXPECT_EQ(pws.CD, 280);
}

TEST_F(Priest, ShadowWordPainCursesTheAddsFirstOncePerEnemy) {
    make("Priest");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& swp = spend("Shadow Word Pain", 1);
    swp.CD = 1;
    c().spellCD = 0;
    tick();
    // The choice starts at the last slot, so the enemy in slot 2 is cursed before slot 1, and the
    // target in slot 0 comes last.
    EXPECT_NE(d->CheckBuffs("Shadow Word Pain"), nullptr);
    EXPECT_EQ(b->CheckBuffs("Shadow Word Pain"), nullptr);
    EXPECT_EQ(swp.CD, 100);
    // The cursed enemy's counter runs from its next tick.
    d->Update();
    // 99 ticks bring the cooldown of 100 down to 1. The next one casts on slot 1, as slot 2
    // already has the curse.
    tick(99);
    EXPECT_EQ(b->CheckBuffs("Shadow Word Pain"), nullptr);
    tick();
    EXPECT_NE(b->CheckBuffs("Shadow Word Pain"), nullptr);
    b->Update();
    tick(100);
    EXPECT_NE(a->CheckBuffs("Shadow Word Pain"), nullptr);
    a->Update();
    // All three cursed: no cast, the gate stays open and the cooldown waits at 0.
    tick(100);
    EXPECT_EQ(swp.CD, 0);
    EXPECT_LE(c().spellCD, 0);
    // One buff on each enemy shows that no curse was laid twice.
    for (auto& e : {a, b, d}) EXPECT_EQ(e->buffs.size(), 1u);
}

TEST_F(Priest, HolyNovaHealsForEachEnemyUpToTheMaximum) {
    make("Priest");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& hn = spend("Holy Nova", 7);
    stats(0, 0, 183);
    sturdy(200);
    hn.CD = 1;
    c().spellCD = 0;
    tick();
    for (auto& e : {a, b, d}) EXPECT_EQ(lost(*e), 52);
    // 3 x 52 = 156 fits into the 200 missing and leaves 44.
    EXPECT_EQ(c().hp, 100000 - 200 + 156);
    hn.CD = 1;
    c().spellCD = 0;
    tick();
    // Another 156 would pass the maximum by 112, so the healing stops there. Unlike Heal, Holy
    // Nova casts even when not all of it fits.
    EXPECT_EQ(c().hp, 100000);
}
