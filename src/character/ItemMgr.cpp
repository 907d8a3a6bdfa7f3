/*
 * Keeps a character's possessions in three worn pointers and two lists, and carries out what
 * clicks on them mean. ItemClick is the main entrance: it looks at the item's flags and at which
 * dialog is open, then hands over to crafting, mail, shop, bank or destruction. Removal happens in
 * two steps: a method marks the item and takes its picture off, then UpdateItemDisplay or
 * UpdateBankDisplay drops marked entries, places the remaining pictures and sets itemCount anew.
 * Shop trades run through cSlot, which pick fills and MarketConfirm or MarketCancel empties.
 * Records are read with the bag slots already on the character, since Capacity limits how many are
 * taken.
 */
#include "character/ItemMgr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "character/Char.h"
#include "character/Item.h"
#include "character/StateMgr.h"
#include "platform/DebugLog.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"

namespace tv {

namespace {

// The character's application, whether the fighter holds it by reference or by pointer.
[[maybe_unused]] Main& mainOf(Main& m) { return m; }
[[maybe_unused]] Main& mainOf(Main* m) { return *m; }

// These names must match the recipe table in craftFromPattern. A name listed here but not there
// would make a click do nothing, and ItemDblClick would still refuse to equip the item.
bool isPattern(const std::string& dname) {
    return dname == "Devilsaur Armor Pattern" || dname == "Freezing Armor Pattern" || dname == "Arcanite Armor Pattern";
}

// Takes the pictures of items that are no longer shown here off a holder: pictures of items that left the
// list, and the old pictures of re-made items.
void clearStalePictures(DisplayObject& holder, const std::vector<DisplayObject*>& keep) {
    // The pictures are collected first and removed afterwards, because removeChild changes the
    // child list the first loop walks. Children without the itemPicture mark, such as the places
    // themselves, are left alone.
    std::vector<DisplayPtr> stale;
    for (const auto& c : holder.children())
        if (c->prop<bool>("itemPicture") && std::find(keep.begin(), keep.end(), c.get()) == keep.end())
            stale.push_back(c);
    for (const auto& c : stale) holder.removeChild(c);
}

// Closes a list up: empty places and the items marked to leave go.
template <class Marked>
void closeUp(std::vector<std::shared_ptr<Item>>& list, Marked marked) {
    // After this no entry is null, which lets the layout loops read itemList[n]->img and
    // bankList[n]->img without a check. The order of the remaining items is kept, so later items
    // move up into freed places.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::shared_ptr<Item>& it) { return !it || marked(*it); }),
               list.end());
}

// Only these five values go into a save record. The shown name, description, picture and strength
// are not written, so a reader has to get them from type, level, rarity and the heirloom flag.
std::shared_ptr<Record> listRecord(const Item& it) {
    auto r = makeRecord();
    r->reserve(5);
    r->add("type", Value(it.type));
    r->add("level", Value(it.level));
    r->add("rarity", Value(it.rarity));
    r->add("count", Value(it.count));
    r->add("heirloom", Value(it.heirloom));
    return r;
}

}  // namespace

// Ends with exactly nine non-null entries in slotList, one for each of s1 to s9. UpdateItemDisplay
// relies on this when it indexes slotList[n - 1] without a check.
ItemMgr::ItemMgr(Char& c) : mgr(mainOf(c.mgr)), char_(c) {
    if (mgr.overlay) itemPanel = mgr.overlay->child("itemPanel");
    if (!itemPanel) {
        // Without the overlay the items still need places to be laid out on.
        debugLog("ItemMgr: the overlay has no itemPanel");
        itemPanel = mgr.platform.make("ItemPanelAsset");
    }
    for (int n = 1; n <= 9; ++n) {
        DisplayPtr s = itemPanel->child("s" + std::to_string(n));
        if (!s) {
            debugLog("ItemMgr: the item panel has no s" + std::to_string(n));
            // A bare object stands in for the missing place, so the numbering of the later places
            // does not shift.
            s = std::make_shared<DisplayObject>();
        }
        // Places 4 to 9 belong to bag slots and start hidden; UpdateItemDisplay reveals them once
        // the character has the bags.
        if (n >= 4) s->visible = false;
        slotList.push_back(s);
    }
}

int32_t ItemMgr::Capacity() const { return addSat(3, char_.extrainventory); }

// Answers a detached object for an unknown name, so callers can read x and y without a null check.
DisplayPtr ItemMgr::SlotClip(const std::string& slot) const {
    DisplayPtr c = itemPanel->child(slot);
    return c ? c : std::make_shared<DisplayObject>();
}

// Entries marked for removal are passed over. Units added to one would vanish at the next layout.
std::shared_ptr<Item> ItemMgr::StackOf(const std::string& dname) const {
    for (const auto& it : itemList)
        if (it && !it->remove && it->dname == dname) return it;
    return nullptr;
}

// The units are passed separately because the two callers differ: AddItem adds one, while
// LoadItems adds the record's whole count. They count only when a stack is found; an appended item
// keeps its own count.
void ItemMgr::joinOrAppend(const std::shared_ptr<Item>& item, int32_t units) {
    if (!item) return;
    if (item->stacks)
        if (auto stack = StackOf(item->dname)) {
            stack->count = addSat(stack->count, units);
            return;
        }
    // The room check comes after the stack check, so a full inventory still accepts units for a
    // stack it holds. With no room the item is dropped and the caller is not told.
    if (itemCount < itemMax) {
        itemList.push_back(item);
        ++itemCount;
    }
}

void ItemMgr::AddItem(const std::shared_ptr<Item>& item) { joinOrAppend(item, 1); }

// Brings the list, the pictures and both counters back in line after a change. The capacity is
// read again here, so a bag bought a moment ago counts from this call on.
void ItemMgr::UpdateItemDisplay() {
    itemMax = Capacity();
    // Place n needs n - 3 bag slots: with 2 bags, places 4 and 5 show. The loop only reveals
    // places and never hides one again.
    for (int n = 4; n <= 9; ++n)
        if (char_.extrainventory >= n - 3) slotList[n - 1]->visible = true;
    closeUp(itemList, [](const Item& it) { return it.remove; });

    // Worn items lie in no list but their pictures hang on the same panel, so they are added to
    // the kept ones. Without this each redraw would strip the character's equipment from the
    // panel.
    std::vector<DisplayObject*> keep;
    for (const auto* worn : {&RE, &LE, &BE})
        if (*worn && (*worn)->img) keep.push_back((*worn)->img.get());
    for (std::size_t n = 0; n < itemList.size() && n < slotList.size(); ++n)
        if (itemList[n]->img) keep.push_back(itemList[n]->img.get());
    clearStalePictures(*itemPanel, keep);

    for (std::size_t n = 0; n < itemList.size() && n < slotList.size(); ++n) {
        const DisplayPtr& pic = itemList[n]->img;
        if (!pic) continue;
        pic->x = slotList[n]->x;
        pic->y = slotList[n]->y;
        itemPanel->addChild(pic);
    }
    // Between layouts the counter still includes entries marked for removal, and some methods
    // raise it past itemMax for a moment. Setting it from the closed-up list ends both.
    itemCount = static_cast<int32_t>(itemList.size());
}

// Lays out the inventory first, because a move between inventory and bank changes both lists. The
// bank list is closed up before the dialog is looked for, so marked items leave it even when there
// is no dialog.
void ItemMgr::UpdateBankDisplay() {
    UpdateItemDisplay();
    closeUp(bankList, [](const Item& it) { return it.removeBank; });
    DisplayPtr dialog = mgr.market;
    if (!dialog) return;
    // Rebuilt each time from the places the dialog has and the bags allow. A missing place is left
    // out, so items fill the places that remain without a gap.
    bankSlotList.clear();
    for (int n = 1; n <= 9; ++n) {
        DisplayPtr s = dialog->child("s" + std::to_string(n));
        if (!s) continue;
        bool used = n <= 3 || char_.extrainventory >= n - 3;
        s->visible = used;
        if (used) bankSlotList.push_back(s);
    }
    std::vector<DisplayObject*> keep;
    for (std::size_t n = 0; n < bankList.size() && n < bankSlotList.size(); ++n)
        if (bankList[n]->img) keep.push_back(bankList[n]->img.get());
    clearStalePictures(*dialog, keep);
    for (std::size_t n = 0; n < bankList.size() && n < bankSlotList.size(); ++n) {
        const DisplayPtr& pic = bankList[n]->img;
        if (!pic) continue;
        pic->x = bankSlotList[n]->x;
        pic->y = bankSlotList[n]->y;
        dialog->addChild(pic);
    }
}

// Adds to what is already in the inventory; it does not empty the list first. A value of none is
// an ordinary empty inventory, while any other value that is not a list is logged.
void ItemMgr::LoadItems(const Value& records) {
    itemMax = Capacity();
    auto list = records.array();
    if (!list) {
        if (!records.isNone()) debugLog("LOAD ERROR: the inventory is not a list");
        return;
    }
    // Walks a copy, so the loop stays valid whatever happens to the record's own list while items
    // are being made.
    const Array copy = *list;
    for (const Value& rec : copy) {
        if (itemCount >= itemMax) break;
        auto item = Item::Read(mgr, char_, rec, true);
        if (!item) {
            debugLog("LOAD ERROR: an inventory record that is no item was skipped");
            continue;
        }
        // A saved stack joins an earlier one of its name with all its units.
        joinOrAppend(item, item->count);
    }
}

// Each bank record takes a place of its own, with no joining of stacks as in LoadItems. Records
// beyond the capacity are left unread.
void ItemMgr::LoadBank(const Value& records) {
    auto list = records.array();
    if (!list) {
        if (!records.isNone()) debugLog("LOAD ERROR: the bank is not a list");
        return;
    }
    const Array copy = *list;
    for (const Value& rec : copy) {
        if (static_cast<int64_t>(bankList.size()) >= Capacity()) break;
        auto item = Item::Read(mgr, char_, rec, true);
        if (!item) {
            debugLog("LOAD ERROR: a bank record that is no item was skipped");
            continue;
        }
        bankList.push_back(item);
    }
}

// Skips entries marked for removal, so a save made between marking and layout does not bring back
// an item that is already spent. Worn items are not in this list and need their own records.
std::shared_ptr<Array> ItemMgr::SaveItems() const {
    auto a = makeArray();
    a->reserve(itemList.size());
    for (const auto& it : itemList)
        if (it && !it->remove) a->push_back(Value(listRecord(*it)));
    return a;
}

std::shared_ptr<Array> ItemMgr::SaveBank() const {
    auto a = makeArray();
    a->reserve(bankList.size());
    for (const auto& it : bankList)
        if (it && !it->removeBank) a->push_back(Value(listRecord(*it)));
    return a;
}

// Appends without asking for room, so a full inventory does not stop a worn item from loading.
// True means the record was read; it does not tell whether Equip put the item on.
bool ItemMgr::LoadEquipped(const Value& record, bool force) {
    auto item = Item::Read(mgr, char_, record, false);
    if (!item) {
        debugLog("LOAD ERROR: a worn item record that is no item was skipped");
        return false;
    }
    itemList.push_back(item);
    ++itemCount;
    UpdateItemDisplay();
    item->Equip(force);
    return true;
}

void ItemMgr::LevelHeirloom() {
    // Works on a copied list, so an Activate that touches the inventory or the bank cannot upset
    // the loop.
    std::vector<std::shared_ptr<Item>> all = itemList;
    all.insert(all.end(), bankList.begin(), bankList.end());
    if (RE) all.push_back(RE);
    for (const auto& it : all)
        if (it && it->heirloom) it->Activate(char_);
}

// The pointer is borrowed from the overlay and may be null, so callers use it at once and do not
// store it.
DisplayObject* ItemMgr::tipField() const {
    if (!mgr.overlay) return nullptr;
    return mgr.overlay->child("motb").get();
}

void ItemMgr::ItemOver(const std::shared_ptr<Item>& item) {
    if (!item) return;
    if (DisplayObject* tip = tipField()) {
        if (auto colour = item->TipColour()) tip->textColor = *colour;
        std::string text = item->dname;
        if (item->count > 1) text += " x" + numText(item->count);
        tip->text = text + "\n" + item->desc;
    }
    // The price shows only on the shop's money field; the bank dialog has none.
    if (!mgr.market) return;
    DisplayPtr cash = mgr.market->child("cash");
    if (!cash) return;
    int64_t copper = 0, silver = 0, gold = 0, badges = 0;
    // An item with a badge price shows that price in the badge field when it is on offer, and
    // zeros in the coin fields. Otherwise the price is split into coins: 123456 copper gives 12
    // gold, 34 silver and 56 copper.
    if (item->bVal > 0) {
        badges = item->sale ? item->bVal : 0;
    } else {
        int64_t price = item->sale ? item->OfferPrice() : item->SalePrice();
        copper = price % 100;
        silver = (price / 100) % 100;
        gold = price / 10000;
    }
    cash->at("c").text = numText(static_cast<double>(copper));
    cash->at("s").text = numText(static_cast<double>(silver));
    cash->at("g").text = numText(static_cast<double>(gold));
    cash->at("b").text = numText(static_cast<double>(badges));
}

void ItemMgr::ItemOut(const std::shared_ptr<Item>&) {
    if (DisplayObject* tip = tipField()) {
        tip->textColor = 0xFFFFFF;
        tip->text.clear();
    }
}

// Goes through the whole inventory for meat before it looks for bread, so meat is eaten first
// wherever it lies. A stack of 3 becomes 2, and a last unit leaves the list.
int32_t ItemMgr::UseFood() {
    for (auto [type, result] : {std::pair<const char*, int32_t>{"meat", 2}, {"bread", 1}}) {
        for (const auto& it : itemList) {
            if (!it || it->remove || it->type != type) continue;
            if (it->count > 1) {
                --it->count;
            } else {
                if (it->img)
                    if (DisplayObject* parent = it->img->parent()) parent->removeChild(it->img.get());
                it->remove = true;
            }
            // The layout may erase entries and so invalidate the loop's iterator. That is harmless
            // only because the method returns straight afterwards.
            UpdateItemDisplay();
            return result;
        }
    }
    return 0;
}

namespace {

void detach(const DisplayPtr& o) {
    if (o && o->parent()) o->parent()->removeChild(o.get());
}

// Copper added to the purse, saturating at the purse's limit.
int32_t addCopper(int32_t cash, int64_t copper) {
    // The sum is made in 64 bits before it is clamped: 2147483647 plus 100 stays at 2147483647
    // instead of overflowing. Payments use the same helper with a negative amount.
    int64_t sum = static_cast<int64_t>(cash) + copper;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// The sale value of the next bag slot by the slots now held.
int32_t nextBagValue(int32_t held) {
    static const int32_t values[] = {1000, 10000, 100000, 1000000, 10000000, 50000000, 100000000};
    return values[std::clamp(held, 0, 6)];
}

// Separates goods from services. Whatever answers false here is never stored by MarketConfirm but
// handed to serve for its effect.
bool goesToInventory(const Item& it) {
    return !it.slot.empty() || it.dname == "Bread" || it.dname == "Meat" || it.dname == "Flask of Knowledge" ||
           it.dname == "Flask of Power";
}

}  // namespace

// Compares addresses, so an equal item elsewhere does not count. Worn items, bank items and
// entries marked for removal all answer false.
bool ItemMgr::inInventory(const Item& item) const {
    for (const auto& it : itemList)
        if (it.get() == &item && !it->remove) return true;
    return false;
}

// The order of the tests matters. Craft offers and mailbox items are recognised by their flags
// before any dialog is considered, and an open market dialog goes before the mailbox, patterns and
// destruction.
void ItemMgr::ItemClick(const std::shared_ptr<Item>& item) {
    if (!item) return;
    if (item->craft) {
        craftArmour(item);
        return;
    }
    if (item->ismail) {
        takeMail(item);
        return;
    }
    DisplayPtr dialog = mgr.market;
    if (!dialog || !dialog->parent()) {
        if (char_.stmgr && char_.stmgr->mail) {
            sendMail(item);
            return;
        }
        if (isPattern(item->dname))
            craftFromPattern(item);
        else if (mgr.ctrlDown)
            chooseForDestruction(item);
        return;
    }
    // The shop and the bank share the market dialog; the state manager's bank flag tells which of
    // the two it is.
    if (!(char_.stmgr && char_.stmgr->bank)) {
        pick(item);
        return;
    }
    // The picture's parent tells the side the item lies on: on the dialog it is in the bank,
    // elsewhere it is carried. Worn items cannot go straight into the bank.
    if (item->img && item->img->parent() == dialog.get())
        bankToInventory(item);
    else if (!item->equiped)
        inventoryToBank(item);
}

void ItemMgr::pick(const std::shared_ptr<Item>& item) {
    // An earlier pick is cancelled first. Otherwise its picture would stay in the tab with no
    // pointer left to bring it back.
    if (cSlot) MarketCancel();
    DisplayPtr dialog = mgr.market;
    if (!dialog) return;
    DisplayPtr tab = dialog->child("ctab");
    if (!tab) return;
    cSlot = item;
    tab->at("acttb").text = item->sale ? "Buy?" : "Sell?";
    if (item->img) {
        detach(item->img);
        if (DisplayPtr place = tab->child("cslot")) {
            item->img->x = place->x;
            item->img->y = place->y;
        }
        tab->addChild(item->img);
    }
    tab->visible = true;
    // With the control key held the trade goes through at once, without the confirm button.
    if (mgr.ctrlDown) MarketConfirm();
}

void ItemMgr::MarketConfirm(const PointerEvent&) {
    // A local pointer keeps the item alive and reachable, since MarketCancel clears cSlot along
    // the way.
    std::shared_ptr<Item> item = cSlot;
    if (!item) return;
    detach(item->img);
    if (!item->sale) {
        if (item->equiped) {
            // A worn item is in no list, so clearing its pointer is what removes it. A carried one
            // is marked and leaves with the layout below.
            for (auto* worn : {&RE, &LE, &BE})
                if (*worn == item) *worn = nullptr;
            item->equiped = false;
        } else {
            item->remove = true;
        }
        char_.cash = addCopper(char_.cash, item->SalePrice());
        UpdateItemDisplay();
    } else if (goesToInventory(*item)) {
        const int64_t price = item->OfferPrice();
        std::shared_ptr<Item> stack = (item->dname == "Bread" || item->dname == "Meat") ? StackOf(item->dname) : nullptr;
        const bool byBadges = item->bVal > 0;
        const bool payable = byBadges ? char_.hBadges >= item->bVal : char_.cash >= price;
        // Food joining a stack needs no free place, so this case goes before the room check. The
        // offer itself stays in the shop: only its count is added, and MarketCancel puts its
        // picture back.
        if (stack && char_.cash >= price) {
            stack->count = addSat(stack->count, item->count);
            char_.cash = addCopper(char_.cash, -price);
            MarketCancel();
        } else if (itemCount < itemMax && payable) {
            if (byBadges)
                char_.hBadges -= item->bVal;
            else
                char_.cash = addCopper(char_.cash, -price);
            // The offer object itself becomes the inventory item. Its sale flag has to go, or the
            // next click in the shop would offer to buy it again.
            item->sale = false;
            if (item->img) item->img->scaleX = item->img->scaleY = 1;  // offers are drawn larger than the inventory
            itemList.push_back(item);
            ++itemCount;
            // The dialog gives up its hold on the item. A later MarketCancel places the pictures
            // of all held offers and would otherwise drag this one back to its shop place.
            if (mgr.market)
                for (int n = 1; n <= 9; ++n) {
                    const std::string key = "item" + std::to_string(n);
                    if (auto* held = mgr.market->prop<std::shared_ptr<Item>>(key); held && *held == item)
                        mgr.market->props.erase(key);
                }
            UpdateItemDisplay();
        } else {
            MarketCancel();
        }
    } else {
        // The price is fixed before serve runs, because serve gives a bag offer the value of the
        // next bag. A sellVal of 1000 costs 5000 copper. Six bags are the limit, which with the 3
        // basic places fills all nine.
        const int64_t price = 5 * static_cast<int64_t>(item->sellVal);
        if (char_.cash < price || (item->type == "bag" && char_.extrainventory >= 6)) {
            MarketCancel();
        } else {
            char_.cash = addCopper(char_.cash, -price);
            // The offer may be re-made with a new picture here, so MarketCancel has to follow: it
            // hangs the current picture back on the overlay.
            serve(item);
            MarketCancel();
        }
    }
    cSlot = nullptr;
    if (mgr.market)
        if (DisplayPtr tab = mgr.market->child("ctab")) tab->visible = false;
    char_.UpdateStats();
}

// Applies the effect only; the caller has already checked and taken the payment. Mounts form a
// ladder in which the same offer object turns into the next step, ending as a heroic badge that
// can be bought repeatedly.
void ItemMgr::serve(const std::shared_ptr<Item>& offer) {
    // Keeps the offer's level and marks it as on sale again after the re-making, so that it still
    // counts as the shop's. The picture gets the larger scale of shop offers, which MarketConfirm
    // sets back to 1 for bought goods.
    auto becomes = [&](const char* type) {
        offer->InitEquipment(type, offer->level, 0);
        offer->Activate(char_);
        offer->sale = true;
        if (offer->img) offer->img->scaleX = offer->img->scaleY = 1.5;
    };
    const std::string t = offer->type;
    if (t == "mount") {
        char_.mountlevel = 1;
        if (mgr.amgr) mgr.amgr->AddAch("Purchase a mount");
        becomes("epic mount");
    } else if (t == "epic mount") {
        char_.mountlevel = 2;
        becomes("flying mount");
    } else if (t == "flying mount") {
        char_.mountlevel = 3;
        becomes("epic flying mount");
    } else if (t == "epic flying mount") {
        char_.mountlevel = 4;
        if (mgr.amgr) mgr.amgr->AddAch("Purchase a mount");
        becomes("heroic badge");
    } else if (t == "heroic badge") {
        char_.hBadges += 1;
    } else if (t == "bag") {
        char_.extrainventory = addSat(char_.extrainventory, 1);
        // The count has already been raised, so this is the value of the bag after the one just
        // bought.
        offer->sellVal = nextBagValue(char_.extrainventory);
        if (char_.extrainventory >= 6 && mgr.amgr) mgr.amgr->AddAch("Purchase all bag slots");
    } else if (t == "respec") {
        // Its price was fixed when the shop opened and stays so.
        if (char_.tmgr) char_.tmgr->Respec();
    }
}

// Returns the picked item's picture according to where it belongs: a worn one to its panel place,
// an offer to the overlay, and a carried one through UpdateItemDisplay. With nothing picked it
// just lays out and hides the tab.
void ItemMgr::MarketCancel(const PointerEvent&) {
    std::shared_ptr<Item> item = cSlot;
    DisplayPtr dialog = mgr.market;
    if (item) {
        detach(item->img);
        if (item->img && item->equiped)
            for (auto [worn, clip] : {std::pair{&RE, "RE"}, {&LE, "LE"}, {&BE, "BE"}})
                if (*worn == item) {
                    DisplayPtr place = SlotClip(clip);
                    item->img->x = place->x;
                    item->img->y = place->y;
                    itemPanel->addChild(item->img);
                }
        if (item->sale && dialog) {
            // Offer pictures hang on the overlay and not on the dialog, so the dialog's own
            // position is added to that of the place: a dialog at 100 with a place at 30 gives
            // 130.
            for (int n = 1; n <= 9; ++n) {
                auto* held = dialog->prop<std::shared_ptr<Item>>("item" + std::to_string(n));
                if (!held || !*held || !(*held)->img) continue;
                if (DisplayPtr place = dialog->child("i" + std::to_string(n))) {
                    (*held)->img->x = dialog->x + place->x;
                    (*held)->img->y = dialog->y + place->y;
                }
            }
            if (item->img && mgr.overlay) mgr.overlay->addChild(item->img);
        }
    }
    UpdateItemDisplay();
    cSlot = nullptr;
    if (dialog)
        if (DisplayPtr tab = dialog->child("ctab")) tab->visible = false;
}

// Joining a stack works even in a full inventory. Otherwise the same object enters the inventory
// list and is marked to leave the bank, and for a moment it is in both.
void ItemMgr::bankToInventory(const std::shared_ptr<Item>& item) {
    if (item->stacks)
        if (auto stack = StackOf(item->dname)) {
            stack->count = addSat(stack->count, item->count);
            detach(item->img);
            item->removeBank = true;
            UpdateBankDisplay();
            return;
        }
    if (itemCount >= itemMax) return;
    itemList.push_back(item);
    ++itemCount;
    detach(item->img);
    item->removeBank = true;
    // An item that came from the inventory still carries the mark set by inventoryToBank. Left
    // set, it would make the layout below drop the item from the inventory at once.
    item->remove = false;
    UpdateBankDisplay();
}

void ItemMgr::inventoryToBank(const std::shared_ptr<Item>& item) {
    if (item->stacks)
        for (const auto& stack : bankList)
            if (stack && stack != item && !stack->removeBank && stack->dname == item->dname) {
                stack->count = addSat(stack->count, item->count);
                detach(item->img);
                item->remove = true;
                item->removeBank = false;
                UpdateBankDisplay();
                return;
            }
    // Counts live entries instead of taking the list's size, so one that is marked but not yet
    // cleared away does not use up a place.
    int64_t held = 0;
    for (const auto& it : bankList)
        if (it && !it->removeBank) ++held;
    if (held >= Capacity()) return;
    bankList.push_back(item);
    detach(item->img);
    item->remove = true;
    // Clears the mark left by an earlier trip out of the bank, which would otherwise remove the
    // item from the bank list in the layout that follows.
    item->removeBank = false;
    UpdateBankDisplay();
}

// One stack must cover the whole amount: two stacks of 6 do not pay for 10. On false nothing has
// been spent. The caller does the layout, so a used-up stack stays in the list, marked, until
// then.
bool ItemMgr::useMaterial(const std::string& material, int32_t amount) {
    for (const auto& it : itemList) {
        if (!it || it->remove || it->dname != material || it->count < amount) continue;
        if (it->count > amount) {
            // A partly used stack keeps its place, so the crafted piece needs a free one. A stack
            // used up exactly gives its own place away, so no room is asked for in that case.
            if (itemCount >= itemMax) return false;
            it->count -= amount;
        } else {
            detach(it->img);
            it->remove = true;
        }
        return true;
    }
    return false;
}

void ItemMgr::craftFromPattern(const std::shared_ptr<Item>& pattern) {
    struct Recipe {
        const char *pattern, *material, *armour;
    };
    static const Recipe recipes[] = {
        {"Devilsaur Armor Pattern", "Devilsaur Leather", "devilsaur armor"},
        {"Freezing Armor Pattern", "Fur Clothing Scrap", "freezing armor"},
        {"Arcanite Armor Pattern", "Arcanite Ore", "arcanite armor"},
    };
    for (const Recipe& r : recipes) {
        if (pattern->dname != r.pattern) continue;
        // The pattern is checked first, so one that is not carried costs no material. The pattern
        // object then becomes the armour in its own place in the list, and nothing is appended.
        if (!inInventory(*pattern) || !useMaterial(r.material, 1000)) return;
        detach(pattern->img);
        pattern->InitEquipment(r.armour, 85, 5);
        pattern->Activate(char_);
        UpdateItemDisplay();
        return;
    }
}

// Strength decides for ore before agility is asked for leather, and cloth is the rest. Nothing
// changes until the material has been taken, so every early return leaves the offer as it was.
void ItemMgr::craftArmour(const std::shared_ptr<Item>& offer) {
    const char* kind = offer->strength > 0 ? "ore" : offer->agility > 0 ? "leather" : "cloth";
    std::optional<std::string> material = Item::Material(offer->level, kind);
    if (!material) return;
    const double L = offer->level;
    // Each full ten levels costs 8 units and each level above them 1, less 4: level 85 needs 64 +
    // 5 - 4 = 65 units.
    const int32_t amount = toInt(std::floor(L / 10) * 8 + std::fmod(L, 10) - 4);
    if (!useMaterial(*material, amount)) return;
    detach(offer->img);
    // ItemClick tests this flag first, so a carried piece that kept it would be crafted again at
    // the next click.
    offer->craft = false;
    if (DisplayPtr panel = mgr.armorPanel)
        for (int n = 1; n <= 3; ++n) {
            const std::string key = "item" + std::to_string(n);
            if (auto* held = panel->prop<std::shared_ptr<Item>>(key); held && *held == offer) panel->props.erase(key);
        }
    // No room check is needed here, because useMaterial has either found a free place or given up
    // the stack's own.
    itemList.push_back(offer);
    ++itemCount;
    UpdateItemDisplay();
    if (char_.craftLevel < char_.level) ++char_.craftLevel;
    // Awarded once the armour is carried: when this award completes the last achievement, the save inside
    // it holds the spent materials and the armour together.
    if (offer->level >= 85 && mgr.amgr) mgr.amgr->AddAch("Craft a level 85 item");
    // New offers: the crafting panel closes and opens again.
    if (char_.stmgr) char_.stmgr->ArmorDone();
    mgr.Armor();
}

// Does not check for room; that is up to the callers. The mail flag is cleared because ItemClick
// would otherwise keep treating the carried item as one lying in the mailbox.
void ItemMgr::receive(const std::shared_ptr<Item>& item) {
    itemList.push_back(item);
    ++itemCount;
    item->ismail = false;
    detach(item->img);
    if (DisplayPtr panel = mgr.mailPanel) panel->props.erase("mail");
}

void ItemMgr::takeMail(const std::shared_ptr<Item>& item) {
    StateMgr* st = char_.stmgr.get();
    if (!st || itemCount >= itemMax) return;
    // The mailbox is shared by every character of the device: another may have taken the item meanwhile.
    if (!st->CheckMailExists()) return;
    receive(item);
    UpdateItemDisplay();
    st->MailDone();
}

void ItemMgr::sendMail(const std::shared_ptr<Item>& item) {
    StateMgr* st = char_.stmgr.get();
    // Only a piece of equipment carried in the inventory goes: not a worn one, not an heirloom.
    if (!st || item->equiped || item->heirloom || item->slot.empty() || !inInventory(*item)) return;
    DisplayPtr panel = mgr.mailPanel;
    // What lies in the mailbox comes back in its place; the sent item frees the room it needs.
    if (panel) {
        // The held item is copied out of the panel because receive erases that entry. For the same
        // reason the sent item is entered only afterwards. In a full inventory of 3 the count
        // reaches 4 here and is back at 3 after the layout.
        std::shared_ptr<Item> held;
        if (auto* it = panel->prop<std::shared_ptr<Item>>("mail")) held = *it;
        if (held && st->CheckMailExists()) receive(held);
    }
    if (item->img && item->img->parent() == itemPanel.get()) itemPanel->removeChild(item->img.get());
    item->remove = true;
    if (panel) panel->props["mail"] = item;
    UpdateItemDisplay();
    st->MailDone();
}

// Nothing is destroyed yet. The choice waits in destroyItem for the confirm button, and a second
// choice replaces the first.
void ItemMgr::chooseForDestruction(const std::shared_ptr<Item>& item) {
    DisplayPtr panel = mgr.destroyPanel;
    if (!panel || !inInventory(*item)) return;
    destroyItem = item;
    panel->at("cancelb").on(PointerType::Release, [this](const PointerEvent& e) { DestroyDone(e); });
    panel->at("confirmb").on(PointerType::Release, [this](const PointerEvent& e) { DestroyConfirm(e); });
    if (panel->x > 800) Main::show(*panel);
}

void ItemMgr::DestroyDone(const PointerEvent&) {
    if (DisplayPtr panel = mgr.destroyPanel; panel && panel->x < 1000) Main::hide(*panel);
}

void ItemMgr::DestroyConfirm(const PointerEvent& e) {
    DestroyDone(e);
    std::shared_ptr<Item> item = destroyItem;
    destroyItem = nullptr;
    // The item may have been worn, sold, banked or mailed since it was chosen, so it is looked up
    // again. Clearing destroyItem beforehand makes a second confirm do nothing.
    if (!item || !inInventory(*item)) return;
    if (item->img && item->img->parent() == itemPanel.get()) itemPanel->removeChild(item->img.get());
    item->remove = true;
    UpdateItemDisplay();
}

// Equips the item or drinks a flask, but only away from the shop, the bank and the mailbox, where
// clicks mean trading or sending. Items of rarity 0 or less are ignored.
void ItemMgr::ItemDblClick(const std::shared_ptr<Item>& item) {
    if (!item || item->craft || item->ismail) return;
    if (mgr.market && mgr.market->parent()) return;
    if (char_.stmgr && char_.stmgr->mail) return;
    if (isPattern(item->dname) || item->rarity <= 0) return;
    auto drink = [&] {
        if (item->img)
            if (DisplayObject* parent = item->img->parent()) parent->removeChild(item->img.get());
        item->remove = true;
        UpdateItemDisplay();
    };
    if (item->dname == "Flask of Knowledge") {
        // The buff is set and not added to, so a second flask during a running buff brings it back
        // to 72000 and no higher.
        char_.expBuff = 72000;
        drink();
    } else if (item->dname == "Flask of Power") {
        char_.powerBuff = 72000;
        drink();
        // Comes after powerBuff is set, so the recalculated stats can take it into account.
        char_.UpdateStats();
    } else {
        item->Equip();
    }
}

}  // namespace tv
