// The activity state machine: modes and their dispatch, pulls and the extra-enemy roll, the queue of enemy
// slots and the openers, rest, the ghost and revival, quests with their walk back and hand-in, the hit box,
// the statistics, and the travel that chains into a pull.
#include <gtest/gtest.h>

#include "PlayFixture.h"

using namespace tv;
using tvtest::Play;

namespace {

// A talent name with the level to learn it at, so the case tables below can list several talents
// per row.
struct Learnt {
    const char* name;
    int level;
};

// Counts the filled enemy slots. Slots can have gaps and can hold a dead enemy, so the result says
// neither which slots are filled nor how many enemies still live.
int engaged(const Char& c) {
    int n = 0;
    for (const auto& e : c.enemies) n += e != nullptr;
    return n;
}

}  // namespace

// gameMode and mstate are separate: a new character is already in the "combat" state, but Idle
// mode keeps that state from pulling. Choosing Grind is enough for the next tick to engage one
// enemy.
TEST_F(Play, NewCharacterStandsIdleUntilAModeIsChosen) {
    Char& c = hero("Rogue");
    StateMgr& sm = *c.stmgr;
    EXPECT_EQ(sm.gameMode, "idle");
    EXPECT_EQ(sm.mstate, "combat");
    DisplayObject& idleb = p.at("mainScreen/overlay/modePanel/idleb");
    // The overlay marks the chosen mode by sitting on that mode's button, so it must share the
    // button's parent for the two x and y pairs to be comparable.
    ASSERT_TRUE(sm.modeOverlay);
    EXPECT_EQ(sm.modeOverlay->parent(), p.at("mainScreen/overlay").child("modePanel").get());
    EXPECT_EQ(sm.modeOverlay->x, idleb.x);
    EXPECT_EQ(sm.modeOverlay->y, idleb.y);
    EXPECT_EQ(sm.modeOverlay->scaleX, 2);
    // A hundred ticks are five seconds at 20 ticks a second, ample for a pull that Idle mode
    // failed to hold back.
    for (int t = 0; t < 100; ++t) c.Update();
    EXPECT_EQ(engaged(c), 0);

    sm.Grind();
    EXPECT_EQ(sm.modeOverlay->x, p.at("mainScreen/overlay/modePanel/grindb").x);
    c.Update();
    ASSERT_EQ(engaged(c), 1);
    // The link runs both ways through weak pointers: the character targets slot 0 and that enemy
    // targets the character.
    EXPECT_EQ(c.tgt.lock(), c.enemies[0]);
    EXPECT_EQ(c.enemies[0]->tgt.lock().get(), &c);
    EXPECT_EQ(c.enemies[0]->hpBar->parent(), game.mainScreen.get());
}

// A single tick fills as many slots as pullval asks for in Grind and Quest mode, while a dungeon
// pull brings one elite whatever the setting. The hero stands in Westfall because the instance row
// needs a zone that has a dungeon.
TEST_F(Play, PullCountsByModeAndSetting) {
    struct Case {
        const char* mode;
        int pullval;
        int enemies;
    } cases[] = {{"grind", 1, 1}, {"grind", 2, 2}, {"grind", 3, 3}, {"instance", 3, 1}, {"quest", 2, 2}, {"quest", 3, 3}};
    for (const Case& cs : cases) {
        Char& c = hero("Warrior", "Westfall");
        // The mode is written straight into the field, so the pull depends on the field alone and
        // not on the button handlers Grind() and Quest().
        c.stmgr->gameMode = cs.mode;
        c.stmgr->pullval = cs.pullval;
        c.Update();
        EXPECT_EQ(engaged(c), cs.enemies) << cs.mode << cs.pullval;
        for (std::size_t k = 0; k < 3; ++k)
            if (c.enemies[k]) {
                EXPECT_EQ(c.enemies[k]->pos, static_cast<int>(k));
                // Health bars stack by slot, 50 apart: slot 0 at 150, slot 1 at 200, slot 2 at
                // 250.
                EXPECT_EQ(c.enemies[k]->hpBar->y, 150 + 50 * k);
            }
        if (std::string(cs.mode) == "instance") {
            EXPECT_TRUE(c.enemies[0]->elite);
        }
        if (std::string(cs.mode) == "quest") {
            // No quest was set beforehand, so the pull itself must have taken one up, and every
            // enemy of that pull has to be the quest's mob.
            ASSERT_TRUE(c.stmgr->quest);
            for (int k = 0; k < cs.enemies; ++k) EXPECT_EQ(c.enemies[k]->type, c.stmgr->quest->mob->name);
        }
    }
}

// The failed pull changes the mode as well as engaging nothing, so later ticks do not keep trying
// a dungeon that is not there.
TEST_F(Play, DungeonModeWithoutADungeonFallsBackToIdle) {
    Char& c = hero("Rogue");  // Goldshire has none
    c.stmgr->gameMode = "instance";
    c.Update();
    EXPECT_EQ(engaged(c), 0);
    EXPECT_EQ(c.stmgr->gameMode, "idle");
}

TEST_F(Play, ExtraEnemyRoll) {
    struct Case {
        const char* zone;
        int frames;
        bool slot1Full;
        std::vector<Learnt> talents;
        const char* mode;
        double draw;
        int engagedSlot;  // -1 none; 0 when no draw is made at all
    } cases[] = {
        {"Goldshire", 400, false, {}, "grind", 0.007, 1},  // p = 0.008
        {"Goldshire", 400, false, {}, "grind", 0.008, -1},
        {"Goldshire", 800, true, {}, "grind", 0.0, -1},   // a third enemy needs p above 0.2
        {"Goldshire", 401, false, {}, "grind", 0.0, 0},   // only every 400th frame rolls
        {"Deepholm", 400, true, {}, "grind", 0.44, 2},     // p = 0.648
        {"Deepholm", 400, true, {}, "grind", 0.45, -1},
        {"Deepholm", 400, false, {{"Subtlety", 10}}, "grind", 0.24, 1},  // p = 0.248
        {"Deepholm", 400, false, {{"Subtlety", 10}}, "grind", 0.25, -1},
        {"Deepholm", 400, false, {{"Subtlety", 10}, {"Cower", 5}}, "grind", 0.44, 1},  // Cower's 0.2 instead
        {"Deepholm", 400, false, {}, "instance", 0.0, 0},
        {"Deepholm", 400, false, {}, "quest", 0.5, 1},
        {"Goldshire", 400, false, {{"Subtlety", 10}}, "grind", 0.0, -1},  // p held at 0; still drawn
    };
    for (const Case& cs : cases) {
        Char& c = hero("Rogue", cs.zone);
        raise(c, 85);
        for (const Learnt& l : cs.talents) learn(l.name, l.level);
        c.stmgr->gameMode = cs.mode;
        // The quest is set by hand because StateCombat is called with slot 0 already filled, so no
        // ordinary pull takes one up first.
        if (std::string(cs.mode) == "quest") c.stmgr->quest = zone(cs.zone).GetQuest();
        // Slot 0 must be occupied before the roll: an empty one would lead to an ordinary pull,
        // and the enemy count would no longer show what the roll did.
        foe(85);
        if (cs.slot1Full) foe(85, 1);
        game.frames = cs.frames;
        p.rnd.script(cs.draw);
        // StateCombat is called directly instead of Update, which keeps game.frames and the
        // scripted draw exactly as set for this one step.
        c.stmgr->StateCombat();
        if (cs.engagedSlot == 0) {
            // The scripted value is still waiting, which proves that no draw took place. A count
            // of enemies alone could not tell this from a draw that failed.
            EXPECT_EQ(p.rnd.pending(), 1u) << cs.zone << cs.frames;
            // Takes the unused value out of the script so that the next row does not draw it in
            // place of its own.
            p.rnd.next();
            EXPECT_EQ(engaged(c), cs.slot1Full ? 2 : 1);
        } else {
            EXPECT_EQ(p.rnd.pending(), 0u);
            // The comparison adds 1 when an extra enemy is expected. With slot 1 full and slot 2
            // engaged that is 2 + 1 = 3.
            EXPECT_EQ(engaged(c), (cs.slot1Full ? 2 : 1) + (cs.engagedSlot > 0)) << cs.zone << " " << cs.draw;
            if (cs.engagedSlot > 0) {
                EXPECT_TRUE(c.enemies[static_cast<std::size_t>(cs.engagedSlot)]);
            }
        }
    }
}

// Moving the queue forward is not a pull: it draws no random number and triggers no opener, even
// though Ambush is learnt. Slot number and bar height have to follow each enemy as it moves.
TEST_F(Play, QueueMovesOnlyLivingEnemiesAndFiresNoOpener) {
    Char& c = hero("Rogue");
    learn("Ambush", 10);
    c.stmgr->Grind();
    auto second = foe(5, 1);
    auto third = foe(5, 2);
    // Taken after the foes are made, so that only draws by getNextTgt itself count against it.
    const long draws = p.rnd.draws;
    c.stmgr->getNextTgt();
    EXPECT_EQ(p.rnd.draws, draws);  // no pull
    EXPECT_EQ(c.enemies[0], second);
    EXPECT_EQ(c.enemies[1], third);
    EXPECT_FALSE(c.enemies[2]);
    EXPECT_EQ(second->pos, 0);
    EXPECT_EQ(second->hpBar->y, 150);
    EXPECT_EQ(third->pos, 1);
    EXPECT_EQ(third->hpBar->y, 200);
    EXPECT_EQ(second->hp, second->hpMax);  // no opener on a queue shift
    EXPECT_EQ(p.sounds.count("AmbushSound"), 0);

    // A dead enemy still sliding keeps its place; the living one in slot 2 comes forward.
    c.enemies = {};
    auto dead = foe(5, 1);
    dead->dead = true;
    auto alive = foe(5, 2);
    c.stmgr->getNextTgt();
    // Order is not kept here: the living enemy from slot 2 passes the dead one in slot 1, because
    // slot 0 has to hold something that can be fought.
    EXPECT_EQ(c.enemies[0], alive);
    EXPECT_EQ(c.enemies[1], dead);
    EXPECT_FALSE(c.enemies[2]);
    EXPECT_EQ(alive->hpBar->y, 150);
    EXPECT_EQ(dead->pos, 1);
}

// Both openers strike on the tick that engages the enemy: Ambush for 15 and Ravage for 7, together
// the 22 hit points missing below. The hit box shows Ravage because it strikes last and overwrites
// the text.
TEST_F(Play, OpenersStrikeAFreshPull) {
    Char& c = hero("Druid");
    learn("Ambush", 10);  // floor(15 x 0.1 x 10)
    learn("Ravage", 5);   // floor(7.5)
    c.stmgr->Grind();
    c.Update();
    ASSERT_TRUE(c.enemies[0]);
    EXPECT_EQ(c.enemies[0]->hpMax - c.enemies[0]->hp, 22);
    EXPECT_EQ(hitText(), "Ravage 7!");
    EXPECT_TRUE(hitShown());
    EXPECT_EQ(c.stmgr->hitDisplay, 0);
    EXPECT_EQ(p.sounds.count("AmbushSound"), 2);
}

// With waitval at 10, a pull waits for talents whose full cooldown is under 10 seconds, or 200
// ticks. The length that decides is maxCD, not the time left: quick (160) holds the pull, while
// slow (exactly 200) does not, though it has 150 ticks to go.
TEST_F(Play, WaitSettingHoldsPullsForShortCooldowns) {
    Char& c = hero("Rogue");
    c.stmgr->Grind();
    c.stmgr->waitval = 10;
    Talent& quick = learn("Quick", 1);
    quick.ability = p.make("RogueAttackAsset");
    quick.maxCD = 160;  // 8 seconds
    quick.CD = 30;
    Talent& slow = learn("Slow", 1);
    slow.ability = p.make("RogueAttackAsset");
    slow.maxCD = 200;  // 10 seconds: never waited for
    slow.CD = 150;
    Talent& rage = learn("Rage", 1);
    rage.ability = p.make("RogueAttackAsset");
    rage.maxCD = 20;
    rage.CD = 5;
    Talent& passive = learn("Passive", 1);  // no icon
    passive.maxCD = 20;
    // Without an icon the talent must be left out of the wait. If it counted, its 10000 ticks
    // would run the loop below into its limit of 100.
    passive.CD = 10000;
    EXPECT_FALSE(c.tmgr->Ready());
    int ticks = 0;
    while (engaged(c) == 0 && ticks < 100) {
        c.Update();
        ++ticks;
    }
    EXPECT_EQ(ticks, 31);  // the pull comes on the tick after its cooldown ran out
    EXPECT_TRUE(c.tmgr->Ready());
    // A wait setting of 0 turns the check off, so even a quick talent with 30 ticks left counts as
    // ready.
    c.stmgr->waitval = 0;
    quick.CD = 30;
    EXPECT_TRUE(c.tmgr->Ready());
}

// Rest starts when hit points are strictly below restval times the maximum and no slot holds an
// enemy. A quarter of 105 is 26.25, so 26 rests and 27 does not; at restval 1, 104 rests but full
// health does not; at 0 nothing is low enough.
TEST_F(Play, RestThresholds) {
    struct Case {
        double restval;
        int hp;
        bool enemy;
        bool rests;
    } cases[] = {{0.25, 26, false, true}, {0.25, 27, false, false}, {0.25, 1, true, false},
                 {0, 1, false, false},    {1, 104, false, true},    {1, 105, false, false}};
    for (const Case& cs : cases) {
        Char& c = hero("Rogue");  // 105 hit points
        c.stmgr->restval = cs.restval;
        c.hp = cs.hp;
        // The enemy goes into slot 2 with slot 0 empty, so a check of the current target alone
        // would fail this row.
        if (cs.enemy) foe(5, 2);
        c.stmgr->checkRest();
        EXPECT_EQ(c.stmgr->mstate, cs.rests ? "rest" : "combat") << cs.restval << " " << cs.hp;
    }
}

// A full rest takes 400 ticks and each level of Conjure removes 36, or 9 percent: level 3 gives
// 400 - 108 = 292 and level 10 gives 40. The tick that enters the rest counts as its first.
TEST_F(Play, RestLengthsAndTheirEnd) {
    struct Case {
        int conjure;
        int ticks;
    } cases[] = {{0, 400}, {1, 364}, {3, 292}, {7, 148}, {10, 40}};
    for (const Case& cs : cases) {
        Char& c = hero("Mage");
        if (cs.conjure) learn("Conjure", cs.conjure);
        c.stmgr->Grind();
        c.hp = 3;
        c.hitCount = 4;
        c.rage = 9;
        int ticks = 0;
        c.Update();
        ++ticks;
        ASSERT_EQ(c.stmgr->mstate, "rest");
        ASSERT_TRUE(c.restBar);
        // Keeps the bar alive after the character lets go of it, so its removal from the display
        // can still be checked at the end.
        DisplayPtr bar = c.restBar;
        EXPECT_EQ(bar->child("valtb")->text, "Resting");
        EXPECT_EQ(bar->x, 300);
        EXPECT_EQ(bar->y, 100);
        EXPECT_EQ(bar->obj("val")->symbol, "RestBarAsset");
        // One tick has passed, so the fill stands at one part of the whole rest.
        EXPECT_DOUBLE_EQ(bar->obj("val")->scaleX, 1.0 / cs.ticks);
        EXPECT_EQ(engaged(c), 0);
        while (c.stmgr->mstate == "rest" && ticks < 1000) {
            c.Update();
            ++ticks;
        }
        EXPECT_EQ(ticks, cs.ticks) << cs.conjure;
        EXPECT_EQ(c.hp, c.hpMax);
        EXPECT_EQ(c.rests, 1);
        EXPECT_EQ(c.restTime, 0);
        EXPECT_EQ(c.hitCount, 0);
        EXPECT_EQ(c.rage, 0);
        EXPECT_EQ(bar->parent(), nullptr);
        EXPECT_FALSE(c.restBar);
        EXPECT_EQ(engaged(c), 0);  // the pull comes on the next tick
        c.Update();
        EXPECT_EQ(engaged(c), 1);
    }
}

// One percent of 105 is 1.05, rounded up to 2, so 3 hit points fail and 2 earn it. The failing
// hero goes first, as an achievement already earned would hide a wrong result.
TEST_F(Play, RestFromOnePercentEarnsItsAchievement) {
    Char& c = hero("Rogue");
    c.hp = 3;  // above ceil(1.05)
    c.stmgr->mstate = "rest";
    c.Update();
    EXPECT_FALSE(got("Rest with only 1% hp remaining"));
    Char& d = hero("Rogue");
    d.hp = 2;
    d.stmgr->mstate = "rest";
    d.Update();
    EXPECT_TRUE(got("Rest with only 1% hp remaining"));
}

// A ghost waits 1200 ticks, less 7 percent per level of Ghost Wolf: level 10 leaves 360. A ready
// Resurrection cuts the wait to 20, and Ghost Wolf 5 shortens that as well, 20 x 0.65 = 13. Time
// has to be compared as at or past the limit, since the limit can be fractional or can drop below
// the time already spent.
TEST_F(Play, GhostRevivesAtOrPastItsLimit) {
    struct Case {
        std::vector<Learnt> talents;
        int resurrectionCD;  // at death
        int ticks;
        int resurrectionMax;  // Resurrection's maxCD after the revival; 0 when not learnt
    } cases[] = {
        {{}, 0, 1200, 0},
        {{{"Ghost Wolf", 10}}, 0, 360, 0},
        {{{"Ghost Wolf", 8}}, 0, 528, 0},  // a limit of 527.99...: never reached exactly
        {{{"Resurrection", 5}}, 0, 20, 3600},
        {{{"Resurrection", 5}, {"Ghost Wolf", 5}}, 0, 13, 3600},  // revived before the 20th tick
        {{{"Resurrection", 5}}, 100, 101, 3600},  // ready again after the 20th tick
    };
    for (const Case& cs : cases) {
        Char& c = hero("Priest");
        for (const Learnt& l : cs.talents) learn(l.name, l.level);
        // Set before the killing blow. At 100 the cooldown outlasts the short limit, so the
        // revival comes on tick 101, right after it has run out.
        if (Talent* r = c.tmgr->CheckTalent("Resurrection")) r->CD = cs.resurrectionCD;
        c.stmgr->Grind();
        c.Damage(c.hp);
        ASSERT_TRUE(c.dead);
        // The ghost's bar uses the same field as the rest bar. The copy outlives the revival, so
        // its removal can be checked.
        DisplayPtr ghost = c.restBar;
        int ticks = 0;
        while (c.dead && ticks < 2000) {
            c.Update();
            ++ticks;
            if (c.dead) {
                EXPECT_EQ(engaged(c), 0);
            }
        }
        EXPECT_EQ(ticks, cs.ticks) << cs.talents.size();
        EXPECT_EQ(c.stmgr->mstate, "combat");
        EXPECT_EQ(c.hp, c.hpMax);
        EXPECT_EQ(c.ghostTime, 0);
        EXPECT_EQ(ghost->parent(), nullptr);
        EXPECT_EQ(c.hpBar->child("valtb")->text, "105/105");
        EXPECT_EQ(engaged(c), 1);  // the dispatch of the revival's tick pulls at once
        if (cs.resurrectionMax) {
            Talent* r = c.tmgr->CheckTalent("Resurrection");
            // Reviving through Resurrection puts the talent on a cooldown of 3600 ticks, three
            // minutes.
            EXPECT_EQ(r->maxCD, cs.resurrectionMax);
            EXPECT_GE(r->CD, cs.resurrectionMax - 1);  // its own tick may already have counted one
        }
    }
}

// Follows one quest through all its stages. The walk back reuses the quest's own counters: max
// becomes 400 and val then counts ticks instead of kills, so code that reads them must look at
// complete first.
TEST_F(Play, QuestTakenUpFoughtWalkedBackAndHandedIn) {
    Char& c = hero("Rogue");
    raise(c, 5);
    StateMgr& sm = *c.stmgr;
    Zone& z = zone("Goldshire");
    sm.Quest();
    c.Update();
    ASSERT_TRUE(sm.quest);
    const std::string name = sm.quest->mob->name;
    const int max = sm.quest->max;
    EXPECT_EQ(sm.quest->mob, z.lowMobs[0]);
    ASSERT_TRUE(c.enemies[0]);
    EXPECT_EQ(c.enemies[0]->type, name);
    ASSERT_TRUE(c.questBar);
    EXPECT_EQ(c.questBar->child("toptb")->text, "Kill " + std::to_string(max) + " " + name);
    EXPECT_EQ(c.questBar->child("valtb")->text, "0/" + std::to_string(max));
    EXPECT_EQ(c.questBar->y, 70);

    // The kills are done; the next pull starts the walk back instead of engaging.
    sm.quest->val = max;
    // Slot 0 must be empty for the next tick to attempt a pull, and it is the pull that notices
    // the finished kills.
    sm.ClearEnemies();
    c.Update();
    EXPECT_EQ(sm.mstate, "retquest");
    EXPECT_TRUE(sm.quest->complete);
    EXPECT_EQ(sm.quest->max, 400);
    EXPECT_EQ(engaged(c), 0);
    EXPECT_EQ(c.questBar->child("valtb")->text, "Returning Quest");
    // It goes on while resting.
    c.hp = 1;
    // Starts at 1 because the tick that began the walk was already its first step.
    int ticks = 1;
    while (sm.quest && ticks < 1000) {
        c.Update();
        ++ticks;
        if (ticks == 5) {
            // The state has changed from "retquest" to "rest", yet the walk still ends on tick
            // 400, so its progress cannot depend on mstate.
            EXPECT_EQ(sm.mstate, "rest");
        }
    }
    EXPECT_EQ(ticks, 400);
    EXPECT_EQ(z.questsComplete, 1);
    EXPECT_EQ(p.at("mainScreen/overlay/modePanel/qtb").text, "1/3");
    EXPECT_EQ(c.xp, 150);  // 15 x floor(1 / 2 + 10)
    EXPECT_EQ(sm.xpCalc, 150);
    EXPECT_EQ(c.xpBar->child("valtb")->text, "48.7% XP");
    EXPECT_FALSE(c.questBar);
    // Counts bars on the display as well: clearing the field alone could leave an orphaned bar on
    // the screen.
    EXPECT_EQ(barsOf("QuestBarAsset"), 0);
}

// Each mount level halves the walk: 400, 200, 100, 50 and 25 ticks.
TEST_F(Play, WalkBackIsShorterWithEachMount) {
    for (int mount = 0; mount <= 4; ++mount) {
        Char& c = hero("Rogue");
        c.mountlevel = mount;
        c.stmgr->Quest();
        auto q = std::make_shared<QuestInfo>();
        q->mob = zone("Goldshire").lowMobs[0];
        q->max = 5;
        // The quest starts out with its kills done, so the first tick goes straight to the walk
        // and counts as part of it.
        q->val = 5;
        q->lvl = 4;
        c.stmgr->quest = q;
        int ticks = 0;
        while (c.stmgr->quest && ticks < 1000) {
            c.Update();
            ++ticks;
        }
        EXPECT_EQ(ticks, 400 >> mount) << mount;
    }
}

TEST_F(Play, GrindDuringTheWalkBackEngagesNothing) {
    Char& c = hero("Rogue");
    auto q = std::make_shared<QuestInfo>();
    q->mob = zone("Goldshire").lowMobs[0];
    q->max = 5;
    q->val = 5;
    c.stmgr->quest = q;
    c.stmgr->Quest();
    c.Update();
    ASSERT_EQ(c.stmgr->mstate, "retquest");
    c.stmgr->Grind();
    for (int t = 0; t < 50; ++t) c.Update();
    EXPECT_EQ(engaged(c), 0);
    EXPECT_EQ(q->val, 1);  // the walk waits for Quest mode
    c.stmgr->Quest();
    c.Update();
    EXPECT_EQ(q->val, 2);
}

// With a pull size of 2, one tick makes two pulls. The first finds no quest left and only switches
// the mode; the second engages in slot 1. Slot 0 and the target therefore stay empty until the
// next tick moves the queue forward.
TEST_F(Play, QuestsUsedUpSwitchToGrindAndChainIntoAPull) {
    Char& c = hero("Rogue");
    Zone& z = zone("Goldshire");
    z.questsComplete = z.questNum;
    c.stmgr->pullval = 2;
    c.stmgr->Quest();
    c.Update();
    EXPECT_EQ(c.stmgr->gameMode, "grind");
    EXPECT_TRUE(got("Goldshire Quests Complete"));
    EXPECT_TRUE(got("Mulgore Quests Complete"));  // the other faction's zones
    EXPECT_FALSE(c.stmgr->quest);
    // The second pull of the same tick already runs in Grind mode.
    EXPECT_FALSE(c.enemies[0]);
    ASSERT_TRUE(c.enemies[1]);
    EXPECT_TRUE(c.tgt.expired());
    // Held so that the next check can show it is the same enemy moved to slot 0, not a new one.
    std::shared_ptr<Enemy> e = c.enemies[1];
    c.Update();
    EXPECT_EQ(c.enemies[0], e);
    EXPECT_EQ(c.tgt.lock(), e);
}

TEST_F(Play, ArrivalFromTravelChainsIntoAQuestPull) {
    Char& c = hero("Rogue");  // Goldshire (80, 70)
    Zone& w = zone("Westfall");  // (70, 80)
    game.Travel(w);
    ASSERT_EQ(c.stmgr->mstate, "travel");
    c.Update();
    DisplayPtr bar = game.worldMap->obj("travelBar");
    ASSERT_TRUE(bar);
    // A base of 300, plus 10 per unit of x and 20 per unit of y. The zones lie 10 apart on both
    // axes, giving 300 + 100 + 200 = 600, and the arrival falls on the tick after that.
    EXPECT_EQ(bar->num("timeMax"), 300 + 10 * 10 + 10 * 20);
    EXPECT_EQ(bar->child("valtb")->text, "Traveling");
    int ticks = 1;
    while (c.stmgr->zone != &w && ticks < 2000) {
        c.Update();
        ++ticks;
    }
    EXPECT_EQ(ticks, 601);
    // No mode was chosen in this test: the arrival itself switches to Quest.
    EXPECT_EQ(c.stmgr->gameMode, "quest");
    EXPECT_EQ(c.stmgr->mstate, "combat");
    EXPECT_FALSE(game.worldMap->obj("travelBar"));
    EXPECT_EQ(bar->parent(), nullptr);
    // Quest mode took up the zone's first quest within the arrival's own tick.
    ASSERT_TRUE(c.stmgr->quest);
    ASSERT_TRUE(c.enemies[0]);
    EXPECT_EQ(c.enemies[0]->type, c.stmgr->quest->mob->name);
    EXPECT_TRUE(got("Explore Westfall"));
}

// The box outlasts 40 full ticks, two seconds, and hiding it also empties the text and sets its
// counter back to 0.
TEST_F(Play, HitBoxHidesOnThe41stTick) {
    Char& c = hero("Rogue");
    c.HitText("Crit", 30);
    EXPECT_TRUE(hitShown());
    for (int t = 1; t <= 40; ++t) {
        c.Update();
        EXPECT_TRUE(hitShown()) << t;
    }
    c.Update();
    EXPECT_FALSE(hitShown());
    EXPECT_EQ(hitText(), "");
    EXPECT_EQ(c.stmgr->hitDisplay, 0);
}

// At 400 ticks, or 20 seconds, 150 damage is 7.5 a second and 4 kills are 12 a minute; 10 idle
// ticks of 400 are 2.5 percent. One xp in 20 seconds is 0.05 a second, which is 0.25 percent of a
// 20 xp level and needs 400 seconds, 0.1111 hours, to fill it. A percentage below 1 is shown
// without its leading zero.
TEST_F(Play, StatisticsEverySecondAndCountersEveryHundredTicks) {
    Char& c = hero("Rogue");
    StateMgr& sm = *c.stmgr;
    sm.dmgCalc = 150;
    sm.xpCalc = 1;
    sm.kCalc = 4;
    sm.idleDur = 10;
    struct Case {
        int page;
        const char* title;
        const char* value;
    } cases[] = {
        {0, "Damage Per Second", "7.5"},     {1, "Experience Per Second", "%.25"},
        {2, "Hours Until Levelup", "0.1111"}, {3, "Kills Per Minute", "12"},
        {4, "Time Spent Inactive", "%2.5"},
    };
    for (const Case& cs : cases) {
        sm.statsPos = cs.page;
        sm.totalTime = 399;  // the tick makes it 400, a multiple of 20
        const double played = c.played;
        c.Update();
        // played counts seconds, so it grows on a tick that brings totalTime to a multiple of 20.
        EXPECT_EQ(c.played, played + 1);
        EXPECT_EQ(game.statPanel->child("ttb")->text, cs.title);
        EXPECT_EQ(game.statPanel->child("valtb")->text, cs.value) << cs.page;
    }
    sm.xpCalc = 0;
    sm.statsPos = 2;
    sm.StatPanelUpdate();
    // With no xp gained the time left is infinite, and the text is cut to six characters, the same
    // length as "0.1111" above.
    EXPECT_EQ(game.statPanel->child("valtb")->text, "Infini");

    c.deaths = 3;
    c.kills = 12;
    c.dwon = 2;
    c.dlost = 1;
    c.played = 5400;
    // One tick short of the refresh: the next Update reaches 100, writes the counters and starts
    // again at 0. The 5400 seconds played show as 1.5 hours.
    sm.statref = 99;
    c.Update();
    EXPECT_EQ(sm.statref, 0);
    EXPECT_EQ(game.achScreen->child("deathstb")->text, "3");
    EXPECT_EQ(game.achScreen->child("killstb")->text, "12");
    EXPECT_EQ(game.achScreen->child("duelstb")->text, "2:1");
    EXPECT_EQ(game.achScreen->child("hourstb")->text, "1.5");
}

// Clearing empties all three slots without the rewards of a kill, but a duel broken off this way
// is recorded as lost.
TEST_F(Play, ClearingEnemiesPaysNothing) {
    Char& c = hero("Rogue");
    auto a = foe(5);
    auto b = foe(5, 1);
    auto d = foe(5, 2);
    a->duel = true;
    c.stmgr->ClearEnemies();
    EXPECT_EQ(engaged(c), 0);
    EXPECT_TRUE(c.tgt.expired());
    EXPECT_EQ(c.dlost, 1);
    // The local pointers keep the enemies alive after their slots are emptied, so each bar can be
    // seen to have left the display.
    for (auto& e : {a, b, d}) EXPECT_EQ(e->hpBar->parent(), nullptr);
    EXPECT_EQ(c.kills, 0);
    EXPECT_EQ(c.cash, 0);
}

// The trash count is shown in questBar, the field quests use too. The bar follows trashCount from
// tick to tick, 37 of 100 filling 0.37, and goes once iraid moves past 0.
TEST_F(Play, RaidZoneKeepsItsTrashBar) {
    Char& c = hero("Warrior", "Naxxramas (Raid)");
    c.Update();
    ASSERT_TRUE(c.questBar);
    EXPECT_EQ(c.questBar->child("toptb")->text, "Clear 100 enemies");
    c.rmgr->trashCount = 37;
    c.Update();
    EXPECT_EQ(c.questBar->child("valtb")->text, "37/100");
    EXPECT_DOUBLE_EQ(c.questBar->obj("val")->scaleX, 0.37);
    c.rmgr->iraid = 1;  // the trash is cleared: the bar goes
    c.Update();
    EXPECT_FALSE(c.questBar);
    EXPECT_EQ(barsOf("QuestBarAsset"), 0);
}

// Meat halves the rest and bread takes a quarter off, after Conjure has shortened it: Conjure 9
// leaves 400 - 324 = 76 ticks, and bread makes that 57.
TEST_F(Play, FoodShortensTheRestOneUnitAtATime) {
    struct Case {
        int conjure;
        const char* food;
        int ticks;
    } cases[] = {{0, "meat", 200}, {0, "bread", 300}, {10, "meat", 20}, {1, "bread", 273}, {9, "bread", 57}};
    for (const Case& cs : cases) {
        Char& c = hero("Mage");
        if (cs.conjure) learn("Conjure", cs.conjure);
        auto food = carry(cs.food, 10, 1, 2);
        c.hp = 3;
        c.stmgr->mstate = "rest";
        int ticks = 0;
        while (c.stmgr->mstate == "rest" && ticks < 1000) {
            c.Update();
            ++ticks;
        }
        EXPECT_EQ(ticks, cs.ticks) << cs.food << " " << cs.conjure;
        EXPECT_EQ(food->count, 1);  // one unit, on the rest's first tick
    }
    // Meat goes before bread; the last unit leaves the inventory.
    Char& c = hero("Mage");
    // Bread is added first, so meat being eaten shows a real preference and not just inventory
    // order.
    auto bread = carry("bread", 10, 1);
    auto meat = carry("meat", 10, 1);
    c.hp = 3;
    c.stmgr->mstate = "rest";
    c.Update();
    EXPECT_EQ(c.restMaxTime, 200);
    EXPECT_FALSE(carried(meat));
    EXPECT_TRUE(carried(bread));
}
