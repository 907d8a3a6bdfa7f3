// The item catalogue: stat curve, equipment stats and texts, rarities with their sale values and badge
// prices, goods, trash and materials, heirlooms, pictures and the saved form.
#include <gtest/gtest.h>

#include <limits>

#include "character/Item.h"
#include "platform/Headless.h"
#include "shell/Main.h"

using namespace tv;

namespace {

struct Catalogue : ::testing::Test {
    HeadlessPlatform p;
    // The game keeps using the platform, so p has to be declared before it: members are built in
    // order and destroyed in reverse.
    Main game{p};
    std::shared_ptr<Item> make(const std::string& type, int32_t level, int32_t rarity, double u = 0.5) {
        // The random number has to be scripted before the item is made, because InitEquipment
        // draws it for the sale value. With 0.5 a common item sells for 300 per level: 200 plus
        // half of 200.
        p.rnd.script(u);
        auto it = std::make_shared<Item>(game);
        it->InitEquipment(type, level, rarity);
        return it;
    }
};

}  // namespace

// The curve gets steeper from band to band, and neighbouring values on both sides of an edge show
// that the bands join: 39 to 40 adds 6, 59 to 60 adds 15 and 99 to 100 adds 35. The argument is
// the item's level plus its rarity's bonus levels, so it goes beyond the character's level: a
// legendary of level 85 is looked up at 105.
TEST(StatCurve, BandsAndBoundaries) {
    struct Case { int32_t x, s; } cases[] = {
        {0, 0},    {1, 0},     {9, 6},      {10, 7},     {12, 10},    {19, 21},     {20, 22},    {35, 82},
        {39, 106}, {40, 112},  {59, 347},   {60, 362},   {79, 787},   {85, 962},    {99, 1427},  {100, 1462},
        {105, 1662}, {109, 1822}, {110, 1862}, {119, 2267}};
    for (auto c : cases) EXPECT_EQ(Item::GetItemStat(c.x), c.s) << "x " << c.x;
}

TEST_F(Catalogue, CommonDaggerOfLevel12) {
    auto d = make("dagger", 12, 1, 0.5);
    EXPECT_EQ(d->dname, "Dagger of Agility");
    // S(12) is 10, so 3 x 10 / 4 is 7 after rounding down, and 8 with the 1 added. Dividing first
    // would give 2 x 3 + 1 = 7.
    EXPECT_EQ(d->agility, 8);  // floor(3 x 10 / 4) + 1: multiplied before dividing
    EXPECT_EQ(d->strength, 0);
    EXPECT_EQ(d->desc, "Main Hand\nRequires Level 12\n+ 8 Agility\nDouble Click to Equip");
    // 3600 copper. The level multiplies the drawn part too, which is not so for trash.
    EXPECT_EQ(d->sellVal, 12 * (200 + 100));
    EXPECT_EQ(d->slot, "RE");
    EXPECT_FALSE(d->twoHand);
    EXPECT_FALSE(d->stacks);
    EXPECT_EQ(d->count, 1);
    // A badge price belongs to heroic items; a common one has none and sells for coins.
    EXPECT_EQ(d->bVal, 0);
    ASSERT_TRUE(d->img);
    EXPECT_EQ(d->img->symbol, "DaggerAsset");
    EXPECT_EQ(d->img->look.line, 0x00FF00u);  // the rarity's colour on the picture
    EXPECT_EQ(d->img->look.label, "Dagger");
}

TEST_F(Catalogue, EveryEquipmentKindAtLevel85AndLevel1) {
    // Common level 85: S = 962. Level 1: S = 0, so every stat of the kind is 1 (a shield 10 HP).
    struct Case {
        const char* type;
        const char* name;
        const char* slot;
        bool twoHand;
        double agi, str, intl, hp;
        const char* desc;
    } cases[] = {
        {"dagger", "Dagger of Agility", "RE", false, 722, 0, 0, 0, "Main Hand\nRequires Level 85\n+ 722 Agility"},
        {"shiv", "Shiv of Agility", "LE", false, 385, 0, 0, 0,
         "Off Hand\nRequires Level 85 and Dual Wield talent\n+ 385 Agility"},
        {"sword", "Sword of Strength", "RE", false, 0, 722, 0, 0, "Main Hand\nRequires Level 85\n+ 722 Strength"},
        {"wand", "Wand of Intellect", "RE", false, 0, 0, 674, 0, "Main Hand\nRequires Level 85\n+ 674 Intellect"},
        {"axe", "Axe of Strength", "RE", true, 0, 1251, 0, 0,
         "Two Hands\nRequires Level 85 and Heavy Weapons talent\n+ 1251 Strength"},
        {"bow", "Hunting Bow", "RE", true, 482, 482, 0, 0, "Two Hands\nRequires Level 85\n+ 482 Agility and Strength"},
        {"hammer", "Valiant Hammer", "RE", true, 0, 482, 482, 0,
         "Two Hands\nRequires Level 85\n+ 482 Intellect and Strength"},
        {"staff", "Staff of Intellect", "RE", true, 0, 0, 963, 0, "Two Hands\nRequires Level 85\n+ 963 Intellect"},
        {"greatsword", "Greatsword of Strength", "RE", true, 0, 963, 0, 0,
         "Two Hands\nRequires Level 85\n+ 963 Strength"},
        {"shield", "Shield of Stamina", "LE", false, 0, 0, 0, 1930, "Off Hand\nRequires Level 85\n+ 1930 HP"},
        {"book", "Tome of Intellect", "LE", false, 0, 0, 385, 0, "Off Hand\nRequires Level 85\n+ 385 Intellect"},
        {"leather armor", "Leather Armor", "BE", false, 963, 0, 0, 0, "Body\nRequires Level 85\n+ 963 Agility"},
        {"plate armor", "Plate Armor", "BE", false, 0, 963, 0, 0, "Body\nRequires Level 85\n+ 963 Strength"},
        {"cloth armor", "Cloth Armor", "BE", false, 0, 0, 963, 0, "Body\nRequires Level 85\n+ 963 Intellect"},
    };
    // The table's figures follow from S = 962 with a share for each kind and 1 added: the staff
    // gets the whole, 963, the bow half of it in two stats, 481 + 1, and the dagger three
    // quarters, 721 + 1.
    for (const auto& c : cases) {
        auto it = make(c.type, 85, 1);
        EXPECT_EQ(it->dname, c.name) << c.type;
        EXPECT_EQ(it->slot, c.slot) << c.type;
        EXPECT_EQ(it->twoHand, c.twoHand) << c.type;
        EXPECT_EQ(it->agility, c.agi) << c.type;
        EXPECT_EQ(it->strength, c.str) << c.type;
        EXPECT_EQ(it->intellect, c.intl) << c.type;
        EXPECT_EQ(it->hp, c.hp) << c.type;
        // The equip line is left out of the table and added here, because each kind in it has a
        // slot.
        EXPECT_EQ(it->desc, std::string(c.desc) + "\nDouble Click to Equip") << c.type;

        auto low = make(c.type, 1, 1);
        double expect = c.hp > 0 ? 10 : 1;
        // The table's non-zero columns say which stats the kind has. At level 1 a bow must sum to
        // 1 + 1 = 2, a dagger to 1 and a shield to 10. The added 1 is what keeps the weakest item
        // from being worth nothing.
        EXPECT_EQ(low->agility + low->strength + low->intellect + low->hp, expect * ((c.agi > 0) + (c.str > 0) +
                                                                                     (c.intl > 0) + (c.hp > 0)))
            << c.type;
    }
}

TEST_F(Catalogue, RaritiesGivePrefixBonusLevelsSaleValueAndBadges) {
    // A level-40 sword with the sale draw at one half.
    struct Case {
        int32_t rarity;
        const char* name;
        int32_t sellVal, bVal;
        double strength;
        uint32_t colour;
        long draws;
    } cases[] = {
        {1, "Sword of Strength", 40 * 300, 0, 85, 0x00FF00, 1},               // S(40) = 112
        {2, "Superior Sword of Strength", 40 * 600, 0, 122, 0x0066FF, 1},     // S(45) = 162
        {3, "Epic Sword of Strength", 40 * 1200, 0, 160, 0x6633FF, 1},        // S(50) = 212
        {4, "Heroic Sword of Strength", 0, 30, 216, 0x6633FF, 0},             // S(55) = 287, no sale draw
        {5, "Legendary Sword of Strength", 40 * 4500, 0, 272, 0xFF6600, 1},   // S(60) = 362
        {0, "Sword of Strength", 40 * 300, 0, 85, 0x9D9D9D, 1},               // as common, no prefix
        {7, "Sword of Strength", 40 * 300, 0, 85, 0xFF6600, 1},
    };
    // The rarity adds 5, 10, 15 and 20 levels for 2 to 5 before the curve is read: superior at
    // level 40 gives S(45) = 162, and 3 x 162 / 4 + 1 is 122. The sale value keeps to the plain
    // level, 40 x 600. Rarity 7 has no entry of its own: stats, price and missing prefix are those
    // of a common item, while the colour is the legendary one.
    for (const auto& c : cases) {
        long before = p.rnd.draws;
        if (c.draws) p.rnd.script(0.5);
        auto it = std::make_shared<Item>(game);
        ASSERT_TRUE(it->InitEquipment("sword", 40, c.rarity));
        // Draws are counted as well as results, because an extra or missing draw would shift the
        // random numbers of whatever comes after. A heroic item takes none.
        EXPECT_EQ(p.rnd.draws - before, c.draws) << c.rarity;
        EXPECT_EQ(it->dname, c.name) << c.rarity;
        EXPECT_EQ(it->sellVal, c.sellVal) << c.rarity;
        EXPECT_EQ(it->bVal, c.bVal) << c.rarity;
        EXPECT_EQ(it->strength, c.strength) << c.rarity;
        EXPECT_EQ(it->img->look.line, c.colour) << c.rarity;
    }
    // The sale draw's whole range: k from 0 to 2999 for a legendary.
    EXPECT_EQ(make("sword", 10, 5, 0.0)->sellVal, 30000);
    EXPECT_EQ(make("sword", 10, 5, 0.99999)->sellVal, 10 * 5999);
    // For a superior item the range is 400 to 799 per level; the draw is rounded down, so 800 is
    // not reached.
    EXPECT_EQ(make("sword", 10, 2, 0.99999)->sellVal, 10 * 799);
}

TEST_F(Catalogue, HeroicBadgePrices) {
    struct Case { const char* type; int32_t badges; } cases[] = {
        {"dagger", 30}, {"sword", 30}, {"wand", 30}, {"shiv", 20}, {"axe", 50}, {"bow", 50}, {"hammer", 50},
        {"staff", 50}, {"greatsword", 50}, {"shield", 50}, {"book", 50}, {"leather armor", 50},
        {"plate armor", 50}, {"cloth armor", 50}};
    for (auto c : cases) {
        auto it = std::make_shared<Item>(game);
        it->InitEquipment(c.type, 85, 4);
        // The off-hand shiv is cheapest at 20, the one-handed main-hand weapons cost 30, and the
        // two-handed ones, shield, book and armours 50.
        EXPECT_EQ(it->bVal, c.badges) << c.type;
        EXPECT_EQ(it->sellVal, 0) << c.type;
        // rfind with position 0 looks at the very start of the name, so this tests for a prefix.
        EXPECT_EQ(it->dname.rfind("Heroic ", 0), 0u) << c.type;
    }
    // No random number was used over the whole loop, since a heroic item's sale value is fixed at
    // 0.
    EXPECT_EQ(p.rnd.draws, 0);
}

TEST_F(Catalogue, CraftedArmoursNeverCarryAPrefix) {
    struct Case { const char* type; const char* name; double agi, str, intl; const char* label; } cases[] = {
        {"devilsaur armor", "Devilsaur Stalker Armor", 1995, 0, 0, "Devilsaur"},  // S(105) = 1662
        {"arcanite armor", "Hardened Arcanite Armor", 0, 1995, 0, "Arcanite"},
        {"freezing armor", "Freezing Heart Armor", 0, 0, 1995, "Freezing"},
    };
    for (auto c : cases) {
        auto it = make(c.type, 85, 5);
        // The rarity is 5, yet the name comes without "Legendary". The bonus levels still count:
        // the stat is read at 85 + 20 = 105, and 1995 is 1.2 x 1662 rounded down, plus 1.
        EXPECT_EQ(it->dname, c.name);
        EXPECT_EQ(it->slot, "BE");
        EXPECT_EQ(it->agility, c.agi);
        EXPECT_EQ(it->strength, c.str);
        EXPECT_EQ(it->intellect, c.intl);
        EXPECT_EQ(it->img->symbol, "LeatherAsset");
        // The three armours share one picture symbol, so the label is what tells them apart on the
        // panel.
        EXPECT_EQ(it->img->look.label, c.label);
        // The price follows the rule of other legendaries at a draw of one half: 3000 + 1500 per
        // level.
        EXPECT_EQ(it->sellVal, 85 * 4500);
    }
}

TEST_F(Catalogue, PatternsFoodFlasksAndServices) {
    struct Case {
        const char* type;
        int32_t level, rarity;
        const char* name;
        const char* picture;
        int32_t count, sellVal;
        const char* desc;
    } cases[] = {
        {"devilsaur armor pattern", 85, 5, "Devilsaur Armor Pattern", "ScrollAsset", 1, 85000,
         "Click to craft Devilsaur Stalker Armor\nRequires 1000 Devilsaur Leather"},
        {"arcanite armor pattern", 85, 5, "Arcanite Armor Pattern", "ScrollAsset", 1, 85000,
         "Click to craft Hardened Arcanite Armor\nRequires 1000 Arcanite Ore"},
        {"freezing armor pattern", 85, 5, "Freezing Armor Pattern", "ScrollAsset", 1, 85000,
         "Click to craft Freezing Heart Armor\nRequires 1000 Fur Clothing Scrap"},
        {"bread", 10, 1, "Bread", "BreadAsset", 20, 80, "Reduces rest time by 25%, consuming 1 Bread."},
        {"meat", 10, 1, "Meat", "MeatAsset", 20, 200, "Reduces rest time by 50%, consuming 1 Meat."},
        {"eFlask", 10, 1, "Flask of Knowledge", "ExperienceFlaskAsset", 1, 12000,
         "Increases experience from kills by 10% for 1 hour, buff does not stack, consumes the flask."},
        {"pFlask", 85, 1, "Flask of Power", "PowerFlaskAsset", 1, 2000000,
         "Increases highest stat by 400 for 1 hour, buff does not stack, consumes the flask."},
        {"mount", 10, 0, "Buy Mount", "MountAsset", 1, 200000, "Decreases travel time by 50% for all travel"},
        {"epic mount", 10, 0, "Buy Epic Mount", "MountAsset", 1, 1000000, "Decreases travel time by 50% for all travel"},
        {"flying mount", 10, 0, "Buy Flying Mount", "MountAsset", 1, 2000000,
         "Decreases travel time by 50% for all travel"},
        {"epic flying mount", 10, 0, "Buy Epic Flying Mount", "MountAsset", 1, 5000000,
         "Decreases travel time by 50% for all travel"},
        {"heroic badge", 10, 0, "Heroic Badge", "HeroicBadgeAsset", 1, 1000000, "Used to purchase powerful equipment"},
    };
    for (auto c : cases) {
        auto it = make(c.type, c.level, c.rarity);
        EXPECT_EQ(it->dname, c.name) << c.type;
        EXPECT_EQ(it->img->symbol, c.picture) << c.type;
        EXPECT_EQ(it->count, c.count) << c.type;
        // The value is for a single unit, not for the stack: 20 bread at 80 sell for 1600
        // together.
        EXPECT_EQ(it->sellVal, c.sellVal) << c.type;
        EXPECT_EQ(it->desc, c.desc) << c.type;  // no slot, so no equip line
        // An empty slot marks what cannot be worn, and the missing equip line in the text follows
        // from it.
        EXPECT_TRUE(it->slot.empty()) << c.type;
        EXPECT_EQ(it->agility + it->strength + it->intellect + it->hp, 0) << c.type;
    }
}

TEST_F(Catalogue, TrashAndMaterialsByTheirName) {
    struct Case { const char* name; const char* picture; bool material; } cases[] = {
        {"Boar Tusk", "TrashAsset", false},        {"Light Leather", "LeatherMatAsset", true},
        {"Linen Cloth", "ClothMatAsset", true},    {"Runecloth", "ClothMatAsset", true},
        {"Thorium Ore", "OreMatAsset", true},      {"Spore Pod", "TrashAsset", false},
        {"Strange Spores", "TrashAsset", false},   {"CLOTH Rag", "ClothMatAsset", true},
        {"Leather Ore", "LeatherMatAsset", true},  {"Ore-cloth", "OreMatAsset", true},
        {"Fur Clothing Scrap", "ClothMatAsset", true}, {"Devilsaur Leather", "LeatherMatAsset", true},
        {"Arcanite Ore", "OreMatAsset", true},     {"Trash", "TrashAsset", false},
    };
    // The kind is read from the name without regard to case. "Cloth" counts inside a word, as in
    // Runecloth and Clothing, while "ore" has to stand as a word of its own, or Spore Pod and
    // Strange Spores would become ore. In the two rows with two such words, Leather Ore and
    // Ore-cloth, the one that comes first in the name decides.
    for (auto c : cases) {
        // A draw close to 1 gives the largest random part: 0.999 x 150 rounded down is 149, so the
        // value is 9000 + 149.
        p.rnd.script(0.999);
        auto it = std::make_shared<Item>(game);
        it->InitTrash(c.name, 60);
        // The name serves as the type too, so the saved key is enough to make the same trash
        // again.
        EXPECT_EQ(it->type, c.name);
        EXPECT_EQ(it->dname, c.name);
        EXPECT_TRUE(it->stacks);
        EXPECT_EQ(it->rarity, 0);
        EXPECT_EQ(it->level, 60);
        EXPECT_EQ(it->sellVal, 150 * 60 + 149);  // the random part is not multiplied by the level
        EXPECT_EQ(it->img->symbol, c.picture) << c.name;
        // Materials and plain trash are sold alike and both stack; the difference lies in the
        // picture, the text and this answer.
        EXPECT_EQ(it->IsMaterial(), c.material) << c.name;
        EXPECT_EQ(it->desc, c.material ? "Used for crafting" : "Sell for cash") << c.name;
        EXPECT_EQ(it->img->look.line, 0x9D9D9Du);
    }
}

TEST_F(Catalogue, InitPicksTrashForRarityZeroAndRefusesUnknownKeys) {
    auto t = std::make_shared<Item>(game);
    // Init chooses the branch by rarity alone, before it looks at the key. InitEquipment called
    // directly with rarity 0 does make a sword, with the values of a common one.
    EXPECT_TRUE(t->Init("sword", 12, 0));  // rarity 0 is trash named after the key
    EXPECT_TRUE(t->stacks);
    EXPECT_EQ(t->desc, "Sell for cash");

    auto u = std::make_shared<Item>(game);
    // The caller has to look at the result: after a refusal the item has no picture, and a layout
    // could not place it.
    EXPECT_FALSE(u->Init("spoon", 12, 2));
    EXPECT_EQ(u->img, nullptr);
    EXPECT_FALSE(Item::Known("spoon"));
    EXPECT_TRUE(Item::Known("greatsword"));
    EXPECT_TRUE(Item::Known("respec"));

    // A known item re-made as an unknown key loses its picture, also from the display.
    auto w = make("wand", 5, 1);
    // The holder gives the old picture a parent, so that the test can see it leave the display and
    // not just the item.
    auto holder = std::make_shared<DisplayObject>();
    holder->addChild(w->img);
    EXPECT_FALSE(w->InitEquipment("spoon", 5, 1));
    EXPECT_EQ(w->img, nullptr);
    EXPECT_TRUE(holder->children().empty());
}

TEST_F(Catalogue, HeirloomPrefixLineAndColour) {
    auto it = std::make_shared<Item>(game);
    it->heirloom = true;
    p.rnd.script(0.5);
    it->InitEquipment("staff", 30, 2);
    // The rarity is 2, but "Heirloom" takes the place of "Superior". The bonus levels of that
    // rarity still apply, 30 + 5.
    EXPECT_EQ(it->dname, "Heirloom Staff of Intellect");
    EXPECT_EQ(it->intellect, 83);  // S(35) = 82
    // The blank after "gain" belongs to the text, and the comparison fails without it.
    EXPECT_EQ(it->desc,
              "Two Hands\nRequires Level 30\n+ 83 Intellect\n+ 5% experience gain \nDouble Click to Equip");
    EXPECT_EQ(it->img->look.line, 0xC5A865u);
    EXPECT_EQ(it->TipColour(), std::optional<uint32_t>(0xC5A865));
}

TEST_F(Catalogue, RemadePictureOfAWornItemTakesTheOldPlaceAtOnce) {
    auto panel = std::make_shared<DisplayObject>();
    auto first = std::make_shared<DisplayObject>();
    panel->addChild(first);

    auto worn = make("dagger", 10, 1);
    worn->img->x = 10, worn->img->y = 62;
    panel->addChild(worn->img);
    // With a sibling on either side the middle index can be told from the front and the end, so
    // the picture must go back to the very position it had and keep its order in front of and
    // behind the others.
    panel->addChild(std::make_shared<DisplayObject>());
    // This mark decides how a re-made picture is handled: a worn item has its picture swapped at
    // once, with parent, index and coordinates taken over.
    worn->equiped = true;
    auto old = worn->img;
    p.rnd.script(0.5);
    worn->InitEquipment("dagger", 11, 1);
    ASSERT_NE(worn->img, old);
    EXPECT_EQ(old->parent(), nullptr);
    EXPECT_EQ(worn->img->parent(), panel.get());
    EXPECT_EQ(panel->childIndex(worn->img.get()), 1);
    EXPECT_EQ(worn->img->x, 10);
    EXPECT_EQ(worn->img->y, 62);

    // An item in a list keeps its old picture on show until the list is laid out again.
    auto carried = make("sword", 10, 1);
    panel->addChild(carried->img);
    auto oldCarried = carried->img;
    p.rnd.script(0.5);
    carried->InitEquipment("sword", 11, 1);
    EXPECT_EQ(oldCarried->parent(), panel.get());
    // The new picture has no parent yet. Until the layout adds it, the old one is what the player
    // sees, so re-making a carried item has to be followed by a layout.
    EXPECT_EQ(carried->img->parent(), nullptr);
}

TEST_F(Catalogue, SavedFormHoldsKeyLevelRarityAndHeirloom) {
    auto it = make("hammer", 33, 3);
    it->heirloom = true;
    it->count = 4;
    auto r = it->Save();
    // The count of 4 set above is not among the entries. The item saves what is needed to make it
    // again, and the inventory adds the count to its own records.
    ASSERT_EQ(r->entries().size(), 4u);
    EXPECT_EQ(r->get("type"), Value("hammer"));
    EXPECT_EQ(r->get("level"), Value(33));
    EXPECT_EQ(r->get("rarity"), Value(3));
    EXPECT_EQ(r->get("heirloom"), Value(true));
}

TEST_F(Catalogue, PricesAreWorkedInSixtyFourBitsAndSaturate) {
    auto it = make("sword", 10, 1);
    it->sellVal = 80;
    it->count = 20;
    EXPECT_EQ(it->SalePrice(), 1600);
    // The shop asks five times what it pays: 5 x 80 x 20.
    EXPECT_EQ(it->OfferPrice(), 8000);
    it->sellVal = std::numeric_limits<int32_t>::max();
    it->count = 3;
    // 3 x 2147483647 does not fit into 32 bits, so the factors must be widened before they are
    // multiplied and not after.
    EXPECT_EQ(it->SalePrice(), 3LL * std::numeric_limits<int32_t>::max());
    it->count = std::numeric_limits<int32_t>::max();
    // Five times the square of 2147483647 is about 2.3 x 10^19, beyond the 9.2 x 10^18 that 64
    // bits hold, so the price stops at the largest value and does not wrap to a negative one.
    EXPECT_EQ(it->OfferPrice(), std::numeric_limits<int64_t>::max());

    // A level no item can have saturates the sale value instead of overflowing.
    auto big = make("sword", std::numeric_limits<int32_t>::max(), 5, 0.99);
    // The value is worked out per level, thousands of times the level here, and then limited to
    // the field's 32 bits.
    EXPECT_EQ(big->sellVal, std::numeric_limits<int32_t>::max());
    auto neg = make("sword", std::numeric_limits<int32_t>::min(), 3);
    // The lower end is held in the same way: a negative level times a positive rate stops at the
    // smallest value.
    EXPECT_EQ(neg->sellVal, std::numeric_limits<int32_t>::min());
}
