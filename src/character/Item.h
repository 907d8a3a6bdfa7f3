#pragma once
// One thing the character can carry, wear, sell or be offered: a weapon, an off-hand piece or body armour,
// trash or a crafting material, an armour pattern, food, a flask, or a shop service. The catalogue turns a
// key, a level and a rarity into the whole item: shown name, picture, slot, stats, sale value, badge price and
// description. Stats and values are never saved: a saved item is only its key, level, rarity and heirloom
// flag, and everything else is made again from those when it is read back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Display.h"
#include "platform/Value.h"

namespace tv {

class Main;
class Char;

class Item : public std::enable_shared_from_this<Item> {
public:
    explicit Item(Main& main);
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // What the item adds to its wearer; whole numbers.
    double agility = 0, strength = 0, intellect = 0, hp = 0;
    int32_t sellVal = 0;  // copper; a shop offer costs five times this per unit
    int32_t level = 0;    // a character must be at least this level to wear it
    int32_t rarity = 0;   // 0 trash, materials and services; 1 common; 2 Superior; 3 Epic; 4 Heroic; 5 Legendary
    std::string dname;    // shown name; stacks join by it
    int32_t count = 1;
    DisplayPtr img;       // the pressable picture; none for a key the catalogue does not know
    std::string slot;     // the item panel's slot clip it fits: "RE", "LE", "BE", or empty
    std::string type;     // catalogue key; for trash and materials the drop name itself
    std::string desc;
    Main& mgr;
    Char* char_ = nullptr;  // the owner, set by Activate
    bool remove = false;      // leaves the inventory list at its next layout
    bool removeBank = false;  // leaves the bank list at its next layout
    bool sale = false;        // a shop offer
    bool equiped = false;     // sits in an equipment slot
    bool twoHand = false;
    bool stacks = false;      // joins a stack of the same shown name
    bool craft = false;       // an offer of the armour-crafting panel
    int32_t bVal = 0;         // price in heroic badges; 0 when paid in money
    bool heirloom = false;    // re-made at the owner's level whenever it is activated
    bool ismail = false;      // the item lying in the mailbox

    // Rarity 0 makes trash or a material, any other rarity runs the catalogue. False when the key is unknown.
    bool Init(const std::string& type, int32_t level, int32_t rarity);
    void InitTrash(const std::string& name, int32_t level);
    // The catalogue; may run again on an existing item, each run making a fresh picture. An unknown key
    // leaves the item without a picture and answers false.
    bool InitEquipment(const std::string& type, int32_t level, int32_t rarity);
    // Re-makes an heirloom for the owner's level. False when the item cannot be made that way.
    bool SetHeirloom();
    // Binds the item to the character (re-making an heirloom) and makes its picture answer the pointer.
    // False when the item ends up without a picture.
    bool Activate(Char& c);
    // Puts the item on from the inventory; `force` waives the talent requirements.
    void Equip(bool force = false);
    // The achievement for wearing body armour of that level and rarity, or none.
    static const char* ChestAchievement(int32_t level, int32_t rarity);

    // The saved form: "type", "level", "rarity", "heirloom".
    std::shared_ptr<Record> Save() const;

    // The base stat of a level on the stat curve.
    static int32_t GetItemStat(int32_t x);

    // The loot roll: the tier draw, then the forced replacement or the minimum-tier redraw, then the kind,
    // then the item's own draw. `forced` and `minimum` are -1 when not given. Returns the drop, or none.
    static std::shared_ptr<Item> Roll(Main& mgr, int32_t level, const std::string& material, int32_t forced,
                                      int32_t minimum);
    // The crafting material of a level band: kind "cloth", "leather" or "ore"; none at 86 and above.
    static std::optional<std::string> Material(int32_t level, const std::string& kind);

    // Whether the catalogue has an entry for the key.
    static bool Known(const std::string& type);

    // Reads a saved item and activates it for the character. `list` reads an inventory or bank entry (by
    // Init, with its count); otherwise a worn item (by InitEquipment). None when the record cannot be made
    // into an item: not a record, no text key, a key the catalogue does not know, an heirloom that cannot be
    // re-made.
    static std::shared_ptr<Item> Read(Main& mgr, Char& c, const Value& record, bool list);

    // What selling pays (sellVal x count) and what a shop offer costs in money (5 x sellVal x count), worked
    // in 64 bits and saturated.
    int64_t SalePrice() const;
    int64_t OfferPrice() const;

    // A crafting material: the mark the loot filter and crafting test.
    bool IsMaterial() const { return desc == "Used for crafting"; }

    // The tip colour of the item: an heirloom's, else its rarity's; none for rarity 0 and below.
    std::optional<uint32_t> TipColour() const;

private:
    void makePicture(const std::string& symbol, const char* label);
    void dropPicture();
    void wirePicture();
    int32_t ownerLevel() const;
    // The player's bag slots, level and unspent talent points, which the bag and refund offers read.
    int32_t playerBags() const;
    int32_t playerLevel() const;
    int32_t playerPoints() const;
};

}  // namespace tv
