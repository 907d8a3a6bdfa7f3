#pragma once
// The character's possessions: the three worn items, the inventory and the bank. It lays the inventory out on
// the overlay's item panel and the bank on the bank dialog, takes new items in with stacking and a capacity
// limit, shows an item's tip with its rarity colour and, in the shop, its price, hands food to a starting rest,
// re-makes heirlooms at each level-up, and turns its lists into save records and back.
//
// An item leaves a list lazily: it is marked `remove` (inventory) or `removeBank` (bank) and stays in the list
// until the list is laid out again. Entries are told apart by identity, never by value.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Value.h"

namespace tv {

class Main;
class Char;
class Item;

class ItemMgr {
public:
    explicit ItemMgr(Char& c);
    ItemMgr(const ItemMgr&) = delete;
    ItemMgr& operator=(const ItemMgr&) = delete;

    std::shared_ptr<Item> RE, LE, BE;  // main hand, off hand, body; a worn item is in no list
    std::shared_ptr<Item> cSlot;        // the item picked in the shop's confirm tab
    std::shared_ptr<Item> destroyItem;  // the item chosen for destruction
    int32_t itemCount = 0;              // items in the inventory list
    int32_t itemMax = 3;                // inventory capacity: 3 + bag slots
    Main& mgr;
    Char& char_;
    std::vector<std::shared_ptr<Item>> itemList;  // the inventory, in slot order; a place may be empty mid-change
    std::vector<std::shared_ptr<Item>> bankList;  // the bank, in slot order
    std::vector<DisplayPtr> slotList;             // the item panel's places s1 to s9
    std::vector<DisplayPtr> bankSlotList;         // the bank dialog's places in use
    DisplayPtr itemPanel;                          // the overlay's item panel

    // Reading the save record's lists (an array of item records) and writing them. A record that cannot be
    // made into an item is skipped with "LOAD ERROR" in the debug log; reading goes on with the next one.
    void LoadItems(const Value& records);
    void LoadBank(const Value& records);
    std::shared_ptr<Array> SaveItems() const;
    std::shared_ptr<Array> SaveBank() const;
    // One saved worn item: read, put into the inventory list and equipped from there (`force` for the hands).
    // An unreadable record logs "LOAD ERROR" and answers false.
    bool LoadEquipped(const Value& record, bool force);

    // Re-makes every heirloom of the inventory, the bank and the main hand at the character's level.
    void LevelHeirloom();
    // Takes an item in: a stacking item joins the first stack of its shown name by one unit, even when the
    // inventory is full; anything else is appended while there is room and dropped otherwise. Does not lay out.
    void AddItem(const std::shared_ptr<Item>& item);
    void UpdateItemDisplay();
    void UpdateBankDisplay();
    void ItemOver(const std::shared_ptr<Item>& item);
    void ItemOut(const std::shared_ptr<Item>& item);
    void ItemClick(const std::shared_ptr<Item>& item);
    void ItemDblClick(const std::shared_ptr<Item>& item);
    // The shop's confirm tab: carries out the pick in `cSlot` (a sale, a purchase into the inventory or a
    // service), or returns the picked item to where it came from. A purchase that cannot be paid or stored
    // is cancelled without a message.
    void MarketConfirm(const PointerEvent& e = {});
    void MarketCancel(const PointerEvent& e = {});
    // The destroy panel: an inventory item clicked with the control key held, away from the shop, the bank
    // and the mailbox, is chosen for destruction and the panel shown.
    void DestroyDone(const PointerEvent& e = {});
    void DestroyConfirm(const PointerEvent& e = {});
    // Uses one unit of food from the inventory at the start of a rest: 2 for meat, 1 for bread, 0 for none.
    int32_t UseFood();

    // The item panel's place of a worn item ("RE", "LE", "BE").
    DisplayPtr SlotClip(const std::string& slot) const;
    // Places in the inventory and in the bank: 3 + bag slots.
    int32_t Capacity() const;
    // The first inventory entry with that shown name, or none.
    std::shared_ptr<Item> StackOf(const std::string& dname) const;

private:
    void pick(const std::shared_ptr<Item>& item);
    void bankToInventory(const std::shared_ptr<Item>& item);
    void inventoryToBank(const std::shared_ptr<Item>& item);
    void craftFromPattern(const std::shared_ptr<Item>& pattern);
    void craftArmour(const std::shared_ptr<Item>& offer);
    void chooseForDestruction(const std::shared_ptr<Item>& item);
    // The mailbox: taking the item lying in it, and sending an inventory item in its place.
    void takeMail(const std::shared_ptr<Item>& item);
    void sendMail(const std::shared_ptr<Item>& item);
    // The mailbox item joins the inventory and leaves the mail panel.
    void receive(const std::shared_ptr<Item>& item);
    // A service offer bought: its effect on the character and what the offer turns into.
    void serve(const std::shared_ptr<Item>& offer);
    // Takes `amount` units from the first inventory stack of the material that holds at least that many.
    bool useMaterial(const std::string& material, int32_t amount);
    bool inInventory(const Item& item) const;
    void joinOrAppend(const std::shared_ptr<Item>& item, int32_t units);
    DisplayObject* tipField() const;

    // The pictures a redrawn panel keeps, reused: the inventory is redrawn at every kill.
    std::vector<DisplayObject*> keep_;
};

}  // namespace tv
