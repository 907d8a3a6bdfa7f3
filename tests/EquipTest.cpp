// Putting items on: the level, talent and room rules, what the new item displaces and where it goes, the body
// armour awards, and the double click on an item's picture.
#include <algorithm>

#include "ItemFixture.h"
#include "character/StateMgr.h"

using namespace tv;
using tv::testing::Owner;

namespace {

struct Equip : Owner {
    // An item carried and then put on from the inventory.
    std::shared_ptr<Item> wear(const std::string& type, int32_t level = 10) {
        auto it = carry(type, level);
        it->Equip(true);
        EXPECT_TRUE(it->equiped) << type;
        return it;
    }
    std::vector<std::string> inventory() {
        std::vector<std::string> v;
        for (auto& it : im().itemList) v.push_back(it ? it->type : "-");
        return v;
    }
    using Names = std::vector<std::string>;
};

}  // namespace

TEST_F(Equip, TwoHanderNeedsRoomForTheOffHand) {
    auto sword = wear("sword");
    auto book = wear("book");
    auto staff = carry("staff");
    carry("Boar Tusk", 10, 0);
    auto filler = carry("wand");
    ASSERT_EQ(im().itemCount, im().itemMax);
    auto marker = plant();

    staff->Equip();
    EXPECT_EQ(im().RE, sword);
    EXPECT_EQ(im().LE, book);
    EXPECT_TRUE(laidOut(marker));  // refused, but stats and layout are refreshed
    EXPECT_EQ(inventory(), (Names{"staff", "Boar Tusk", "wand"}));

    filler->remove = true;
    im().UpdateItemDisplay();
    staff->Equip();
    EXPECT_EQ(im().RE, staff);
    EXPECT_EQ(im().LE, nullptr);
    EXPECT_EQ(inventory(), (Names{"sword", "Boar Tusk", "book"}));  // the sword in the staff's place
    EXPECT_FALSE(sword->equiped);
    EXPECT_FALSE(book->equiped);
    EXPECT_TRUE(staff->equiped);
    EXPECT_EQ(im().itemCount, 3);
    EXPECT_EQ(sword->img->x, im().slotList[0]->x);
    EXPECT_EQ(book->img->x, im().slotList[2]->x);
    EXPECT_EQ(book->img->y, im().slotList[2]->y);
    EXPECT_EQ(book->img->parent(), im().itemPanel.get());
    EXPECT_EQ(staff->img->x, im().SlotClip("RE")->x);
    EXPECT_EQ(staff->img->y, im().SlotClip("RE")->y);
}

TEST_F(Equip, BowWithAnEmptyMainHandFreesItsOwnPlace) {
    auto shield = wear("shield");
    auto bow = carry("bow");
    carry("dagger");
    carry("wand");
    ASSERT_EQ(im().itemCount, im().itemMax);
    bow->Equip();
    EXPECT_EQ(im().RE, bow);
    EXPECT_EQ(im().LE, nullptr);
    EXPECT_EQ(inventory(), (Names{"dagger", "wand", "shield"}));
    EXPECT_EQ(im().itemCount, 3);
}

TEST_F(Equip, OffHandSendsATwoHanderBack) {
    auto great = wear("greatsword");
    auto shield = carry("shield");
    carry("wand");
    shield->Equip();
    EXPECT_EQ(im().RE, nullptr);
    EXPECT_EQ(im().LE, shield);
    EXPECT_EQ(inventory(), (Names{"greatsword", "wand"}));
    EXPECT_FALSE(great->equiped);

    // An off hand next to a one-handed main hand leaves it there and frees its place.
    auto sword = wear("sword");
    auto book = carry("book");
    book->Equip();
    EXPECT_EQ(im().RE, sword);
    EXPECT_EQ(im().LE, book);
    EXPECT_EQ(inventory(), (Names{"greatsword", "wand", "shield"}));
}

TEST_F(Equip, TalentsForAxesAndShivs) {
    struct Case {
        const char* type;
        const char* talent;
        bool learnt, force, worn;
    } cases[] = {
        {"axe", "Heavy Weapons", false, false, false}, {"axe", "Heavy Weapons", false, true, true},
        {"axe", "Heavy Weapons", true, false, true},   {"shiv", "Dual Wield", false, false, false},
        {"shiv", "Dual Wield", false, true, true},     {"shiv", "Dual Wield", true, false, true},
    };
    for (auto cs : cases) {
        SCOPED_TRACE(std::string(cs.type) + (cs.learnt ? " learnt" : "") + (cs.force ? " forced" : ""));
        auto ch = std::make_shared<Char>("Kit", "Human", "Rogue", "Male", game, true);
        ch->level = 30;
        if (cs.learnt) learn(cs.talent, ch.get(), 3);
        auto it = std::make_shared<Item>(game);
        it->InitEquipment(cs.type, 30, 1);
        it->Activate(*ch);
        ch->imgr->AddItem(it);
        auto marker = plant(ch->imgr.get());
        it->Equip(cs.force);
        EXPECT_EQ(it->equiped, cs.worn);
        EXPECT_TRUE(laidOut(marker, ch->imgr.get()));
        EXPECT_EQ(ch->imgr->itemList.empty(), cs.worn);
    }
}

TEST_F(Equip, ShivWithDualWieldBesideADaggerOrInPlaceOfATwoHander) {
    learn("Dual Wield");
    auto dagger = wear("dagger");
    auto shiv = carry("shiv", 20);
    shiv->Equip();
    EXPECT_EQ(im().RE, dagger);
    EXPECT_EQ(im().LE, shiv);

    auto staff = carry("staff");
    staff->Equip();  // pushes the shiv out to the end
    EXPECT_EQ(im().RE, staff);
    EXPECT_EQ(inventory(), (Names{"dagger", "shiv"}));
    shiv->Equip();  // and the shiv sends the staff back into its place
    EXPECT_EQ(im().RE, nullptr);
    EXPECT_EQ(im().LE, shiv);
    EXPECT_EQ(inventory(), (Names{"dagger", "staff"}));
}

TEST_F(Equip, AboveTheCharactersLevelNothingHappens) {
    c->level = 11;
    auto it = carry("sword", 12);
    auto marker = plant();
    auto pic = it->img;
    double x = pic->x;
    it->Equip(true);
    EXPECT_FALSE(it->equiped);
    EXPECT_EQ(im().RE, nullptr);
    EXPECT_FALSE(laidOut(marker));  // not even a refresh
    EXPECT_EQ(pic->x, x);
    im().UpdateItemDisplay();
    c->level = 12;
    it->Equip();
    EXPECT_EQ(im().RE, it);
}

TEST_F(Equip, BodyArmourSwapsAndAwardsAtLevel85) {
    struct Case { const char* type; int32_t level, rarity; const char* award; } cases[] = {
        {"plate armor", 85, 1, nullptr},
        {"plate armor", 85, 2, "Equip level 85 Superior chest armor"},
        {"cloth armor", 85, 3, "Equip level 85 Epic chest armor"},
        {"leather armor", 85, 4, "Equip level 85 Heroic chest armor"},
        {"devilsaur armor", 85, 5, "Equip level 85 Legendary chest armor"},
        {"plate armor", 84, 5, nullptr},
    };
    std::shared_ptr<Item> worn;
    for (auto cs : cases) {
        auto body = make(cs.type, cs.level, cs.rarity);
        im().AddItem(body);
        carry("wand");
        int32_t points = game.amgr->achPoints;
        body->Equip();
        EXPECT_EQ(im().BE, body) << cs.type;
        if (cs.award) EXPECT_TRUE(earned(cs.award)) << cs.type;
        else EXPECT_EQ(game.amgr->achPoints, points) << cs.type;
        // The armour worn before takes the new one's place in the inventory.
        if (worn) {
            EXPECT_EQ(im().itemList[im().itemList.size() - 2], worn) << cs.type;
        }
        worn = body;
        im().itemList.clear();
        im().UpdateItemDisplay();
    }
}

TEST_F(Equip, ItemsNotInTheInventoryOnlyRefresh) {
    auto banked = make("sword", 10, 1);
    im().bankList.push_back(banked);
    auto marker = plant();
    banked->Equip();
    EXPECT_FALSE(banked->equiped);
    EXPECT_EQ(im().RE, nullptr);
    EXPECT_TRUE(laidOut(marker));

    auto trash = carry("Boar Tusk", 10, 0);  // no slot: nothing changes
    trash->Equip();
    EXPECT_EQ(inventory(), (Names{"Boar Tusk"}));

    auto loose = std::make_shared<Item>(game);  // never activated: no owner to equip
    loose->InitEquipment("sword", 1, 1);
    marker = plant();
    loose->Equip();
    EXPECT_FALSE(laidOut(marker));
}

TEST_F(Equip, DoubleClicksOnPictures) {
    auto dagger = carry("dagger");
    EXPECT_TRUE(p.doubleClick(onPanel("dagger")));
    EXPECT_EQ(im().RE, dagger);
    EXPECT_TRUE(im().itemList.empty());

    // A worn item only refreshes.
    auto marker = plant();
    EXPECT_TRUE(p.doubleClick(onPanel("dagger")));
    EXPECT_EQ(im().RE, dagger);
    EXPECT_TRUE(laidOut(marker));
    EXPECT_EQ(dagger->img->x, im().SlotClip("RE")->x);

    // Patterns, trash, craft offers and the mailbox item do nothing.
    auto pattern = carry("devilsaur armor pattern", 85, 5);
    auto trash = carry("Boar Tusk", 10, 0);
    auto offer = make("sword", 10, 1);
    offer->craft = true;
    marker = plant();
    im().ItemDblClick(pattern);
    im().ItemDblClick(trash);
    im().ItemDblClick(offer);
    EXPECT_FALSE(laidOut(marker));
    im().UpdateItemDisplay();
    EXPECT_EQ(im().RE, dagger);

    // Nor anything while a dialog is on screen or the mail panel is open.
    auto sword = carry("sword");
    auto shop = dialog(true);
    im().ItemDblClick(sword);
    EXPECT_EQ(im().RE, dagger);
    game.overlay->removeChild(shop);
    c->stmgr->mail = true;
    im().ItemDblClick(sword);
    EXPECT_EQ(im().RE, dagger);
    c->stmgr->mail = false;
    im().ItemDblClick(sword);
    EXPECT_EQ(im().RE, sword);
}

TEST_F(Equip, DrinkingFlasks) {
    c->level = 40;
    auto knowledge = carry("eFlask", 40);
    auto power = carry("pFlask", 40);
    c->expBuff = 36000;  // half an hour left: back to a full hour
    p.doubleClick(onPanel("eFlask"));
    EXPECT_EQ(c->expBuff, 72000);
    EXPECT_EQ(knowledge->img->parent(), nullptr);
    EXPECT_EQ(inventory(), (Names{"pFlask"}));
    im().ItemDblClick(power);
    EXPECT_EQ(c->powerBuff, 72000);
    EXPECT_TRUE(im().itemList.empty());
}

TEST_F(Equip, TheLastAchievementAwardedByABodyArmourFindsTheMoveComplete) {
    // Every achievement but the legendary chest and the final meta: wearing the armour ascends the slot, and
    // whatever is saved on the way sees the armour worn and the old one back in the inventory.
    auto flags = makeArray(Array(game.amgr->achs.size(), Value(true)));
    for (std::size_t i = 0; i < game.amgr->achs.size(); ++i) {
        const std::string& d = game.amgr->achs[i]->desc;
        if (d == "Equip level 85 Legendary chest armor" || d == AchMgr::FinalKey) (*flags)[i] = Value(false);
    }
    game.amgr->LoadAchs(Value(flags));
    game.slot = 3;
    auto plate = wear("plate armor", 80);
    auto armour = carry("devilsaur armor", 85, 5);
    carry("wand");
    armour->Equip();
    EXPECT_TRUE(earned("Equip level 85 Legendary chest armor"));
    EXPECT_TRUE(earned(AchMgr::FinalKey));
    EXPECT_EQ(im().BE, armour);
    EXPECT_EQ(inventory(), (Names{"plate armor", "wand"}));
    auto saved = im().SaveItems();
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_EQ((*saved)[0].record()->get("type"), Value("plate armor"));
    EXPECT_FALSE(plate->equiped);
}
