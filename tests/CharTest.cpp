// The player character: its making, stats, levelling, flasks and tips.
#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "character/Bar.h"
#include "shell/SoundMgr.h"
#include "world/AchMgr.h"

using namespace tv;
using tvtest::World;

namespace {

// Checks the numbers and the display objects of a player character, using a fixture that makes
// characters and sets talent points. A test usually writes fields, talents or gear directly, lets
// UpdateStats, levelUp or ManageFlasks work on them, and then reads the stats or the texts on the
// stage. A Stats row holds the expected figures for one class, and expectStats compares a
// character with it. Talents and gear stay on a character until they are cleared, so in the longer
// tests the order of the steps is part of the expected result.
struct Stats {
    const char* mclass;
    int agility, strength, intellect, hpMax, attackMaxCD, baseDmg, varDmg;
};

// Uses EXPECT rather than ASSERT, so one wrong stat does not hide the others. The class name goes
// into the message because the callers loop over ten classes.
void expectStats(const Char& c, const Stats& s) {
    EXPECT_EQ(c.agility, s.agility) << s.mclass;
    EXPECT_EQ(c.strength, s.strength) << s.mclass;
    EXPECT_EQ(c.intellect, s.intellect) << s.mclass;
    EXPECT_EQ(c.hpMax, s.hpMax) << s.mclass;
    EXPECT_EQ(c.attackMaxCD, s.attackMaxCD) << s.mclass;
    EXPECT_EQ(c.baseDmg, s.baseDmg) << s.mclass;
    EXPECT_EQ(c.varDmg, s.varDmg) << s.mclass;
}

}  // namespace

TEST_F(World, NewCharacterOfEachClass) {
    // The Warrior has half again the common hit points, 105 x 1.5 = 157.5 cut to 157. The Warlock
    // adds twice the intellect, 105 + 2 x 15 = 135. The Death Knight starts with 40 strength but
    // takes half of it as base damage, 20.
    const Stats cases[] = {
        {"Rogue", 15, 15, 15, 105, 43, 15, 7},   {"Warrior", 15, 15, 15, 157, 43, 15, 7},
        {"Mage", 15, 15, 15, 105, 60, 15, 7},    {"Priest", 15, 15, 15, 105, 60, 15, 7},
        {"Druid", 15, 15, 15, 105, 43, 15, 7},   {"Paladin", 15, 15, 15, 105, 43, 15, 7},
        {"Hunter", 15, 15, 15, 105, 43, 15, 7},  {"Warlock", 15, 15, 15, 135, 60, 15, 7},
        {"Shaman", 15, 15, 15, 105, 46, 15, 7},  {"Death Knight", 15, 40, 15, 105, 47, 20, 7},
    };
    // Paired with cases by position through i, so a class added or moved above needs the same
    // change here.
    const char* icons[] = {"RogueAttackAsset", "RogueAttackAsset", "MageAttack", "MageAttack", "DruidAttackAsset",
                           "RogueAttackAsset", "HunterAttackAsset", "MageAttack", "RogueAttackAsset", "RogueAttackAsset"};
    int i = 0;
    for (const Stats& s : cases) {
        Char& c = newChar(s.mclass);
        expectStats(c, s);
        // The starting hit points are not raised to the new maximum.
        EXPECT_EQ(c.hp, std::string(s.mclass) == "Warrior" ? 150 : 100) << s.mclass;
        EXPECT_EQ(c.level, 1);
        EXPECT_EQ(c.attackCD, 60);  // not reset by the recalculation
        EXPECT_EQ(c.nextlvl, 20);
        EXPECT_EQ(c.spellCD, 10);
        EXPECT_EQ(c.restMaxTime, 400);
        EXPECT_EQ(c.craftLevel, 5);
        // An ASSERT, because the next lines dereference attack and a null pointer would crash the
        // run.
        ASSERT_TRUE(c.attack);
        EXPECT_EQ(c.attack->symbol, icons[i++]);
        EXPECT_EQ(c.attack->x, 4);
        EXPECT_EQ(c.attack->y, 564);
        EXPECT_EQ(c.attack->parent(), game.overlay.get());
        EXPECT_EQ(c.hpBar->child("valtb")->text, std::to_string(c.hp) + "/" + std::to_string(c.hpMax));
        EXPECT_EQ(c.hpBar->child("toptb")->text, "Aria");
    }
}

TEST_F(World, NewCharacterDrawsItsBarsPanelsAndStats) {
    Char& c = newChar("Rogue");
    EXPECT_EQ(c.hpBar->parent(), game.mainScreen.get());
    EXPECT_EQ(c.hpBar->x, 10);
    EXPECT_EQ(c.hpBar->y, 100);
    EXPECT_EQ(c.hpBar->obj("val")->symbol, "HPBarAsset");
    // The fill is current over maximum hit points, so a new Rogue at 100 of 105 starts slightly
    // short of full.
    EXPECT_DOUBLE_EQ(c.hpBar->obj("val")->scaleX, 100.0 / 105);
    EXPECT_EQ(c.xpBar->symbol, "LongBarAsset");
    EXPECT_EQ(c.xpBar->obj("val")->symbol, "XPBarAsset");
    EXPECT_EQ(c.xpBar->y, 540);
    EXPECT_EQ(c.xpBar->obj("val")->scaleX, 0);
    EXPECT_EQ(c.xpBar->child("valtb")->text, "0% XP");
    // Pointers to members let one loop check all these panels. The x here is the place where a
    // panel is shown.
    struct P { DisplayPtr Main::*field; const char* symbol; double x; } panels[] = {
        {&Main::statPanel, "StatsPanelAsset", 390},   {&Main::mailPanel, "MailPanelAsset", 390},
        {&Main::invitePanel, "InvitePanelAsset", 390}, {&Main::raidPanel, "RaidPanelAsset", 290},
        {&Main::savePanel, "SavePanelAsset", 390},     {&Main::destroyPanel, "DestroyPanelAsset", 390},
        {&Main::armorPanel, "ArmorPanelAsset", 390},
    };
    for (auto& pd : panels) {
        DisplayPtr panel = game.*pd.field;
        ASSERT_TRUE(panel) << pd.symbol;
        EXPECT_EQ(panel->symbol, pd.symbol);
        // A hidden panel waits 1000 to the right of its place, still a child of the overlay.
        // Showing it means moving it back, as the invite panel does from 1390 to 390 at level 20.
        EXPECT_EQ(panel->x, pd.x + 1000);
        EXPECT_EQ(panel->y, 155);
        EXPECT_EQ(panel->parent(), game.overlay.get());
    }
    EXPECT_EQ(p.at("mainScreen/overlay/stats/rctb").text, "Human, Rogue");
    EXPECT_EQ(p.at("mainScreen/overlay/stats/lvltb").text, "Level: 1");
    EXPECT_EQ(p.at("mainScreen/overlay/stats/agitb").text, "15");
    // The amount is split by decimal digits: 1234567 gives 67 from the last two, 45 from the two
    // before and 123 from the rest.
    c.cash = 1234567;
    c.hBadges = 6;
    c.UpdateStats();
    EXPECT_EQ(p.at("mainScreen/overlay/money/c").text, "67");
    EXPECT_EQ(p.at("mainScreen/overlay/money/s").text, "45");
    EXPECT_EQ(p.at("mainScreen/overlay/money/g").text, "123");
    EXPECT_EQ(p.at("mainScreen/overlay/money/b").text, "6");
    EXPECT_FALSE(p.logged("has no child"));
}

TEST_F(World, CharacterAboutToBeLoadedHasNoClassSetUp) {
    // With no class there is no attack icon, yet the managers must already exist, and the maximum
    // is the common level 1 figure.
    Char& c = newChar("", true);
    EXPECT_FALSE(c.attack);
    EXPECT_TRUE(c.stmgr && c.tmgr && c.rmgr);
    EXPECT_EQ(c.stmgr->mtype, 0);
    EXPECT_EQ(c.hpMax, 105);
}

// The columns depend on each other. Base damage equals strength, halved for the Death Knight (78
// gives 39), and the variable part is half the agility rounded down (53 gives 26). The Warrior's
// maximum is 1.5 times the common one, 250 to 375, and the Warlock adds twice the intellect, 250 +
// 2 x 53 = 356.
TEST_F(World, StatsAtLevelTwentyAndEightyFiveWithoutGear) {
    const Stats at20[] = {
        {"Rogue", 53, 43, 15, 250, 41, 43, 26},   {"Warrior", 25, 53, 15, 375, 53, 53, 12},
        {"Mage", 15, 15, 53, 250, 60, 15, 7},     {"Priest", 15, 15, 53, 250, 60, 15, 7},
        {"Druid", 43, 44, 53, 250, 44, 44, 21},   {"Paladin", 15, 44, 40, 250, 56, 44, 7},
        {"Hunter", 47, 40, 15, 250, 41, 40, 23},  {"Warlock", 15, 15, 53, 356, 60, 15, 7},
        {"Shaman", 43, 34, 43, 250, 43, 34, 21},  {"Death Knight", 25, 78, 15, 250, 49, 39, 12},
    };
    const Stats at85[] = {
        {"Rogue", 183, 121, 15, 13000, 38, 121, 91},  {"Warrior", 57, 183, 15, 19500, 57, 183, 28},
        {"Mage", 15, 15, 183, 13000, 60, 15, 7},      {"Priest", 15, 15, 183, 13000, 60, 15, 7},
        {"Druid", 141, 141, 183, 13000, 43, 141, 70}, {"Paladin", 15, 141, 125, 13000, 64, 141, 7},
        {"Hunter", 155, 127, 15, 13000, 41, 127, 77}, {"Warlock", 15, 15, 183, 13366, 60, 15, 7},
        {"Shaman", 141, 99, 141, 13000, 42, 99, 70},  {"Death Knight", 57, 208, 15, 13000, 51, 104, 28},
    };
    game.loading = true;  // the level replay of a load
    for (int i = 0; i < 10; ++i) {
        Char& c = newChar(at20[i].mclass, true);
        // The class has to be in place before the first levelUp, because the gains differ by
        // class.
        c.mclass = at20[i].mclass;
        while (c.level < 20) c.levelUp();
        expectStats(c, at20[i]);
        EXPECT_EQ(c.hp, c.hpMax);
        while (c.level < 85) c.levelUp();
        expectStats(c, at85[i]);
        // In play, reaching 85 gives 76 points; under the loading flag levelUp gives none.
        EXPECT_EQ(c.tPoints, 0);
    }
}

TEST_F(World, NextLevelCurve) {
    struct Case { int level, next; } cases[] = {{2, 28}, {3, 90}, {4, 176}, {5, 308}, {10, 2730}, {20, 33350},
                                                {84, 8634848}, {85, 9047520}};
    Char& c = newChar("Mage");
    EXPECT_EQ(c.nextlvl, 20);
    // One character climbs through the rows, so they must stay in ascending order. A lower level
    // would skip the loop and be compared with the wrong figure.
    for (auto cs : cases) {
        while (c.level < cs.level) c.levelUp();
        EXPECT_EQ(c.nextlvl, cs.next) << cs.level;
    }
    c.levelUp();  // at 85 nothing happens
    EXPECT_EQ(c.level, 85);
    EXPECT_EQ(c.nextlvl, 9047520);
}

TEST_F(World, LevelUpOutsideALoadShowsThePictureAndGivesPointsFromTen) {
    Char& c = newChar("Rogue");
    // Nearly empty, so that the check against hpMax below proves the refill.
    c.hp = 3;
    c.levelUp();
    EXPECT_EQ(p.sounds.count("LevelSoundAsset"), 1);
    ASSERT_TRUE(c.lvlUp);
    // Keeps hold of the old picture, so its parent can still be checked once lvlUp points to the
    // next one.
    DisplayPtr first = c.lvlUp;
    EXPECT_EQ(first->symbol, "LevelUpAsset");
    EXPECT_EQ(first->alpha, 0.5);
    EXPECT_EQ(first->num("count", -1), 0);
    EXPECT_EQ(first->parent(), game.mainScreenbg.get());
    EXPECT_EQ(c.hp, c.hpMax);
    EXPECT_EQ(c.tPoints, 0);
    c.levelUp();  // a picture still shown gives way to the new one
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(c.lvlUp->parent(), game.mainScreenbg.get());
    while (c.level < 10) c.levelUp();
    // Reaching 10 gives the first point and each later level one more: 11 at 20, and 85 - 9 = 76
    // at 85.
    EXPECT_EQ(c.tPoints, 1);
    EXPECT_EQ(game.invitePanel->x, 1390);
    while (c.level < 20) c.levelUp();
    EXPECT_EQ(c.tPoints, 11);
    EXPECT_EQ(game.invitePanel->x, 390);  // shown once, on reaching 20
    while (c.level < 85) c.levelUp();
    EXPECT_EQ(game.invitePanel->x, 390);
    EXPECT_EQ(c.tPoints, 76);
    EXPECT_EQ(p.sounds.count("LevelSoundAsset"), 84);
}

TEST_F(World, LevelAchievementsEveryTenLevelsAndAt85) {
    game.amgr->Init();
    game.amgr->LoadAchs(Value());
    Char& c = newChar("Warrior");
    while (c.level < 85) {
        c.levelUp();
        // All nine are checked after each level, so an achievement that comes early fails as
        // surely as one that comes late.
        for (int at : {10, 20, 30, 40, 50, 60, 70, 80, 85}) {
            Achievement* a = game.amgr->Find("Reach Level " + std::to_string(at));
            ASSERT_TRUE(a) << at;
            EXPECT_EQ(a->done, c.level >= at) << at << " at level " << c.level;
        }
    }
}

TEST_F(World, LevelUpWhileLoadingIsSilent) {
    Char& c = newChar("Rogue");
    // The character is made in the ordinary way first, so the flag alone has to silence levelUp.
    game.loading = true;
    while (c.level < 30) c.levelUp();
    EXPECT_EQ(p.sounds.count("LevelSoundAsset"), 0);
    EXPECT_FALSE(c.lvlUp);
    EXPECT_EQ(c.tPoints, 0);
    EXPECT_EQ(game.invitePanel->x, 1390);  // a character loaded at 20 or above never sees it
}

TEST_F(World, EquipmentFreeStatRules) {
    Char& c = newChar("Rogue");
    // Rapidfire and Icy Talons each take a share off the interval, one after the other.
    learn("Rapidfire", 10);
    c.UpdateStats();
    EXPECT_EQ(c.attackMaxCD, 43 - 8);  // ceil(43 x 0.17) = 8
    learn("Icy Talons", 5);
    c.UpdateStats();
    EXPECT_EQ(c.attackMaxCD, 35 - 3);  // ceil(35 x 0.085) = 3
    learn("Rapidfire", 0);
    learn("Icy Talons", 0);
    // Hit-point talents in order on the running maximum, then on the unrounded stats.
    learn("Vitality", 4);
    // Rounding up after each talent matters: carried unrounded, the same steps end at 125.775,
    // which could not give 127.
    learn("Blood Presence", 2);
    learn("Thick Hide", 3);
    c.UpdateStats();
    // 105 + ceil(10.5) = 116; + ceil(5.8) = 122; + ceil(15 x 0.3) = 127
    EXPECT_EQ(c.hpMax, 127);
    Char& w = newChar("Warlock");
    learn("Fel Armor", 10);
    w.UpdateStats();
    // The 30 is the Warlock's own twice the intellect; the last 15 comes from the ten points of
    // Fel Armor.
    EXPECT_EQ(w.hpMax, 105 + 30 + 15);
}

TEST_F(World, PowerFlaskGoesToTheHighestStatWithItsTieRules) {
    struct Case { const char* mclass; int level; int agi, str, intel; } cases[] = {
        {"Mage", 1, 15, 15, 415},     // all equal: intellect
        {"Shaman", 3, 18, 17, 418},   // intellect equal to agility: intellect
        {"Rogue", 5, 423, 21, 15},    // agility highest
        {"Hunter", 2, 417, 16, 15},
        {"Warrior", 5, 17, 423, 15},  // strength highest
    };
    for (auto cs : cases) {
        Char& c = newChar(cs.mclass);
        while (c.level < cs.level) c.levelUp();
        // Setting the counter is enough for the bonus: UpdateStats adds 400 to one stat without
        // any tick, so the level 5 Rogue's 23 agility becomes 423.
        c.powerBuff = 100;
        c.UpdateStats();
        EXPECT_EQ(c.agility, cs.agi) << cs.mclass << cs.level;
        EXPECT_EQ(c.strength, cs.str) << cs.mclass << cs.level;
        EXPECT_EQ(c.intellect, cs.intel) << cs.mclass << cs.level;
    }
}

TEST_F(World, FlaskTimeline) {
    Char& c = newChar("Rogue");
    c.powerBuff = 72000;
    c.ManageFlasks();  // the first tick shows the icon and does not count
    ASSERT_TRUE(c.powerBuffMC);
    DisplayPtr icon = c.powerBuffMC;
    EXPECT_EQ(icon->symbol, "PowerFlaskAbilityAsset");
    EXPECT_EQ(icon->x, 564);
    EXPECT_EQ(icon->y, 564);
    EXPECT_EQ(icon->parent(), game.overlay.get());
    EXPECT_EQ(c.powerBuff, 72000);
    c.UpdateStats();
    // A new Rogue has 15 in all three stats, so the tie sends the 400 to intellect.
    EXPECT_EQ(c.intellect, 415);
    c.ManageFlasks();
    EXPECT_EQ(c.powerBuff, 71999);
    // The cover grows with the share of time used up, here one tick of 72000.
    EXPECT_DOUBLE_EQ(icon->child("cd")->scaleY, 1.0 / 72000);
    c.expBuff = 1200 * 7 + 5;
    c.ManageFlasks();  // the second flask shares the place
    ASSERT_TRUE(c.expBuffMC);
    // Counts the three ManageFlasks calls already made above.
    long ticks = 3;
    while (c.powerBuffMC) {
        c.ManageFlasks();
        ++ticks;
    }
    EXPECT_EQ(ticks, 72000);  // ends on the 72,000th tick after it was drunk
    // The first tick took nothing off, so by the 72,000th the countdown has had 71,999 steps and
    // would stand at 1. The flask ends there and the counter is cleared to 0.
    EXPECT_EQ(c.powerBuff, 0);
    EXPECT_EQ(icon->parent(), nullptr);
    // Nothing here calls UpdateStats, so ManageFlasks itself must recalculate when the flask ends.
    EXPECT_EQ(c.intellect, 15);  // the +400 ended with it
    EXPECT_FALSE(c.expBuffMC);  // the shorter one ended before
    EXPECT_EQ(c.expBuff, 0);
}

TEST_F(World, AttackAndFlaskTips) {
    // Speed is the attack interval at 20 ticks a second: 43 / 20 = 2.15. The Rogue's damage runs
    // from baseDmg to baseDmg + varDmg, 15 to 22.
    struct Case { const char* mclass; const char* tip; } cases[] = {
        {"Rogue", "Basic Attack\nDamage: 15-22\nSpeed:2.15"},
        {"Mage", "Basic Attack\nDamage: 48\nSpeed:3"},
        {"Shaman", "Basic Attack\nDamage: 16.5-23.5\nSpeed:2.3"},
    };
    for (auto cs : cases) {
        newChar(cs.mclass);
        p.stage().pointerMove(22, 582);  // over the newest attack icon
        EXPECT_EQ(p.at("mainScreen/overlay/motb").text, cs.tip) << cs.mclass;
        // Leaves the icon, so that the next class's move enters it afresh.
        p.stage().pointerMove(400, 300);
    }
    Char& c = *game.player;
    c.expBuff = 1200 * 7 + 5;
    c.ManageFlasks();
    // 1200 ticks make a minute and the rest is dropped: 8405 / 1200 shows as 7.
    c.FlaskOver({});
    EXPECT_EQ(p.at("mainScreen/overlay/motb").text, "Knowledge\nIncreases experience from kills by 10%\n7 minutes remaining");
    // One tick short of a minute shows as 0. Knowledge is still running, but the tip now speaks of
    // Power alone.
    c.powerBuff = 1199;
    c.FlaskOver({});
    EXPECT_EQ(p.at("mainScreen/overlay/motb").text, "Power\nIncreases highest stat by 400\n0 minutes remaining");
}

#include "character/Item.h"
#include "character/ItemMgr.h"

TEST_F(World, EquipmentFactors) {
    Char& c = newChar("Rogue");
    auto item = [&](const char* type, double agi, double str, double intel, double hp) {
        auto it = std::make_shared<Item>(game);
        it->type = type;
        it->agility = agi;
        it->strength = str;
        it->intellect = intel;
        it->hp = hp;
        return it;
    };
    // An axe without Heavy Weapons adds nothing at all; each point of it adds a tenth.
    c.imgr->RE = item("axe", 10, 10, 10, 50);
    c.UpdateStats();
    EXPECT_EQ(c.agility, 15);
    EXPECT_EQ(c.hpMax, 105);
    // Five points count half of the axe: 10 x 0.5 = 5 to each stat and 50 x 0.5 = 25 hit points.
    learn("Heavy Weapons", 5);
    c.UpdateStats();
    EXPECT_EQ(c.agility, 20);
    EXPECT_EQ(c.strength, 20);
    EXPECT_EQ(c.intellect, 20);
    EXPECT_EQ(c.hpMax, 130);
    // Emptied so that the next item is measured alone; the talents learned so far stay.
    c.imgr->RE = nullptr;
    // A shiv without Dual Wield adds its hit points but none of its stats.
    c.imgr->LE = item("shiv", 10, 0, 0, 40);
    c.UpdateStats();
    EXPECT_EQ(c.hpMax, 145);
    EXPECT_EQ(c.agility, 15);
    learn("Dual Wield", 10);
    c.UpdateStats();
    EXPECT_EQ(c.agility, 25);
    learn("Shield Expertise", 10);  // 10 x 0.01 x 40 = 4 to every stat
    c.UpdateStats();
    EXPECT_EQ(c.agility, 29);
    EXPECT_EQ(c.strength, 19);
    EXPECT_EQ(c.intellect, 19);
    c.imgr->LE = nullptr;
    // Body armour with Armor Expert.
    c.imgr->BE = item("plate armor", 0, 20, 0, 100);
    learn("Armor Expert", 10);
    c.UpdateStats();
    // Ten points raise the armour's own values by 15%: 20 becomes 23 and 100 hit points become
    // 115.
    EXPECT_EQ(c.strength, 15 + 23);
    EXPECT_EQ(c.hpMax, 105 + 115);
    c.imgr->BE = nullptr;
    // Master Shape Shifter shares each stat with the other two; Mental Agility turns agility into intellect.
    c.imgr->RE = item("sword", 7, 10, 0, 0);
    learn("Master Shape Shifter", 5);
    c.UpdateStats();
    // The shares come from the sword's stats, not from the totals, and the fraction is dropped
    // after the sum: 26.4 gives 26 and intellect's 18.4 gives 18.
    EXPECT_EQ(c.strength, 15 + 10 + 1);          // 7 x 0.2 = 1.4
    EXPECT_EQ(c.agility, 15 + 7 + 2);            // 10 x 0.2
    EXPECT_EQ(c.intellect, 18);                  // 15 + 2 + 1.4
    // learn sets the points rather than adding to them, so 0 removes the talent. Left in, its
    // shares would raise intellect in the next check too.
    learn("Master Shape Shifter", 0);
    learn("Mental Agility", 10);
    c.UpdateStats();
    EXPECT_EQ(c.agility, 22);
    // The sword's 7 agility counts for intellect as well, 15 + 7, while agility keeps it.
    EXPECT_EQ(c.intellect, 22);
}
