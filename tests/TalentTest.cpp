// The talent object: the spending rule and its double click, the ability bar places, the tooltips with their
// placeholders, and what every class builder makes.
#include <gtest/gtest.h>

#include <set>

#include "SteerFixture.h"
#include "TalentFixture.h"

using namespace tv;
using tvtest::TalentRules;

// Each test builds a character of one class, puts points into talents directly or by clicks on the
// panel's slots, and compares level, points left, tip, icon and slot with worked values. Spending
// comes before setting stats and hit points, because spending refreshes them. The table tests
// build a new character for each row, so no level or icon carries over. The last test uses another
// fixture, in which the panel is opened, used and closed through its own buttons.
TEST_F(TalentRules, ControlDoubleClickSpendsUpToTenPoints) {
    make("Rogue");
    game.ctrlDown = true;
    c().tPoints = 4;
    // With control held the click asks for up to ten points but stops when none are left, so 4
    // points give level 4.
    p.doubleClick("mainScreen/overlay/talentPanel/t1");
    EXPECT_EQ(t("Cheap Shot").level, 4);
    EXPECT_EQ(c().tPoints, 0);

    // From level 7 only three more points fit below the limit of 10, so the click costs 3 and not
    // 10: 12 - 3 = 9.
    spend("Agile Strikes", 7);
    c().tPoints = 12;
    p.doubleClick("mainScreen/overlay/talentPanel/t3");
    EXPECT_EQ(t("Agile Strikes").level, 10);
    EXPECT_EQ(t("Agile Strikes").lvltb->text, "10/10");
    EXPECT_EQ(c().tPoints, 9);

    // Without control a double click spends a single point, 9 - 1 = 8.
    game.ctrlDown = false;
    p.doubleClick("mainScreen/overlay/talentPanel/t2");
    EXPECT_EQ(t("Mug").level, 1);
    EXPECT_EQ(t("Mug").lvltb->text, "1/10");
    EXPECT_EQ(c().tPoints, 8);
    // The shown count of unspent points follows each point.
    EXPECT_EQ(p.at("mainScreen/overlay/talentPanel/ptb").text, "8");
}

TEST_F(TalentRules, ATierNeedsItsPointsInTheSameTreeUnlessLoading) {
    make("Rogue");
    spend("Cheap Shot", 9);  // tree 0
    spend("Mug", 10);        // tree 1 does not count for tree 0
    c().tPoints = 5;
    Talent& backstab = t("Backstab");  // t7: tree 0, needs 10
    // Tree 0 holds 9 points and Mug's 10 belong to tree 1, so the call is refused and must cost
    // nothing.
    backstab.AddTalent();
    EXPECT_EQ(backstab.level, 0);
    EXPECT_EQ(c().tPoints, 5);
    // The tenth point in tree 0 opens the tier. Cheap Shot and Backstab then take one point each,
    // 5 - 2 = 3.
    t("Cheap Shot").AddTalent();
    backstab.AddTalent();
    EXPECT_EQ(backstab.level, 1);
    EXPECT_EQ(c().tPoints, 3);

    Talent& poison = t("Poison");  // t13: needs 20
    // Tree 0 now holds 10 + 1 = 11 points, short of 20.
    poison.AddTalent();
    EXPECT_EQ(poison.level, 0);
    // Loading lifts the tier rule, so saved talents can come back in an order that would not
    // satisfy it. The flag is set around this one call so that it does not affect later checks.
    game.loading = true;
    poison.AddTalent();
    game.loading = false;
    EXPECT_EQ(poison.level, 1);
    // The point given while loading counts as well: Cheap Shot 10 + Backstab 1 + Poison 1 = 12 in
    // tree 0, and Mug's 10 in tree 1.
    EXPECT_EQ(tm().tree, (std::array<int32_t, 3>{12, 10, 0}));
}

TEST_F(TalentRules, TheFirstPointPutsTheIconAtTheEndOfTheBar) {
    make("Rogue");
    Talent& mug = spend("Mug", 1);
    ASSERT_TRUE(onBar(mug));
    EXPECT_EQ(mug.ability->x, 44);
    EXPECT_EQ(mug.ability->y, 564);
    // Two points still make one icon, and it stands 40 to the right of the first: 44 + 40 = 84.
    Talent& ss = spend("Sinister Strike", 2);
    EXPECT_EQ(ss.ability->x, 84);
    // A further point in a learnt talent neither moves its icon nor counts it again.
    spend("Mug", 1);
    EXPECT_EQ(mug.ability->x, 44);
    EXPECT_EQ(tm().abilities, 2);
    spend("Poison", 1);  // no icon
    EXPECT_EQ(tm().abilities, 2);
    EXPECT_FALSE(t("Poison").ability);
}

TEST_F(TalentRules, TooltipPlaceholdersAreFilledFromLevelAndStats) {
    // A row names only the stats its tip depends on and leaves the others at 0. Last Stand, for
    // example, works from the maximum hit points: 30 per level at 1000, so level 2 shows 60.
    struct Case {
        const char* mclass;
        const char* talent;
        int level;
        double strength, agility, intellect;
        int hpMax;
        const char* body;  // the tip after its first line
    } cases[] = {
        {"Rogue", "Cheap Shot", 3, 0, 0, 0, 0,
         "Hits a single target with a Cheap Shot, stunning them for 1.5 seconds. CD:15(Cool Down)"},
        {"Rogue", "Sap", 10, 0, 0, 0, 0, "Stuns a single enemy until it is attacked.  Cooldown is 20 seconds."},
        {"Rogue", "Adrenaline Rush", 3, 0, 0, 0, 0, "Increases attack speed by 15% for 10 seconds.  CD: 30."},
        {"Rogue", "Mug", 4, 0, 150, 0, 0, "Mug an enemy, stealing gold and doing 36 damage.  CD: 14."},
        {"Warrior", "Last Stand", 2, 0, 0, 0, 1000,
         "If it will save the warrior from death, he will perform a last stand and gain 60 health. CD:60"},
        // The tip works multiplier x level x strength, which lies just at 70; the blow itself deals 71.
        {"Warrior", "Whirlwind", 10, 100, 0, 0, 0,
         "The warrior spins, hitting all enemies with his weapon, dealing 70 damage.  CD 15"},
        {"Warrior", "Blood Strike", 4, 200, 0, 0, 0,
         "In blind fury, the warrior deals 80 damage to target, and 20 to self.  CD:12."},
        // 0.7 x 3 x 100 lies just below 210 before it is cut.
        {"Paladin", "Hammer of Justice", 3, 0, 0, 0, 0,
         "Stuns the target with a holy hammer, it cannot attack for 2.09 seconds.  CD:25"},
        {"Paladin", "Holy Light", 2, 100, 0, 150, 0, "The paladin mends his wounds, healing for 40. CD:8"},
        {"Shaman", "Stormstrike", 3, 0, 50, 100, 0,
         "The shaman performs an extra lightning charged attack dealing 14 damage.  CD:11"},
        {"Shaman", "Healing Wave", 1, 0, 0, 100, 0,
         "The shaman heals himself for 5/10/15, depending on need.  CD 7/14/21"},
        {"Mage", "Mana Shield", 2, 0, 0, 100, 0,
         "The mage absorbs the next attack with energy that then deals 20 damage to the attacker.  CD: 39"},
        {"Warlock", "Soul Burn", 1, 0, 0, 0, 1000,
         "The warlock consumes his enemy in his own burning soul, dealing 40 damage to his enemy and 15 to himself.  "
         "CD 17"},
        {"Druid", "Moonfire", 10, 0, 0, 300, 0,
         "The Druid blasts the target with moon energy, dealing 120 damage and 15 damage every second after. CD:6"},
        {"Hunter", "Feign Death", 10, 0, 0, 0, 0,
         "The hunter fakes death instead of dieing and escapes combat.  Cool Down is 60 seconds."},
        {"Death Knight", "Obliterate", 2, 150, 0, 0, 0,
         "The death knight brutally attacks his enemy dealing 18 damage plus 3 for each disease on the target. CD: 9"},
    };
    for (const Case& k : cases) {
        make(k.mclass);
        Talent& talent = spend(k.talent, k.level);
        // Stats and maximum are set after spending, which would otherwise overwrite them, and
        // before the tip is built from the current values.
        stats(k.strength, k.agility, k.intellect);
        c().hpMax = k.hpMax;
        EXPECT_EQ(talent.AbilityTip(), std::string("Talent: ") + k.talent + "\n" + k.body) << k.talent;
    }
}

TEST_F(TalentRules, HoverWritesTheTipsAndAPressMovesTheAbilityFirst) {
    make("Warrior");
    p.hover("mainScreen/overlay/talentPanel/t2");
    EXPECT_EQ(tip(), "Talent: Vitality\nThe warrior physically improves his toughness, increasing total health by 2.5% "
                     "per point.");
    // Learning the talent puts its icon on the overlay, which the hover and the press below need.
    Talent& ww = spend("Whirlwind", 1);
    stats(100, 0, 0);
    p.hover("mainScreen/overlay/WhirlwindAbilityAsset");  // 0.07 x 1 x 100 lies just above 7
    EXPECT_EQ(tip(), "Talent: Whirlwind\nThe warrior spins, hitting all enemies with his weapon, dealing 8 damage.  CD 15");
    EXPECT_TRUE(p.out("mainScreen/overlay/talentPanel/t2"));  // the tip stays
    EXPECT_EQ(tip().substr(0, 18), "Talent: Whirlwind\n");
    // The press reorders the talent list. The list holds pointers, so the reference taken above
    // still names the same talent and can be compared by address.
    p.pressAt("mainScreen/overlay/WhirlwindAbilityAsset", 3, 3);
    EXPECT_EQ(tm().talents.front().get(), &ww);
}

TEST_F(TalentRules, EveryBuilderMakesItsClassTrees) {
    // The first and last names follow the order in which the builder adds its talents, which need
    // not be the order of the slots: the Warrior's list starts with Heavy Weapons while slot t1
    // holds Whirlwind.
    struct Case {
        const char* mclass;
        const char* titles[3];
        const char* first;
        const char* last;
        const char* t1;  // the first slot's talent
        // How many of the 15 talents have an icon for the ability bar; the others have none.
        int icons;
    } cases[] = {
        {"Rogue", {"Assassin", "Thief", "Duelist"}, "Cheap Shot", "Backstab", "Cheap Shot", 8},
        {"Warrior", {"Berserker", "Knight", "Fighter"}, "Heavy Weapons", "Armor Expert", "Whirlwind", 7},
        {"Mage", {"Arcane", "Fire", "Ice"}, "Conjure", "Presence of Mind", "Arcane Blast", 10},
        {"Priest", {"Discipline", "Holy", "Shadow"}, "Iron Will", "Reflective Shield", "Iron Will", 10},
        {"Druid", {"Feline", "Bear", "Balance"}, "Claw", "Rip", "Pounce", 9},
        {"Paladin", {"Retribution", "Holy", "Protection"}, "Retribution Aura", "Divine Storm", "Hammer of Justice", 10},
        {"Hunter", {"Tamer", "Archer", "Ranger"}, "Loyal Wolf", "Beast Mastery", "Loyal Wolf", 11},
        {"Warlock", {"Affliction", "Demons", "Destruction"}, "Soul Burn", "Life Drain", "Life Drain", 10},
        {"Shaman", {"Combat", "Elemental", "Spiritual"}, "Reincarnation", "Flametongue", "Flametongue", 10},
        {"Death Knight", {"Frost", "Blood", "Unholy"}, "Pestilence", "Howling Blast", "Howling Blast", 9},
    };
    for (const Case& k : cases) {
        make(k.mclass);
        // Fatal on failure, so that front() and back() below are not called on an empty list.
        ASSERT_EQ(tm().talents.size(), 15u) << k.mclass;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p.at("mainScreen/overlay/talentPanel/s" + std::to_string(i + 1) + "tb").text, k.titles[i]);
        EXPECT_EQ(tm().talents.front()->tname, k.first) << k.mclass;
        EXPECT_EQ(tm().talents.back()->tname, k.last) << k.mclass;
        int icons = 0;
        std::set<std::string> names, slots;
        for (const auto& talent : tm().talents) {
            names.insert(talent->tname);
            slots.insert(talent->panelClip->name);
            // The slot's number fixes tree and tier, three slots to a row. For t7, (7 - 1) % 3 = 0
            // gives tree 0 and 5 x (6 / 3) = 10 the points needed. The division drops its
            // remainder, so t7 to t9 share one requirement.
            const int n = std::stoi(talent->panelClip->name.substr(1));
            EXPECT_EQ(talent->tree, (n - 1) % 3) << talent->tname;
            EXPECT_EQ(talent->reqVal, 5 * ((n - 1) / 3)) << talent->tname;
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            EXPECT_EQ(talent->desc.rfind("Talent: " + talent->tname + "\n", 0), 0u) << talent->tname;
            // A talent has an ability tip exactly when it has an icon to show it on.
            EXPECT_EQ(talent->adesc.has_value(), talent->ability != nullptr) << talent->tname;
            // Compares addresses: the talent must write to its own slot's text object, not to
            // another one like it.
            EXPECT_EQ(talent->lvltb.get(), talent->panelClip->child("tb").get());
            // The slot shows the talent's picture, and its icon is not on the bar yet.
            EXPECT_TRUE(p.library.has(talent->panelClip->children()[1]->symbol)) << talent->tname;
            if (talent->ability) {
                ++icons;
                EXPECT_TRUE(p.library.has(talent->ability->symbol)) << talent->tname;
                // The cover is looked up by this name when the cooldown is drawn, so each icon's
                // symbol has to contain it.
                EXPECT_NE(talent->ability->child("cd"), nullptr) << talent->tname;
                EXPECT_FALSE(onBar(*talent));
            }
            // A new talent starts with its full cooldown still to run. Tests that want it ready
            // set CD themselves.
            EXPECT_EQ(talent->CD, talent->maxCD) << talent->tname;
        }
        // A set drops duplicates, so a size of 15 for 15 talents means that no name and no slot is
        // used twice.
        EXPECT_EQ(names.size(), 15u) << k.mclass;
        EXPECT_EQ(slots.size(), 15u) << k.mclass;
        EXPECT_EQ(icons, k.icons) << k.mclass;
        EXPECT_EQ(tm().CheckTalent(k.t1)->panelClip->name, "t1") << k.mclass;
    }
    EXPECT_FALSE(p.logged("symbols: no symbol"));
}

TEST_F(TalentRules, TheFirstTickScalesEachSlotAndPutsItsPictureUnderTheLevelText) {
    make("Rogue");
    DisplayObject& s = slot(4);
    ASSERT_EQ(s.children().size(), 3u);  // level text, picture, cover
    EXPECT_EQ(s.children()[0]->name, "tb");
    // The picture is remembered by its symbol because its index changes with the first tick.
    const std::string picture = s.children()[1]->symbol;
    tick();
    EXPECT_EQ(s.scaleX, 1.5);
    EXPECT_EQ(s.scaleY, 1.5);
    EXPECT_EQ(s.children()[0]->symbol, picture);
    EXPECT_EQ(s.children()[1]->name, "tb");
    // Scaling and reordering happen once. A repeat would swap the two children back or scale them
    // again.
    tick();
    EXPECT_EQ(s.children()[0]->symbol, picture);
    EXPECT_EQ(s.scaleX, 1.5);
}

TEST_F(TalentRules, ThePanelStartsHiddenOnTheOverlay) {
    make("Mage");
    ASSERT_TRUE(game.talentPanel);
    EXPECT_EQ(game.talentPanel->parent(), game.overlay.get());
    // The panel is hidden by its position: it waits at 1375 and opening it moves it to 375.
    EXPECT_EQ(game.talentPanel->x, 1375);
    EXPECT_EQ(game.talentPanel->y, 152);
    EXPECT_NE(game.talentPanel->child("cancelb"), nullptr);
    // A second character of the run brings its own panel in place of the first.
    make("Rogue");
    // Counted by symbol over the whole overlay, so a panel left behind by the first character
    // would make it 2.
    int panels = 0;
    for (const auto& k : game.overlay->children())
        if (k->symbol == "TalentsPanelAsset") ++panels;
    EXPECT_EQ(panels, 1);
}

namespace {
// Adds nothing to the base fixture; it gives these tests a suite name of their own.
struct TalentPanelInPlay : tvtest::Steer {};
}  // namespace

TEST_F(TalentPanelInPlay, OpensFromTheOverlaySpendsAndCloses) {
    player().tPoints = 2;
    // The points were written straight into the field, so this call brings the stats up to date
    // before the panel's count is read.
    player().UpdateStats();
    ASSERT_TRUE(press("actionPanel/talentsb"));
    EXPECT_EQ(game.talentPanel->x, 375);
    EXPECT_TRUE(game.talentPanel->shownOnStage());
    EXPECT_EQ(ov("talentPanel/ptb").text, "2");
    p.doubleClick(std::string(Overlay) + "talentPanel/t1");
    EXPECT_EQ(player().tmgr->CheckTalent("Cheap Shot")->level, 1);
    EXPECT_EQ(ov("talentPanel/ptb").text, "1");
    EXPECT_EQ(ov("talentPanel/t1/tb").text, "1/10");
    hover("talentPanel/t2");
    // The 13 characters are the 12 of the heading with its line break and the first letter of the
    // description.
    EXPECT_EQ(tip().substr(0, 13), "Talent: Mug\nM");
    // Closing parks the panel at its waiting place again instead of removing it.
    ASSERT_TRUE(p.release(std::string(Overlay) + "talentPanel/cancelb"));
    EXPECT_EQ(game.talentPanel->x, 1375);
}
