// The inventory, the bank and the worn items: stacking and capacity, the layout on the item panel and the bank
// dialog, tips with colours and prices, food, heirlooms, and the saved lists with their damaged records.
#include "ItemFixture.h"

using namespace tv;
using tv::testing::Owner;

namespace {

// Builds a record in the form the manager saves: the four fields of the item's own saved form plus
// the count. Tests of damaged records overwrite a field of it or start from an empty record.
std::shared_ptr<Record> rec(const std::string& type, int32_t level, int32_t rarity, int32_t count = 1,
                            bool heirloom = false) {
    auto r = makeRecord();
    r->set("type", Value(type));
    r->set("level", Value(level));
    r->set("rarity", Value(rarity));
    r->set("count", Value(count));
    r->set("heirloom", Value(heirloom));
    return r;
}

Value list(std::initializer_list<Value> items) { return Value(makeArray(Array(items))); }

}  // namespace

TEST_F(Owner, MadeWithThreePlacesOnShow) {
    EXPECT_EQ(im().itemCount, 0);
    // The capacity is 3 plus the character's extrainventory, which is 0 here; two bags give 5.
    EXPECT_EQ(im().itemMax, 3);
    ASSERT_EQ(im().slotList.size(), 9u);
    DisplayObject& panel = p.at("mainScreen/overlay/itemPanel");
    for (int n = 1; n <= 9; ++n) {
        // The places are the panel's own children s1 to s9, not copies, with place n at index n -
        // 1. The list holds nine from the start, and the capacity shows in which of them are
        // visible.
        EXPECT_EQ(im().slotList[n - 1].get(), panel.child("s" + std::to_string(n)).get());
        EXPECT_EQ(im().slotList[n - 1]->visible, n <= 3) << n;
    }
}

TEST_F(Owner, StacksJoinByNameEvenWhenFullOtherDropsAreLost) {
    auto cloth = stackOf("Linen Cloth", 4);
    carry("sword");
    carry("dagger");
    // The inventory must be full here, for the point is that a stack still takes a unit when no
    // place is free.
    ASSERT_EQ(im().itemCount, 3);

    auto drop = make("Linen Cloth", 5, 0);
    drop->count = 7;  // a drop joins by one unit, whatever it carries
    im().AddItem(drop);
    // 4 + 1, not 4 + 7.
    EXPECT_EQ(cloth->count, 5);
    // Neither of these finds a stack to join: the sword is equipment, and no Boar Tusk is carried.
    // With three of three places taken they are dropped without an error, so a caller that must
    // not lose an item has to look for room first.
    im().AddItem(make("sword", 10, 1));
    im().AddItem(make("Boar Tusk", 10, 0));
    im().UpdateItemDisplay();
    EXPECT_EQ(im().itemList.size(), 3u);
    EXPECT_EQ(im().itemCount, 3);

    // Equipment never stacks, even under one name.
    c->extrainventory = 1;
    // The layout works out the capacity anew, so it has to run after extrainventory changes and
    // before the fourth item is added.
    im().UpdateItemDisplay();
    auto sword2 = carry("sword");
    EXPECT_EQ(im().itemList.back(), sword2);
    EXPECT_EQ(im().itemCount, 4);
}

TEST_F(Owner, LayoutPlacesPicturesAndClosesUpLazily) {
    auto a = carry("sword");
    auto b = carry("Boar Tusk", 10, 0);
    auto d = carry("wand");
    DisplayObject& panel = p.at("mainScreen/overlay/itemPanel");
    for (std::size_t n = 0; n < 3; ++n) {
        auto& it = im().itemList[n];
        // The pictures hang on the item panel itself, beside the places, and merely take over
        // their coordinates.
        EXPECT_EQ(it->img->parent(), &panel);
        EXPECT_EQ(it->img->x, im().slotList[n]->x);
        EXPECT_EQ(it->img->y, im().slotList[n]->y);
    }
    // Marked to leave: it stays in the list until the next layout, which closes up the rest.
    b->remove = true;
    panel.removeChild(b->img);
    EXPECT_EQ(im().itemList.size(), 3u);
    im().UpdateItemDisplay();
    ASSERT_EQ(im().itemList.size(), 2u);
    EXPECT_EQ(im().itemList[1], d);
    // The wand was third and moves up to the second place once the marked item is gone, so an
    // index into the list does not outlive a layout.
    EXPECT_EQ(d->img->x, im().slotList[1]->x);
    EXPECT_EQ(im().itemCount, 2);

    // Bags show places and a place once shown stays.
    c->extrainventory = 2;
    im().UpdateItemDisplay();
    EXPECT_EQ(im().itemMax, 5);
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(im().slotList[n - 1]->visible, n <= 5) << n;
    c->extrainventory = 0;
    im().UpdateItemDisplay();
    // Place 5 stays visible although the capacity is back to 3, so visibility cannot be used to
    // tell how much fits.
    EXPECT_TRUE(im().slotList[4]->visible);
    EXPECT_EQ(im().itemMax, 3);
    (void)a;
}

TEST_F(Owner, TipsShowNameCountDescriptionAndColour) {
    struct Case { const char* type; int32_t rarity; bool heirloom; uint32_t colour; } cases[] = {
        {"sword", 1, false, 0x00FF00}, {"sword", 2, false, 0x0066FF}, {"sword", 3, false, 0x6633FF},
        {"sword", 4, false, 0x6633FF}, {"sword", 5, false, 0xFF6600}, {"sword", 1, true, 0xC5A865},
    };
    for (auto cs : cases) {
        auto it = std::make_shared<Item>(game);
        // The heirloom mark is set before InitEquipment, because that call works out the name,
        // text and colour from it.
        it->heirloom = cs.heirloom;
        it->InitEquipment(cs.type, 20, cs.rarity);
        im().ItemOver(it);
        // Rarities 3 and 4 share a colour, and the heirloom colour wins over that of rarity 1.
        EXPECT_EQ(tipColour(), cs.colour) << cs.rarity;
        EXPECT_EQ(tip(), it->dname + "\n" + it->desc);
    }
    // Rarity 0 keeps the colour the field had; a stack shows its count.
    im().ItemOut(nullptr);
    // ItemOut takes a null item; it empties the field and sets it back to white, so the next trash
    // tip does not inherit the last rarity's colour.
    EXPECT_EQ(tip(), "");
    EXPECT_EQ(tipColour(), 0xFFFFFFu);
    auto silk = stackOf("Silk Cloth", 12);
    // This goes by way of the pointer and not by a direct call, so it also checks that the picture
    // got its listeners when the item was taken in. The picture is found under the item's name.
    p.hover(onPanel("Silk Cloth"));  // through the picture
    EXPECT_EQ(tip(), "Silk Cloth x12\nUsed for crafting");
    EXPECT_EQ(tipColour(), 0xFFFFFFu);
    p.out(onPanel("Silk Cloth"));
    EXPECT_EQ(tip(), "");
    (void)silk;
}

TEST_F(Owner, ShopTipsShowThePrice) {
    auto shop = dialog(true);
    DisplayObject& cash = *shop->child("cash");
    auto money = [&] {
        return cash.at("g").text + "g " + cash.at("s").text + "s " + cash.at("c").text + "c " + cash.at("b").text + "b";
    };
    c->level = 10;
    auto bread = make("bread", 10, 1);
    // The sale mark says that the shop offers the item, which makes the tip show the buying price,
    // five times the selling one. The 8000 copper are 80 silver, at 100 copper to the silver.
    bread->sale = true;
    im().ItemOver(bread);
    EXPECT_EQ(money(), "0g 80s 0c 0b");  // 5 x 80 x 20 copper

    auto wool = stackOf("Wool Cloth", 15, 12);
    // The value is set by hand because the one from the catalogue depends on a random draw. 15 x
    // 1834 is 27510 copper, that is 2 gold, 75 silver and 10 copper.
    wool->sellVal = 1834;
    im().ItemOver(wool);
    EXPECT_EQ(money(), "2g 75s 10c 0b");  // what selling pays: 15 x 1834

    c->level = 85;
    auto heroic = make("sword", 85, 4);
    heroic->sale = true;
    im().ItemOver(heroic);
    // A heroic item has a price in badges and a sale value of 0, so the coin fields show 0 and the
    // badge field 30.
    EXPECT_EQ(money(), "0g 0s 0c 30b");
    heroic->sale = false;  // the player's own badge item sells for nothing
    im().ItemOver(heroic);
    EXPECT_EQ(money(), "0g 0s 0c 0b");

    // A bank dialog has no money field: no price, no harm.
    game.overlay->removeChild(shop);
    dialog(false);
    im().ItemOver(bread);
    // The removed shop dialog is kept alive by its pointer, so its fields can still be read. They
    // keep the zeros of the sword; the bread would have written 80 silver had the tip still
    // reached them.
    EXPECT_EQ(money(), "0g 0s 0c 0b");
}

TEST_F(Owner, FoodMeatBeforeBreadOneUnitPerRest) {
    // UseFood tells by its result what was eaten: 0 for nothing, 1 for bread, 2 for meat.
    EXPECT_EQ(im().UseFood(), 0);
    auto bread = make("bread", 10, 1);
    bread->count = 5;
    // The bread goes in first, so that taking the meat first cannot be put down to the order of
    // the list.
    im().AddItem(bread);
    auto meat = make("meat", 10, 1);
    meat->count = 2;
    im().AddItem(meat);
    im().UpdateItemDisplay();
    // The picture is kept in a variable so that its parent can be checked after the stack has left
    // the inventory.
    auto meatPicture = meat->img;

    EXPECT_EQ(im().UseFood(), 2);
    EXPECT_EQ(meat->count, 1);
    EXPECT_EQ(im().UseFood(), 2);  // the last unit takes the stack out of the inventory
    EXPECT_TRUE(meat->remove);
    EXPECT_EQ(meatPicture->parent(), nullptr);
    ASSERT_EQ(im().itemList.size(), 1u);
    EXPECT_EQ(im().UseFood(), 1);
    EXPECT_EQ(bread->count, 4);

    // Only the inventory's food counts.
    im().itemList.clear();
    // The inventory is empty now and the meat lies in the bank, where a rest does not reach it.
    im().bankList.push_back(make("meat", 10, 1));
    EXPECT_EQ(im().UseFood(), 0);
}

TEST_F(Owner, HeirloomsFollowTheLevelInBankInventoryAndMainHand) {
    c->level = 24;
    auto gift = std::make_shared<Item>(game);
    // The level given here does not matter for an heirloom: once it is taken in, activated and
    // laid out, it stands at the character's level, 24.
    gift->Init("staff", 0, 1);
    gift->heirloom = true;
    im().AddItem(gift);
    gift->Activate(*c);
    im().UpdateItemDisplay();
    EXPECT_EQ(gift->dname, "Heirloom Staff of Intellect");
    EXPECT_EQ(gift->level, 24);
    EXPECT_EQ(gift->rarity, 1);

    auto banked = make("dagger", 1, 1);
    banked->heirloom = true;
    im().bankList.push_back(banked);
    auto offHand = make("book", 1, 1);
    offHand->heirloom = true;
    // The book is put straight into the off hand, without Equip, so that its level can change
    // through LevelHeirloom alone.
    im().LE = offHand;

    c->level = 30;
    im().LevelHeirloom();
    EXPECT_EQ(gift->level, 30);
    // The rarity rises with the level as well: 1 at level 24, 2 at 30 and 3 at 75.
    EXPECT_EQ(gift->rarity, 2);
    // Rarity 2 adds 5 levels to the 30, and a staff gives the curve's value plus 1: 82 + 1.
    EXPECT_EQ(gift->intellect, 83);  // S(35) = 82
    EXPECT_EQ(banked->level, 30);
    EXPECT_EQ(offHand->level, 1);    // the off hand is not looked at

    // The re-made picture answers the pointer; the old one leaves at the next layout.
    auto oldPicture = gift->img;
    c->level = 75;
    im().LevelHeirloom();
    EXPECT_EQ(gift->rarity, 3);
    // Re-making an item replaces its picture object, so a pointer to the old one is stale after
    // LevelHeirloom.
    EXPECT_NE(gift->img, oldPicture);
    im().UpdateItemDisplay();
    EXPECT_EQ(oldPicture->parent(), nullptr);
    EXPECT_EQ(gift->img->parent(), im().itemPanel.get());
    // The new picture starts without listeners, and without them the item could be neither read
    // nor equipped by the player.
    EXPECT_TRUE(gift->img->listens(PointerType::Over));
    EXPECT_TRUE(gift->img->doubleClickEnabled);

    // Worn in the main hand, it is re-made in place at once.
    gift->Equip();
    ASSERT_EQ(im().RE, gift);
    auto worn = gift->img;
    c->level = 80;
    im().LevelHeirloom();
    EXPECT_EQ(gift->level, 80);
    // No layout has run since the re-making. Worn items are not in the list that a layout goes
    // through, so the swap has to happen within LevelHeirloom.
    EXPECT_EQ(worn->parent(), nullptr);
    EXPECT_EQ(gift->img->parent(), im().itemPanel.get());
    EXPECT_EQ(gift->img->x, im().SlotClip("RE")->x);
}

TEST_F(Owner, ShopServicesReadThePlayer) {
    // The next bag costs ten times the last up to the fifth, at 10000000, and the sixth costs five
    // times that. With six bags owned the value is 1000 again, as with none.
    struct Case { int32_t bags; int32_t value; } bags[] = {
        {0, 1000}, {1, 10000}, {2, 100000}, {3, 1000000}, {4, 10000000}, {5, 50000000}, {6, 1000}};
    for (auto b : bags) {
        c->extrainventory = b.bags;
        // A new item is made in each round, because the value is worked out from the player's
        // state at the time of InitEquipment.
        auto bag = std::make_shared<Item>(game);
        bag->InitEquipment("bag", 10, 0);
        EXPECT_EQ(bag->sellVal, b.value) << b.bags;
    }
    // The value is the level squared times a count that falls as tPoints grow: 6 at 5 points,
    // which gives 2400, and 0 at 11. It stays at 0 beyond that, at 15 points, and does not turn
    // negative.
    struct R { int32_t level, points, value; } refunds[] = {{20, 5, 20 * 20 * 6}, {20, 11, 0}, {20, 15, 0}, {5, 0, 0}};
    for (auto r : refunds) {
        c->level = r.level;
        c->tPoints = r.points;
        auto it = std::make_shared<Item>(game);
        it->InitEquipment("respec", r.level, 0);
        EXPECT_EQ(it->sellVal, r.value) << r.level << "/" << r.points;
    }
}

TEST_F(Owner, SavedListsRoundTrip) {
    c->extrainventory = 1;
    im().UpdateItemDisplay();
    auto sword = carry("sword", 40, 3);
    auto cloth = stackOf("Runecloth", 17, 44);
    auto gift = std::make_shared<Item>(game);
    gift->Init("dagger", 0, 1);
    gift->heirloom = true;
    im().AddItem(gift);
    gift->Activate(*c);
    im().bankList.push_back(make("Thorium Ore", 55, 0));
    // Items are put straight into the bank list here, so the count is set on the item itself and
    // no stacks are joined.
    im().bankList.back()->count = 33;
    im().bankList.push_back(make("shield", 50, 2));

    auto items = Value(im().SaveItems());
    auto bank = Value(im().SaveBank());
    ASSERT_EQ(items.array()->size(), 3u);
    const Record& first = *(*items.array())[0].record();
    EXPECT_EQ(first.get("type"), Value("sword"));
    EXPECT_EQ(first.get("level"), Value(40));
    EXPECT_EQ(first.get("rarity"), Value(3));
    EXPECT_EQ(first.get("count"), Value(1));
    EXPECT_EQ(first.get("heirloom"), Value(false));

    auto other = std::make_shared<Char>("Rook", "Orc", "Rogue", "Male", game, true);
    other->level = 60;
    other->extrainventory = 1;
    // Bank and inventory are saved and loaded as two separate lists, and both take the owner's
    // capacity from extrainventory, which is therefore set first.
    other->imgr->LoadBank(bank);
    other->imgr->LoadItems(items);
    ItemMgr& o = *other->imgr;
    ASSERT_EQ(o.itemList.size(), 3u);
    EXPECT_EQ(o.itemCount, 3);
    // The name is not in the record. It is built again from type and rarity, here 3, as are the
    // text and the picture.
    EXPECT_EQ(o.itemList[0]->dname, "Epic Sword of Strength");
    EXPECT_EQ(o.itemList[1]->dname, "Runecloth");
    EXPECT_EQ(o.itemList[1]->count, 17);
    EXPECT_EQ(o.itemList[2]->dname, "Heirloom Dagger of Agility");
    EXPECT_EQ(o.itemList[2]->level, 60);  // re-made at the new owner's level
    // Loaded items belong to the character whose manager loads them, not to the game's current
    // player.
    EXPECT_EQ(o.itemList[2]->char_, other.get());
    ASSERT_EQ(o.bankList.size(), 2u);
    EXPECT_EQ(o.bankList[0]->count, 33);
    EXPECT_EQ(o.bankList[1]->dname, "Superior Shield of Stamina");
    // The arrays are compared by value: saving what was loaded gives the same records in the same
    // order, so repeated saving and loading does not wear the bank down.
    EXPECT_EQ(*o.SaveBank(), *bank.array());
    (void)sword, (void)cloth;
}

TEST_F(Owner, LoadingKeepsToTheCapacity) {
    Value five = list({Value(rec("sword", 10, 1)), Value(rec("dagger", 10, 1)), Value(rec("wand", 10, 1)),
                       Value(rec("staff", 10, 1)), Value(rec("bow", 10, 1))});
    im().LoadItems(five);
    EXPECT_EQ(im().itemCount, 3);
    // The first three records are kept in their order and the rest are left out, so the wand is
    // the last one in.
    EXPECT_EQ(im().itemList.back()->type, "wand");
    im().LoadBank(five);
    // The bank has the same capacity as the inventory but counts its own items: a full inventory
    // takes no place away from it.
    EXPECT_EQ(im().bankList.size(), 3u);

    auto other = std::make_shared<Char>("Rook", "Orc", "Rogue", "Male", game, true);
    // The bags must be known before loading: with 3 + 2 places the five records fit, with 3 the
    // last two would be lost. No layout is needed in between.
    other->extrainventory = 2;
    other->imgr->LoadItems(five);
    other->imgr->LoadBank(five);
    EXPECT_EQ(other->imgr->itemCount, 5);
    EXPECT_EQ(other->imgr->bankList.size(), 5u);
}

TEST_F(Owner, DamagedRecordsAreSkippedAndReadingGoesOn) {
    auto noType = makeRecord();
    noType->set("level", Value(5));
    auto numberType = rec("x", 5, 1);
    numberType->set("type", Value(12));
    // The two good records stand last on purpose. A loader that gave up at the first bad one would
    // leave the list empty.
    Value damaged = list({Value(rec("spoon", 10, 2)),             // no catalogue key
                          Value(rec("Boar Tusk", 10, 0, 3, true)),  // an heirloom that is trash
                          Value(7),                                 // no record at all
                          Value(noType), Value(numberType),
                          Value(rec("sword", 10, 1)), Value(rec("Linen Cloth", 10, 0, 4))});
    im().LoadItems(damaged);
    ASSERT_EQ(im().itemList.size(), 2u);
    EXPECT_EQ(im().itemList[0]->type, "sword");
    EXPECT_EQ(im().itemList[1]->count, 4);
    EXPECT_TRUE(p.logged("LOAD ERROR"));
    auto saved = im().SaveItems();
    EXPECT_EQ(saved->size(), 2u);  // the load's closing save keeps the later items

    im().LoadBank(damaged);
    ASSERT_EQ(im().bankList.size(), 2u);
    EXPECT_EQ(im().bankList[0]->type, "sword");

    // A list that is no list loads nothing.
    auto other = std::make_shared<Char>("Rook", "Orc", "Rogue", "Male", game, true);
    p.log.clear();
    // A string in place of the list must end in a logged error and an empty inventory, not in an
    // exception. The log was cleared just before, so the message is from this load.
    other->imgr->LoadItems(Value("junk"));
    EXPECT_TRUE(other->imgr->itemList.empty());
    EXPECT_TRUE(p.logged("LOAD ERROR"));
}

TEST_F(Owner, SavedStacksOfOneNameJoinWithAllTheirUnits) {
    im().LoadItems(list({Value(rec("Silk Cloth", 25, 0, 12)), Value(rec("sword", 10, 1)),
                         Value(rec("Silk Cloth", 25, 0, 30))}));
    ASSERT_EQ(im().itemList.size(), 2u);
    // 12 + 30: a saved stack brings its whole count, unlike a drop, which adds one unit.
    EXPECT_EQ(im().itemList[0]->count, 42);
    // A count that is no number keeps the catalogue's, one below 1 is a single unit.
    auto odd = rec("bread", 10, 1);
    odd->set("count", Value("many"));
    auto zero = rec("meat", 10, 1, 0);
    // Loading adds to what is there. The list already holds the cloth and the sword, so the bread
    // takes the third and last place.
    im().LoadItems(list({Value(odd), Value(zero)}));
    EXPECT_EQ(im().itemList[2]->count, 20);
    ASSERT_EQ(im().itemList.size(), 3u);  // capacity 3: the meat is beyond it
    c->extrainventory = 1;
    im().LoadItems(list({Value(zero)}));
    // With a fourth place the meat gets in, and its saved count of 0 becomes 1, so no stack
    // without units is carried.
    EXPECT_EQ(im().itemList[3]->count, 1);
}

TEST_F(Owner, SavesSkipEmptyPlacesAndItemsOnTheirWayOut) {
    auto a = carry("sword");
    auto b = carry("dagger");
    im().itemList.insert(im().itemList.begin() + 1, nullptr);  // a place emptied in the middle of an equip
    b->remove = true;
    auto banked = make("wand", 10, 1);
    auto moved = make("staff", 10, 1);
    // The bank has a mark of its own, apart from the remove mark of the inventory.
    moved->removeBank = true;
    im().bankList = {nullptr, banked, moved};
    auto items = im().SaveItems();
    // Of three entries one is a null and one is marked, so the sword alone is saved. Code that
    // goes through these lists has to reckon with null entries.
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].record()->get("type"), Value("sword"));
    auto bank = im().SaveBank();
    ASSERT_EQ(bank->size(), 1u);
    EXPECT_EQ((*bank)[0].record()->get("type"), Value("wand"));
    (void)a;
}

TEST_F(Owner, BankDialogShowsItsPlacesAndItems) {
    c->extrainventory = 2;
    // The dialog has to be in place before the bank is laid out, because its children s1 to s9
    // become the bank's places.
    auto d = dialog(false);
    im().bankList = {make("sword", 10, 1), make("Wool Cloth", 12, 0), make("wand", 10, 1)};
    im().bankList[1]->removeBank = true;
    im().UpdateBankDisplay();
    // This list holds the usable places, 3 + 2, whereas the inventory's list holds all nine
    // whatever the capacity.
    EXPECT_EQ(im().bankSlotList.size(), 5u);
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(d->child("s" + std::to_string(n))->visible, n <= 5) << n;
    ASSERT_EQ(im().bankList.size(), 2u);
    EXPECT_EQ(im().bankList[1]->img->parent(), d.get());
    // The cloth before it was marked to leave, so the wand closes up from the third place to s2,
    // at x 10 + 52 = 62.
    EXPECT_EQ(im().bankList[1]->img->x, d->child("s2")->x);
    EXPECT_EQ(im().itemMax, 5);
}

TEST_F(Owner, WornItemsLoadFromTheirRecords) {
    c->level = 40;
    auto axe = rec("axe", 40, 2);
    EXPECT_TRUE(im().LoadEquipped(Value(axe), true));  // worn even without its talent
    EXPECT_EQ(im().RE->type, "axe");
    auto plate = rec("plate armor", 41, 1);
    // The result is true although the armour is not worn: it tells that the record could be read
    // and the item was kept. Whether it is worn shows in BE.
    EXPECT_TRUE(im().LoadEquipped(Value(plate), false));
    EXPECT_EQ(im().BE, nullptr);  // above the character's level: stays in the inventory
    ASSERT_EQ(im().itemList.size(), 1u);
    EXPECT_EQ(im().itemCount, 1);
    // A worn heirloom is re-made at the character's level and stays an heirloom.
    EXPECT_TRUE(im().LoadEquipped(Value(rec("greatsword", 12, 1, 1, true)), true));
    EXPECT_EQ(im().RE->type, "greatsword");
    EXPECT_TRUE(im().RE->heirloom);
    // The record said level 12 and rarity 1. At the character's level of 40 an heirloom has rarity
    // 2.
    EXPECT_EQ(im().RE->level, 40);
    EXPECT_EQ(im().RE->rarity, 2);
    ASSERT_EQ(im().itemList.size(), 2u);  // the axe it replaced took its place in the inventory
    EXPECT_EQ(im().itemList[1]->type, "axe");
    // The axe is taken out by hand, so a layout follows to bring the count and the pictures into
    // line with the list.
    im().itemList.pop_back();
    im().UpdateItemDisplay();
    EXPECT_FALSE(im().LoadEquipped(Value(rec("spoon", 4, 1)), true));
    EXPECT_TRUE(p.logged("LOAD ERROR"));
    // A refused record adds nothing: the plate armor is still the one item carried.
    EXPECT_EQ(im().itemList.size(), 1u);
}
