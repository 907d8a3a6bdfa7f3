// The raid: its dialog and ally counts, the trash phase, boss fights with allies, the rage and enrage bars,
// raid experience and levels, the cleared raid and its reset.
#include <gtest/gtest.h>

#include <string>

#include "PlayFixture.h"
#include "character/RaidMgr.h"

using namespace tv;

namespace tvtest {
namespace {

struct Raids : Play {
    void SetUp() override {
        Play::SetUp();
        game.WireOverlay();
    }

    // A level-85 Warrior standing in the raid, in Idle mode, out of a fight.
    Char& raider() {
        Char& c = hero("Warrior", "Naxxramas (Raid)");
        raise(c, 85);
        c.stmgr->Idle();
        return c;
    }
    RaidMgr& rm() { return *player().rmgr; }
    DisplayObject& dialog() { return *game.raidPanel; }
    std::string text(const char* name) { return dialog().at(name).text; }
    bool open() { return p.release("mainScreen/overlay/otherPanel/raidb"); }
    // A button of the current character's dialog (a test that makes several characters leaves the earlier
    // dialogs on the overlay).
    void press(const std::string& button) {
        PointerEvent e;
        e.type = PointerType::Release;
        DisplayObject& b = dialog().at(button);
        e.target = e.currentTarget = &b;
        b.dispatch(e);
    }
    bool onStage(const DisplayObject& o) { return o.x < 800; }

    // Opens the dialog at a raid position and confirms with the allies' cooldown draws scripted.
    std::shared_ptr<Enemy> fight(int iraid, std::initializer_list<double> allyDraws) {
        rm().iraid = iraid;
        open();
        p.rnd.script(allyDraws);
        press("confirmb");
        EXPECT_EQ(p.rnd.pending(), 0u);
        return player().enemies[0];
    }
    // The state machine's raid steps of one tick.
    void raidTick() {
        player().stmgr->UpdateRaid();
        if (rm().iraid > 0) rm().Update();
    }
    DisplayObject& rageBar() { return *player().questBar; }
    DisplayObject& enrageBar() { return *player().timerBar; }
    double fill(DisplayObject& bar) { return bar.obj("val")->scaleX; }
};

TEST_F(Raids, DialogOpensOnlyInTheRaidZoneInIdleModeOutOfAFight) {
    struct Case {
        const char* what;
        const char* zone;
        const char* mode;
        const char* state;
        bool target, opens;
    } cases[] = {
        {"ready", "Naxxramas (Raid)", "idle", "combat", false, true},
        {"another zone", "Goldshire", "idle", "combat", false, false},
        {"grinding", "Naxxramas (Raid)", "grind", "combat", false, false},
        {"in a fight", "Naxxramas (Raid)", "idle", "combat", true, false},
        {"resting", "Naxxramas (Raid)", "idle", "rest", false, false},
        {"away at the market", "Naxxramas (Raid)", "idle", "market", false, false},
    };
    for (const Case& cs : cases) {
        Char& c = hero("Warrior", cs.zone);
        c.stmgr->gameMode = cs.mode;
        c.stmgr->mstate = cs.state;
        if (cs.target) foe(85);
        ASSERT_TRUE(open()) << cs.what;
        EXPECT_EQ(onStage(dialog()), cs.opens) << cs.what;
        EXPECT_EQ(c.stmgr->mstate, cs.opens ? "market" : cs.state) << cs.what;
    }

    // Open: the next fight and the allies' level; a second press does not push the dialog away.
    Char& c = raider();
    open();
    open();
    EXPECT_EQ(dialog().x, 290);
    EXPECT_EQ(text("btb"), "Next Fight: Trash");
    DisplayObject& bar = dialog().at("raidBar");
    EXPECT_EQ(bar.at("toptb").text, "Raid Allies Level: 1");
    EXPECT_EQ(bar.at("valtb").text, "0/3");
    ASSERT_TRUE(bar.obj("val"));
    EXPECT_EQ(bar.obj("val")->symbol, "XPBarAsset");
    EXPECT_EQ(fill(bar), 0);
    // The other panels stay shut while it is open.
    c.stmgr->Stats();
    EXPECT_FALSE(onStage(*game.statPanel));
    press("cancelb");
    EXPECT_FALSE(onStage(dialog()));
    EXPECT_EQ(c.stmgr->mstate, "combat");
    press("cancelb");
    EXPECT_EQ(dialog().x, 1290);
}

TEST_F(Raids, AllyCountsStayWithinNineInAllAndZeroEach) {
    raider();
    open();
    for (const char* b : {"trb", "drb", "hrb"}) press(b);  // 3 + 3 + 3: full
    EXPECT_EQ(rm().tankCount + rm().dpsCount + rm().healCount, 9);
    EXPECT_EQ(text("ttb"), "3");

    press("tlb");
    EXPECT_EQ(rm().tankCount, 2);
    EXPECT_EQ(text("ttb"), "2");
    press("drb");
    EXPECT_EQ(rm().dpsCount, 4);
    EXPECT_EQ(text("dtb"), "4");
    press("hrb");  // full again
    EXPECT_EQ(rm().healCount, 3);

    for (int k = 0; k < 4; ++k) press("hlb");
    EXPECT_EQ(rm().healCount, 0);
    EXPECT_EQ(text("htb"), "0");
    for (int k = 0; k < 3; ++k) press("tlb");
    for (int k = 0; k < 5; ++k) press("dlb");
    EXPECT_EQ(rm().tankCount + rm().dpsCount + rm().healCount, 0);
    EXPECT_EQ(text("ttb"), "0");
    EXPECT_EQ(text("dtb"), "0");

    // No allies at all: the character fights the boss alone, and no draw is made for allies.
    auto boss = fight(1, {});
    ASSERT_TRUE(boss);
    EXPECT_TRUE(rm().infight);
    EXPECT_TRUE(rm().allies.empty());
    EXPECT_EQ(rm().raidPanel->parent(), game.overlay.get());
}

TEST_F(Raids, TrashPhaseFillsItsBarThenNamesTheFirstBoss) {
    Char& c = raider();
    c.stmgr->UpdateRaid();
    ASSERT_TRUE(c.questBar);
    EXPECT_EQ(c.questBar->at("toptb").text, "Clear 100 enemies");
    for (int k = 1; k <= 100; ++k) {
        c.enemies = {};
        auto e = foe(85, 0, 0);
        p.rnd.script(0.0);
        e->Damage(e->hp);
        c.tgt.reset();
        c.stmgr->UpdateRaid();
        if (k == 1) {
            EXPECT_EQ(c.questBar->at("valtb").text, "1/100");
        }
        if (k == 99) {
            EXPECT_EQ(c.questBar->at("valtb").text, "99/100");
            EXPECT_DOUBLE_EQ(fill(*c.questBar), 0.99);
            EXPECT_EQ(rm().iraid, 0);
        }
    }
    EXPECT_EQ(rm().iraid, 1);
    EXPECT_EQ(c.hPos, 1);
    EXPECT_FALSE(c.questBar);
    EXPECT_EQ(barsOf("QuestBarAsset"), 0);
    c.enemies = {};
    open();
    EXPECT_EQ(text("btb"), "Next Fight: Anub'Rekhan");

    // Confirming in the trash phase only closes the dialog.
    rm().iraid = 0;
    press("confirmb");
    EXPECT_FALSE(onStage(dialog()));
    EXPECT_FALSE(rm().infight);
    EXPECT_FALSE(c.enemies[0]);
    EXPECT_EQ(c.stmgr->mstate, "combat");
}

TEST_F(Raids, ConfirmStartsTheFightWithAlliesInOrder) {
    Char& c = raider();
    open();
    press("tlb");  // 2 tanks, 3 damage dealers, 3 healers
    auto boss = fight(1, {pick(0, 20), pick(19, 20), pick(5, 20), pick(0, 20), pick(1, 20), pick(7, 20),
                          pick(8, 20), pick(9, 20)});
    ASSERT_TRUE(boss);
    EXPECT_EQ(boss->type, "Anub'Rekhan");
    EXPECT_EQ(boss->hp, 207000);
    EXPECT_EQ(boss->aggroMax, 40000);
    EXPECT_EQ(c.tgt.lock(), boss);
    EXPECT_EQ(boss->tgt.lock().get(), &c);
    ASSERT_TRUE(boss->drop);
    EXPECT_EQ(boss->drop->rarity, 5);
    EXPECT_TRUE(rm().infight);
    EXPECT_FALSE(onStage(dialog()));
    EXPECT_EQ(c.stmgr->mstate, "combat");

    DisplayObject& bar = *rm().raidPanel;
    EXPECT_EQ(bar.parent(), game.overlay.get());
    EXPECT_EQ(bar.x, 215);
    EXPECT_EQ(bar.y, 475);
    struct Want {
        const char* spec;
        const char* icon;
        int maxCD;
    } want[] = {{"tank", "LastStandAbilityAsset", 190}, {"tank", "LastStandAbilityAsset", 209},
                {"dps", "RogueAttackAsset", 95},        {"dps", "RogueAttackAsset", 90},
                {"dps", "RogueAttackAsset", 91},        {"heal", "HealAbilityAsset", 147},
                {"heal", "HealAbilityAsset", 148},      {"heal", "HealAbilityAsset", 149}};
    ASSERT_EQ(rm().allies.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const RaidAlly& a = rm().allies[i];
        EXPECT_EQ(a.spec, want[i].spec) << i;
        EXPECT_EQ(a.ability->symbol, want[i].icon) << i;
        EXPECT_EQ(a.maxCD, want[i].maxCD) << i;
        EXPECT_EQ(a.CD, a.maxCD) << i;
        EXPECT_EQ(a.ability->parent(), &bar) << i;
        EXPECT_EQ(a.ability->x, 10 + 40.0 * static_cast<double>(i)) << i;
        EXPECT_EQ(a.ability->y, 25) << i;
    }

    // The first tick makes the rage and enrage bars; the next fills them.
    raidTick();
    ASSERT_TRUE(c.questBar);
    ASSERT_TRUE(c.timerBar);
    EXPECT_EQ(rageBar().obj("val")->symbol, "RageBarAsset");
    EXPECT_EQ(rageBar().at("toptb").text, "Rage");
    EXPECT_EQ(rageBar().x, 300);
    EXPECT_EQ(rageBar().y, 70);
    EXPECT_EQ(enrageBar().symbol, "ThinBarAsset");
    EXPECT_EQ(enrageBar().obj("val")->symbol, "TimerBarAsset");
    EXPECT_EQ(enrageBar().at("toptb").text, "Enrage Timer");
    EXPECT_EQ(enrageBar().x, 300);
    EXPECT_EQ(enrageBar().y, 475);
    boss->aggro = 10000;
    raidTick();
    EXPECT_EQ(rageBar().at("valtb").text, "10000/40000");
    EXPECT_DOUBLE_EQ(fill(rageBar()), 0.25);
    EXPECT_EQ(boss->time, 2);
    EXPECT_EQ(enrageBar().at("valtb").text, "74/75");  // floor((1500 - 1) / 20)
    EXPECT_DOUBLE_EQ(fill(enrageBar()), 74.0 / 75);
}

TEST_F(Raids, AlliesActWhenReadyAndHealersWaitForAHurtCharacter) {
    Char& c = raider();
    open();
    press("tlb");
    press("tlb");
    press("dlb");
    press("dlb");
    press("hlb");
    press("hlb");  // one of each
    auto boss = fight(1, {pick(0, 20), pick(0, 20), pick(0, 20)});  // 190, 90 and 140 ticks
    const RaidAlly* tank = &rm().allies[0];
    const RaidAlly* dps = &rm().allies[1];
    const RaidAlly* heal = &rm().allies[2];
    const int hit = c.hit;
    for (int k = 0; k < 89; ++k) raidTick();
    EXPECT_EQ(boss->hp, 207000);
    EXPECT_EQ(dps->CD, 1);
    EXPECT_DOUBLE_EQ(dps->ability->at("cd").scaleY, 1.0 / 90);
    raidTick();  // the 90th tick: the damage dealer strikes, past threat and counters
    EXPECT_EQ(boss->hp, 207000 - 1100);
    EXPECT_EQ(boss->aggro, 0);
    EXPECT_EQ(c.hit, hit);
    EXPECT_EQ(dps->CD, 90);

    // The healer comes ready at 140 and waits while the character is at full health.
    for (int k = 0; k < 60; ++k) raidTick();
    EXPECT_EQ(heal->CD, 0);
    EXPECT_EQ(heal->ability->at("cd").scaleY, 0);
    c.hp = c.hpMax - 5000;
    raidTick();
    EXPECT_EQ(c.hp, c.hpMax - 3000);
    EXPECT_EQ(heal->CD, 140);
    // A heal stops at the maximum.
    c.hp = c.hpMax - 10;
    for (int k = 0; k < 140; ++k) raidTick();
    EXPECT_EQ(c.hp, c.hpMax);

    // The tank acted at 190 and lowers the meter below zero; the rage bar shows the negative value.
    EXPECT_EQ(boss->time, 291);
    EXPECT_EQ(boss->aggro, -6500);
    EXPECT_EQ(rageBar().at("valtb").text, "-6500/40000");
    EXPECT_EQ(fill(rageBar()), 0);
    EXPECT_EQ(tank->CD, 190 - (291 - 190));
}

TEST_F(Raids, EnrageFillsTheMeterAndStopsTheTanks) {
    Char& c = raider();
    open();
    press("dlb");
    press("dlb");
    press("dlb");
    press("hlb");
    press("hlb");
    press("hlb");  // three tanks
    auto boss = fight(2, {pick(0, 20), pick(0, 20), pick(0, 20)});
    EXPECT_EQ(boss->type, "Maexxna");
    raidTick();
    boss->time = 1497;  // the tanks come ready at 1500, the enrage time
    for (RaidAlly& a : rm().allies) a.CD = 3;
    boss->aggro = 100;
    raidTick();
    raidTick();  // time 1499: below the enrage, nothing due yet
    EXPECT_EQ(boss->aggro, 100);
    raidTick();  // time 1500: ready, but no longer below the enrage time
    EXPECT_EQ(boss->aggro, 100);
    for (const RaidAlly& a : rm().allies) EXPECT_EQ(a.CD, 0);
    raidTick();  // past it the meter is full and stays so; the tanks stay ready
    EXPECT_EQ(boss->aggro, boss->aggroMax);
    raidTick();
    for (const RaidAlly& a : rm().allies) EXPECT_EQ(a.CD, 0);
    EXPECT_EQ(boss->aggro, boss->aggroMax);
    EXPECT_EQ(enrageBar().at("valtb").text, "0/75");
    EXPECT_EQ(fill(enrageBar()), 0);
    EXPECT_EQ(rageBar().at("valtb").text, "31000/31000");

    // Every hit is now a direct hit, and the meter is not reset by it.
    boss->attackCD = 1;
    const int hp = c.hp = c.hpMax;
    p.rnd.script(0.5);  // the multiplier 1
    boss->Update();
    EXPECT_EQ(hp - c.hp, 9000);
    EXPECT_EQ(boss->aggroMax, 31000);
}

TEST_F(Raids, AnAllysKillingBlowEndsTheRoundAndAdvancesTheRaid) {
    Char& c = raider();
    open();
    press("tlb");
    press("tlb");
    press("tlb");  // 3 damage dealers, then 3 healers
    auto boss = fight(1, {pick(0, 20), pick(0, 20), pick(0, 20), pick(0, 20), pick(0, 20), pick(0, 20)});
    for (RaidAlly& a : rm().allies) a.CD = 1;
    boss->hp = 1500;
    c.hp = c.hpMax - 5000;
    const int hp = c.hp;
    const std::size_t carried = c.imgr->itemList.size();
    raidTick();  // the second blow kills; the third dealer and the healers do nothing
    EXPECT_TRUE(boss->dead);
    EXPECT_EQ(boss->hp, 0);
    EXPECT_EQ(c.hp, hp);
    EXPECT_EQ(rm().iraid, 2);
    EXPECT_EQ(c.hPos, 2);
    EXPECT_EQ(rm().raidExp, 1);
    EXPECT_FALSE(rm().infight);
    EXPECT_TRUE(rm().allies.empty());
    EXPECT_EQ(rm().raidPanel->parent(), nullptr);
    EXPECT_TRUE(rm().raidPanel->children().size() == 1u);  // only its drawn title
    EXPECT_TRUE(got("Defeat a raid boss"));
    EXPECT_FALSE(got("Complete The Naxxramas Raid"));
    // The Legendary drop is taken; a boss pays no money and no experience.
    EXPECT_GT(c.imgr->itemList.size(), carried);
    EXPECT_EQ(c.cash, 0);
    EXPECT_EQ(c.xp, 0);
    // The rage and enrage bars go on the next tick.
    ASSERT_TRUE(c.questBar);
    raidTick();
    EXPECT_FALSE(c.questBar);
    EXPECT_FALSE(c.timerBar);
    EXPECT_EQ(barsOf("RageBarAsset"), 0);
    EXPECT_EQ(barsOf("TimerBarAsset"), 0);
}

TEST_F(Raids, ExperienceRaisesTheAlliesOneLevelAtATime) {
    // A full clear from level 1: boss k gives k.
    RaidMgr& r = *raider().rmgr;
    for (int k = 1; k <= 10; ++k) r.AddExp(k);
    EXPECT_EQ(r.raidLevel, 4);
    EXPECT_EQ(r.raidExp, 25);
    // One level per call, however much is given.
    r.AddExp(200);
    EXPECT_EQ(r.raidLevel, 5);
    EXPECT_EQ(r.raidExp, 195);
    r.raidLevel = 9;
    r.raidExp = 139;
    r.AddExp(1);
    EXPECT_EQ(r.raidLevel, 10);
    EXPECT_EQ(r.raidExp, 0);
    r.AddExp(500);
    EXPECT_EQ(r.raidLevel, 10);
    EXPECT_EQ(r.raidExp, 500);

    struct Strength {
        int level;
        double threat, damage, heal;
    } table[] = {{1, 6500, 1100, 2000}, {2, 6663, 1128, 2050}, {5, 7150, 1210, 2200}, {9, 7800, 1320, 2400},
                 {10, 7963, 1450, 2450}};
    for (const Strength& s : table) {
        r.raidLevel = s.level;
        EXPECT_EQ(r.ThreatValue(), s.threat) << s.level;
        EXPECT_EQ(r.DamageValue(), s.damage) << s.level;
        EXPECT_EQ(r.HealValue(), s.heal) << s.level;
    }

    // The dialog's bar: the need of the level, and "Max" at the top.
    r.raidLevel = 2;
    r.raidExp = 3;
    open();
    DisplayObject& bar = dialog().at("raidBar");
    EXPECT_EQ(bar.at("toptb").text, "Raid Allies Level: 2");
    EXPECT_EQ(bar.at("valtb").text, "3/9");
    EXPECT_DOUBLE_EQ(fill(bar), 3.0 / 9);
    press("cancelb");
    r.raidLevel = 10;
    r.raidExp = 77;
    open();
    EXPECT_EQ(bar.at("toptb").text, "Raid Allies Level: 10");
    EXPECT_EQ(bar.at("valtb").text, "Max");
    EXPECT_EQ(fill(bar), 1);
    // At the top level a damage dealer's blow deals 1,450.
    auto boss = fight(3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    rm().allies[3].CD = 1;
    raidTick();
    EXPECT_EQ(boss->hp, 262000 - 1450);
}

TEST_F(Raids, TheLastBossClearsTheRaidUntilReset) {
    Char& c = raider();
    rm().raidLevel = 4;
    rm().raidExp = 25;
    auto boss = fight(10, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(boss->type, "Kel'Thuzad");
    boss->Damage(boss->hp);
    EXPECT_TRUE(got("Defeat a raid boss"));
    EXPECT_TRUE(got("Complete The Naxxramas Raid"));
    EXPECT_EQ(rm().iraid, 11);
    EXPECT_EQ(c.hPos, 11);
    EXPECT_EQ(rm().raidLevel, 5);
    EXPECT_EQ(rm().raidExp, 5);

    c.enemies = {};
    c.tgt.reset();
    raidTick();
    open();
    EXPECT_EQ(text("btb"), "Raid Clear!");
    press("confirmb");  // nothing: the dialog stays open
    EXPECT_TRUE(onStage(dialog()));
    EXPECT_FALSE(rm().infight);
    EXPECT_FALSE(c.enemies[0]);
    EXPECT_EQ(c.stmgr->mstate, "market");

    rm().trashCount = 40;
    press("resetb");
    EXPECT_EQ(rm().iraid, 0);
    EXPECT_EQ(rm().trashCount, 0);
    EXPECT_EQ(c.hPos, 0);
    EXPECT_EQ(text("btb"), "Next Fight: Trash");
    EXPECT_EQ(rm().raidLevel, 5);
    EXPECT_EQ(rm().raidExp, 5);
    // The trash phase starts again with its bar.
    raidTick();
    ASSERT_TRUE(c.questBar);
    EXPECT_EQ(c.questBar->at("toptb").text, "Clear 100 enemies");
}

TEST_F(Raids, ALostFightEndsAndTheSameBossWaits) {
    struct Case {
        const char* how;
        void (*lose)(Char&);
    } cases[] = {
        {"running away", [](Char& c) { c.stmgr->RunAway(); }},
        {"dying", [](Char& c) {
             c.hp = 0;
             c.Die();
         }},
        {"resting", [](Char& c) { c.stmgr->StateRest(); }},
    };
    for (const Case& cs : cases) {
        Char& c = raider();
        auto boss = fight(4, {0, 0, 0, 0, 0, 0, 0, 0, 0});
        raidTick();
        ASSERT_TRUE(c.questBar) << cs.how;
        cs.lose(c);
        raidTick();  // a dropped boss ends the fight on the raid's next tick at the latest
        EXPECT_FALSE(rm().infight) << cs.how;
        EXPECT_EQ(rm().raidPanel->parent(), nullptr) << cs.how;
        EXPECT_TRUE(rm().allies.empty()) << cs.how;
        raidTick();
        EXPECT_FALSE(c.questBar) << cs.how;
        EXPECT_FALSE(c.timerBar) << cs.how;
        EXPECT_EQ(rm().iraid, 4) << cs.how;
        EXPECT_FALSE(got("Defeat a raid boss")) << cs.how;
    }
}

TEST_F(Raids, WhileTheDialogIsOpenTheCharacterStandsStill) {
    Char& c = raider();
    c.hp = 1;  // hurt: any mode but Idle would rest first
    c.stmgr->pullval = 3;
    rm().iraid = 1;
    ASSERT_TRUE(open());
    for (const char* mode : {"grindb", "questb", "instanceb"})
        EXPECT_TRUE(p.release(std::string("mainScreen/overlay/modePanel/") + mode));
    EXPECT_EQ(c.stmgr->gameMode, "idle");
    game.frames = 400;  // a frame on which more enemies may join
    for (int k = 0; k < 500; ++k) c.Update();
    EXPECT_EQ(c.stmgr->mstate, "market");
    EXPECT_EQ(c.hp, 1);
    EXPECT_FALSE(c.restBar);
    EXPECT_FALSE(c.enemies[0] || c.enemies[1] || c.enemies[2]);

    // Whatever stood engaged when the fight is confirmed, the boss is fought alone.
    auto wolf = foe(85, 1), bear = foe(85, 2, 100000, "Bear");
    p.rnd.script({0, 0, 0, 0, 0, 0, 0, 0, 0});
    press("confirmb");
    ASSERT_TRUE(c.enemies[0]);
    EXPECT_EQ(c.enemies[0]->type, "Anub'Rekhan");
    EXPECT_FALSE(c.enemies[1]);
    EXPECT_FALSE(c.enemies[2]);
    EXPECT_FALSE(wolf->hpBar->parent());
    EXPECT_FALSE(bear->hpBar->parent());
    // The modes are free again once the dialog closes, by Confirm as by Cancel.
    c.stmgr->Grind();
    EXPECT_EQ(c.stmgr->gameMode, "grind");
    c.stmgr->ClearEnemies();
    c.stmgr->Idle();
    open();
    press("cancelb");
    c.stmgr->Quest();
    EXPECT_EQ(c.stmgr->gameMode, "quest");
}

TEST_F(Raids, InfoPanelOpensFromTheDialogAndCloses) {
    raider();
    open();
    DisplayObject& info = *game.raidInfoPanel;
    press("infob");
    EXPECT_EQ(info.x, 0);
    press("infob");
    EXPECT_EQ(info.x, 0);
    p.release("raidInfoPanel/cancelb");
    EXPECT_EQ(info.x, 1000);
    p.release("raidInfoPanel/cancelb");
    EXPECT_EQ(info.x, 1000);
}

TEST_F(Raids, ABossFightThroughTheCharactersTick) {
    Char& c = raider();
    auto boss = fight(1, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    boss->hp = 20000;  // a short fight
    int ticks = 0;
    bool barsSeen = false;
    while (rm().iraid == 1 && ticks < 5000 && !c.dead) {
        c.Update();
        ++ticks;
        if (c.questBar && c.timerBar) barsSeen = true;
    }
    EXPECT_EQ(rm().iraid, 2);
    EXPECT_TRUE(barsSeen);
    EXPECT_FALSE(c.dead);
    EXPECT_GT(c.hit, 0);  // the character struck the boss itself
    // No other enemy joined in Idle mode.
    EXPECT_FALSE(c.enemies[1]);
    EXPECT_FALSE(c.enemies[2]);
    c.Update();
    EXPECT_EQ(barsOf("RageBarAsset"), 0);
    EXPECT_EQ(barsOf("TimerBarAsset"), 0);
}

}  // namespace
}  // namespace tvtest

namespace tvtest {
namespace {

TEST_F(Raids, AReloadKeepsThePositionAndLevelAndStartsCountsOver) {
    auto reload = [this] {
        std::shared_ptr<Record> rec = game.BuildRecord();
        EXPECT_TRUE(rec);
        game.player = std::make_shared<Char>("", "", "", "", game, true);
        game.player->Load(*rec);
        return game.player;
    };
    Char& c = raider();
    rm().trashCount = 60;
    rm().raidLevel = 3;
    rm().raidExp = 2;
    open();
    press("tlb");
    press("cancelb");
    auto loaded = reload();
    EXPECT_EQ(loaded->rmgr->iraid, 0);
    EXPECT_EQ(loaded->rmgr->trashCount, 0);  // the trash phase starts over
    EXPECT_EQ(loaded->rmgr->tankCount, 3);
    EXPECT_EQ(loaded->rmgr->raidLevel, 3);
    EXPECT_EQ(loaded->rmgr->raidExp, 2);
    (void)c;

    // A boss position survives; after Reset the reload is back in the trash phase.
    loaded->rmgr->iraid = loaded->hPos = 6;
    EXPECT_EQ(reload()->rmgr->iraid, 6);
    player().stmgr->Idle();
    press("resetb");
    EXPECT_EQ(reload()->rmgr->iraid, 0);
}

}  // namespace
}  // namespace tvtest
