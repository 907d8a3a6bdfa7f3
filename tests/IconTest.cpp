// The pinned icon set and the pictures the symbol library names from it: every name is in the set, every
// creature the world or the raid can field has its picture, and a set that lacks a name answers nothing.
#include <gtest/gtest.h>

#include <set>

#include "WorldFixture.h"
#include "character/RaidMgr.h"
#include "platform/IconSet.h"
#include "platform/SymbolLibrary.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;

namespace {

const IconSet& pinned() {
    static std::shared_ptr<const IconSet> set = IconSet::shared();
    return *set;
}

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
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << svg.substr(0, 80);
    EXPECT_NE(svg.find("viewBox=\"0 0 512 512\""), std::string::npos);
    EXPECT_EQ(svg.find("currentColor"), std::string::npos);
    EXPECT_NE(svg.find("#FFFFFF"), std::string::npos);
}

TEST(Icons, EveryIconTheLibraryNamesIsInTheSet) {
    ASSERT_FALSE(pinned().empty()) << "run scripts/setup.sh";
    auto named = library().iconsNamed();
    EXPECT_GT(named.size(), 100u);
    for (const auto& [icon, where] : named) EXPECT_TRUE(pinned().has(icon)) << icon << " (named by " << where << ")";
}

TEST(Icons, SetMissingOrWithoutTheNameAnswersNothing) {
    IconSet none;
    EXPECT_FALSE(none.loadFile("/nonexistent/icons.json"));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.svg("wolf-head"), "");
    IconSet bad;
    EXPECT_FALSE(bad.loadText("{\"icons\": 3}", "test"));
    IconSet small;
    ASSERT_TRUE(small.loadText(R"({"width": 24, "height": 24,
        "icons": {"fang": {"body": "<path fill=\"currentColor\" d=\"M0 0h24v24z\"/>"}},
        "aliases": {"tooth": {"parent": "fang"}, "loop": {"parent": "loop"}}})", "test"));
    EXPECT_NE(small.svg("fang").find("viewBox=\"0 0 24 24\""), std::string::npos);
    EXPECT_EQ(small.svg("tooth"), small.svg("fang"));  // another name of the same icon
    EXPECT_EQ(small.svg("loop"), "");
    EXPECT_EQ(small.svg("claw"), "");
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
        if (b.name == "Trash") continue;
        const std::string* icon = library().iconFor("creatures", b.name);
        if (!icon) {
            ADD_FAILURE() << "raid boss " << b.name;
            continue;
        }
        EXPECT_TRUE(bossIcons.insert(*icon).second) << b.name << " shares " << *icon << " with another boss";
    }
    for (const auto& c : creatures) EXPECT_TRUE(library().iconFor("creatures", c)) << "creature " << c;
    for (const auto& c : game.classes) EXPECT_TRUE(library().iconFor("classes", c)) << "class " << c;
    for (const auto* races : {&game.araces, &game.hraces})
        for (const auto& r : *races) EXPECT_TRUE(library().iconFor("races", r)) << "race " << r;
}
