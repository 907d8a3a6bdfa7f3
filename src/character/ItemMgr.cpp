#include "character/ItemMgr.h"

#include <algorithm>

#include "character/Char.h"
#include "character/Item.h"
#include "character/StateMgr.h"
#include "platform/DebugLog.h"
#include "platform/Numbers.h"
#include "shell/Main.h"

namespace tv {

namespace {

// The character's application, whether the fighter holds it by reference or by pointer.
[[maybe_unused]] Main& mainOf(Main& m) { return m; }
[[maybe_unused]] Main& mainOf(Main* m) { return *m; }

bool isPattern(const std::string& dname) {
    return dname == "Devilsaur Armor Pattern" || dname == "Freezing Armor Pattern" || dname == "Arcanite Armor Pattern";
}

// Takes the pictures of items that are no longer shown here off a holder: pictures of items that left the
// list, and the old pictures of re-made items.
void clearStalePictures(DisplayObject& holder, const std::vector<DisplayObject*>& keep) {
    std::vector<DisplayPtr> stale;
    for (const auto& c : holder.children())
        if (c->prop<bool>("itemPicture") && std::find(keep.begin(), keep.end(), c.get()) == keep.end())
            stale.push_back(c);
    for (const auto& c : stale) holder.removeChild(c);
}

// Closes a list up: empty places and the items marked to leave go.
template <class Marked>
void closeUp(std::vector<std::shared_ptr<Item>>& list, Marked marked) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::shared_ptr<Item>& it) { return !it || marked(*it); }),
               list.end());
}

std::shared_ptr<Record> listRecord(const Item& it) {
    auto r = makeRecord();
    r->set("type", Value(it.type));
    r->set("level", Value(it.level));
    r->set("rarity", Value(it.rarity));
    r->set("count", Value(it.count));
    r->set("heirloom", Value(it.heirloom));
    return r;
}

}  // namespace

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
            s = std::make_shared<DisplayObject>();
        }
        if (n >= 4) s->visible = false;
        slotList.push_back(s);
    }
}

int32_t ItemMgr::Capacity() const { return addSat(3, char_.extrainventory); }

DisplayPtr ItemMgr::SlotClip(const std::string& slot) const {
    DisplayPtr c = itemPanel->child(slot);
    return c ? c : std::make_shared<DisplayObject>();
}

std::shared_ptr<Item> ItemMgr::StackOf(const std::string& dname) const {
    for (const auto& it : itemList)
        if (it && !it->remove && it->dname == dname) return it;
    return nullptr;
}

void ItemMgr::joinOrAppend(const std::shared_ptr<Item>& item, int32_t units) {
    if (!item) return;
    if (item->stacks)
        if (auto stack = StackOf(item->dname)) {
            stack->count = addSat(stack->count, units);
            return;
        }
    if (itemCount < itemMax) {
        itemList.push_back(item);
        ++itemCount;
    }
}

void ItemMgr::AddItem(const std::shared_ptr<Item>& item) { joinOrAppend(item, 1); }

void ItemMgr::UpdateItemDisplay() {
    itemMax = Capacity();
    for (int n = 4; n <= 9; ++n)
        if (char_.extrainventory >= n - 3) slotList[n - 1]->visible = true;
    closeUp(itemList, [](const Item& it) { return it.remove; });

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
    itemCount = static_cast<int32_t>(itemList.size());
}

void ItemMgr::UpdateBankDisplay() {
    UpdateItemDisplay();
    closeUp(bankList, [](const Item& it) { return it.removeBank; });
    DisplayPtr dialog = mgr.market;
    if (!dialog) return;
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

void ItemMgr::LoadItems(const Value& records) {
    itemMax = Capacity();
    auto list = records.array();
    if (!list) {
        if (!records.isNone()) debugLog("LOAD ERROR: the inventory is not a list");
        return;
    }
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

std::shared_ptr<Array> ItemMgr::SaveItems() const {
    auto a = makeArray();
    for (const auto& it : itemList)
        if (it && !it->remove) a->push_back(Value(listRecord(*it)));
    return a;
}

std::shared_ptr<Array> ItemMgr::SaveBank() const {
    auto a = makeArray();
    for (const auto& it : bankList)
        if (it && !it->removeBank) a->push_back(Value(listRecord(*it)));
    return a;
}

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
    std::vector<std::shared_ptr<Item>> all = itemList;
    all.insert(all.end(), bankList.begin(), bankList.end());
    if (RE) all.push_back(RE);
    for (const auto& it : all)
        if (it && it->heirloom) it->Activate(char_);
}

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
            UpdateItemDisplay();
            return result;
        }
    }
    return 0;
}

void ItemMgr::ItemClick(const std::shared_ptr<Item>&) {
    // Crafting, mail, shop picks and bank moves answer here once those dialogs stand.
}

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
        char_.expBuff = 72000;
        drink();
    } else if (item->dname == "Flask of Power") {
        char_.powerBuff = 72000;
        drink();
        char_.UpdateStats();
    } else {
        item->Equip();
    }
}

}  // namespace tv
