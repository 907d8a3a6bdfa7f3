// The tick of the learnt talents: count-down, the shared spell cooldown, ungated abilities acting together,
// the icon's shade, heals that do not fit, the stuns' shared counter and the spell amplifier.
#include <gtest/gtest.h>

#include <cmath>

#include "TalentFixture.h"

using namespace tv;
using tvtest::TalentRules;

namespace {

// Ticks an enemy n times; how many of those ticks it attacked in.
int attacks(Enemy& e, Char& c, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // An attack is recognised by a change in the character's hitCount, so c must be the
        // character that e attacks. Several hits within one tick would count as one.
        const int before = c.hitCount;
        e.Update();
        if (c.hitCount != before) ++count;
    }
    return count;
}

// The first of n enemy ticks in which it attacks, counted from 1; 0 if none.
int firstAttack(Enemy& e, Char& c, int n) {
    for (int i = 1; i <= n; ++i) {
        const int before = c.hitCount;
        e.Update();
        // Returning here leaves the enemy just after its attack, with no further ticks run.
        if (c.hitCount != before) return i;
    }
    return 0;
}

}  // namespace

TEST_F(TalentRules, AGatedSpellShutsTheGateForTwentyTicks) {
    make("Mage");
    auto e = foe(0);
    Talent& fire = spend("Fire Blast", 1);
    Talent& scorch = spend("Scorch", 1);
    // Both are ready at once; Fire Blast comes first in the priority and closes the gate before
    // Scorch gets its turn.
    fire.CD = scorch.CD = 1;
    c().spellCD = 0;
    tick();
    EXPECT_EQ(fire.CD, 200);
    EXPECT_FALSE(e->scorch);
    // The cast sets spellCD to 20 and the same tick lowers it to 19. The talents run before that
    // count-down, so the nineteenth tick from here still sees 1 and the twentieth is the first to
    // see 0.
    tick(19);
    EXPECT_FALSE(e->scorch);
    EXPECT_EQ(scorch.CD, 0);
    tick();  // 20 ticks after the cast
    EXPECT_TRUE(e->scorch);
    EXPECT_EQ(scorch.CD, 240);
}

TEST_F(TalentRules, UngatedAbilitiesReadyTogetherActInTheSameTick) {
    make("Rogue");
    auto e = foe(0);
    Talent& ss = spend("Sinister Strike", 10);
    Talent& mug = spend("Mug", 10);
    stats(0, 100, 0);
    ss.CD = mug.CD = 1;
    c().spellCD = 50;  // no Rogue ability waits for it
    tick();
    EXPECT_EQ(ss.CD, 100);
    EXPECT_EQ(mug.CD, 280);
    // Sinister Strike deals 25 and Mug 60. Both write the same hit text, so the later one remains.
    EXPECT_EQ(lost(*e), 25 + 60);
    EXPECT_EQ(hitText(), "Mug 60!");  // Mug comes after Sinister Strike in the priority
}

TEST_F(TalentRules, AnAbilityActsAgainOneFullCooldownLater) {
    make("Warrior");
    auto e = foe(0);
    Talent& ww = spend("Whirlwind", 1);
    stats(100, 0, 0);
    ww.CD = 1;
    tick();
    const int one = lost(*e);
    EXPECT_GT(one, 0);
    // The cooldown of 300 restarts in the tick of the strike, so 299 more ticks pass quietly and
    // the next one strikes.
    tick(299);
    EXPECT_EQ(lost(*e), one);
    tick();
    EXPECT_EQ(lost(*e), 2 * one);
}

TEST_F(TalentRules, AnIconWaitsEmptyAtZeroUntilItsConditionHolds) {
    make("Rogue");
    auto e = foe(0, 100);
    Talent& bs = spend("Backstab", 1);
    DisplayObject& shade = *bs.ability->child("cd");
    // The tick brings CD to 80, half of the full 160, which the shade shows as a height of 0.5.
    bs.CD = 81;
    tick();
    EXPECT_DOUBLE_EQ(shade.scaleY, 0.5);
    // Twenty ticks more than needed: with an icon CD stops at 0 instead of running below it, and
    // the ability waits for its target to weaken.
    tick(100);
    EXPECT_EQ(bs.CD, 0);
    EXPECT_EQ(shade.scaleY, 0);
    EXPECT_EQ(lost(*e), 0);
    e->hp = 49;
    tick();
    EXPECT_EQ(bs.CD, 160);
    EXPECT_EQ(shade.scaleY, 1);
    EXPECT_LT(e->hp, 49);
}

TEST_F(TalentRules, ATalentWithoutAnIconCountsOnAndActsAtOnce) {
    make("Rogue");
    Talent& poison = spend("Poison", 1);
    // The count-down starts at 20 and nothing stops it at 0, so 25 ticks end at -5. The enemy that
    // then appears is struck in the first tick, and CD restarts from the full 20, not from the
    // overdue value.
    tick(25);
    EXPECT_EQ(poison.CD, -5);
    auto e = foe(0, 1000);
    tick();
    EXPECT_EQ(lost(*e), 2);
    EXPECT_EQ(poison.CD, 20);
}

TEST_F(TalentRules, CooldownsRunOnlyForLearntTalentsAndNotForPassivesOrRage) {
    make("Warrior");
    Talent& cleave = spend("Cleave", 1);
    Talent& toughness = spend("Toughness", 1);
    Talent& rage = spend("Rage", 1);
    Talent& execute = t("Execute");
    tick(50);  // no target: the count-down goes on all the same
    EXPECT_EQ(cleave.CD, 150);
    // Passive is a marker, not a time; counting it down would destroy it. Rage's CD likewise keeps
    // its 5 and its shade stays full, while the unlearnt Execute keeps its starting 200.
    EXPECT_EQ(toughness.CD, Talent::Passive);
    EXPECT_EQ(rage.CD, 5);
    EXPECT_EQ(execute.CD, 200);
    EXPECT_DOUBLE_EQ(rage.ability->child("cd")->scaleY, 1);
}

TEST_F(TalentRules, AHealThatDoesNotFitLeavesTheGateToTheNextSpell) {
    make("Priest");
    auto e = foe(0);
    Talent& heal = spend("Heal", 10);
    Talent& mb = spend("Mind Blast", 1);
    stats(0, 0, 50);  // heals 50
    heal.CD = mb.CD = 1;
    c().spellCD = 0;
    // With 40 missing, a heal of 50 does not fit. It neither acts nor closes the gate, so Mind
    // Blast casts in the same tick and starts the spell cooldown.
    c().hp = c().hpMax - 40;
    tick();
    EXPECT_EQ(heal.CD, 0);
    EXPECT_EQ(c().hp, c().hpMax - 40);
    EXPECT_EQ(mb.CD, 200);
    EXPECT_EQ(lost(*e), 5);
    EXPECT_EQ(c().spellCD, 19);
    c().hp = c().hpMax - 50;
    // The heal now fits but must wait for the gate that Mind Blast closed; it is cast in the last
    // of these 20 ticks.
    tick(20);
    EXPECT_EQ(c().hp, c().hpMax);
    EXPECT_EQ(heal.CD, 160);
}

TEST_F(TalentRules, AStunOnOneEnemyHoldsItDurationPlusOneTicks) {
    make("Rogue");
    auto e = foe(0);
    Talent& cs = spend("Cheap Shot", 1);
    cs.CD = 1;
    tick();
    ASSERT_EQ(cs.duration, 10);
    // With attackCD at 1 the enemy would attack in its next free tick, so the first attack shows
    // when the stun ends. Ten ticks use up the counter, the eleventh is still quiet, and the
    // twelfth attacks.
    e->attackCD = 1;
    EXPECT_EQ(firstAttack(*e, c(), 20), 12);  // stunned for 11 ticks
    EXPECT_EQ(e->CheckBuffs("Cheap Shot"), nullptr);
}

TEST_F(TalentRules, AStunOnThreeEnemiesShareOneCounter) {
    make("Mage");
    auto a = foe(0), b = foe(1), d = foe(2);
    Talent& nova = spend("Frost Nova", 1);
    nova.CD = 1;
    c().spellCD = 0;
    tick();
    ASSERT_EQ(nova.duration, 30);
    for (auto& e : {a, b, d}) {
        EXPECT_EQ(e->buffs.size(), 1u);
        EXPECT_EQ(e->buffs[0].get(), &nova);  // the talent itself, not a copy
        e->attackCD = 1;
    }
    int quiet = 0;
    // Each holder's tick takes one from the shared 30, so a round takes three: ten rounds empty
    // it, the eleventh is still quiet, and all three attack in the twelfth. The limit of 20 ends
    // the loop if no attack comes.
    for (int round = 1; round <= 20; ++round) {
        int struck = 0;
        for (auto& e : {a, b, d}) struck += attacks(*e, c(), 1);
        if (struck) {
            EXPECT_EQ(struck, 3);
            break;
        }
        ++quiet;
    }
    EXPECT_EQ(quiet, 11);
}

TEST_F(TalentRules, LayingAStunAgainRestartsTheCounterAndBothEntriesGoTogether) {
    make("Rogue");
    auto e = foe(0);
    Talent& cs = spend("Cheap Shot", 1);
    cs.CD = 1;
    tick();
    e->attackCD = 1;
    EXPECT_EQ(attacks(*e, c(), 5), 0);
    EXPECT_EQ(cs.duration, 5);
    cs.CD = 1;
    tick();
    // The counter goes back to 10 rather than adding to the remaining 5.
    EXPECT_EQ(cs.duration, 10);
    EXPECT_EQ(e->buffs.size(), 2u);
    // Two entries of the same talent on one enemy do not drain the counter twice as fast: it is
    // quiet for 11 ticks, as with a single entry.
    EXPECT_EQ(firstAttack(*e, c(), 20), 12);
    EXPECT_TRUE(e->buffs.empty());
}

TEST_F(TalentRules, TheSpellAmplifier) {
    make("Mage");
    Talent& amp = t("Power");
    EXPECT_EQ(amp.SpellAmp(100), 100);  // neither talent learnt: no draw
    spend("Power", 5);
    spend("Shatter", 3);
    // Three points of Shatter double the damage when the draw is at most 0.06, the limit included:
    // 0.07 gives 110 and 0.06 gives 220. Each call takes one draw, so none may be left over.
    p.rnd.script({0.07, 0.06, 0.0});
    EXPECT_EQ(std::ceil(amp.SpellAmp(100)), 110);
    EXPECT_EQ(std::ceil(amp.SpellAmp(100)), 220);
    EXPECT_EQ(std::ceil(amp.SpellAmp(100)), 220);
    EXPECT_EQ(p.rnd.pending(), 0u);

    make("Druid");  // the Druid's Swipe goes through it unchanged
    const long draws = p.rnd.draws;
    EXPECT_EQ(t("Swipe").SpellAmp(37.5), 37.5);
    EXPECT_EQ(p.rnd.draws, draws);
}
