/*
 * Builds items from two constant tables and moves them between the inventory and the equipment
 * places. A key, level and rarity enter through Init, which makes trash or hands over to
 * InitEquipment; that looks the key up among wearable gear, then among goods, fills in the fields
 * and makes a picture. Activate must follow creation: it binds the owner, re-makes an heirloom for
 * the owner's level and connects the picture to the owner's ItemMgr. Roll and Read create items
 * through these steps, and Equip rearranges the ItemMgr's list and slots before stats and layout
 * are refreshed.
 */
#include "character/Item.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include "character/Char.h"
#include "character/ItemMgr.h"
#include "platform/Numbers.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"
#include "shell/Main.h"

namespace tv {

namespace {

// Which core stats an equipment entry adds, with the factor of the base stat S: floor(mul x S / div) + 1.
enum StatBits { Agi = 1, Str = 2, Int = 4 };

// A row supplies both the arithmetic and the words InitEquipment joins into the description, so a
// change to the stats also needs matching statWords and shown.
struct Gear {
    const char* type;
    const char* name;
    const char* picture;
    const char* label;  // a picture's own label where the shared symbol would not tell the kind
    const char* slot;
    bool twoHand;
    int stats;          // StatBits; 0 for the shield, whose stat is hit points
    int mul, div;
    const char* slotLine;
    const char* levelSuffix;
    const char* statWords;
    // The two-stat weapons give both stats the same value, so naming either one here shows the
    // right number.
    int shown;          // the stat whose value the description shows
    // Share of the 50-badge base price that a Heroic piece costs: 3/5 makes a dagger 30, 2/5 makes
    // a shiv 20, and 1/1 leaves 50.
    int badgeMul, badgeDiv;
    bool crafted;       // never carries a prefix
};

// Keys have to be unique, since the lookup stops at the first match, and a key that also stood in
// kGoods would be taken from here. The crafted armours use 12/10 against the plain 1/1: at level
// 85 and rarity 5 the base stat is 1662, which gives 1995 against 1663.
constexpr Gear kGear[] = {
    {"dagger", "Dagger of Agility", "DaggerAsset", nullptr, "RE", false, Agi, 3, 4, "Main Hand", "", " Agility", Agi, 3, 5, false},
    {"shiv", "Shiv of Agility", "ShivAsset", nullptr, "LE", false, Agi, 4, 10, "Off Hand", " and Dual Wield talent", " Agility", Agi, 2, 5, false},
    {"sword", "Sword of Strength", "SwordAsset", nullptr, "RE", false, Str, 3, 4, "Main Hand", "", " Strength", Str, 3, 5, false},
    {"wand", "Wand of Intellect", "WandAsset", nullptr, "RE", false, Int, 7, 10, "Main Hand", "", " Intellect", Int, 3, 5, false},
    {"axe", "Axe of Strength", "AxeAsset", nullptr, "RE", true, Str, 13, 10, "Two Hands", " and Heavy Weapons talent", " Strength", Str, 1, 1, false},
    {"bow", "Hunting Bow", "BowAsset", nullptr, "RE", true, Str | Agi, 5, 10, "Two Hands", "", " Agility and Strength", Agi, 1, 1, false},
    {"hammer", "Valiant Hammer", "HammerAsset", nullptr, "RE", true, Str | Int, 5, 10, "Two Hands", "", " Intellect and Strength", Int, 1, 1, false},
    {"staff", "Staff of Intellect", "StaffAsset", nullptr, "RE", true, Int, 1, 1, "Two Hands", "", " Intellect", Int, 1, 1, false},
    {"greatsword", "Greatsword of Strength", "GreatswordAsset", nullptr, "RE", true, Str, 1, 1, "Two Hands", "", " Strength", Str, 1, 1, false},
    {"shield", "Shield of Stamina", "ShieldAsset", nullptr, "LE", false, 0, 1, 5, "Off Hand", "", " HP", 0, 1, 1, false},
    {"book", "Tome of Intellect", "BookAsset", nullptr, "LE", false, Int, 4, 10, "Off Hand", "", " Intellect", Int, 1, 1, false},
    {"leather armor", "Leather Armor", "LeatherAsset", nullptr, "BE", false, Agi, 1, 1, "Body", "", " Agility", Agi, 1, 1, false},
    {"plate armor", "Plate Armor", "PlateAsset", nullptr, "BE", false, Str, 1, 1, "Body", "", " Strength", Str, 1, 1, false},
    {"cloth armor", "Cloth Armor", "ClothAsset", nullptr, "BE", false, Int, 1, 1, "Body", "", " Intellect", Int, 1, 1, false},
    {"devilsaur armor", "Devilsaur Stalker Armor", "LeatherAsset", "Devilsaur", "BE", false, Agi, 12, 10, "Body", "", " Agility", Agi, 1, 1, true},
    {"arcanite armor", "Hardened Arcanite Armor", "LeatherAsset", "Arcanite", "BE", false, Str, 12, 10, "Body", "", " Strength", Str, 1, 1, true},
    {"freezing armor", "Freezing Heart Armor", "LeatherAsset", "Freezing", "BE", false, Int, 12, 10, "Body", "", " Intellect", Int, 1, 1, true},
};

// Patterns, food, flasks and shop services: no slot, no stat, no prefix.
enum class Worth { PerLevel, Fixed, Bag, Respec };

// The row's value replaces the sale value drawn for the rarity.
struct Goods {
    const char* type;
    const char* name;
    const char* picture;
    // Units a new item starts with. Prices are per unit, so 20 Bread of level 10 sell for 8 x 10 x
    // 20 = 1600 copper.
    int32_t count;
    Worth value;
    double amount;  // copper per level, or the fixed copper
    const char* desc;
};

constexpr Goods kGoods[] = {
    {"devilsaur armor pattern", "Devilsaur Armor Pattern", "ScrollAsset", 1, Worth::PerLevel, 1000,
     "Click to craft Devilsaur Stalker Armor\nRequires 1000 Devilsaur Leather"},
    {"arcanite armor pattern", "Arcanite Armor Pattern", "ScrollAsset", 1, Worth::PerLevel, 1000,
     "Click to craft Hardened Arcanite Armor\nRequires 1000 Arcanite Ore"},
    {"freezing armor pattern", "Freezing Armor Pattern", "ScrollAsset", 1, Worth::PerLevel, 1000,
     "Click to craft Freezing Heart Armor\nRequires 1000 Fur Clothing Scrap"},
    {"bread", "Bread", "BreadAsset", 20, Worth::PerLevel, 8, "Reduces rest time by 25%, consuming 1 Bread."},
    {"meat", "Meat", "MeatAsset", 20, Worth::PerLevel, 20, "Reduces rest time by 50%, consuming 1 Meat."},
    {"eFlask", "Flask of Knowledge", "ExperienceFlaskAsset", 1, Worth::PerLevel, 1200,
     "Increases experience from kills by 10% for 1 hour, buff does not stack, consumes the flask."},
    {"pFlask", "Flask of Power", "PowerFlaskAsset", 1, Worth::Fixed, 2000000,
     "Increases highest stat by 400 for 1 hour, buff does not stack, consumes the flask."},
    {"mount", "Buy Mount", "MountAsset", 1, Worth::Fixed, 200000, "Decreases travel time by 50% for all travel"},
    {"epic mount", "Buy Epic Mount", "MountAsset", 1, Worth::Fixed, 1000000, "Decreases travel time by 50% for all travel"},
    {"flying mount", "Buy Flying Mount", "MountAsset", 1, Worth::Fixed, 2000000, "Decreases travel time by 50% for all travel"},
    {"epic flying mount", "Buy Epic Flying Mount", "MountAsset", 1, Worth::Fixed, 5000000,
     "Decreases travel time by 50% for all travel"},
    {"heroic badge", "Heroic Badge", "HeroicBadgeAsset", 1, Worth::Fixed, 1000000, "Used to purchase powerful equipment"},
    {"bag", "Inventory Slot", "BagAsset", 1, Worth::Bag, 0, "Add an extra storage slot for items to your inventory and bank"},
    {"respec", "Refund Talents", "TalentsAsset", 1, Worth::Respec, 0, "Returns all talent points to be respent"},
};

const Gear* findGear(const std::string& type) {
    for (const auto& g : kGear)
        if (type == g.type) return &g;
    // Null sends InitEquipment on to the goods table.
    return nullptr;
}

const Goods* findGoods(const std::string& type) {
    for (const auto& g : kGoods)
        if (type == g.type) return &g;
    return nullptr;
}

// The next bag slot's value by the slots already bought.
int32_t bagValue(int32_t bought) {
    // With no slot bought yet the default applies: 1000 copper, which a shop offer multiplies by
    // five to 5000.
    switch (bought) {
        case 1: return 10000;
        case 2: return 100000;
        case 3: return 1000000;
        case 4: return 10000000;
        case 5: return 50000000;
        default: return 1000;
    }
}

// The three patterns by the creature material that drops them.
const char* patternOf(const std::string& material) {
    // The match is exact, and each key returned has to exist in kGoods, because Roll does not look
    // at InitEquipment's answer.
    if (material == "Devilsaur Leather") return "devilsaur armor pattern";
    if (material == "Fur Clothing Scrap") return "freezing armor pattern";
    if (material == "Arcanite Ore") return "arcanite armor pattern";
    return nullptr;
}

int64_t mulSat(int64_t a, int64_t b) {
    int64_t r;
    // On overflow the signs of the factors pick the limit: unlike signs give the smallest value,
    // like signs the largest.
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

// `out` is left alone when the key is missing or holds no number, so callers store their default
// in it first.
bool readInt(const Record& r, const char* key, int32_t& out) {
    double v;
    const Value* f = r.find(key);
    if (!f || !f->number(v)) return false;
    out = toInt(v);
    return true;
}

}  // namespace

Item::Item(Main& main) : mgr(main) {}

// Each band of ten has its own base and its own step per unit digit, so the curve steepens with
// level. 25 gives 22 + 3 x 5 = 37, and 9 gives 6.75, floored to 6. InitEquipment passes level plus
// rarity bonus, so the argument can be higher than the item's level.
int32_t Item::GetItemStat(int32_t x) {
    double d = x % 10;
    double s;
    if (x < 10) s = 0.75 * d;
    else if (x < 20) s = 7.5 + 1.5 * d;
    else if (x < 30) s = 22 + 3 * d;
    else if (x < 40) s = 52 + 6 * d;
    else if (x < 50) s = 112 + 10 * d;
    else if (x < 60) s = 212 + 15 * d;
    else if (x < 70) s = 362 + 20 * d;
    else if (x < 80) s = 562 + 25 * d;
    else if (x < 90) s = 812 + 30 * d;
    else if (x < 100) s = 1112 + 35 * d;
    else if (x < 110) s = 1462 + 40 * d;
    else s = 1862 + 45 * d;
    return toInt(std::floor(s));
}

bool Item::Init(const std::string& t, int32_t lvl, int32_t r) {
    // This path accepts whatever name it gets and cannot fail, so a catalogue key passed with
    // rarity 0 becomes trash bearing that key as its name.
    if (r == 0) {
        InitTrash(t, lvl);
        return true;
    }
    return InitEquipment(t, lvl, r);
}

void Item::InitTrash(const std::string& name, int32_t lvl) {
    type = name;
    dname = name;
    stacks = true;
    rarity = 0;
    level = lvl;
    // Level 10 is worth 1500 copper plus the draw. The draw is repeated when a saved item is read
    // back, so the value can differ between loads.
    sellVal = toInt(150.0 * lvl + drawIndex(150, mgr.platform.rnd()));
    // Later tests override earlier ones: a "Leather Ore" is leather.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const char* picture = "TrashAsset";
    // The description doubles as a flag: IsMaterial compares it with "Used for crafting", so the
    // texts set below have to stay identical to that string.
    desc = "Sell for cash";
    if (lower.find("cloth") != std::string::npos) picture = "ClothMatAsset", desc = "Used for crafting";
    // This test reads the name with its capitals, unlike the other two, so the "ore" inside a word
    // such as "Core" does not count.
    if (name.find("Ore") != std::string::npos) picture = "OreMatAsset", desc = "Used for crafting";
    if (lower.find("leather") != std::string::npos) picture = "LeatherMatAsset", desc = "Used for crafting";
    makePicture(picture, nullptr);
}

bool Item::InitEquipment(const std::string& t, int32_t lvl, int32_t r) {
    // These fields are written before the lookup, so after an unknown key the item already carries
    // the new key, level and rarity although the answer is false.
    level = lvl;
    rarity = r;
    type = t;
    count = 1;

    int bonus = 0;
    std::string prefix;
    double L = lvl;
    // Besides the sale value and prefix, the rarity sets how many levels are added before the stat
    // curve is read. Rarities without a case of their own, 0 and 1 among them, get no prefix and
    // no bonus.
    switch (r) {
        case 2:
            sellVal = toInt(L * (400.0 + drawIndex(400, mgr.platform.rnd())));
            prefix = "Superior ";
            bonus = 5;
            break;
        case 3:
            sellVal = toInt(L * (800.0 + drawIndex(800, mgr.platform.rnd())));
            prefix = "Epic ";
            bonus = 10;
            break;
        case 4:
            bVal = 50;
            sellVal = 0;
            prefix = "Heroic ";
            bonus = 15;
            break;
        case 5:
            sellVal = toInt(L * (3000.0 + drawIndex(3000, mgr.platform.rnd())));
            prefix = "Legendary ";
            bonus = 20;
            break;
        default: sellVal = toInt(L * (200.0 + drawIndex(200, mgr.platform.rnd()))); break;
    }
    // Replaces the rarity's prefix but keeps its bonus, so an heirloom still has the stats of its
    // rarity.
    if (heirloom) prefix = "Heirloom ";

    if (const Gear* g = findGear(t)) {
        // A Superior dagger of level 20 reads the curve at 25, so S is 37 and v is floor(3 x 37 /
        // 4) + 1 = 28 agility. The added 1 keeps a stat from being zero at the lowest levels,
        // where S itself is 0.
        double S = GetItemStat(toInt(L + bonus));
        double v = std::floor(g->mul * S / g->div) + 1;
        // Stats that the row does not name keep what they had, so a repeated run relies on the key
        // staying the same, as it does in SetHeirloom.
        if (g->stats & Agi) agility = v;
        if (g->stats & Str) strength = v;
        if (g->stats & Int) intellect = v;
        // The shield ignores v and counts hit points in tens: with S at 37 it gets (7 + 1) x 10 =
        // 80.
        if (g->stats == 0) hp = (std::floor(S / 5) + 1) * 10;
        double shown = g->shown == Agi ? agility : g->shown == Str ? strength : g->shown == Int ? intellect : hp;
        bVal = toInt(static_cast<double>(bVal) * g->badgeMul / g->badgeDiv);
        dname = g->crafted ? std::string(g->name) : prefix + g->name;
        slot = g->slot;
        twoHand = g->twoHand;
        desc = std::string(g->slotLine) + "\nRequires Level " + numText(lvl) + g->levelSuffix + "\n+ " + numText(shown) +
               g->statWords;
        makePicture(g->picture, g->label);
    } else if (const Goods* g = findGoods(t)) {
        dname = g->name;
        slot.clear();
        count = g->count;
        desc = g->desc;
        switch (g->value) {
            case Worth::PerLevel: sellVal = toInt(g->amount * L); break;
            case Worth::Fixed: sellVal = toInt(g->amount); break;
            case Worth::Bag: sellVal = bagValue(playerBags()); break;
            case Worth::Respec: {
                double pl = playerLevel();
                // At level 30 with 6 unspent points this is 20 x 30 x (30 - 9 - 6) = 9000. Once
                // the unspent points reach the level minus 9 nothing is left to refund, and the
                // value is 0.
                double v = 20 * pl * (pl - 9 - playerPoints());
                sellVal = v > 0 ? toInt(v) : 0;
                break;
            }
        }
        makePicture(g->picture, nullptr);
    } else {
        // No entry: the item gets no picture and cannot be shown, worn or saved back.
        dropPicture();
        return false;
    }

    if (heirloom) desc += "\n+ 5% experience gain ";
    // Goods have an empty slot, so they do not get the equip hint.
    if (!slot.empty()) desc += "\nDouble Click to Equip";
    return true;
}

bool Item::Known(const std::string& t) { return findGear(t) || findGoods(t); }

// makePicture takes its outline colour from here, so rarity and heirloom have to be set before a
// picture is made.
std::optional<uint32_t> Item::TipColour() const {
    if (heirloom) return 0xC5A865;
    switch (rarity) {
        case 1: return 0x00FF00;
        case 2: return 0x0066FF;
        case 3:
        case 4: return 0x6633FF;
        default: break;
    }
    if (rarity >= 5) return 0xFF6600;
    return std::nullopt;
}

// The new picture has no pointer handlers until wirePicture runs on it. The item must already be
// held by a shared_ptr, because weak_from_this() otherwise yields no owner to tie the count
// pointer to.
void Item::makePicture(const std::string& symbol, const char* label) {
    DisplayPtr old = img;
    img = mgr.platform.make(symbol);
    img->name = type;
    img->props["itemPicture"] = true;
    if (label) img->look.label = label;
    // The outline carries the rarity's colour; trash, materials and services a plain grey one.
    img->look.line = TipColour().value_or(0x9D9D9D);
    img->look.lineWidth = 3;
    // The drawing shows a stack's count on the picture for as long as the item lives.
    img->look.count = std::shared_ptr<const int32_t>(weak_from_this().lock(), &count);
    // A worn item's new picture takes the old one's place at once; elsewhere the next layout places it.
    if (old && equiped) {
        if (DisplayObject* parent = old->parent()) {
            img->x = old->x;
            img->y = old->y;
            // The index is read while the old picture is still a child, so that the new one goes
            // in at the same depth among its siblings.
            int at = parent->childIndex(old.get());
            parent->addChildAt(img, static_cast<std::size_t>(at));
            parent->removeChild(old);
        }
    }
}

// Takes the picture off its parent before letting go of it, so nothing stays on show. Activate
// later treats the null picture as failure.
void Item::dropPicture() {
    if (img)
        if (DisplayObject* parent = img->parent()) parent->removeChild(img.get());
    img = nullptr;
}

bool Item::SetHeirloom() {
    // Without an owner the level counts as 0, so Activate sets the owner first. An owner of level
    // 50 gives rarity 2 and a base stat read at 55, which is 287; an heirloom dagger then has 216
    // agility.
    int32_t l = ownerLevel();
    int32_t r = l < 25 ? 1 : l < 75 ? 2 : 3;
    return InitEquipment(type, l, r);
}

bool Item::Activate(Char& c) {
    // The owner comes first because SetHeirloom reads its level. The handlers come last because
    // re-making an heirloom replaces the picture they are attached to.
    char_ = &c;
    if (heirloom && !SetHeirloom()) return false;
    if (!img) return false;
    wirePicture();
    return true;
}

// The count is not part of this record although Read accepts one for list entries, so whoever
// stores a stack has to add it.
std::shared_ptr<Record> Item::Save() const {
    auto r = makeRecord();
    r->reserve(4);
    r->add("type", Value(type));
    r->add("level", Value(level));
    r->add("rarity", Value(rarity));
    r->add("heirloom", Value(heirloom));
    return r;
}

std::shared_ptr<Item> Item::Read(Main& mgr, Char& c, const Value& record, bool list) {
    auto rec = record.record();
    if (!rec) return nullptr;
    const Value* tf = rec->find("type");
    const std::string* t = tf ? tf->asText() : nullptr;
    if (!t) return nullptr;
    // Defaults for missing fields. A missing rarity stays 0, which turns a list entry into trash
    // but sends a worn item through the catalogue without a prefix.
    int32_t lvl = 0, r = 0, n = 1;
    readInt(*rec, "level", lvl);
    readInt(*rec, "rarity", r);
    auto item = std::make_shared<Item>(mgr);
    bool made = list ? item->Init(*t, lvl, r) : item->InitEquipment(*t, lvl, r);
    if (!made) return nullptr;
    const Value* hv = rec->find("heirloom");
    const bool* h = hv ? hv->asBool() : nullptr;
    // The first pass built the item as an ordinary one; the flag makes Activate build it again at
    // the owner's level. That second pass also resets count, which is why the saved count is
    // applied after it.
    item->heirloom = h && *h;
    if (!item->Activate(c)) return nullptr;
    // A stack is at least one unit; a count that is no number keeps what the catalogue made.
    if (list && readInt(*rec, "count", n)) item->count = std::max(n, 1);
    return item;
}

int64_t Item::SalePrice() const { return mulSat(sellVal, count); }

// Two 32-bit factors fit into 64 bits, but five times their product may not, so this is the price
// that can reach the limit.
int64_t Item::OfferPrice() const { return mulSat(mulSat(5, sellVal), count); }

std::shared_ptr<Item> Item::Roll(Main& mgr, int32_t lvl, const std::string& material, int32_t forced,
                                 int32_t minimum) {
    Platform& p = mgr.platform;
    // This draw is taken even when a forced or minimum tier replaces it.
    int32_t r = drawIndex(1000, p.rnd());
    if (forced != -1) {
        // Indexed by rarity, each number falls into that rarity's band below: 705 for trash up to
        // 1002 for Legendary. A value outside 0 to 5, other than -1, keeps the first draw and also
        // bypasses the minimum.
        static constexpr int32_t kForced[] = {705, 935, 985, 999, 1001, 1002};
        if (forced >= 0 && forced <= 5) r = kForced[forced];
    } else if (minimum == 2) {
        // Starts at the bottom of the Superior band, so draws of 0 to 14 give 985 to 999 and the
        // result is Superior or better.
        r = 985 + drawIndex(15, p.rnd());
    } else if (minimum == 1) {
        r = 935 + drawIndex(65, p.rnd());
    } else if (minimum == 0) {
        r = 705 + drawIndex(295, p.rnd());
    }

    static const std::array<const char*, 14> kKinds = {"dagger", "shiv",   "leather armor", "sword", "axe",
                                                       "plate armor", "wand", "staff", "cloth armor", "shield",
                                                       "book", "bow", "hammer", "greatsword"};
    // The clamp keeps the index inside the 14 entries whatever the draw returns.
    int32_t k = std::clamp(drawIndex(14, p.rnd()), 0, 13);
    std::string kind = kKinds[k];
    // Shiv and axe are the two kinds Equip holds back until a talent is learnt, so low levels get
    // a one-handed weapon without that demand.
    if (lvl < 20 && kind == "shiv") kind = "dagger";
    if (lvl < 20 && kind == "axe") kind = "sword";

    auto item = std::make_shared<Item>(mgr);
    // For draws of 0 to 999 at level 30 or more: below 700 nothing, 700 to 929 trash, 930 to 984
    // common, 985 to 998 Superior, and 999 Epic or a pattern. Heroic and Legendary start above
    // that range and come from a forced tier.
    if (r >= 1002) {
        item->InitEquipment(kind, lvl, 5);
    } else if (r >= 1001) {
        item->InitEquipment(kind, lvl, 4);
    } else if (r >= 999 && lvl >= 30) {
        // A material with a pattern yields that pattern in place of Epic gear, at a fixed level 85
        // and so worth 85000 copper. Below level 30 a roll of 999, even a forced one, falls
        // through to Superior.
        if (const char* pattern = patternOf(material)) item->InitEquipment(pattern, 85, 5);
        else item->InitEquipment(kind, lvl, 3);
    } else if (r >= 985) {
        item->InitEquipment(kind, lvl, 2);
    } else if (r >= 930 && lvl > 0) {
        item->InitEquipment(kind, lvl, 1);
    } else if (r >= 700) {
        item->InitTrash(material, lvl);
    } else {
        return nullptr;
    }
    // The item has no owner yet; its picture answers the pointer after Activate.
    return item;
}

std::optional<std::string> Item::Material(int32_t lvl, const std::string& kind) {
    struct Band {
        int32_t below;
        const char *cloth, *leather, *ore;
    };
    static constexpr Band kBands[] = {
        {10, "Linen Cloth", "Leather Scraps", "Copper Ore"},
        {20, "Wool Cloth", "Light Leather", "Tin Ore"},
        {30, "Silk Cloth", "Medium Leather", "Iron Ore"},
        {40, "Mageweave Cloth", "Heavy Leather", "Mithril Ore"},
        {50, "Runecloth", "Thick Leather", "Truesilver Ore"},
        {60, "Felcloth", "Rugged Leather", "Thorium Ore"},
        {70, "Netherweave Cloth", "Knothide Leather", "Fel Iron Ore"},
        {81, "Frostweave Cloth", "Borean Leather", "Saronite Ore"},
        {86, "Embersilk Cloth", "Savage Leather", "Elementium Ore"},
    };
    // The bands must stay in ascending order, since the first one above the level wins. Level 80
    // still gets the row below 81, and 81 to 85 get the last.
    for (const auto& b : kBands) {
        if (lvl >= b.below) continue;
        if (kind == "cloth") return std::string(b.cloth);
        if (kind == "leather") return std::string(b.leather);
        if (kind == "ore") return std::string(b.ore);
        return std::nullopt;
    }
    return std::nullopt;
}

// The parts that read the owning character.

int32_t Item::ownerLevel() const { return char_ ? char_->level : 0; }
// Without a player these three answer 0, which prices the bag as a first slot and the refund at 0.
int32_t Item::playerBags() const { return mgr.player ? mgr.player->extrainventory : 0; }
int32_t Item::playerLevel() const { return mgr.player ? mgr.player->level : 0; }
int32_t Item::playerPoints() const { return mgr.player ? mgr.player->tPoints : 0; }

void Item::wirePicture() {
    // The picture holds its item only weakly: the item owns the picture.
    std::weak_ptr<Item> self = weak_from_this();
    // The lock keeps the item alive during the call, even if the manager lets go of it there.
    // Owner and manager are looked up when the event arrives, not when the handler is made.
    auto forward = [self](void (ItemMgr::*fn)(const std::shared_ptr<Item>&)) {
        return [self, fn](const PointerEvent&) {
            auto it = self.lock();
            if (!it || !it->char_ || !it->char_->imgr) return;
            ((*it->char_->imgr).*fn)(it);
        };
    };
    img->on(PointerType::Over, forward(&ItemMgr::ItemOver));
    img->on(PointerType::Out, forward(&ItemMgr::ItemOut));
    img->on(PointerType::Release, forward(&ItemMgr::ItemClick));
    img->on(PointerType::DoubleClick, forward(&ItemMgr::ItemDblClick));
    img->doubleClickEnabled = true;
}

namespace {

// A missing talent manager or talent counts as not learnt.
bool learnt(Char& c, const std::string& talent) {
    if (!c.tmgr) return false;
    auto t = c.tmgr->CheckTalent(talent);
    return t && t->level > 0;
}

// Puts a worn item back into the inventory place the new item leaves, its picture where the new one stood.
void takePlace(const std::shared_ptr<Item>& back, std::shared_ptr<Item>& place, const DisplayPtr& newPicture) {
    // One item leaves the place as another enters, so callers leave itemCount alone. `place`
    // refers into the inventory list, so this has to run before anything is appended to it.
    back->equiped = false;
    if (back->img && newPicture) {
        back->img->x = newPicture->x;
        back->img->y = newPicture->y;
    }
    place = back;
}

// The new item goes into its equipment place on the item panel.
void wear(ItemMgr& im, const std::shared_ptr<Item>& item) {
    item->equiped = true;
    if (!item->img) return;
    DisplayPtr clip = im.SlotClip(item->slot);
    item->img->x = clip->x;
    item->img->y = clip->y;
    im.itemPanel->addChild(item->img);
}

}  // namespace

// The text returned is the key Equip passes to AddAch, so its wording matters as much as any
// identifier.
const char* Item::ChestAchievement(int32_t lvl, int32_t r) {
    if (lvl < 85) return nullptr;
    switch (r) {
        case 2: return "Equip level 85 Superior chest armor";
        case 3: return "Equip level 85 Epic chest armor";
        case 4: return "Equip level 85 Heroic chest armor";
        case 5: return "Equip level 85 Legendary chest armor";
        default: return nullptr;
    }
}

void Item::Equip(bool force) {
    if (!char_) return;
    Char& c = *char_;
    // Leaves before anything is touched, so in this case even the refresh at the end is skipped.
    // `force` does not waive this check.
    if (level > c.level) return;
    ItemMgr& im = *c.imgr;
    auto& list = im.itemList;
    auto at = std::find_if(list.begin(), list.end(), [this](const std::shared_ptr<Item>& e) { return e.get() == this; });
    if (at != list.end()) {
        std::shared_ptr<Item> self = *at;  // holds the item through the whole change
        // An index stays usable when the list grows further down, where an iterator might not.
        std::size_t pos = static_cast<std::size_t>(at - list.begin());
        DisplayPtr picture = img;
        // Extra room matters when both hands are full: the main-hand item takes the vacated place
        // and the off-hand item needs a new one. With 20 of 20 places used that is refused; with
        // an empty main hand the count drops to 19 and returns to 20.
        if (slot == "RE") {
            // Room for the off-hand item a two-hander pushes out, counted before anything moves.
            bool room = !twoHand || !im.LE || !im.RE || im.itemCount < im.itemMax;
            if ((type != "axe" || force || learnt(c, "Heavy Weapons")) && room) {
                if (auto old = im.RE) {
                    takePlace(old, list[pos], picture);
                } else {
                    // The place is emptied rather than erased, so the other entries keep their
                    // positions.
                    list[pos] = nullptr;
                    --im.itemCount;
                }
                // Keeps a two-hander and an off-hand item from being worn together. The pushed-out
                // item has no vacated place to take over, so it is appended and its picture comes
                // off the panel.
                if (twoHand && im.LE) {
                    auto off = im.LE;
                    im.LE = nullptr;
                    off->equiped = false;
                    if (off->img)
                        if (DisplayObject* parent = off->img->parent()) parent->removeChild(off->img.get());
                    list.push_back(off);
                    ++im.itemCount;
                }
                // Must follow takePlace, which copies the position of this same picture before it
                // moves to the equipment place.
                wear(im, self);
                im.RE = self;
            }
        } else if (slot == "LE") {
            if (type != "shiv" || force || learnt(c, "Dual Wield")) {
                if (auto old = im.LE) {
                    takePlace(old, list[pos], picture);
                } else if (im.RE && im.RE->twoHand) {
                    // The same rule from the other side: the two-hander goes into the vacated
                    // place, the main hand stays empty and the count does not change.
                    auto main = im.RE;
                    im.RE = nullptr;
                    takePlace(main, list[pos], picture);
                } else {
                    list[pos] = nullptr;
                    --im.itemCount;
                }
                wear(im, self);
                im.LE = self;
            }
        } else if (slot == "BE") {
            // Body armour has no talent rule and conflicts with neither hand, so it is a plain
            // swap or a move into an empty place.
            if (auto old = im.BE) {
                takePlace(old, list[pos], picture);
            } else {
                list[pos] = nullptr;
                --im.itemCount;
            }
            wear(im, self);
            im.BE = self;
            // The award may save the game: the move above is complete before it.
            if (const char* key = ChestAchievement(level, rarity); key && mgr.amgr) mgr.amgr->AddAch(key);
        }
    }
    // Stats and layout follow even when a rule refused the item or it was not in the inventory.
    c.UpdateStats();
    c.imgr->UpdateItemDisplay();
}

}  // namespace tv
