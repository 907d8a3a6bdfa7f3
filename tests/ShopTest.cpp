// The shop and the bank: the offers made for the character, the family button, picking, buying, selling,
// the services, moving items between the inventory and the bank, pattern crafting and destroying.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "SteerFixture.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "world/AchMgr.h"

using tv::DisplayPtr;
using tv::Item;

namespace {

// Offers live in the market panel's properties as item1 to item9. A test opens the shop, fetches
// an offer by number, picks it with ItemClick and settles it with MarketConfirm.
struct Shop : tvtest::Steer {
    tv::ItemMgr& im() { return *player().imgr; }

    // A trip to the market (or the bank) made and ended: the panel is on the overlay.
    void open(bool toBank = false) {
        // A failed ASSERT here leaves just this helper and not the calling test, which then goes
        // on without an open panel.
        ASSERT_TRUE(press(toBank ? "actionPanel/bankb" : "actionPanel/marketb"));
        tripTicks(20);
        ASSERT_TRUE(game.market);
        ASSERT_EQ(game.market->parent(), game.overlay.get());
    }
    // A property that was never set and one that holds an empty pointer both come back as null, so
    // a sold offer and one never made look the same to the caller.
    std::shared_ptr<Item> offer(int n) {
        auto* held = game.market->prop<std::shared_ptr<Item>>("item" + std::to_string(n));
        return held ? *held : nullptr;
    }
    tv::DisplayObject& tab() { return game.market->at("ctab"); }
    // The item is put into the list by hand, so itemCount has to be raised with it; the checks for
    // a full inventory compare that count with itemMax. Nothing is merged here: two calls with the
    // same cloth make two entries.
    std::shared_ptr<Item> carry(const std::string& type, int32_t level, int32_t rarity, int32_t count = 1) {
        auto it = std::make_shared<Item>(game);
        it->Init(type, level, rarity);
        it->Activate(player());
        it->count = count;
        im().itemList.push_back(it);
        ++im().itemCount;
        im().UpdateItemDisplay();
        return it;
    }
    void click(const std::shared_ptr<Item>& it) { im().ItemClick(it); }
    void buy(const std::shared_ptr<Item>& it) {
        click(it);
        im().MarketConfirm();
    }
    // An entry marked remove counts as gone even while it is still in the list. The comparison is
    // by object, so another item of the same type does not match.
    bool inInventory(const std::shared_ptr<Item>& it) {
        for (const auto& e : im().itemList)
            if (e == it && !e->remove) return true;
        return false;
    }
    bool earned(const std::string& key) {
        auto* a = game.amgr->Find(key);
        return a && a->done;
    }
};

// A row with a bVal above 0 is paid in badges, and its price column is then not compared.
// Otherwise the price is five times sellVal times count: bread is 80 * 20 * 5 = 8000.
struct OfferRow {
    int n;
    std::string name;
    int32_t sellVal, count, bVal;
    int64_t price;
};

void expectOffers(Shop& s, const std::vector<OfferRow>& rows, int level) {
    for (const OfferRow& r : rows) {
        auto it = s.offer(r.n);
        ASSERT_TRUE(it) << "level " << level << " offer " << r.n;
        EXPECT_EQ(it->dname, r.name) << level << "/" << r.n;
        EXPECT_EQ(it->sellVal, r.sellVal) << level << "/" << r.n;
        EXPECT_EQ(it->count, r.count) << level << "/" << r.n;
        EXPECT_EQ(it->bVal, r.bVal) << level << "/" << r.n;
        if (r.bVal == 0) {
            EXPECT_EQ(it->OfferPrice(), r.price) << level << "/" << r.n;
        }
        EXPECT_TRUE(it->sale);
        // Each offer stands at its place marker, drawn larger, on the overlay.
        DisplayPtr place = s.game.market->child("i" + std::to_string(r.n));
        EXPECT_EQ(it->img->parent(), s.game.overlay.get());
        // The marker is a child of the market panel while the picture hangs on the overlay, so the
        // panel's offset of 390 and 155 has to be added to the marker's position.
        EXPECT_EQ(it->img->x, 390 + place->x);
        EXPECT_EQ(it->img->y, 155 + place->y);
        EXPECT_EQ(it->img->scaleX, 1.5);
        EXPECT_EQ(it->img->scaleY, 1.5);
    }
}

TEST_F(Shop, OffersFollowTheLevel) {
    newChar("Warrior");
    player().SetZone(zone("Goldshire"));
    player().level = 10;
    // The character's single talent point is unspent, so there is nothing to refund and offer 6
    // costs 0.
    player().tPoints = 1;
    open();
    EXPECT_FALSE(tab().visible);
    // The gear's value grows with the level: 202, 303 and 404 per level for sword, axe and plate.
    // At level 10 the sword is worth 2020 and costs 10100.
    expectOffers(*this,
                 {{1, "Sword of Strength", 2020, 1, 0, 10100},
                  {2, "Axe of Strength", 3030, 1, 0, 15150},
                  {3, "Plate Armor", 4040, 1, 0, 20200},
                  {4, "Buy Mount", 200000, 1, 0, 1000000},
                  {5, "Inventory Slot", 1000, 1, 0, 5000},
                  {6, "Refund Talents", 0, 1, 0, 0},
                  {7, "Bread", 80, 20, 0, 8000},
                  {8, "Meat", 200, 20, 0, 20000},
                  {9, "Flask of Knowledge", 12000, 1, 0, 60000}},
                 10);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(offer(n)->rarity, 1);
    // The offers are made when the shop opens, so it has to be closed and opened again before a
    // new level shows in them.
    press("marketPanel/db");

    player().level = 80;
    open();
    EXPECT_EQ(offer(1)->dname, "Superior Sword of Strength");
    EXPECT_EQ(offer(3)->dname, "Superior Plate Armor");
    EXPECT_EQ(offer(2)->sellVal, 303 * 80);
    EXPECT_EQ(offer(1)->rarity, 2);
    press("marketPanel/db");

    player().level = 85;
    open();
    // At 85 the three pieces of gear cost 30, 50 and 50 badges. Their zero prices are placeholders
    // that expectOffers skips, while the flask in place 9 is still paid in money.
    expectOffers(*this,
                 {{1, "Heroic Sword of Strength", 202 * 85, 1, 30, 0},
                  {2, "Heroic Axe of Strength", 303 * 85, 1, 50, 0},
                  {3, "Heroic Plate Armor", 404 * 85, 1, 50, 0},
                  {9, "Flask of Power", 2000000, 1, 0, 10000000}},
                 85);
}

TEST_F(Shop, MountBadgeBagAndRefundOffersReadTheCharacter) {
    player().level = 20;
    player().mountlevel = 4;
    player().extrainventory = 6;
    player().tPoints = 5;
    open();
    // Offer 4 depends on the mounts already owned: with mountlevel 4 no mount is left and a badge
    // takes the place. Six extra places are the limit, so place 5 stays empty.
    EXPECT_EQ(offer(4)->dname, "Heroic Badge");
    EXPECT_EQ(offer(4)->OfferPrice(), 5000000);
    EXPECT_FALSE(offer(5));
    // At level 20 there are 11 talent points. With 5 unspent, 6 have been spent, each costing 100
    // times the level: 100 * 20 * 6 = 12000.
    EXPECT_EQ(offer(6)->OfferPrice(), 100 * 20 * 6);
    press("marketPanel/db");
    // Every point unspent: the refund is free.
    player().tPoints = 11;
    player().mountlevel = 2;
    player().extrainventory = 3;
    open();
    EXPECT_EQ(offer(6)->OfferPrice(), 0);
    EXPECT_EQ(offer(4)->dname, "Buy Flying Mount");
    EXPECT_EQ(offer(5)->sellVal, 1000000);
}

TEST_F(Shop, FamilyButtonCyclesTheFamiliesAndReopensAtOnce) {
    player().level = 10;
    // Setting the family by hand fixes where the cycle starts. There are three families, so the
    // fourth row repeats the first and proves that the button wraps around.
    st().mtype = 0;
    open();
    ASSERT_TRUE(hover("marketPanel/mb"));
    EXPECT_EQ(tip(), "More Items\nDisplay items with other core stats.");
    const char* families[][3] = {{"Sword of Strength", "Axe of Strength", "Plate Armor"},
                                 {"Dagger of Agility", "Hunting Bow", "Leather Armor"},
                                 {"Wand of Intellect", "Staff of Intellect", "Cloth Armor"},
                                 {"Sword of Strength", "Axe of Strength", "Plate Armor"}};
    for (int step = 0; step < 4; ++step) {
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(offer(n)->dname, families[step][n - 1]) << step;
        // Holding the old offer keeps its picture alive after the shop is rebuilt, so its missing
        // parent can be checked.
        std::shared_ptr<Item> old = offer(1);
        ASSERT_TRUE(press("marketPanel/mb"));
        // The old offers left the overlay; the new shop stands there without a trip.
        EXPECT_EQ(old->img->parent(), nullptr);
        ASSERT_TRUE(game.market);
        EXPECT_EQ(game.market->parent(), game.overlay.get());
        EXPECT_EQ(st().mstate, "market");
        EXPECT_TRUE(st().modeLock);
    }
    press("marketPanel/db");
    EXPECT_EQ(st().mstate, "combat");
    EXPECT_FALSE(st().modeLock);
    // Closing took every offer's picture with it.
    for (const auto& c : game.overlay->children()) EXPECT_FALSE(c->prop<bool>("itemPicture")) << c->name;
}

TEST_F(Shop, APickWaitsInTheConfirmTabUnlessCtrlIsHeld) {
    player().level = 10;
    player().cash = 100000;
    open();
    auto sword = offer(1);
    // Hovering shows its price on the shop's money field: 10,100 copper.
    ASSERT_TRUE(p.hover("mainScreen/overlay/" + sword->img->name));
    tv::DisplayObject& cash = game.market->at("cash");
    // The price splits at 10000 and 100: 10100 is 1 * 10000 + 1 * 100 + 0, and the last field
    // stays 0 for an offer paid in money.
    EXPECT_EQ(cash.at("g").text + "/" + cash.at("s").text + "/" + cash.at("c").text + "/" + cash.at("b").text, "1/1/0/0");
    // This release goes through the pointer path to the picture itself, while the click helper
    // used further down calls ItemClick directly.
    ASSERT_TRUE(p.release("mainScreen/overlay/" + sword->img->name));
    EXPECT_EQ(im().cSlot, sword);
    EXPECT_TRUE(tab().visible);
    EXPECT_EQ(tab().at("acttb").text, "Buy?");
    EXPECT_EQ(sword->img->parent(), &tab());
    EXPECT_EQ(sword->img->x, tab().at("cslot").x);
    // A pick costs nothing yet; the money is taken on confirming.
    EXPECT_EQ(player().cash, 100000);
    // A new pick returns the first to its place.
    auto axe = offer(2);
    click(axe);
    EXPECT_EQ(sword->img->parent(), game.overlay.get());
    EXPECT_EQ(sword->img->x, 390 + game.market->at("i1").x);
    EXPECT_EQ(im().cSlot, axe);
    ASSERT_TRUE(press("marketPanel/ctab/canb"));
    EXPECT_FALSE(im().cSlot);
    EXPECT_FALSE(tab().visible);
    EXPECT_EQ(axe->img->parent(), game.overlay.get());

    // With the control key held the click buys at once.
    game.ctrlDown = true;
    click(sword);
    EXPECT_TRUE(inInventory(sword));
    EXPECT_FALSE(sword->sale);
    EXPECT_EQ(player().cash, 100000 - 5 * 2020);
    // Gear is sold once: the bought sword leaves its offer place empty, and its picture moves to
    // the item panel at normal size.
    EXPECT_FALSE(offer(1));
    EXPECT_FALSE(tab().visible);
    EXPECT_EQ(sword->img->parent(), game.overlay->child("itemPanel").get());
    EXPECT_EQ(sword->img->scaleX, 1);
}

TEST_F(Shop, PurchasesThatCannotBePaidOrStoredAreCancelled) {
    player().level = 10;
    player().cash = 10099;  // one short of the sword
    open();
    auto sword = offer(1);
    click(sword);
    ASSERT_TRUE(press("marketPanel/ctab/conb"));
    EXPECT_EQ(player().cash, 10099);
    EXPECT_EQ(offer(1), sword);
    EXPECT_EQ(sword->img->parent(), game.overlay.get());
    EXPECT_FALSE(im().cSlot);
    // The money is there, the inventory full.
    player().cash = 1000000;
    // Three separate entries of the same cloth fill the three places a character has without extra
    // bags.
    for (int i = 0; i < 3; ++i) carry("Wool Cloth", 20, 0);
    ASSERT_EQ(im().itemCount, im().itemMax);
    buy(sword);
    EXPECT_EQ(player().cash, 1000000);
    EXPECT_EQ(offer(1), sword);
    // Full too for bread without a bread stack.
    buy(offer(7));
    EXPECT_EQ(player().cash, 1000000);
    EXPECT_EQ(im().itemCount, 3);
}

TEST_F(Shop, BreadJoinsAStackAndStaysOnOffer) {
    player().level = 10;
    // 12000 pays for one lot of 20 loaves at 8000 but not for a second, since 4000 is left. The
    // stack grows from 3 to 23 on the first purchase and then stays.
    player().cash = 12000;
    auto stack = carry("bread", 10, 1, 3);
    for (int i = 0; i < 2; ++i) carry("Wool Cloth", 20, 0);  // a full inventory does not matter
    open();
    auto bread = offer(7);
    buy(bread);
    EXPECT_EQ(stack->count, 23);
    EXPECT_EQ(player().cash, 12000 - 5 * 80 * 20);
    EXPECT_EQ(offer(7), bread);
    EXPECT_EQ(bread->img->parent(), game.overlay.get());
    EXPECT_EQ(bread->img->x, 390 + game.market->at("i7").x);
    // Not enough money for a second one.
    buy(bread);
    EXPECT_EQ(stack->count, 23);
    EXPECT_EQ(player().cash, 4000);
}

TEST_F(Shop, HeroicGearIsPaidInBadges) {
    newChar("Warrior");
    player().SetZone(zone("Goldshire"));
    player().level = 85;
    // 30 badges are exactly the sword's cost and short of the axe's 50. With no money at all, the
    // sale also shows that badge gear asks for none.
    player().hBadges = 30;
    player().cash = 0;
    open();
    auto axe = offer(2);  // 50 badges
    buy(axe);
    EXPECT_EQ(player().hBadges, 30);
    EXPECT_EQ(offer(2), axe);
    auto sword = offer(1);
    buy(sword);
    EXPECT_EQ(player().hBadges, 0);
    EXPECT_EQ(player().cash, 0);
    EXPECT_TRUE(inInventory(sword));
}

TEST_F(Shop, MountsInOneVisitThenBadges) {
    player().level = 10;
    player().cash = 100000000;
    open();
    // Each step holds the mount level after a purchase and the offer that then takes the place, so
    // its price is what the following step pays.
    struct Step {
        int32_t mount;
        std::string next;
        int64_t price;
    };
    const Step steps[] = {{1, "Buy Epic Mount", 5000000},
                          {2, "Buy Flying Mount", 10000000},
                          {3, "Buy Epic Flying Mount", 25000000},
                          {4, "Heroic Badge", 5000000}};
    // The first payment is the plain mount's 1000000, and each later one is the price read in the
    // step before: 1000000 + 5000000 + 10000000 + 25000000 = 41000000 over the four steps.
    int64_t paid = 0, pricePaid = 1000000;
    for (const Step& s : steps) {
        buy(offer(4));
        paid += pricePaid;
        EXPECT_EQ(player().mountlevel, s.mount);
        EXPECT_EQ(player().cash, 100000000 - paid);
        auto now = offer(4);
        EXPECT_EQ(now->dname, s.next);
        EXPECT_EQ(now->OfferPrice(), s.price);
        // The renewed offer stands at its place, larger, and answers the pointer.
        EXPECT_EQ(now->img->parent(), game.overlay.get());
        EXPECT_EQ(now->img->x, 390 + game.market->at("i4").x);
        EXPECT_EQ(now->img->scaleX, 1.5);
        if (s.mount == 1) {
            EXPECT_TRUE(earned("Purchase a mount"));
        }
        pricePaid = s.price;
    }
    EXPECT_EQ(offer(4)->desc, "Used to purchase powerful equipment");
    // The renewed offer is picked through its own picture, which fails if the replacement was
    // never wired to the pointer.
    ASSERT_TRUE(p.release("mainScreen/overlay/" + offer(4)->img->name));
    im().MarketConfirm();
    EXPECT_EQ(player().hBadges, 1);
    buy(offer(4));
    EXPECT_EQ(player().hBadges, 2);
    EXPECT_EQ(player().mountlevel, 4);
    // Too little money: nothing changes.
    player().cash = 4999999;
    buy(offer(4));
    EXPECT_EQ(player().hBadges, 2);
    EXPECT_EQ(player().cash, 4999999);
}

TEST_F(Shop, BagsAddPlacesUpToSix) {
    player().level = 10;
    player().extrainventory = 4;
    // The sum is close to the top of a signed 32-bit number, 2147483647, and still fits. It pays
    // for both bags, 50000000 and 250000000, with 1700000000 left.
    player().cash = 2000000000;
    open();
    buy(offer(5));
    EXPECT_EQ(player().extrainventory, 5);
    EXPECT_EQ(offer(5)->sellVal, 50000000);
    // Three basic places and five bags make 8.
    EXPECT_EQ(im().itemMax, 8);
    EXPECT_FALSE(earned("Purchase all bag slots"));
    buy(offer(5));
    EXPECT_EQ(player().extrainventory, 6);
    EXPECT_TRUE(earned("Purchase all bag slots"));
    EXPECT_EQ(offer(5)->sellVal, 100000000);
    const int32_t cash = player().cash;
    EXPECT_EQ(cash, 2000000000 - 50000000 - 250000000);
    // The place still shows an offer after the sixth bag, but buying it changes nothing. Its price
    // of 500000000 could be paid from the 1700000000 left, so it is the limit and not the money
    // that stops the purchase.
    buy(offer(5));
    EXPECT_EQ(player().extrainventory, 6);
    EXPECT_EQ(player().cash, cash);
}

TEST_F(Shop, SellingWornAndCarriedItems) {
    newChar("Warrior");
    player().SetZone(zone("Goldshire"));
    player().level = 10;
    auto sword = carry("sword", 10, 1);
    sword->Equip();
    ASSERT_EQ(im().RE, sword);
    // The strength with the sword worn is noted, because selling a worn item must also take its
    // bonus away.
    const double strength = player().strength;
    auto cloth = carry("Wool Cloth", 20, 0, 15);
    player().cash = 0;
    open();
    click(sword);
    EXPECT_EQ(tab().at("acttb").text, "Sell?");
    im().MarketConfirm();
    EXPECT_FALSE(im().RE);
    EXPECT_FALSE(sword->equiped);
    // Selling pays the plain sellVal, a fifth of what the shop asks. A stack pays for each piece,
    // so the 15 cloths below bring 15 times their value.
    EXPECT_EQ(player().cash, sword->sellVal);
    EXPECT_LT(player().strength, strength);
    click(cloth);
    im().MarketConfirm();
    EXPECT_FALSE(inInventory(cloth));
    EXPECT_EQ(player().cash, sword->sellVal + 15 * cloth->sellVal);
}

TEST_F(Shop, CancelledOrLeftPicksGoBackWhereTheyCame) {
    newChar("Warrior");
    player().SetZone(zone("Goldshire"));
    player().level = 10;
    auto sword = carry("sword", 10, 1);
    sword->Equip();
    auto cloth = carry("Wool Cloth", 20, 0, 2);
    const double clothX = cloth->img->x;
    open();
    // A worn item that is picked stays in its slot until the sale is confirmed. Cancelling moves
    // the picture back to the RE place, and the sword is still worn.
    click(sword);
    im().MarketCancel();
    DisplayPtr panel = game.overlay->child("itemPanel");
    EXPECT_EQ(sword->img->parent(), panel.get());
    EXPECT_EQ(sword->img->x, panel->at("RE").x);
    EXPECT_EQ(im().RE, sword);
    // Closing the shop with a pick shown returns it too.
    click(cloth);
    EXPECT_EQ(cloth->img->parent(), &tab());
    // Closing the panel has to settle a waiting pick too; otherwise the picture would remain in a
    // tab that is gone while the item is still owned.
    press("marketPanel/db");
    EXPECT_EQ(cloth->img->parent(), panel.get());
    EXPECT_EQ(cloth->img->x, clothX);
    EXPECT_FALSE(im().cSlot);
    EXPECT_TRUE(inInventory(cloth));
}

TEST_F(Shop, BankMovesWithStacksAndRoomLimits) {
    newChar("Warrior");
    player().SetZone(zone("Goldshire"));
    player().level = 10;
    auto sword = carry("sword", 10, 1);
    sword->Equip();
    auto cloth = carry("Wool Cloth", 20, 0, 4);
    auto axe = carry("axe", 10, 1);
    open(true);
    // A worn item stays put.
    click(sword);
    EXPECT_EQ(im().RE, sword);
    EXPECT_TRUE(im().bankList.empty());
    // Into the bank and out again.
    click(axe);
    ASSERT_EQ(im().bankList.size(), 1u);
    EXPECT_FALSE(inInventory(axe));
    EXPECT_EQ(axe->img->parent(), game.market.get());
    // Banked pictures are children of the panel itself, so the marker's x is used without the 390
    // that shop offers need.
    EXPECT_EQ(axe->img->x, game.market->at("s1").x);
    click(axe);
    EXPECT_TRUE(inInventory(axe));
    EXPECT_TRUE(im().bankList.empty());
    EXPECT_EQ(axe->img->parent(), game.overlay->child("itemPanel").get());
    // A stack joins the bank's stack of its name.
    click(cloth);
    auto more = carry("Wool Cloth", 20, 0, 3);
    click(more);
    ASSERT_EQ(im().bankList.size(), 1u);
    EXPECT_EQ(im().bankList[0], cloth);
    // The stack already in the bank takes the pieces, 4 + 3 = 7, and stays the same object; the
    // one that was clicked goes away.
    EXPECT_EQ(cloth->count, 7);
    EXPECT_FALSE(inInventory(more));
    // And back out into an inventory stack of its name, even with the inventory full.
    auto third = carry("Wool Cloth", 20, 0, 1);
    carry("sword", 10, 1);
    ASSERT_EQ(im().itemCount, im().itemMax);
    click(cloth);
    EXPECT_EQ(third->count, 8);
    EXPECT_TRUE(im().bankList.empty());
    // A full bank (3 places) takes nothing more; a full inventory nothing out.
    for (const char* t : {"axe", "dagger", "wand"}) {
        // The bank is filled by hand, past the checks of a click, so its display has to be
        // refreshed before the next one.
        auto it = std::make_shared<Item>(game);
        it->Init(t, 10, 1);
        it->Activate(player());
        im().bankList.push_back(it);
    }
    im().UpdateBankDisplay();
    click(axe);
    EXPECT_TRUE(inInventory(axe));
    EXPECT_EQ(im().bankList.size(), 3u);
    auto banked = im().bankList[0];
    click(banked);
    EXPECT_EQ(im().bankList.size(), 3u);
    EXPECT_FALSE(inInventory(banked));
}

TEST_F(Shop, PatternsTurnIntoArmourWithExactlyTheirMaterial) {
    player().level = 85;
    auto pattern = carry("devilsaur armor pattern", 85, 5);
    // 999 is one short of the 1000 that a pattern takes. The count is raised to exactly 1000
    // below, which uses up the stack and removes it.
    auto leather = carry("Devilsaur Leather", 60, 0, 999);
    // A double click does nothing, and neither does a single one with too little material.
    im().ItemDblClick(pattern);
    click(pattern);
    EXPECT_EQ(pattern->dname, "Devilsaur Armor Pattern");
    EXPECT_EQ(leather->count, 999);
    leather->count = 1000;
    const double x = pattern->img->x;
    click(pattern);
    EXPECT_EQ(pattern->type, "devilsaur armor");
    EXPECT_EQ(pattern->level, 85);
    EXPECT_EQ(pattern->rarity, 5);
    // The pattern is turned into the armour in place: it is the same object, at the same list
    // position and the same spot on the panel.
    EXPECT_EQ(im().itemList[0], pattern);
    EXPECT_EQ(pattern->img->x, x);
    EXPECT_FALSE(inInventory(leather));
    // More than enough needs a free place: a full inventory crafts nothing.
    auto second = carry("devilsaur armor pattern", 85, 5);
    auto plenty = carry("Devilsaur Leather", 60, 0, 2500);
    ASSERT_EQ(im().itemCount, im().itemMax);
    click(second);
    EXPECT_EQ(second->type, "devilsaur armor pattern");
    EXPECT_EQ(plenty->count, 2500);
    // With a free place one click takes exactly one lot.
    player().extrainventory = 1;
    im().UpdateItemDisplay();
    click(second);
    EXPECT_EQ(second->type, "devilsaur armor");
    EXPECT_EQ(plenty->count, 1500);
}

TEST_F(Shop, CtrlClickChoosesAnItemToDestroy) {
    auto cloth = carry("Wool Cloth", 20, 0, 2);
    auto axe = carry("axe", 10, 1);
    // The control key means something else outside the shop: there it picks an item to destroy,
    // while in the shop it buys at once.
    game.ctrlDown = true;
    click(cloth);
    EXPECT_EQ(im().destroyItem, cloth);
    // The panel is shown and hidden by moving it, so its x below or above 800 tells whether it is
    // open.
    EXPECT_LT(game.destroyPanel->x, 800);
    ASSERT_TRUE(press("DestroyPanelAsset/cancelb"));
    EXPECT_GT(game.destroyPanel->x, 800);
    EXPECT_TRUE(inInventory(cloth));
    click(axe);
    // Confirming removes the item chosen last. The cloth from the cancelled first choice must
    // survive it.
    ASSERT_TRUE(press("DestroyPanelAsset/confirmb"));
    EXPECT_FALSE(inInventory(axe));
    EXPECT_EQ(axe->img->parent(), nullptr);
    EXPECT_TRUE(inInventory(cloth));
    EXPECT_FALSE(im().destroyItem);
    // Without the control key a click outside the shop does nothing.
    game.ctrlDown = false;
    click(cloth);
    EXPECT_FALSE(im().destroyItem);
}

}  // namespace

namespace {

TEST_F(Shop, EachClassStartsOnItsFamily) {
    const std::pair<const char*, std::array<const char*, 3>> cases[] = {
        {"Warrior", {"Sword of Strength", "Axe of Strength", "Plate Armor"}},
        {"Rogue", {"Dagger of Agility", "Hunting Bow", "Leather Armor"}},
        {"Mage", {"Wand of Intellect", "Staff of Intellect", "Cloth Armor"}},
    };
    for (const auto& [mclass, names] : cases) {
        newChar(mclass);
        player().SetZone(zone("Goldshire"));
        player().level = 10;
        // The earlier class's panel is dropped first, so the offers read below can come just from
        // the calls that follow. Market and OpenMarket are called directly here, in that order, in
        // place of a trip.
        game.market = nullptr;
        st().Market();
        st().OpenMarket();
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(offer(n)->dname, names[n - 1]) << mclass;
        // The offers are counted as well, since a family that failed to fill one of the nine
        // places would not show in the three names.
        int made = 0;
        for (int n = 1; n <= 9; ++n) made += offer(n) ? 1 : 0;
        EXPECT_EQ(made, 9) << mclass;
        st().MarketDone();
    }
}

struct Craft : Shop {
    // The offer is built by hand and put in place item1 of the armour panel, replacing what was
    // there. The craft flag marks it as an offer; it turns false once the piece has been made.
    std::shared_ptr<Item> craftOffer(const std::string& type, int32_t level) {
        auto it = std::make_shared<Item>(game);
        it->InitEquipment(type, level, 1);
        it->craft = true;
        it->Activate(player());
        game.armorPanel->props["item1"] = it;
        game.armorPanel->addChild(it->img);
        return it;
    }
};

TEST_F(Craft, ArmourOffersTakeTheirMaterialByLevelAndStat) {
    player().level = 30;
    player().craftLevel = 21;
    // 14 with a full inventory: no place for the rest of the stack.
    auto cloth = carry("Silk Cloth", 25, 0, 14);
    carry("sword", 10, 1);
    carry("axe", 10, 1);
    auto robe = craftOffer("cloth armor", 21);
    click(robe);
    EXPECT_TRUE(robe->craft);
    EXPECT_EQ(cloth->count, 14);
    // Exactly 13: the stack's place goes to the armour.
    cloth->count = 13;
    click(robe);
    EXPECT_FALSE(robe->craft);
    EXPECT_TRUE(inInventory(robe));
    EXPECT_FALSE(inInventory(cloth));
    // The used-up stack leaves and the armour enters, so the count stays at 3.
    EXPECT_EQ(im().itemCount, 3);
    EXPECT_EQ(player().craftLevel, 22);
    // The panel opens again with fresh offers; the crafted armour is no longer one of them.
    auto* fresh = game.armorPanel->prop<std::shared_ptr<Item>>("item1");
    ASSERT_TRUE(fresh && *fresh);
    EXPECT_NE(*fresh, robe);
    EXPECT_TRUE((*fresh)->craft);
    EXPECT_EQ((*fresh)->level, 23);
    EXPECT_FALSE(earned("Craft a level 85 item"));
}

TEST_F(Craft, LevelEightyFiveLeatherAndPlate) {
    player().level = 85;
    player().craftLevel = 85;
    // The extra places make room for the armour beside the leather that is left over: 70 - 65 = 5.
    player().extrainventory = 3;
    auto leather = carry("Savage Leather", 84, 0, 70);
    auto ore = carry("Elementium Ore", 84, 0, 64);
    auto vest = craftOffer("leather armor", 85);
    click(vest);
    EXPECT_EQ(leather->count, 5);
    EXPECT_TRUE(inInventory(vest));
    EXPECT_TRUE(earned("Craft a level 85 item"));
    EXPECT_EQ(player().craftLevel, 85);  // not above the character's level
    // Plate asks for ore: 64 is one short of 65.
    auto plate = craftOffer("plate armor", 85);
    click(plate);
    // The refused piece keeps its flag and so remains an offer, and no ore is taken.
    EXPECT_TRUE(plate->craft);
    EXPECT_EQ(ore->count, 64);
}

TEST_F(Craft, TheAwardThatCompletesTheCatalogueSavesTheArmourWithWhatItCost) {
    player().level = 85;
    player().craftLevel = 84;
    // Every achievement done but this craft's and the final meta, which its award brings with a save.
    game.amgr->Init();
    auto flags = tv::makeArray(tv::Array(108, tv::Value(true)));
    // Two flags stay false: the crafting award and index 107, the final one. Earning the first
    // then completes the catalogue in the same click.
    for (std::size_t i = 0; i < game.amgr->achs.size(); ++i)
        if (game.amgr->achs[i]->desc == "Craft a level 85 item" || i == 107) (*flags)[i] = tv::Value(false);
    game.amgr->LoadAchs(tv::Value(flags));
    auto leather = carry("Savage Leather", 84, 0, 70);
    auto vest = craftOffer("leather armor", 85);
    // The save happens inside this click, in the middle of crafting. The raised craft level, the
    // leather taken and the new armour must therefore be in place before the award is given, or
    // the record would hold a half-finished trade.
    click(vest);
    ASSERT_TRUE(earned("Complete all other achievements"));
    auto store = p.store.flushed("char1");
    ASSERT_TRUE(store && store->get("char").isRecord());
    auto saved = store->get("char").record();
    EXPECT_EQ(saved->get("craftLevel"), tv::Value(int32_t{85}));
    // -1 cannot be a stack's count, so leather missing from the record is told apart from a wrong
    // number.
    int32_t leatherLeft = -1;
    bool armour = false;
    for (const auto& v : *saved->get("cItems").array()) {
        const auto& r = *v.record();
        if (r.get("type") == tv::Value("Savage Leather")) leatherLeft = *r.get("count").asInt();
        armour = armour || (r.get("type") == tv::Value("leather armor") && r.get("level") == tv::Value(int32_t{85}));
    }
    EXPECT_EQ(leatherLeft, 5);
    EXPECT_TRUE(armour);
}

}  // namespace

namespace {

TEST_F(Shop, TheRefundGivesBackEveryPointAtTheOpeningPrice) {
    player().level = 20;
    // Six points learned and five unspent make the 11 of level 20. The reference stays in use
    // after the purchase to see the talent fall back to 0.
    tv::Talent& t = learn(player().tmgr->talents.at(0)->tname, 6);
    player().tPoints = 5;
    player().cash = 12000;
    open();
    auto refund = offer(6);
    ASSERT_EQ(refund->OfferPrice(), 100 * 20 * 6);
    buy(refund);
    EXPECT_EQ(player().tPoints, 11);
    EXPECT_EQ(t.level, 0);
    EXPECT_EQ(player().cash, 0);
    EXPECT_EQ(offer(6), refund);
    // The price was fixed when the shop opened and is not worked out again, so it still reads
    // 12000 although no point is spent any more.
    EXPECT_EQ(refund->OfferPrice(), 12000);
    // Without the money nothing is refunded.
    t.level = 3;
    // 3 spent and 8 unspent again make 11, but the first refund took the last copper, so neither
    // number may move.
    player().tPoints = 8;
    buy(refund);
    EXPECT_EQ(t.level, 3);
    EXPECT_EQ(player().tPoints, 8);
}

}  // namespace
