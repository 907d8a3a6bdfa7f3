// The pinned icon set and the pictures the symbol library names from it: every name is in the set, every
// creature the world or the raid can field has its picture, each talent of a class has a picture of its own,
// and a set that lacks a name answers nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "WorldFixture.h"
#include "character/RaidMgr.h"
#include "platform/IconSet.h"
#include "platform/SymbolLibrary.h"
#include "talents/TalentTrees.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;

namespace {

// The static shared_ptr holds the set for the rest of the run, so the returned reference stays
// valid after the call.
const IconSet& pinned() {
    static std::shared_ptr<const IconSet> set = IconSet::shared();
    return *set;
}

// Loaded from the asset folder on the first call and then shared by the tests that use it. It is
// not const, so a test that needs symbols of its own builds a local library instead of loading
// them into this one.
SymbolLibrary& library() {
    static SymbolLibrary lib = [] {
        SymbolLibrary l;
        l.loadFolder(assetFolder() + "/symbols");
        return l;
    }();
    return lib;
}

}  // namespace

TEST(Icons, ThePinnedSetIsThere) {
    ASSERT_FALSE(pinned().empty()) << "no icon set at " << iconSetFile() << ": run scripts/setup.sh";
    EXPECT_GT(pinned().size(), 4000u);
    // An icon comes out as a document of its own, white, on the set's grid.
    std::string svg = pinned().svg("wolf-head");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the document begins with the svg tag.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << svg.substr(0, 80);
    EXPECT_NE(svg.find("viewBox=\"0 0 512 512\""), std::string::npos);
    // A document that stands alone has no surrounding colour to inherit, so the placeholder in an
    // icon's body must have been replaced by white.
    EXPECT_EQ(svg.find("currentColor"), std::string::npos);
    EXPECT_NE(svg.find("#FFFFFF"), std::string::npos);
}

TEST(Icons, EveryIconTheLibraryNamesIsInTheSet) {
    ASSERT_FALSE(pinned().empty()) << "run scripts/setup.sh";
    auto named = library().iconsNamed();
    // Without this floor, a library that had loaded nothing would pass the loop below without
    // checking one name.
    EXPECT_GT(named.size(), 100u);
    for (const auto& [icon, where] : named) EXPECT_TRUE(pinned().has(icon)) << icon << " (named by " << where << ")";
}

TEST(Icons, SetMissingOrWithoutTheNameAnswersNothing) {
    IconSet none;
    EXPECT_FALSE(none.loadFile("/nonexistent/icons.json"));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.svg("wolf-head"), "");
    IconSet bad;
    // This is readable JSON, but the icons are a number instead of an object, so the load is
    // refused.
    EXPECT_FALSE(bad.loadText("{\"icons\": 3}", "test"));
    IconSet small;
    // The grid of 24 must turn up in the view box, where the pinned set has 512. The alias "loop"
    // names itself as its parent, so following it has to end in an empty answer and not run on.
    ASSERT_TRUE(small.loadText(R"({"width": 24, "height": 24,
        "icons": {"fang": {"body": "<path fill=\"currentColor\" d=\"M0 0h24v24z\"/>"}},
        "aliases": {"tooth": {"parent": "fang"}, "loop": {"parent": "loop"}}})", "test"));
    EXPECT_NE(small.svg("fang").find("viewBox=\"0 0 24 24\""), std::string::npos);
    EXPECT_EQ(small.svg("tooth"), small.svg("fang"));  // another name of the same icon
    EXPECT_EQ(small.svg("loop"), "");
    EXPECT_EQ(small.svg("claw"), "");
}

TEST(Icons, PictureFieldsAreReadAndMalformedOnesLeftOut) {
    SymbolLibrary lib;
    // One symbol full of malformed fields does not fail the load: the call still returns true, and
    // "Bad" can be made afterwards with those fields left at their defaults.
    ASSERT_TRUE(lib.loadText(R"({"iconTables": {"creatures": {"Wolf": "wolf-head", "Odd": 3}},
      "symbols": {
        "Good": {"w": 40, "h": 40, "label": "Go", "labelColor": "#102030", "icon": "fang", "iconBox": [1, 2, 30, 31],
                 "labelBox": [0, 30, 40, 10], "decor": [{"icon": "moon", "box": [0, 0, 5, 5], "color": "#FF0000", "alpha": 0.5}],
                 "scene": {"skyTop": "#000011", "ground": "#223344", "horizon": 2},
                 "textIcons": [{"text": "tb", "after": ", ", "table": "creatures", "box": [-10, 0, 8, 8], "otherwise": "duel"}]},
        "Bad": {"w": 40, "h": 40, "icon": 7, "iconBox": [1, 2, 3], "labelBox": [1, "a", 3, 4], "scene": 5}}})", "test"));
    auto good = lib.make("Good");
    EXPECT_EQ(good->look.icon, "fang");
    EXPECT_EQ(good->look.iconColor, 0x102030u);  // the label's colour unless given
    // A box is read as x, y, width, height, so [1, 2, 30, 31] gives y 2 and height 31.
    EXPECT_EQ(good->look.iconBox.y, 2);
    EXPECT_EQ(good->look.iconBox.h, 31);
    EXPECT_TRUE(good->look.labelBox.given());
    ASSERT_EQ(good->look.decor.size(), 1u);
    EXPECT_EQ(good->look.decor[0].color, 0xFF0000u);
    EXPECT_EQ(good->look.decor[0].alpha, 0.5);
    ASSERT_TRUE(good->look.scene);
    EXPECT_EQ(good->look.scene->skyLow, 0x000011u);     // the top's colour all the way down
    EXPECT_EQ(good->look.scene->groundLow, 0x223344u);
    EXPECT_EQ(good->look.scene->horizon, 1);            // clamped to the shape
    ASSERT_EQ(good->look.textIcons.size(), 1u);
    EXPECT_EQ(good->look.textIcons[0].after, ", ");
    EXPECT_EQ(good->look.textIcons[0].otherwise, "duel");
    // Positions below zero are legal in a box and must come through unclamped, unlike the horizon.
    EXPECT_EQ(good->look.textIcons[0].box.x, -10);

    auto bad = lib.make("Bad");
    // Each field fails for a reason of its own: the icon is a number, iconBox has three values
    // instead of four, labelBox has a string among its numbers, and the scene is not an object.
    EXPECT_EQ(bad->look.icon, "");
    EXPECT_FALSE(bad->look.iconBox.given());
    EXPECT_FALSE(bad->look.labelBox.given());
    EXPECT_FALSE(bad->look.scene);

    ASSERT_TRUE(lib.iconFor("creatures", "Wolf"));
    EXPECT_EQ(*lib.iconFor("creatures", "Wolf"), "wolf-head");
    // The value 3 is not a string, so that entry is dropped while "Wolf" beside it stays. The next
    // line asks a table that was never loaded, which also gives null.
    EXPECT_FALSE(lib.iconFor("creatures", "Odd"));
    EXPECT_FALSE(lib.iconFor("races", "Wolf"));
    auto named = lib.iconsNamed();
    // The four names come from four different places: the symbol's own icon, its decor, the
    // fallback of a text icon and an icon table.
    for (const char* icon : {"fang", "moon", "duel", "wolf-head"}) EXPECT_TRUE(named.count(icon)) << icon;
}

struct CreatureIcons : tvtest::World {};

TEST_F(CreatureIcons, EveryCreatureAndRaidBossHasItsOwnPicture) {
    std::set<std::string> creatures;
    for (const auto& z : game.zmgr->zones)
        for (const auto* list : {&z->lowMobs, &z->medMobs, &z->highMobs, &z->instance})
            for (const auto& m : *list) creatures.insert(m->name);
    EXPECT_GT(creatures.size(), 200u);
    std::set<std::string> bossIcons;
    for (const BossInfo& b : player().rmgr->bosses) {
        // The boss list also holds entries of this name, which need no picture.
        if (b.name == "Trash") continue;
        const std::string* icon = library().iconFor("creatures", b.name);
        // Reported without stopping, so that one run lists the bosses lacking a picture; the
        // continue keeps the null pointer from being read below.
        if (!icon) {
            ADD_FAILURE() << "raid boss " << b.name;
            continue;
        }
        // The insert reports false when the icon is already in the set, which is how a picture
        // shared by two bosses is found. The creatures below need only have a picture and may
        // share one.
        EXPECT_TRUE(bossIcons.insert(*icon).second) << b.name << " shares " << *icon << " with another boss";
    }
    for (const auto& c : creatures) EXPECT_TRUE(library().iconFor("creatures", c)) << "creature " << c;
    for (const auto& c : game.classes) EXPECT_TRUE(library().iconFor("classes", c)) << "class " << c;
    for (const auto* races : {&game.araces, &game.hraces})
        for (const auto& r : *races) EXPECT_TRUE(library().iconFor("races", r)) << "race " << r;
}

struct TalentIcons : tvtest::World {};

// Fifteen pictures a class shows side by side on its talent panel, and again on the ability bar: one picture
// twice makes two talents look alike.
TEST_F(TalentIcons, EachTalentOfAClassHasAPictureOfItsOwnOnThePanelAndTheBar) {
    ASSERT_FALSE(pinned().empty()) << "run scripts/setup.sh";
    for (const auto& mclass : game.classes) {
        const ClassTree* tree = ClassTreeOf(mclass);
        ASSERT_TRUE(tree) << mclass;
        // Made anew for each class, so two classes may use the same icon.
        std::map<std::string, std::string> shownBy;  // icon: the talent showing it
        for (const TalentRow& row : tree->rows) {
            const std::string what = mclass + " talent " + row.name;
            ASSERT_TRUE(library().has(row.picture)) << what << ": no symbol " << row.picture;
            const std::string icon = library().make(row.picture)->look.icon;
            EXPECT_TRUE(pinned().has(icon)) << what << ": no icon \"" << icon << "\" in the set";
            // When the icon is taken, emplace keeps the old entry, so the message can name the
            // talent that showed it first.
            auto [at, fresh] = shownBy.emplace(icon, row.name);
            EXPECT_TRUE(fresh) << what << " shows " << icon << ", as " << at->second << " does";
            if (row.icon) {
                EXPECT_EQ(library().make(row.icon)->look.icon, icon) << what << ": its bar icon " << row.icon;
            }
        }
    }
}

// The raid information's key explains the allies' bar: each kind's tile shows the picture its allies show.
TEST(Icons, TheRaidKeyShowsEachKindOfAllyAsTheAlliesBarDoes) {
    const struct {
        const char *key, *ally;
    } kinds[] = {{"RaidTankKeyAsset", "LastStandAbilityAsset"},
                 {"RaidDpsKeyAsset", "RogueAttackAsset"},
                 {"RaidHealKeyAsset", "HealAbilityAsset"}};
    for (const auto& k : kinds) {
        // The looks are copied, because the object that make returns may be gone once the
        // statement ends.
        const Look key = library().make(k.key)->look, ally = library().make(k.ally)->look;
        // Two symbols without an icon would compare equal below, so an empty one has to fail here.
        EXPECT_FALSE(key.icon.empty()) << k.key;
        EXPECT_EQ(key.icon, ally.icon) << k.key;
        EXPECT_EQ(key.iconColor, ally.iconColor) << k.key;
    }
}
