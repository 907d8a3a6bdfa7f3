// The loot roll with scripted draws (tier, forced tier or minimum-tier redraw, kind, the item's own draw) and
// the crafting materials by level band.
#include <gtest/gtest.h>

#include "character/Item.h"
#include "platform/Headless.h"
#include "shell/Main.h"

using namespace tv;

namespace {

// A uniform draw that gives the whole number n out of k.
double pick(int n, int k) { return (n + 0.5) / k; }

// Feeds Item::Roll a fixed queue of draws, so a test chooses the outcome and then reads from
// pending() how many draws were used. `p` must stay declared before `game`, which is constructed
// from it.
struct Roll : ::testing::Test {
    HeadlessPlatform p;
    Main game{p};
    // Rolls with the tier draw r (of 1000) and the kind k (of 14); the item's own draw, if any, is 0.5.
    std::shared_ptr<Item> roll(int32_t level, const std::string& material, int r, int k, int32_t forced = -1,
                               int32_t minimum = -1, std::initializer_list<double> redraw = {}) {
        // The queue must follow the order in which the roll draws: tier, redraw if there is one,
        // kind, then the item's own draw. An empty `redraw` adds nothing. Draws left over would
        // shift the next roll, so tests take them out.
        p.rnd.script(pick(r, 1000));
        p.rnd.script(redraw);
        p.rnd.script({pick(k, 14), 0.5});
        return Item::Roll(game, level, material, forced, minimum);
    }
};

}  // namespace

// The rows sit on both sides of each border: below 700 nothing, 700 to 929 trash, 930 to 984
// rarity 1, 985 to 998 rarity 2. A 999 gives rarity 3 from level 30 and rarity 2 below it.
TEST_F(Roll, FreeRollTiers) {
    struct Case {
        int32_t level;
        int r;
        const char* material;
        int32_t rarity;  // -1 none, 0 trash
        const char* dname;
    } cases[] = {
        {30, 0, "Boar Tusk", -1, nullptr},
        {30, 699, "Boar Tusk", -1, nullptr},
        {30, 700, "Boar Tusk", 0, "Boar Tusk"},
        {30, 929, "Light Leather", 0, "Light Leather"},
        {30, 930, "Boar Tusk", 1, "Sword of Strength"},
        {0, 930, "Boar Tusk", 0, "Boar Tusk"},  // a level-0 fighter never drops equipment freely
        {30, 984, "Boar Tusk", 1, "Sword of Strength"},
        {30, 985, "Boar Tusk", 2, "Superior Sword of Strength"},
        {30, 998, "Boar Tusk", 2, "Superior Sword of Strength"},
        {29, 999, "Boar Tusk", 2, "Superior Sword of Strength"},
        {30, 999, "Boar Tusk", 3, "Epic Sword of Strength"},
        {29, 999, "Devilsaur Leather", 2, "Superior Sword of Strength"},
    };
    for (const auto& c : cases) {
        auto d = roll(c.level, c.material, c.r, 3);
        if (c.rarity < 0) {
            EXPECT_EQ(d, nullptr) << c.r;
            // The kind is drawn even when nothing drops, so of the three scripted draws only the
            // last is left. It is removed here to keep the next row's queue in step.
            EXPECT_EQ(p.rnd.pending(), 1u) << "no drop draws nothing more";
            p.rnd.next();
            continue;
        }
        ASSERT_NE(d, nullptr) << c.r;
        EXPECT_EQ(p.rnd.pending(), 0u) << c.r;
        EXPECT_EQ(d->rarity, c.rarity) << c.r;
        EXPECT_EQ(d->dname, c.dname) << c.r;
        EXPECT_EQ(d->level, c.level) << c.r;
        EXPECT_EQ(d->char_, nullptr);
    }
}

// A tier draw of 800 lies in the trash range, so the kind is ignored and the drop's name becomes
// the type.
TEST_F(Roll, TrashKeepsTheExactDropNameAndItsLevel) {
    auto d = roll(12, "Boar Tusk", 800, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, "Boar Tusk");
    EXPECT_TRUE(d->stacks);
    // At level 12 with the own draw at 0.5 this is 1800 + 75 = 1875.
    EXPECT_EQ(d->sellVal, 150 * 12 + 75);
    auto m = roll(12, "Light Leather", 800, 0);
    EXPECT_TRUE(m->IsMaterial());
}

// A draw of 999 on one of these three materials gives its pattern instead of a rarity 3 item.
TEST_F(Roll, PatternsFromThePatternCreaturesAtThirtyAndUp) {
    struct Case { const char* material; const char* pattern; const char* dname; } cases[] = {
        {"Devilsaur Leather", "devilsaur armor pattern", "Devilsaur Armor Pattern"},
        {"Fur Clothing Scrap", "freezing armor pattern", "Freezing Armor Pattern"},
        {"Arcanite Ore", "arcanite armor pattern", "Arcanite Armor Pattern"},
    };
    for (auto c : cases)
        for (int k : {0, 7, 13}) {  // the kind has no effect
            // The roll is made at level 51, yet the pattern comes out at level 85: its level is
            // fixed and not taken from the fight.
            auto d = roll(51, c.material, 999, k);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->type, c.pattern);
            EXPECT_EQ(d->dname, c.dname);
            EXPECT_EQ(d->level, 85);
            EXPECT_EQ(d->rarity, 5);
            EXPECT_EQ(d->sellVal, 85000);
            // The kind and sale draws are still used up, although neither changes the result.
            EXPECT_EQ(p.rnd.pending(), 0u);
        }
}

// Forced tiers still obey the level rules: 3 becomes 2 below level 30, 1 becomes trash at level 0,
// and 3 on a pattern material at level 30 gives the pattern.
TEST_F(Roll, ForcedTiersReplaceTheDrawnTier) {
    struct Case {
        int32_t forced, level;
        const char* material;
        int32_t rarity;
        const char* type;
    } cases[] = {
        {5, 85, "Trash", 5, "sword"},
        {4, 85, "Trash", 4, "sword"},
        {3, 29, "Trash", 2, "sword"},
        {3, 30, "Trash", 3, "sword"},
        {3, 30, "Arcanite Ore", 5, "arcanite armor pattern"},
        {2, 50, "Trash", 2, "sword"},
        {1, 50, "Trash", 1, "sword"},
        {1, 0, "Trash", 0, "Trash"},
        {0, 50, "Trash", 0, "Trash"},
    };
    // The minimum of 2 is passed each time to show that it is ignored; a redraw would use one more
    // number and upset the pending count.
    for (auto c : cases) {
        // The tier is drawn first even when forced; a tier of 0 would otherwise give nothing.
        auto d = roll(c.level, c.material, 0, 3, c.forced, 2);
        ASSERT_TRUE(d) << c.forced;
        EXPECT_EQ(d->rarity, c.rarity) << c.forced;
        EXPECT_EQ(d->type, c.type) << c.forced;
        // A Heroic item makes no sale draw; everything else makes one. The minimum tier makes none.
        EXPECT_EQ(p.rnd.pending(), c.rarity == 4 ? 1u : 0u) << c.forced;
        while (p.rnd.pending()) p.rnd.next();
    }
    // A forced tier outside 0 to 5 leaves the free roll, and still ignores the minimum tier.
    EXPECT_EQ(roll(50, "Trash", 100, 3, 7, 2), nullptr);
    // The free roll of 100 gives nothing and no redraw follows, so only the sale draw remains.
    EXPECT_EQ(p.rnd.pending(), 1u);
}

// The first tier draw is 0, which alone gives nothing, so each result comes from the redraw. It
// spreads over the range from the minimum's start to 999: for minimum 1, slot 49 of 65 is 935 + 49
// = 984, still rarity 1, and slot 50 is 985, rarity 2.
TEST_F(Roll, MinimumTiersRedrawTheTier) {
    struct Case {
        int32_t minimum;
        double redraw;
        int32_t rarity;  // -1 none
    } cases[] = {
        {2, 0.0, 2},    {2, 0.999, 2},  // 985 to 999 at level 20: Superior
        {1, 0.0, 1},    {1, pick(49, 65), 1}, {1, pick(50, 65), 2},  // 935 to 999
        {0, 0.0, 0},    {0, pick(224, 295), 0}, {0, pick(225, 295), 1},  // 705 to 999
    };
    for (auto c : cases) {
        auto d = roll(20, "Trash", 0, 0, -1, c.minimum, {c.redraw});
        ASSERT_TRUE(d) << c.minimum << " " << c.redraw;
        EXPECT_EQ(d->rarity, c.rarity) << c.minimum << " " << c.redraw;
        // Nothing is left, so the redraw took exactly one number, between tier and kind.
        EXPECT_EQ(p.rnd.pending(), 0u);
    }
    // Any other minimum leaves the free roll: no redraw.
    EXPECT_EQ(roll(20, "Trash", 0, 0, -1, 3), nullptr);
    EXPECT_EQ(p.rnd.pending(), 1u);
}

TEST_F(Roll, KindsByDrawAndLevel) {
    // The index is the kind number drawn, so the order of this list is part of what is tested.
    const char* at20[] = {"dagger", "shiv",  "leather armor", "sword", "axe",   "plate armor", "wand",
                          "staff",  "cloth armor", "shield", "book", "bow", "hammer", "greatsword"};
    for (int k = 0; k < 14; ++k) {
        // A tier draw of 950 gives equipment at both levels, so the results can be dereferenced
        // without a check.
        auto hi = roll(20, "Trash", 950, k);
        EXPECT_EQ(hi->type, at20[k]) << k;
        auto lo = roll(19, "Trash", 950, k);
        // Below level 20 two kinds are swapped for simpler ones, 1 to a dagger and 4 to a sword;
        // the other twelve stay the same.
        std::string expect = k == 1 ? "dagger" : k == 4 ? "sword" : at20[k];
        EXPECT_EQ(lo->type, expect) << k;
    }
}

TEST_F(Roll, DrawOrderTierKindThenSaleValue) {
    // Scripted directly because the fixture's helper fixes the last draw at 0.5. Three different
    // values show which draw decides what: 0.9995 the tier, slot 6 the wand, 0.25 the sale value.
    p.rnd.script({0.9995, pick(6, 14), 0.25});
    auto d = Item::Roll(game, 40, "Boar Tusk", -1, -1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, "wand");
    EXPECT_EQ(d->rarity, 3);
    // The 200 is a quarter of 800, matching the draw of 0.25, so the value is 40000.
    EXPECT_EQ(d->sellVal, 40 * (800 + 200));
    EXPECT_EQ(p.rnd.draws, 3);
}

// Bands are ten levels wide up to 69; the next runs from 70 through 80 and the last from 81 to 85.
// Negative levels use the first band.
TEST(MaterialTable, BandsAndKinds) {
    struct Case { int32_t level; const char* kind; const char* name; } cases[] = {
        {-5, "cloth", "Linen Cloth"},     {9, "cloth", "Linen Cloth"},        {10, "cloth", "Wool Cloth"},
        {9, "leather", "Leather Scraps"}, {9, "ore", "Copper Ore"},           {19, "ore", "Tin Ore"},
        {25, "cloth", "Silk Cloth"},      {25, "leather", "Medium Leather"},  {29, "ore", "Iron Ore"},
        {30, "cloth", "Mageweave Cloth"}, {39, "leather", "Heavy Leather"},   {35, "ore", "Mithril Ore"},
        {40, "cloth", "Runecloth"},       {45, "leather", "Thick Leather"},   {49, "ore", "Truesilver Ore"},
        {50, "cloth", "Felcloth"},        {55, "leather", "Rugged Leather"},  {59, "ore", "Thorium Ore"},
        {60, "cloth", "Netherweave Cloth"}, {65, "leather", "Knothide Leather"}, {69, "ore", "Fel Iron Ore"},
        {70, "cloth", "Frostweave Cloth"}, {80, "leather", "Borean Leather"}, {80, "ore", "Saronite Ore"},
        {81, "ore", "Elementium Ore"},    {85, "cloth", "Embersilk Cloth"},   {85, "leather", "Savage Leather"},
    };
    // Wrapping the name in an optional string compares text, and lets a missing material fail the
    // check without being dereferenced.
    for (auto c : cases) EXPECT_EQ(Item::Material(c.level, c.kind), std::optional<std::string>(c.name)) << c.level;
    // Above 85 there is no material, unlike below 0, where the first band still answers.
    EXPECT_EQ(Item::Material(86, "ore"), std::nullopt);
    EXPECT_EQ(Item::Material(50, "silk"), std::nullopt);
    // Kinds are matched with their exact case.
    EXPECT_EQ(Item::Material(50, "Ore"), std::nullopt);
}
