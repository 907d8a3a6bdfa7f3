// The character's tick: the auto-attack by class with its talents and draws, the kill with its experience,
// money, dungeon, quest and raid steps and its saves, the last-chance talents and the death, zone entry, the
// faction achievements and the damage-per-second estimate.
#include <gtest/gtest.h>

#include <vector>

#include "PlayFixture.h"

using namespace tv;
using tvtest::Play;

namespace {

struct Learnt {
    const char* name;
    int level;
};

}  // namespace

TEST_F(Play, PlainAttackOfEachClass) {
    // r = 0.5 gives floor((7 + 1) x 0.5) = 4 on top of the base damage. Every class makes that draw, even
    // those whose damage replaces the sum; the Shaman's own attack draws once more.
    struct Case {
        const char* mclass;
        std::initializer_list<double> draws;
        int damage;
        const char* sound;
    } cases[] = {
        {"Rogue", {0.5}, 19, "StabAsset"},   {"Warrior", {0.5}, 19, "StabAsset"},  {"Mage", {0.5}, 48, "WandSound"},
        {"Priest", {0.5}, 48, "WandSound"},  {"Druid", {0.5}, 19, "StabAsset"},    {"Paladin", {0.5}, 19, "StabAsset"},
        {"Hunter", {0.5}, 19, "ShotSound"},  {"Warlock", {0.5}, 48, "WandSound"},  {"Shaman", {0.9, 0.5}, 21, "StabAsset"},
        {"Death Knight", {0.5}, 24, "StabAsset"},
    };
    for (const Case& cs : cases) {
        Char& c = hero(cs.mclass);
        foe(5);
        const int before = p.sounds.count(cs.sound);
        EXPECT_EQ(strike(c, cs.draws), cs.damage) << cs.mclass;
        EXPECT_EQ(p.sounds.count(cs.sound), before + 1) << cs.mclass;
        EXPECT_EQ(c.attackCD, c.attackMaxCD) << cs.mclass;
    }
}

TEST_F(Play, AttackTalentsOfEachClass) {
    struct Case {
        const char* mclass;
        std::vector<Learnt> talents;
        std::initializer_list<double> draws;
        int extras;  // enemies in slots 1 (and 2)
        int damage;
        const char* hit;  // the hit text, or empty
    } cases[] = {
        {"Rogue", {{"Agile Strikes", 10}}, {0.5}, 0, 20, ""},            // + ceil(0.75)
        {"Rogue", {{"Critical Strike", 10}}, {0.5, 0.95}, 0, 28, "Crit 28!"},
        {"Rogue", {{"Critical Strike", 10}}, {0.5, 0.9}, 0, 19, ""},     // must be above 1 - 0.1
        {"Warrior", {{"Critical Strike", 3}}, {0.5, 0.98}, 0, 28, "Crit 28!"},
        {"Warrior", {{"Battle Stance", 10}}, {0.5}, 0, 21, ""},           // 150 of 157 hit points
        {"Warrior", {{"Courage", 10}}, {0.5}, 1, 34, ""},                 // 19 + 15
        {"Warrior", {{"Courage", 10}}, {0.5}, 2, 60, ""},                 // 34 + 26, on the grown damage
        {"Warrior", {{"Heroic Strike", 10}, {"Cleave", 10}}, {0.5}, 0, 26, "Heroic Strike 26!"},
        {"Mage", {{"Bolt Mastery", 5}, {"Courage", 10}, {"Agile Strikes", 10}}, {0.5}, 2, 51, ""},
        {"Priest", {{"Bolt Mastery", 10}}, {0.5}, 0, 53, ""},             // ceil(2.25 + 45 + 5)
        {"Druid", {{"Maul", 10}}, {0.5}, 0, 29, "Maul 29!"},              // floor(19 + 10.5)
        {"Paladin", {{"Blessing of Might", 10}}, {0.5}, 0, 25, ""},       // + floor(6.75)
        {"Hunter", {{"Trueshot", 10}}, {0.5}, 0, 21, ""},                 // + floor(2.85)
        {"Shaman", {{"Flametongue", 10}}, {0.5, 0.5}, 0, 22, ""},         // 21 + floor(1.5)
    };
    for (const Case& cs : cases) {
        Char& c = hero(cs.mclass);
        // Ready: a talent of the class's tree starts with its builder cooldown.
        for (const Learnt& l : cs.talents) learn(l.name, l.level).CD = 0;
        foe(5);
        for (int k = 1; k <= cs.extras; ++k) foe(5, k);
        EXPECT_EQ(strike(c, cs.draws), cs.damage) << cs.mclass << " " << cs.talents[0].name;
        if (*cs.hit) {
            EXPECT_EQ(hitText(), cs.hit) << cs.mclass;
        }
    }
}

TEST_F(Play, CleaveNeedsASecondEnemyAndThenHeroicStrikeWaits) {
    Char& c = hero("Warrior");
    Talent& cleave = learn("Cleave", 10);
    Talent& hs = learn("Heroic Strike", 10);
    cleave.maxCD = 200;
    hs.maxCD = 140;
    cleave.CD = hs.CD = 0;
    auto first = foe(5);
    auto second = foe(5, 1);
    EXPECT_EQ(strike(c, {0.5}), 19);  // the hit itself is unchanged
    EXPECT_EQ(second->hpMax - second->hp, 19);  // ceil(19 x 10 x 0.1)
    EXPECT_EQ(hitText(), "Cleave 19!");
    EXPECT_EQ(p.sounds.count("CleaveSound"), 1);
    EXPECT_EQ(cleave.CD, 200);
    EXPECT_LE(hs.CD, 0);  // Heroic Strike did not fire with Cleave
    // Cleave cooling down: Heroic Strike fires in the next attack.
    EXPECT_EQ(strike(c, {0.5}), 26);
    EXPECT_EQ(hs.CD, 140);
    EXPECT_EQ(p.sounds.count("HSSound"), 1);
}

TEST_F(Play, BattleStanceAndBloodFrenzyTestHealth) {
    Char& w = hero("Warrior");
    learn("Battle Stance", 10);
    foe(5);
    w.hp = 78;  // not above half of 157
    EXPECT_EQ(strike(w, {0.5}), 19);

    Char& d = hero("Druid");
    learn("Blood Frenzy", 10);
    learn("Maul", 10).maxCD = 240;
    learn("Maul", 10).CD = 0;
    auto t = foe(5, 0, 1000);
    t->hp = 501;  // above half: no frenzy
    EXPECT_EQ(strike(d, {0.5}), 29);
    EXPECT_EQ(p.sounds.count("MaulSound"), 1);
    EXPECT_EQ(p.sounds.count("HSSound"), 1);
    t->hp = 500;  // at half: floor(19 + 4.5) = 23; Maul cooling down, so a plain swing
    const int swings = p.sounds.count("StabAsset");
    EXPECT_EQ(strike(d, {0.5}), 23);
    EXPECT_EQ(hitText(), "Blood Frenzy 23!");
    EXPECT_EQ(p.sounds.count("StabAsset"), swings + 1);
}

TEST_F(Play, PaladinStormAndSeals) {
    Char& c = hero("Paladin");
    learn("Divine Storm", 10);
    learn("Seal of Righteousness", 10);
    learn("Seal of Insight", 10);
    foe(5);
    auto second = foe(5, 1);
    auto third = foe(5, 2);
    c.SWP2 = 5;
    c.SWP3 = 5;
    c.hp = 50;
    // The storm takes the hit before the seal: ceil(19 x 0.75) = 15 to each extra enemy; the seal adds
    // floor(30 x 0.5) = 15 and the insight heals floor(30 x 0.7) = 21.
    EXPECT_EQ(strike(c, {0.5}), 34);
    EXPECT_EQ(second->hpMax - second->hp, 15);
    EXPECT_EQ(third->hpMax - third->hp, 15);
    EXPECT_EQ(hitText(), "SoR 34!");
    EXPECT_EQ(c.hp, 71);
    c.SWP2 = c.SWP3 = 1;  // both seals end on the next tick, before the attack
    c.hp = c.hpMax;
    EXPECT_EQ(strike(c, {0.5}), 19);
}

TEST_F(Play, ShamanBloodlustFollowsAKill) {
    Char& c = hero("Shaman");
    learn("Bloodlust", 1);
    auto victim = foe(1, 0, 0);
    p.rnd.script(0.0);  // the money of a kill without a drop
    victim->Damage(victim->hp);
    EXPECT_EQ(c.SWP, 60);
    c.enemies = {};
    foe(5);
    // Bloodlust runs: 21 + floor(21 x 0.1) = 23.
    EXPECT_EQ(strike(c, {0.2, 0.5}), 23);
    EXPECT_EQ(hitText(), "Bloodlust 23!");
    EXPECT_EQ(c.SWP, 59);
}

TEST_F(Play, AdrenalineRushShortensTheNextInterval) {
    Char& c = hero("Rogue");  // interval 43
    foe(5);
    c.SWP4 = 10;
    strike(c, {0.5});
    EXPECT_EQ(c.attackCD, 43);  // running but not learnt: level 0
    learn("Adrenaline Rush", 10);
    strike(c, {0.5});
    EXPECT_EQ(c.attackCD, 22);  // ceil(43 - 21.5)
    c.SWP4 = 1;                 // ends before the attack
    strike(c, {0.5});
    EXPECT_EQ(c.attackCD, 43);
}

TEST_F(Play, OneHitAchievementNeedsAFullHealthTargetAndAnAutoAttack) {
    Char& c = hero("Rogue");
    raise(c, 5);  // an attack of 21 + floor(12 x 0.5) = 27, and no level-up from these kills
    auto t = foe(5, 0, 30);
    t->hp = 26;  // hurt: no award
    strike(c, {0.5});
    EXPECT_FALSE(got("Kill something with 1 regular attack"));

    // An opener that kills at full health does not count either.
    c.enemies = {};
    c.tgt.reset();
    learn("Ambush", 10);
    c.agility = 1000;  // an opener of 1000 on a creature of 105 hit points
    c.stmgr->Grind();
    p.rnd.script({0.5, 0.1, 0.5, 0.2, 0.0});  // the creature, its drop roll (none), the kill's money
    c.stmgr->getNextTgt();
    ASSERT_TRUE(c.enemies[0]);
    EXPECT_TRUE(c.enemies[0]->dead);
    EXPECT_FALSE(got("Kill something with 1 regular attack"));

    c.enemies = {};
    foe(5, 0, 27);  // the damage must exceed the full hit points
    strike(c, {0.5});
    EXPECT_FALSE(got("Kill something with 1 regular attack"));
    foe(5, 0, 26);
    strike(c, {0.5});
    EXPECT_TRUE(got("Kill something with 1 regular attack"));
}

TEST_F(Play, RejuvinateHealsFiveTimesAndTheShieldEndsWithItsTimer) {
    Char& c = hero("Druid");
    learn("Rejuvinate", 10);
    c.hp = 50;
    c.SWP = 100;
    c.bubble = 300;
    int heals = 0;
    for (int t = 0; t < 150; ++t) {
        const int before = c.hp;
        c.Update();
        if (c.hp > before) {
            ++heals;
            EXPECT_EQ(c.hp - before, 3);  // ceil(15 x 0.02 x 10)
            EXPECT_EQ(c.SWP % 20, 0);
            EXPECT_EQ(hitText(), "Heal 3!");
        }
        if (c.SWP > 0) {
            EXPECT_EQ(c.bubble, 300);
        }
    }
    EXPECT_EQ(heals, 5);
    EXPECT_EQ(c.hp, 65);
    EXPECT_EQ(c.bubble, 0);
}

TEST_F(Play, DuelOpponentTakesTheEstimateAndTheTalentsRest) {
    Char& c = hero("Rogue");
    Talent& t = learn("Sprint", 1);
    t.CD = 50;
    auto opp = foe(5, 0, 1000);
    opp->duel = true;
    // floor((8.604... + 0.065 x 15) x (0.75 + 0.5 x 0.5)) = 9, with the Rogue tree's weight 0.065; the attack
    // interval becomes 40.
    EXPECT_EQ(strike(c, {0.5}), 9);
    EXPECT_EQ(c.attackCD, 40);
    EXPECT_EQ(t.CD, 50);
    opp->duel = false;
    c.Update();
    EXPECT_EQ(t.CD, 49);
}

TEST_F(Play, TickCountsDownAndDrawsItsCounters) {
    Char& c = hero("Rogue", "Westfall");
    c.spellCD = 1;
    c.attackCD = 20;
    c.SWP2 = 2;
    c.SWP3 = 0;
    c.levelUp();
    ASSERT_TRUE(c.lvlUp);
    c.Update();
    EXPECT_EQ(c.spellCD, 0);
    EXPECT_EQ(c.attackCD, 19);
    EXPECT_EQ(c.SWP2, 1);
    EXPECT_EQ(c.SWP3, 0);
    ASSERT_TRUE(c.ver.asInt());
    EXPECT_EQ(*c.ver.asInt(), 2);
    EXPECT_DOUBLE_EQ(c.attack->child("cd")->scaleY, 19.0 / c.attackMaxCD);
    c.Update();
    EXPECT_EQ(c.spellCD, -1);  // not held at 0

    // The dungeon counter shows while a dungeon run is under way and the mode panel is shown.
    DisplayObject& dtb = p.at("mainScreen/overlay/modePanel/dtb");
    EXPECT_FALSE(dtb.visible);
    zone("Westfall").inPos = 2;
    c.Update();
    EXPECT_TRUE(dtb.visible);
    EXPECT_EQ(dtb.text, "2/3");
    p.at("mainScreen/overlay/modePanel").visible = false;
    c.Update();
    EXPECT_FALSE(dtb.visible);

    // The level-up picture stays for 40 ticks in all.
    DisplayPtr picture = c.lvlUp;
    for (int t = 4; t < 39; ++t) c.Update();
    EXPECT_TRUE(c.lvlUp);
    c.Update();
    EXPECT_FALSE(c.lvlUp);
    EXPECT_EQ(picture->parent(), nullptr);
}

TEST_F(Play, KillExperienceSumsItsBonuses) {
    Char& c = hero("Rogue");
    raise(c, 5);  // 308 to the next level
    learn("Cunning", 10);
    c.expBuff = 1000;
    game.asc = 1;
    c.stmgr->pullval = 3;
    game.amgr->AddAch("Complete The Deadmines Dungeon");
    auto e = foe(3, 0, 0);  // experience 14
    p.rnd.script(0.0);
    e->Damage(e->hp);
    // 14 + ceil(2.8) + 0.7 + 1.4 + 0.7 + 1.4 = 21.2: the sum, not a product of the shares.
    EXPECT_EQ(c.xp, 21);
    EXPECT_DOUBLE_EQ(c.stmgr->xpCalc, 21.2);
    EXPECT_EQ(c.kills, 1);
    EXPECT_EQ(c.stmgr->kCalc, 1);
    EXPECT_EQ(c.xpBar->child("valtb")->text, "6.818% XP");
    EXPECT_DOUBLE_EQ(c.xpBar->obj("val")->scaleX, 21.0 / 308);
}

TEST_F(Play, TenLevelsBelowGivesNoExperienceButTheRestOfTheKill) {
    struct Case {
        int level, enemy;
        int xp;
    } cases[] = {{11, 1, 0}, {10, 1, 10}, {20, 10, 0}, {20, 11, 70}};
    for (const Case& cs : cases) {
        Char& c = hero("Rogue");
        raise(c, cs.level);
        auto e = foe(cs.enemy, 0, 0);
        p.rnd.script(0.99);
        e->Damage(e->hp);
        EXPECT_EQ(c.xp, cs.xp) << cs.level << " " << cs.enemy;
        EXPECT_EQ(c.kills, 1);
        EXPECT_EQ(c.cash, 9 * cs.enemy);  // 5L + 4L: money is paid all the same
    }
}

TEST_F(Play, OneLevelPerKillWithTheExperienceCarriedOver) {
    Char& c = hero("Rogue");
    auto big = foe(20, 0, 0);  // 210 experience, past several levels
    p.rnd.script(0.0);
    big->Damage(big->hp);
    EXPECT_EQ(c.level, 2);
    EXPECT_EQ(c.xp, 190);
    c.enemies = {};
    auto small = foe(1, 0, 0);
    p.rnd.script(0.0);
    small->Damage(small->hp);
    EXPECT_EQ(c.level, 3);
    EXPECT_EQ(c.xp, 200 - 28);
}

TEST_F(Play, LevelUpInsideAKillIsSavedEvenDuringALoad) {
    // A save made while a load is in progress is skipped; the level-up's own save is not, and it leaves the
    // load flag cleared as every save does.
    Char& c = hero("Rogue");
    game.loading = true;
    auto e = foe(1, 0, 0);
    p.rnd.script(0.0);
    e->Damage(e->hp);
    EXPECT_EQ(c.level, 1);
    EXPECT_TRUE(game.loading);
    c.enemies = {};
    auto f = foe(3, 0, 0);
    p.rnd.script(0.0);
    f->Damage(f->hp);
    EXPECT_EQ(c.level, 2);
    EXPECT_FALSE(game.loading);
}

TEST_F(Play, MoneyWithAndWithoutADrop) {
    struct Case {
        bool elite, drop;
        std::initializer_list<double> draws;
        int cash;
    } cases[] = {
        {false, false, {0.0}, 50},   {false, false, {0.99}, 90},  {false, true, {}, 0},
        {true, true, {0.0}, 200},    {true, true, {0.99}, 240},   {true, false, {0.99, 0.0}, 240 + 50},
    };
    for (const Case& cs : cases) {
        Char& c = hero("Rogue", "Westfall");
        auto e = foe(10, 0, 0);
        e->elite = cs.elite;
        if (cs.drop) e->drop = trash("Wolf Pelt", 10);
        p.rnd.script(cs.draws);
        e->Damage(e->hp);
        EXPECT_EQ(p.rnd.pending(), 0u);
        EXPECT_EQ(c.cash, cs.cash) << cs.elite << cs.drop;
    }
}

TEST_F(Play, DungeonRunAdvancesAndCompletes) {
    Char& c = hero("Rogue", "Westfall");
    Zone& z = zone("Westfall");
    for (int k = 0; k < 3; ++k) {
        std::shared_ptr<Enemy> e = z.GetInstance(c.level);
        e->tgt = game.player;
        c.enemies[0] = e;
        c.tgt = e;
        e->Damage(e->hp);
        EXPECT_EQ(z.inPos, k < 2 ? k + 1 : 0);
        c.enemies = {};
    }
    EXPECT_TRUE(got("Complete The Deadmines Dungeon"));
    EXPECT_EQ(c.hBadges, 0);

    // The heroic dungeon pays its new position in badges: 1 + 2 + 3 + 4.
    Char& h = hero("Rogue", "Deepholm");
    Zone& d = zone("Deepholm");
    for (int k = 0; k < 4; ++k) {
        std::shared_ptr<Enemy> e = d.GetInstance(h.level);
        e->tgt = game.player;
        h.enemies[0] = e;
        e->Damage(e->hp);
        h.enemies = {};
    }
    EXPECT_EQ(h.hBadges, 10);
    EXPECT_EQ(d.inPos, 0);
    EXPECT_TRUE(got("Complete The Heroic Stonecore Dungeon"));
}

TEST_F(Play, QuestKillsCountInEveryModeUpToTheirNumber) {
    Char& c = hero("Rogue");
    Zone& z = zone("Goldshire");
    auto q = std::make_shared<QuestInfo>();
    q->mob = z.lowMobs[0];
    q->max = 2;
    q->lvl = 1;
    c.stmgr->quest = q;
    c.stmgr->gameMode = "quest";
    c.stmgr->UpdateQuest();  // the bar
    ASSERT_TRUE(c.questBar);
    const std::string name = q->mob->name;
    c.stmgr->gameMode = "grind";
    auto kill = [&](const std::string& type) {
        c.enemies = {};
        auto e = foe(1, 0, 0, type);
        p.rnd.script(0.0);
        e->Damage(e->hp);
    };
    kill("Someone Else");
    EXPECT_EQ(q->val, 0);
    kill(name);
    EXPECT_EQ(q->val, 1);
    EXPECT_EQ(c.questBar->child("valtb")->text, "1/2");
    EXPECT_EQ(c.questBar->child("toptb")->text, "Kill 2 " + name);
    EXPECT_DOUBLE_EQ(c.questBar->obj("val")->scaleX, 0.5);
    kill(name);
    kill(name);
    EXPECT_EQ(q->val, 2);  // held at its number
    q->complete = true;
    q->val = 0;
    kill(name);
    EXPECT_EQ(q->val, 0);  // a walk back is not a kill count
}

TEST_F(Play, KillRaisesTheGhoulAndStartsBloodlust) {
    Char& c = hero("Death Knight");
    raise(c, 5);  // no level-up from these kills
    Talent& g = learn("Ghoul", 3);
    c.hp = 37;  // 0.3 x 125 = 37.5: not above
    auto e = foe(1, 0, 0);
    p.rnd.script(0.0);
    e->Damage(e->hp);
    EXPECT_FALSE(g.ghoul);
    c.enemies = {};
    c.hp = 38;
    auto f = foe(1, 0, 0);
    p.rnd.script(0.0);
    f->Damage(f->hp);
    EXPECT_TRUE(g.ghoul);
    EXPECT_EQ(c.SWP, 0);  // Bloodlust not learnt
}

TEST_F(Play, RaidTrashThenOnlyTheFightsBossAdvances) {
    Char& c = hero("Warrior", "Naxxramas (Raid)");
    raise(c, 85);
    RaidMgr& rm = *c.rmgr;
    rm.trashMax = 2;
    for (int k = 0; k < 2; ++k) {
        c.enemies = {};
        auto e = foe(85, 0, 0);
        p.rnd.script(0.0);
        e->Damage(e->hp);
    }
    EXPECT_EQ(rm.trashCount, 2);
    EXPECT_EQ(rm.iraid, 1);
    EXPECT_EQ(c.hPos, 1);

    // A boss fight with an add in slot 1: the add killed by a splash does not count as the boss.
    c.enemies = {};
    auto boss = std::make_shared<Enemy>(rm.bosses[1], -1, game);
    boss->tgt = game.player;
    c.enemies[0] = boss;
    c.tgt = boss;
    rm.infight = true;
    auto add = foe(85, 1, 0);
    p.rnd.script(0.0);
    add->Damage(add->hp);
    EXPECT_EQ(rm.iraid, 1);
    EXPECT_TRUE(rm.infight);
    EXPECT_FALSE(got("Defeat a raid boss"));

    boss->Damage(boss->hp);
    EXPECT_EQ(rm.iraid, 2);
    EXPECT_EQ(c.hPos, 2);
    EXPECT_EQ(rm.raidExp, 1);
    EXPECT_FALSE(rm.infight);
    EXPECT_TRUE(got("Defeat a raid boss"));
}

TEST_F(Play, AnEnemyDroppedFromTheSlotsPaysNothingWhenItsReflectionKillsIt) {
    Char& c = hero("Paladin");
    learn("Retribution Aura", 10);  // strikes back after the enemy's own hit
    auto q = std::make_shared<QuestInfo>();
    q->mob = zone("Goldshire").lowMobs[0];
    q->max = 5;
    c.stmgr->quest = q;
    c.hp = 1;
    auto e = foe(1, 0, 3, q->mob->name);
    e->attackCD = 1;
    p.rnd.script(0.5);  // the enemy's hit, which kills the character
    e->Update();
    EXPECT_EQ(p.rnd.pending(), 0u);  // no money draw
    EXPECT_TRUE(c.dead);
    EXPECT_TRUE(e->dead);  // ceil(4.5) of reflected damage finished it
    EXPECT_EQ(c.kills, 0);
    EXPECT_EQ(c.cash, 0);
    EXPECT_EQ(q->val, 0);
    EXPECT_EQ(c.stmgr->kCalc, 0);
}

TEST_F(Play, LastStandAndReincarnation) {
    Char& w = hero("Warrior");
    Talent& ls = learn("Last Stand", 5);
    ls.maxCD = 1200;
    ls.CD = 0;
    w.hpMax = 1000;
    w.hp = 100;
    w.Damage(200);  // -100 + ceil(30) x 5
    EXPECT_EQ(w.hp, 50);
    EXPECT_FALSE(w.dead);
    EXPECT_EQ(ls.CD, 1200);
    EXPECT_EQ(p.sounds.count("LastStandSound"), 1);
    w.Damage(100);  // cooling down: the ghost
    EXPECT_TRUE(w.dead);

    Char& x = hero("Warrior");
    learn("Last Stand", 5).maxCD = 1200;
    learn("Last Stand", 5).CD = 0;
    x.hpMax = 1000;
    x.hp = 100;
    x.Damage(300);  // -200 + 150 stays below 1
    EXPECT_TRUE(x.dead);
    EXPECT_EQ(x.deaths, 1);

    Char& s = hero("Shaman");
    Talent& re = learn("Reincarnation", 0);
    re.maxCD = 1200;
    s.Damage(200);
    EXPECT_TRUE(s.dead);  // no point in it: never fires

    Char& t = hero("Shaman");
    Talent& re2 = learn("Reincarnation", 5);
    re2.maxCD = 1200;
    re2.CD = 0;
    t.Damage(500);
    EXPECT_FALSE(t.dead);
    EXPECT_EQ(t.hp, 20);  // ceil(3.15) x 5
    EXPECT_EQ(re2.CD, 1200);
}

TEST_F(Play, DeathAsAGhostClearsTheFight) {
    Char& c = hero("Rogue");
    auto a = foe(5);
    auto b = foe(5, 1);
    c.rmgr->infight = true;
    c.hitCount = 7;
    c.rage = 40;
    c.Damage(c.hp + 5);
    EXPECT_TRUE(c.dead);
    EXPECT_EQ(c.stmgr->mstate, "dead");
    EXPECT_EQ(c.hp, 0);
    EXPECT_EQ(c.deaths, 1);
    EXPECT_EQ(c.hitCount, 0);  // counted, then reset by the death
    EXPECT_EQ(c.rage, 0);
    EXPECT_FALSE(c.rmgr->infight);
    EXPECT_TRUE(c.tgt.expired());
    EXPECT_FALSE(c.enemies[0] || c.enemies[1] || c.enemies[2]);
    EXPECT_EQ(a->hpBar->parent(), nullptr);
    EXPECT_EQ(b->hpBar->parent(), nullptr);
    ASSERT_TRUE(c.restBar);
    EXPECT_EQ(c.restBar->child("valtb")->text, "Ghost");
    EXPECT_EQ(c.restBar->x, 300);
    EXPECT_EQ(c.restBar->y, 100);
    EXPECT_EQ(barsOf("RestBarAsset"), 1);
    EXPECT_EQ(c.hpBar->child("valtb")->text, "0/105");
}

TEST_F(Play, EscapesIntoARestFromOneHitPoint) {
    struct Case {
        const char* mclass;
        const char* talent;
        int sounds;
    } cases[] = {{"Rogue", "Vanish", 1}, {"Hunter", "Feign Death", 0}};
    for (const Case& cs : cases) {
        Char& c = hero(cs.mclass);
        Talent& t = learn(cs.talent, 5);
        foe(5);
        const int before = p.sounds.count("VanishSound");
        c.Damage(c.hp);
        EXPECT_FALSE(c.dead) << cs.talent;
        EXPECT_EQ(c.hp, 1);
        EXPECT_EQ(c.stmgr->mstate, "rest");
        EXPECT_EQ(t.CD, 3300);  // 5400 - 420 x 5
        EXPECT_EQ(t.maxCD, 3300);
        EXPECT_EQ(p.sounds.count("VanishSound"), before + cs.sounds);
        EXPECT_FALSE(c.enemies[0]);
        EXPECT_EQ(c.deaths, 0);
        c.Update();  // the rest's first tick
        EXPECT_TRUE(got("Rest with only 1% hp remaining"));
        EXPECT_EQ(barsOf("RestBarAsset"), 1);
        game.mainScreen->removeChild(c.restBar);
        c.restBar = nullptr;
    }
}

TEST_F(Play, DeathEndsARestThatATripInterrupted) {
    // A rest under way, then a trip to the market: the rest bar stays on screen with its progress.
    Char& c = hero("Rogue");
    c.hp = 10;
    c.stmgr->Grind();
    for (int t = 0; t < 50; ++t) c.Update();
    ASSERT_EQ(c.stmgr->mstate, "rest");
    ASSERT_EQ(c.restTime, 50);
    DisplayPtr oldBar = c.restBar;
    c.stmgr->Idle();
    c.stmgr->mstate = "market";

    c.Damage(c.hp);  // the ghost
    EXPECT_EQ(oldBar->parent(), nullptr);
    EXPECT_EQ(barsOf("RestBarAsset"), 1);
    EXPECT_EQ(c.restBar->child("valtb")->text, "Ghost");
    EXPECT_EQ(c.restTime, 0);

    // An escape does the same and starts a rest of its own, from its first tick.
    Char& r = hero("Rogue");
    learn("Vanish", 1);
    r.hp = 10;
    r.stmgr->Grind();
    for (int t = 0; t < 50; ++t) r.Update();
    DisplayPtr restBar = r.restBar;
    r.stmgr->mstate = "market";
    r.Damage(r.hp);
    EXPECT_EQ(restBar->parent(), nullptr);
    EXPECT_EQ(r.restTime, 0);
    EXPECT_FALSE(r.restBar);
    r.Update();
    EXPECT_EQ(r.restTime, 1);
    EXPECT_TRUE(got("Rest with only 1% hp remaining"));
}

TEST_F(Play, EnteringAZone) {
    Char& c = hero("Rogue", "Goldshire", "Orc");  // Horde, in an Alliance zone
    Zone& g = zone("Goldshire");
    EXPECT_FALSE(c.ally);
    EXPECT_EQ(g.questNum, 0);
    EXPECT_EQ(p.at("mainScreen/overlay/modePanel/qtb").text, "0/0");
    EXPECT_EQ(p.at("mainScreen/overlay/loctb").text, "Goldshire");
    EXPECT_EQ(c.stmgr->zone, &g);
    EXPECT_TRUE(got("Explore Goldshire"));
    EXPECT_EQ(g.bgImage->parent(), game.mainScreenbg.get());

    Zone& w = zone("Westfall");
    w.inPos = 2;
    w.questsComplete = 1;
    c.hitCount = 9;
    c.levelUp();  // the level-up picture shares the holder and stays on top
    c.SetZone(w);
    EXPECT_EQ(g.bgImage->parent(), nullptr);
    EXPECT_EQ(game.mainScreenbg->children().front(), w.bgImage);
    EXPECT_EQ(game.mainScreenbg->children().back(), c.lvlUp);
    EXPECT_EQ(w.inPos, 0);
    EXPECT_EQ(c.hitCount, 0);
    EXPECT_EQ(w.questNum, 0);  // also an Alliance zone
    EXPECT_EQ(p.at("mainScreen/overlay/modePanel/qtb").text, "1/0");

    Char& a = hero("Rogue", "Durotar", "Human");
    EXPECT_TRUE(a.ally);
    EXPECT_EQ(zone("Durotar").questNum, 0);
    Zone& open = zone("Duskwood");
    const int n = open.questNum;
    a.SetZone(open);
    EXPECT_EQ(open.questNum, n);
}

TEST_F(Play, FactionAchievementsAreTheOtherFactionsZones) {
    Char& a = hero("Rogue", "Goldshire", "Gnome");
    a.FactionAch();
    for (const char* z : {"Mulgore", "Durotar", "Tirisfal Glades", "The Barrens", "Silverpine Forest"})
        EXPECT_TRUE(got(std::string(z) + " Quests Complete")) << z;
    EXPECT_FALSE(got("Goldshire Quests Complete"));

    game.amgr->Init();
    Char& h = hero("Rogue", "Durotar", "Troll");
    h.FactionAch();
    for (const char* z : {"Teldrassil", "Goldshire", "Dun Morough", "Westfall", "Loch Modan", "Darkshore"})
        EXPECT_TRUE(got(std::string(z) + " Quests Complete")) << z;
    EXPECT_FALSE(got("Durotar Quests Complete"));
}

TEST_F(Play, DamagePerSecondEstimateOfEachClass) {
    // Level 85 without equipment, with a talent weight of 0.5. Paladin, Hunter, Warlock, Shaman and Death
    // Knight take the melee or caster form of the classes whose estimate is given.
    struct Case {
        const char* mclass;
        double dps;
    } cases[] = {
        {"Rogue", 179.13157894736844},  {"Warrior", 160.62280701754386}, {"Mage", 114.81111111111112},
        {"Priest", 114.81111111111112}, {"Druid", 152.36046511627907},   {"Paladin", 115.65625},
        {"Hunter", 158.2317073170732},  {"Warlock", 114.81111111111112}, {"Shaman", 141.02380952380952},
        {"Death Knight", 150.27450980392157},
    };
    for (const Case& cs : cases) {
        Char& c = hero(cs.mclass);
        raise(c, 85);
        c.tmgr->talents.clear();       // the class's own weights aside
        learn("Weight", 0).dps = 0.5;  // counted learnt or not
        EXPECT_DOUBLE_EQ(c.GetDPS(), cs.dps) << cs.mclass;
        EXPECT_GT(c.GetDPS(), 0) << cs.mclass;
    }
}

TEST_F(Play, LootTakenByRarityFlagAndTheCraftingSwitch) {
    struct Case {
        const char* type;
        int rarity;
        int flagOff;  // the loot flag switched off, or -1
        bool crafting;
        bool taken;
    } cases[] = {
        {"Wolf Pelt", 0, -1, true, true},      {"Wolf Pelt", 0, 0, true, false},
        {"Light Leather", 0, 0, true, true},   // a material, whatever the flag says
        {"Light Leather", 0, -1, false, false},  // never with the switch off
        {"Wolf Pelt", 0, -1, false, true},     {"dagger", 1, 1, true, false},
        {"dagger", 2, -1, true, true},         {"dagger", 4, 4, true, true},  // Heroic and Legendary always
        {"dagger", 5, -1, false, true},
    };
    for (const Case& cs : cases) {
        Char& c = hero("Rogue");
        raise(c, 20);
        if (cs.flagOff >= 0) c.stmgr->lootval[static_cast<std::size_t>(cs.flagOff)] = false;
        c.stmgr->crafting = cs.crafting;
        auto e = foe(20, 0, 0);
        e->drop = item(cs.type, 20, cs.rarity);
        const long draws = p.rnd.draws;
        e->Damage(e->hp);
        EXPECT_EQ(p.rnd.draws, draws);  // a drop, taken or refused, pays no money
        EXPECT_EQ(carried(e->drop), cs.taken) << cs.type << " " << cs.rarity;
        EXPECT_EQ(c.cash, 0);
        if (cs.taken) {
            EXPECT_EQ(e->drop->char_, &c);
        }
    }
}

TEST_F(Play, ADropThatFindsNoRoomIsLost) {
    Char& c = hero("Rogue");
    for (const char* t : {"dagger", "staff", "bow"}) carry(t, 1, 1);
    auto e = foe(1, 0, 0);
    e->drop = item("sword", 1, 2);
    e->Damage(e->hp);
    EXPECT_FALSE(carried(e->drop));
    EXPECT_EQ(c.imgr->itemCount, 3);
    EXPECT_EQ(c.cash, 0);
}

TEST_F(Play, HeirloomInTheMainHandAddsItsShare) {
    Char& c = hero("Rogue");
    raise(c, 5);
    auto blade = item("dagger", 5, 1);
    blade->heirloom = true;
    c.imgr->RE = blade;
    auto e = foe(3, 0, 0);  // experience 14
    p.rnd.script(0.0);
    e->Damage(e->hp);
    EXPECT_EQ(c.xp, 14);  // 14.7, the fraction dropped
    EXPECT_DOUBLE_EQ(c.stmgr->xpCalc, 14.7);
}

TEST_F(Play, KillDrawsInOrderEliteMoneyHeirloomsThenTheMoneyOfNoDrop) {
    Char& c = hero("Rogue", "Westfall");
    auto heirloom = item("dagger", 1, 1);
    heirloom->heirloom = true;
    heirloom->Activate(c);
    c.imgr->AddItem(heirloom);
    auto e = foe(10, 0, 0);  // 60 experience: a level-up
    e->elite = true;
    p.rnd.script({0.99, 0.5, 0.0});
    e->Damage(e->hp);
    EXPECT_EQ(p.rnd.pending(), 0u);
    EXPECT_EQ(c.level, 2);
    EXPECT_EQ(c.cash, 240 + 50);  // 20L + 4L, then 5L + 0
    EXPECT_EQ(heirloom->level, 2);
    EXPECT_EQ(heirloom->sellVal, 2 * (200 + 100));  // the heirloom's own draw came second
}
