// Enemies: their making from creature and boss records, damage over time, stuns, the attack through the
// player's defensive talents, death and the slide out of the slot.
#include <gtest/gtest.h>

#include <functional>

#include "WorldFixture.h"
#include "character/Bar.h"
#include "character/BossInfo.h"
#include "character/RaidMgr.h"

using namespace tv;
using tvtest::World;

namespace {

// A player whose kill and death are recorded; its death drops every enemy, as the ghost does.
struct RecordingChar : Char {
    using Char::Char;
    int killed = 0;
    std::string lastKill;
    std::function<void()> onDie;
    void Kill(Enemy& e) override {
        ++killed;
        lastKill = e.type;
    }
    void Die() override {
        dead = true;
        hitCount = 0;
        enemies = {};
        if (onDie) onDie();
    }
};

struct Foes : World {
    RecordingChar& rec() {
        if (!game.player) {
            game.player = std::make_shared<RecordingChar>("Aria", "Human", "Rogue", "Female", game);
            game.player->hp = game.player->hpMax = 1050;
        }
        return static_cast<RecordingChar&>(*game.player);
    }
    std::shared_ptr<Enemy> foe(int level, int slot = 0, const std::string& name = "Wolf") {
        rec();
        auto e = enemy(level, slot, name);
        game.player->enemies[static_cast<std::size_t>(slot)] = e;
        return e;
    }
    std::shared_ptr<Talent> effect(const std::string& name, int level, int duration = 0) {
        auto t = std::make_shared<Talent>(game, rec());
        t->tname = name;
        t->level = level;
        t->duration = duration;
        return t;
    }
    // One attack with the multiplier m = 0.75 + r x 0.5 at 1; what the player took.
    int attack(Enemy& e, double r = 0.5) {
        int before = game.player->taken;
        e.attackCD = 1;
        p.rnd.script(r);
        e.Update();
        EXPECT_EQ(p.rnd.pending(), 0u);
        return game.player->taken - before;
    }
};

}  // namespace

TEST_F(Foes, MadeFromACreatureRecord) {
    rec();
    MobInfo quest{"Grell", "", 40.7};  // a quest level loses its fraction
    for (int slot = 0; slot < 3; ++slot) {
        auto e = std::make_shared<Enemy>(quest, slot, game);
        EXPECT_EQ(e->type, "Grell");
        EXPECT_EQ(e->pos, slot);
        EXPECT_EQ(e->level, 40);
        EXPECT_EQ(e->hpMax, 950);
        EXPECT_EQ(e->hp, 950);
        EXPECT_EQ(e->xp, 810);
        EXPECT_EQ(e->baseDmg, 130);
        EXPECT_EQ(e->directDmg, 130);
        EXPECT_EQ(e->attackCD, 40);
        EXPECT_EQ(e->attackMaxCD, 40);
        EXPECT_FALSE(e->enrage);  // absent, not infinite and not 0
        EXPECT_FALSE(e->dead);
        EXPECT_EQ(e->hpBar->x, 60);
        EXPECT_EQ(e->hpBar->y, 150 + 50 * slot);
        EXPECT_EQ(e->hpBar->obj("val")->symbol, "EnemyHPBarAsset");
        EXPECT_EQ(e->hpBar->child("toptb")->text, "Grell Level 40");
        EXPECT_EQ(e->hpBar->child("valtb")->text, "950/950");
        EXPECT_EQ(e->hpBar->parent(), game.mainScreen.get());
    }
    EXPECT_EQ(quest.drnm, "Trash");  // a record without a drop name gets one
    MobInfo wolf{"Wolf", "Wolf Pelt", 3};
    Enemy w(wolf, 0, game);
    EXPECT_EQ(wolf.drnm, "Wolf Pelt");
    EXPECT_EQ(w.xp, 14);  // floor(4.5 + 10)
}

TEST_F(Foes, FrostFeverLengthensTheIntervalWhenMade) {
    rec();
    learn("Frost Fever", 10);
    MobInfo r{"Wolf", "Wolf Pelt", 10};
    Enemy mob(r, 0, game);
    EXPECT_EQ(mob.attackMaxCD, 48);
    EXPECT_EQ(mob.attackCD, 48);
    // 35 x 0.02 x 10 is a little above 7 in doubles, so the boss waits 43 ticks.
    Enemy boss(rec().rmgr->bosses[1], -1, game);
    EXPECT_EQ(boss.attackMaxCD, 43);
    learn("Frost Fever", 0);
    Enemy later(r, 0, game);
    EXPECT_EQ(later.attackMaxCD, 40);
    EXPECT_EQ(mob.attackMaxCD, 48);  // fixed when it was made
}

TEST_F(Foes, MadeFromABossRecord) {
    const BossInfo& b = rec().rmgr->bosses[1];
    auto e = std::make_shared<Enemy>(b, -1, game);
    EXPECT_EQ(e->type, "Anub'Rekhan");
    EXPECT_EQ(e->pos, 0);
    EXPECT_EQ(e->level, 85);
    EXPECT_EQ(e->xp, 0);
    EXPECT_EQ(e->hp, 207000);
    EXPECT_EQ(e->hpMax, 207000);
    EXPECT_EQ(e->baseDmg, 1300);
    EXPECT_EQ(e->directDmg, 9000);
    ASSERT_TRUE(e->enrage);
    EXPECT_EQ(*e->enrage, 1500);
    EXPECT_EQ(e->aggro, 0);
    EXPECT_EQ(e->aggroMax, 40000);
    EXPECT_EQ(e->attackCD, 35);
    EXPECT_EQ(e->hpBar->y, 150);
    EXPECT_EQ(e->hpBar->child("toptb")->text, "Anub'Rekhan Level 85");
}

TEST_F(Foes, AStunOfDurationDBlocksDPlusOneTicks) {
    auto e = foe(20);
    auto nova = effect("Frost Nova", 1, 2);
    e->buffs = {nova};
    e->attackCD = 1;
    for (int tick = 1; tick <= 3; ++tick) {
        e->Update();
        EXPECT_EQ(e->attackCD, 1) << tick;  // the timer stands still
        EXPECT_EQ(game.player->taken, 0) << tick;
    }
    EXPECT_EQ(e->CheckBuffs("Frost Nova"), nullptr);
    EXPECT_EQ(nova->duration, -1);
    EXPECT_EQ(attack(*e), 30);  // the rest of the interval, then the attack
    // Two holders of one stun count its duration down twice per tick.
    auto a = foe(20, 1);
    auto b = foe(20, 2);
    auto sap = effect("Sap", 1, 3);
    a->buffs = {sap};
    b->buffs = {sap};
    a->Update();
    b->Update();
    EXPECT_EQ(sap->duration, 1);
    a->Update();
    b->Update();
    EXPECT_EQ(sap->duration, -1);
    EXPECT_TRUE(a->CheckBuffs("Sap"));
    EXPECT_FALSE(b->CheckBuffs("Sap"));
    a->Update();
    EXPECT_FALSE(a->CheckBuffs("Sap"));
}

TEST_F(Foes, EachDefensiveTalentOnItsOwn) {
    struct Case {
        const char* talent;
        int level, cd, maxCD;
        int taken;     // of a hit of 30
        int reflected; // what the enemy took back
        int cdAfter, maxCDAfter;
    } cases[] = {
        {"", 0, 0, 0, 30, 0, 0, 0},
        {"Reflective Shield", 10, 0, 0, 30, 9, 0, 0},
        {"Thorns", 5, 0, 0, 30, 5, 0, 0},
        {"Iron Will", 10, 0, 0, 24, 0, 0, 0},
        {"Curse of Weakness", 5, 0, 0, 27, 0, 0, 0},
        {"Void Walker", 1, 0, 200, 19, 0, 200, 200},  // 30 - 1050 x 0.01
        {"Void Walker", 10, 0, 200, 0, 0, 200, 200},
        {"Void Walker", 10, 5, 200, 30, 0, 5, 200},
        {"Devotion Aura", 10, 0, 0, 24, 0, 0, 0},
        {"Toughness", 10, 0, 0, 28, 0, 0, 0},
        {"Dodge", 1, 0, 0, 0, 0, 780, 780},
        {"Dodge", 10, 1, 0, 30, 0, 1, 0},
        {"Grounding Totem", 5, 0, 240, 15, 0, 240, 240},
        {"Mana Shield", 10, 0, 0, 0, 15, 300, 300},
        {"Bone Shield", 10, 0, 0, 15, 0, 120, 0},
        {"Bone Shield", 10, 240, 0, 30, 0, 240, 0},
        {"Retaliate", 10, 0, 0, 30, 0, 0, 0},
        {"Lightning Shield", 10, 0, 140, 30, 6, 140, 140},
        {"Raptor Strike", 10, 0, 180, 30, 18, 180, 180},
        {"Retribution Aura", 10, 0, 0, 30, 5, 0, 0},
    };
    for (auto c : cases) {
        game.player.reset();
        auto e = foe(20);
        if (*c.talent) {
            Talent& t = learn(c.talent, c.level);
            t.CD = c.cd;
            t.maxCD = c.maxCD;
        }
        EXPECT_EQ(attack(*e), c.taken) << c.talent << " " << c.level;
        EXPECT_EQ(e->hpMax - e->hp, c.reflected) << c.talent;
        if (*c.talent) {
            EXPECT_EQ(game.player->tmgr->CheckTalent(c.talent)->CD, c.cdAfter) << c.talent;
            EXPECT_EQ(game.player->tmgr->CheckTalent(c.talent)->maxCD, c.maxCDAfter) << c.talent;
        }
        EXPECT_EQ(e->attackCD, 40);
    }
    EXPECT_EQ(p.sounds.count("ManaShieldSound"), 1);
}

TEST_F(Foes, DefensiveTalentsApplyInTheirOrder) {
    struct Case { std::vector<std::pair<const char*, int>> talents; int taken, reflected; } cases[] = {
        // Grounding Totem before Bone Shield: 30 - 15 = 15, then - ceil(7.5) = 7 (the other way 8).
        {{{"Bone Shield", 10}, {"Grounding Totem", 5}}, 7, 0},
        // Void Walker before Devotion Aura: (30 - 10.5) x 0.8 = 15.6 (the other way 13.5).
        {{{"Devotion Aura", 10}, {"Void Walker", 1}}, 15, 0},
        // Reflections use the hit before any reduction, even one that Dodge turns into 0.
        {{{"Dodge", 1}, {"Reflective Shield", 10}, {"Thorns", 10}}, 0, 18},
        // Toughness after Iron Will: 30 x 0.8 - 1.5.
        {{{"Toughness", 10}, {"Iron Will", 10}}, 22, 0},
    };
    for (auto& c : cases) {
        game.player.reset();
        auto e = foe(20);
        for (auto [name, level] : c.talents) {
            Talent& t = learn(name, level);
            t.CD = 0;
            t.maxCD = 240;
        }
        EXPECT_EQ(attack(*e), c.taken) << c.talents[0].first;
        EXPECT_EQ(e->hpMax - e->hp, c.reflected) << c.talents[0].first;
    }
}

TEST_F(Foes, HitModifiersOfTheEnemyAndThePlayer) {
    auto e = foe(20, 0, "Hungarfen");
    EXPECT_EQ(attack(*e, 0.0), 22);  // 30 x 0.75, a Rogue: no Warrior bonus
    EXPECT_EQ(p.sounds.count("StabAsset"), 1);
    game.player.reset();
    game.player = std::make_shared<RecordingChar>("Aria", "Human", "Warrior", "Female", game);
    game.player->hp = game.player->hpMax = 10000;
    game.player->hp = game.player->hpMax = 1050;
    auto hungarfen = enemy(20, 0, "Hungarfen");
    EXPECT_EQ(attack(*hungarfen, 0.0), 37);  // 30 x 1.25
    auto h = enemy(20, 0);
    // Battle Stance weighs the enemy's own hit points.
    learn("Battle Stance", 10);
    EXPECT_EQ(attack(*h), 30);
    h->hp = h->hpMax / 2 - 1;
    EXPECT_EQ(attack(*h), 25);  // 30 - 4.5
    // Demoralizing Roar on the enemy reduces this attack even as it runs out.
    auto roar = effect("Demoralizing Roar", 10, 1);
    h->buffs = {roar};
    learn("Battle Stance", 0);
    EXPECT_EQ(attack(*h), 18);
    EXPECT_FALSE(h->CheckBuffs("Demoralizing Roar"));
    // The absorb shield takes what it can.
    game.player->bubble = 100;
    EXPECT_EQ(attack(*h), 0);
    EXPECT_EQ(game.player->bubble, 70);
    game.player->bubble = 10;
    EXPECT_EQ(attack(*h), 20);
    EXPECT_EQ(game.player->bubble, 0);
    // Frost Trap holds the next attack back by 20 ticks.
    h->buffs = {effect("Frost Trap", 1, 0)};
    attack(*h);
    EXPECT_EQ(h->attackCD, 60);
    EXPECT_FALSE(h->CheckBuffs("Frost Trap"));
}

TEST_F(Foes, RetaliateStrikesOnEveryTenthHitTaken) {
    auto e = foe(20);
    learn("Retaliate", 10);
    game.player->hitCount = 8;
    attack(*e);
    EXPECT_EQ(e->hp, e->hpMax);
    attack(*e);  // the tenth hit
    EXPECT_EQ(e->hpMax - e->hp, 18);
    EXPECT_EQ(p.at("mainScreen/overlay/hb/damtb").text, "Retaliate 18!");
    EXPECT_TRUE(p.at("mainScreen/overlay/hb").visible);
}

TEST_F(Foes, BearDefenderNeverLetsAHitKill) {
    auto e = foe(60);  // base 340
    Talent& bear = learn("Bear Defender", 1);
    game.player->hp = 10;
    EXPECT_EQ(attack(*e), 9);
    EXPECT_EQ(game.player->hp, 1);
    EXPECT_EQ(bear.CD, 140);
    EXPECT_EQ(bear.maxCD, 140);
    EXPECT_EQ(p.sounds.count("BearSound"), 1);
    // With Beast Mastery and Spirit Bond the bear takes a larger share and heals.
    game.player.reset();
    auto f = foe(20);
    learn("Bear Defender", 10);
    learn("Beast Mastery", 4);
    learn("Spirit Bond", 10);
    game.player->hp = 900;
    // k = 30 x 0.0025 x 10 x 4 = 3; heal ceil((15 + 3) x 0.7) = 13; x = 30 - 15 - 3 = 12
    EXPECT_EQ(attack(*f), 12);
    EXPECT_EQ(game.player->hp, 900 + 13 - 12);
}

TEST_F(Foes, ABossThreatMeterFillsIntoDirectHits) {
    rec();
    game.player->hp = game.player->hpMax = 100000;
    BossInfo b{"Test Boss", 100000, 85, 100, 1000, 10, 50};
    auto boss = std::make_shared<Enemy>(b, -1, game);
    boss->tgt = game.player;
    EXPECT_EQ(attack(*boss), 100);
    boss->aggro = 50;
    EXPECT_EQ(attack(*boss), 1000);
    EXPECT_EQ(boss->aggro, 0);
    EXPECT_EQ(boss->aggroMax, 25);
    boss->aggroMax = 1;
    boss->aggro = 1;
    attack(*boss);
    EXPECT_EQ(boss->aggroMax, 0);  // halved down to 0: every hit is direct from now on
    EXPECT_EQ(attack(*boss), 1000);
    // A bar of that meter shows an empty fill, not 0 / 0.
    auto meter = Bar::Make(p, "ThinBarAsset", "TimerBarAsset");
    Bar::SetFill(*meter, boss->aggro / boss->aggroMax);
    EXPECT_EQ(meter->obj("val")->scaleX, 0);
    // After the enrage time a full meter is no longer reset.
    boss->aggroMax = 50;
    boss->aggro = 50;
    boss->time = 10;
    EXPECT_EQ(attack(*boss), 1000);
    EXPECT_EQ(boss->aggroMax, 50);
    // A creature's full meter changes nothing.
    auto mob = foe(20);
    mob->aggro = mob->aggroMax;
    EXPECT_EQ(attack(*mob), 30);
    EXPECT_EQ(mob->aggroMax, 10);
}

TEST_F(Foes, DamageOverTime) {
    auto e = foe(20);
    e->attackCD = 1000;
    auto swp = effect("Shadow Word Pain", 10);
    e->buffs = {swp};
    learn("Shadow Form", 10);
    learn("Vampiric Embrace", 10);
    game.player->hp = 100;
    for (int i = 0; i < 19; ++i) e->Update();
    EXPECT_EQ(e->hp, e->hpMax);
    e->Update();  // ceil(15 x 0.09) = 2, x 1.4 = 2.8: 2 dealt, 1 healed
    EXPECT_EQ(e->hpMax - e->hp, 2);
    EXPECT_EQ(game.player->hp, 101);
    // Two effects share the counter: 2 per tick, each multiple of 20 to whichever reaches it.
    auto f = foe(20, 1);
    f->attackCD = 1000;
    f->buffs = {effect("Corruption", 10), effect("Moonfire", 10)};
    for (int i = 0; i < 10; ++i) f->Update();
    EXPECT_EQ(f->SWP, 20);
    EXPECT_EQ(f->hpMax - f->hp, 1);  // Moonfire's ceil(15 x 0.05) reached 20
    // Impending Doom bursts once, at 200.
    auto g = foe(20, 2);
    g->attackCD = 1000;
    g->buffs = {effect("Impending Doom", 10)};
    for (int i = 0; i < 199; ++i) g->Update();
    EXPECT_EQ(g->hp, g->hpMax);
    g->Update();
    EXPECT_EQ(g->hpMax - g->hp, 30);
    EXPECT_EQ(g->SWP2, 0);
    EXPECT_FALSE(g->CheckBuffs("Impending Doom"));
    EXPECT_EQ(p.sounds.count("MBSound"), 1);
    EXPECT_EQ(p.at("mainScreen/overlay/hb/damtb").text, "Doom 30!");
    for (int i = 0; i < 400; ++i) g->Update();
    EXPECT_EQ(g->hpMax - g->hp, 30);
}

TEST_F(Foes, AnEnemyKilledByItsDamageOverTimeStillMakesItsDueAttack) {
    auto e = foe(20);
    e->buffs = {effect("Serpent Sting", 10)};
    e->SWP = 19;
    e->hp = 1;
    e->attackCD = 1;
    p.rnd.script(0.5);
    e->Update();
    EXPECT_TRUE(e->dead);
    EXPECT_EQ(e->hp, 0);
    EXPECT_EQ(rec().killed, 1);
    EXPECT_EQ(rec().lastKill, "Wolf");
    EXPECT_EQ(game.player->taken, 30);
}

TEST_F(Foes, AnAttackThatKillsThePlayerRunsToItsEnd) {
    auto e = foe(20);
    learn("Retribution Aura", 10);
    learn("Retaliate", 10);
    std::weak_ptr<Enemy> watch = e;
    e.reset();  // only the slot holds it
    game.player->hp = 5;
    p.rnd.script(0.5);
    game.player->enemies[0]->attackCD = 1;
    game.player->enemies[0]->Update();  // the death inside the attack empties the slots
    EXPECT_TRUE(game.player->dead);
    EXPECT_FALSE(game.player->enemies[0]);
    EXPECT_TRUE(watch.expired());
    // Retaliate (hit count reset to 0 by the death) and Retribution Aura struck after the death: no fault.
}

TEST_F(Foes, DeathReportsTheKillOnceAndTheBarSlidesOut) {
    for (int slot = 0; slot < 3; ++slot) {
        game.player.reset();
        auto e = foe(10, slot);
        game.player->tgt = e;
        e->Damage(1000);
        e->Damage(10);
        EXPECT_EQ(rec().killed, 1);
        EXPECT_EQ(e->hp, 0 - 10);
        int slideTicks = 25 - 5 * slot;
        for (int t = 1; t <= slideTicks; ++t) {
            e->Update();
            EXPECT_EQ(e->hpBar->y, 150 + 50 * slot + 10 * t);
            EXPECT_EQ(game.player->enemies[static_cast<std::size_t>(slot)], e);
            EXPECT_EQ(game.player->tgt.lock(), e);  // still the target while it slides
        }
        EXPECT_EQ(e->hpBar->y, 400);
        EXPECT_NEAR(e->hpBar->alpha, 1 - 0.05 * slideTicks, 1e-9);
        e->Update();
        EXPECT_FALSE(game.player->enemies[static_cast<std::size_t>(slot)]);
        EXPECT_FALSE(game.player->tgt.lock());
        EXPECT_EQ(e->hpBar->parent(), nullptr);
    }
    // A slot that another enemy has taken meanwhile is left to it.
    game.player.reset();
    auto old = foe(10, 1);
    old->Damage(1000);
    auto moved = foe(10, 1);
    for (int t = 0; t < 21; ++t) old->Update();
    EXPECT_EQ(game.player->enemies[1], moved);
}
