// Every panel and dialog a player can open, opened, used, closed and opened again with its contents in
// place, then again after a death and after a zone change; the delete and restore confirmations on the slot
// screen. Everything goes through the pointer as the player's clicks do. Panels and dialogs are made and
// dropped all the time while the pictures on them live on with their items, so under the sanitizer build a
// display object left pointing at a dropped parent is a report.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "character/Enemy.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/StateMgr.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;
using tv::testing::GameRun;

namespace {

const std::string Ov = "mainScreen/overlay/";

struct SweepRun : ::testing::Test {
    MemoryStoreProvider stores;
    std::unique_ptr<GameRun> run;

    HeadlessPlatform& p() { return run->p; }
    Main& game() { return run->game; }
    Char& hero() { return *run->game.player; }

    // A new character in play in slot 1.
    void play() {
        run = std::make_unique<GameRun>(stores);
        run->create(1, "Sweep");
        ASSERT_TRUE(run->inPlay());
    }
    // The slot screen of a later run, slot 1 holding a character saved by hand, so with a backup.
    void atSlots() {
        play();
        more("saveb");
        run = std::make_unique<GameRun>(stores);
        ASSERT_EQ(run->slotText(1), "Sweep");
        ASSERT_TRUE(p().at(GameRun::slotPath(1, "r")).visible);
    }

    // The game runs on between two actions of the player (and a second click is no double click).
    void later(double ms = 600) { p().frameAt(p().clk.ms + ms); }

    // The stage point in the middle of a control, where the pointer finds it (or something drawn on it).
    bool reach(const std::string& path, double& x, double& y, double atY = -1) {
        DisplayObject& o = p().at(path);
        o.localToStage(o.look.w / 2, atY < 0 ? o.look.h / 2 : atY, x, y);
        DisplayObject* hit = p().stage().hitTest(x, y);
        if (hit && o.contains(hit)) return true;
        ADD_FAILURE() << path << " is not under the pointer" << (hit ? ", " + hit->name + " covers it" : "");
        return false;
    }
    void click(const std::string& path) {
        double x, y;
        if (!reach(path, x, y)) return;
        p().clickAt(x, y);
        later();
    }
    void doubleClick(const std::string& path) {
        double x, y;
        if (!reach(path, x, y)) return;
        p().clickAt(x, y);
        p().clickAt(x, y);
        later();
    }
    // A press at a height within a control (the settings' sliders read it).
    void pressAt(const std::string& path, double localY) {
        double x, y;
        if (!reach(path, x, y, localY)) return;
        p().stage().pointerDown(x, y);
        p().stage().pointerUp(x, y, p().clk.ms);
        later();
    }

    // The overlay's tabs and the More panel, as the player gets to their buttons.
    void tab(const char* panel, const char* button) {
        if (!p().at(Ov + panel).visible) click(Ov + button);
    }
    void action(const std::string& b) {
        tab("actionPanel", "actb");
        // The More panel lies over the action tab while it is open.
        if (p().at(Ov + "otherPanel").x < 800) click(Ov + "otherPanel/cancelb");
        click(Ov + "actionPanel/" + b);
    }
    void more(const std::string& b) {
        if (p().at(Ov + "otherPanel").x > 800) action("moreb");
        click(Ov + "otherPanel/" + b);
    }
    // A trip to the market or the bank, walked to its end.
    void trip(const char* button) {
        action(button);
        later(1000);
        ASSERT_TRUE(game().market && game().market->parent());
    }
    std::string picture(const std::shared_ptr<Item>& it) {
        DisplayObject* on = it->img->parent();
        return Ov + (on == game().overlay.get() ? "" : (on->name + "/")) + it->img->name;
    }
    std::shared_ptr<Item> carry(const std::string& type, int32_t level, int32_t rarity, int32_t count = 1) {
        auto it = std::make_shared<Item>(game());
        it->Init(type, level, rarity);
        it->Activate(hero());
        it->count = count;
        hero().imgr->AddItem(it);
        hero().imgr->UpdateItemDisplay();
        return it;
    }
    Zone& zone(const std::string& name) {
        for (auto& z : game().zmgr->zones)
            if (z->zname == name) return *z;
        throw std::runtime_error("no zone " + name);
    }

    // Killed by an enemy's blow, then the ghost's walk back.
    void die() {
        Char& c = hero();
        auto e = std::make_shared<Enemy>(*c.stmgr->zone->GetMob(c.level), 0, game());
        e->hp = e->hpMax = 1000000;
        e->baseDmg = 1000000;
        e->directDmg = 1000000;
        e->attackCD = 1;
        e->tgt = game().player;
        c.enemies[0] = e;
        c.tgt = e;
        later(50);
        ASSERT_TRUE(c.dead);
        later(50 * 1300);
        ASSERT_FALSE(c.dead);
    }
    // A journey on the world map, then a rest from whatever the arrival's quest engaged.
    void travel(Zone& to) {
        action("mapb");
        ASSERT_TRUE(to.myButton);
        doubleClick("worldMap/" + to.myButton->name);
        DisplayPtr bar = game().worldMap->obj("travelBar");
        ASSERT_TRUE(bar);
        // The frame that ends the journey makes exactly the ticks it needs.
        later(50 * std::ceil(bar->num("timeMax") - bar->num("time")));
        ASSERT_EQ(hero().stmgr->zone, &to);
        action("runawayb");  // which leaves Quest mode for Idle
        later(50 * 450);
        ASSERT_TRUE(hero().stmgr->mstate.is("combat"));
    }
    // Away to another zone and back home.
    void zoneChange() {
        Zone& home = *hero().stmgr->zone;
        travel(zone(&home == &zone("Westfall") ? "Goldshire" : "Westfall"));
        travel(home);
    }
};

// The duel ID of another player's character.
const std::string& opponentId() {
    static const std::string id = [] {
        MemoryStoreProvider elsewhere;
        GameRun other(elsewhere);
        other.create(1, "Brann", 0, 1);
        return other.game.player->CreateDuelID();
    }();
    return id;
}

bool onStage(const DisplayPtr& panel) { return panel && panel->parent() && panel->x < 800; }

struct PanelCase {
    const char* name;                         // the test's name
    bool slotScreen;                          // before play, on the slot screen
    std::function<void(SweepRun&)> fill;      // the contents, put in place once
    std::function<void(SweepRun&)> open;      // the player's way to it
    std::function<void(SweepRun&)> use;       // what the player does in it
    std::function<void(SweepRun&)> close;
    std::function<bool(SweepRun&)> shown;
};

void nothing(SweepRun&) {}

// The sword goes into the bank at one visit and comes back at the next.
void moveSword(SweepRun& s) {
    ItemMgr& im = *s.hero().imgr;
    for (const auto* list : {&im.itemList, &im.bankList})
        for (const auto& it : *list)
            if (it->type == "sword") {
                const std::shared_ptr<Item> sword = it;  // the click changes the list
                const bool banked = list == &im.bankList;
                s.click(s.picture(sword));
                EXPECT_EQ(sword->img->parent() == s.game().market.get(), !banked);
                return;
            }
    ADD_FAILURE() << "the sword is gone";
}

const std::vector<PanelCase>& cases() {
    static const std::vector<PanelCase> all = {
        {"BankWithBankedItems", false,
         [](SweepRun& s) {
             s.hero().extrainventory = 2;
             s.carry("sword", 1, 1);
             auto wand = std::make_shared<Item>(s.game());
             wand->Init("wand", 1, 1);
             wand->Activate(s.hero());
             s.hero().imgr->bankList.push_back(wand);
         },
         [](SweepRun& s) { s.trip("bankb"); }, moveSword, [](SweepRun& s) { s.click(Ov + "bankPanel/db"); },
         [](SweepRun& s) { return onStage(s.game().market); }},
        {"MarketEachOfItsThreePages", false, [](SweepRun& s) { s.hero().cash = 1000000; },
         [](SweepRun& s) { s.trip("marketb"); },
         // An offer waits in the confirm tab as the page turns; bread is bought on the third page, and meat
         // waits in the tab as the shop closes.
         [](SweepRun& s) {
             s.click(Ov + "bread");
             s.click(Ov + "marketPanel/mb");
             s.click(Ov + "meat");
             s.click(Ov + "marketPanel/mb");
             const auto before = s.hero().imgr->StackOf("Bread");
             const int32_t had = before ? before->count : 0;
             s.click(Ov + "bread");
             s.click(Ov + "marketPanel/ctab/conb");
             const auto bread = s.hero().imgr->StackOf("Bread");
             EXPECT_TRUE(bread && bread->count == had + 20);
             s.click(Ov + "meat");
         },
         [](SweepRun& s) { s.click(Ov + "marketPanel/db"); },
         [](SweepRun& s) { return onStage(s.game().market); }},
        {"MailWithAnItem", false,
         [](SweepRun& s) {
             auto rec = std::make_shared<Record>();
             rec->set("type", Value("sword"));
             rec->set("level", Value(3));
             rec->set("rarity", Value(1));
             rec->set("count", Value(1));
             auto store = s.stores.open("mail");
             store->data().set("o", Value(rec));
             store->flush();
             store->close();
         },
         [](SweepRun& s) { s.more("mailb"); },
         [](SweepRun& s) { EXPECT_TRUE(s.p().hover(Ov + "MailPanelAsset/sword")); },
         [](SweepRun& s) { s.click(Ov + "MailPanelAsset/cancelb"); },
         [](SweepRun& s) { return onStage(s.game().mailPanel); }},
        {"CraftArmourCraftingFromIt", false,
         [](SweepRun& s) {
             s.hero().extrainventory = 6;
             s.carry("Linen Cloth", 5, 0, 50);
         },
         [](SweepRun& s) { s.action("armorb"); },
         // A craft closes the panel and opens it again from the offer's own picture.
         [](SweepRun& s) {
             const std::size_t carried = s.hero().imgr->itemList.size();
             s.click(Ov + "cloth armor");
             EXPECT_EQ(s.hero().imgr->itemList.size(), carried + 1);
         },
         [](SweepRun& s) { s.click(Ov + "ArmorPanelAsset/db"); },
         [](SweepRun& s) { return onStage(s.game().armorPanel); }},
        {"TalentsSpendingAPoint", false, [](SweepRun& s) { s.hero().tPoints = 6; },
         [](SweepRun& s) { s.action("talentsb"); },
         [](SweepRun& s) {
             const int32_t points = s.hero().tPoints;
             s.doubleClick(Ov + "talentPanel/t1");
             EXPECT_EQ(s.hero().tPoints, points - 1);
         },
         [](SweepRun& s) { s.click(Ov + "talentPanel/cancelb"); },
         [](SweepRun& s) { return onStage(s.game().talentPanel); }},
        {"MapAJourneyBegunAndCancelled", false, nothing, [](SweepRun& s) { s.action("mapb"); },
         [](SweepRun& s) {
             s.doubleClick("worldMap/" + s.zone("Westfall").myButton->name);
             EXPECT_TRUE(s.game().worldMap->obj("travelBar"));
             s.click("worldMap/nextb");
         },
         [](SweepRun& s) { s.click("worldMap/cancelb"); },
         [](SweepRun& s) { return onStage(s.game().worldMap); }},
        {"Achievements", false, nothing, [](SweepRun& s) { s.more("achb"); }, nothing,
         [](SweepRun& s) { s.click("achScreen/db"); }, [](SweepRun& s) { return onStage(s.game().achScreen); }},
        {"StatisticsItsPages", false, nothing, [](SweepRun& s) { s.more("statsb"); },
         [](SweepRun& s) {
             s.click(Ov + "StatsPanelAsset/rb");
             s.click(Ov + "StatsPanelAsset/lb");
             s.click(Ov + "StatsPanelAsset/resetb");
         },
         [](SweepRun& s) { s.click(Ov + "StatsPanelAsset/cancelb"); },
         [](SweepRun& s) { return onStage(s.game().statPanel); }},
        {"SettingsEachKindOfControl", false, nothing, [](SweepRun& s) { s.more("settingsb"); },
         [](SweepRun& s) {
             s.click(Ov + "setPanel/p2");
             s.click(Ov + "setPanel/l1");
             s.click(Ov + "setPanel/l1");
             s.pressAt(Ov + "setPanel/s1", 10);
             const StateMgr& st = *s.hero().stmgr;
             EXPECT_EQ(st.pullval, 2);
             EXPECT_TRUE(st.lootval[0]);
             EXPECT_EQ(st.restval, 0.05);
         },
         [](SweepRun& s) { s.click(Ov + "setPanel/db"); },
         [](SweepRun& s) { return onStage(s.game().setPanel); }},
        {"RaidWithItsInformation", false,
         [](SweepRun& s) {
             s.hero().SetZone(s.zone("Naxxramas (Raid)"));
             s.later(100 * 50);  // the exploration's achievement shows over the dialog for 100 ticks
         },
         [](SweepRun& s) { s.more("raidb"); },
         [](SweepRun& s) {
             s.click(Ov + "RaidPanelAsset/trb");
             s.click(Ov + "RaidPanelAsset/tlb");
             s.click(Ov + "RaidPanelAsset/infob");
             EXPECT_TRUE(onStage(s.game().raidInfoPanel));
             s.click("raidInfoPanel/cancelb");
         },
         [](SweepRun& s) { s.click(Ov + "RaidPanelAsset/cancelb"); },
         [](SweepRun& s) { return onStage(s.game().raidPanel); }},
        {"DuelDialog", false, nothing, [](SweepRun& s) { s.more("duelb"); },
         [](SweepRun& s) { s.click(Ov + "duelPanel/dtb"); }, [](SweepRun& s) { s.click(Ov + "duelPanel/canb"); },
         [](SweepRun& s) { return onStage(s.game().duel); }},
        {"DuelConfirmation", false, nothing,
         [](SweepRun& s) {
             s.more("duelb");
             s.p().stage().textTyped(opponentId());
             s.click(Ov + "duelPanel/conb");
         },
         nothing, [](SweepRun& s) { s.click(Ov + "duelConfirm/canb"); },
         [](SweepRun& s) { return onStage(s.game().duel) && s.game().duel->name == "duelConfirm"; }},
        {"SaveNotice", false, nothing, [](SweepRun& s) { s.more("saveb"); }, nothing,
         [](SweepRun& s) { s.click(Ov + "SavePanelAsset/cancelb"); },
         [](SweepRun& s) { return onStage(s.game().savePanel); }},
        {"Help", false, nothing, [](SweepRun& s) { s.action("helpb"); }, nothing,
         [](SweepRun& s) { s.click("helpPanel/cancelb"); }, [](SweepRun& s) { return onStage(s.game().helpPanel); }},
        {"More", false, nothing, [](SweepRun& s) { s.action("moreb"); }, nothing,
         [](SweepRun& s) { s.click(Ov + "otherPanel/cancelb"); },
         [](SweepRun& s) { return onStage(s.game().overlay->child("otherPanel")); }},
        {"DestroyConfirmation", false, [](SweepRun& s) { s.carry("Linen Cloth", 5, 0, 3); },
         [](SweepRun& s) {
             s.tab("itemPanel", "itemb");
             s.p().keyDown(Key::Control);
             s.click(Ov + "itemPanel/Linen Cloth");
             s.p().keyUp(Key::Control);
         },
         nothing, [](SweepRun& s) { s.click(Ov + "DestroyPanelAsset/cancelb"); },
         [](SweepRun& s) { return onStage(s.game().destroyPanel); }},
        {"DeleteConfirmation", true, nothing, [](SweepRun& s) { s.click(GameRun::slotPath(1, "d")); }, nothing,
         [](SweepRun& s) { s.click("confirmScreen/c"); }, [](SweepRun& s) { return s.run->showing("confirmScreen"); }},
        {"RestoreConfirmation", true, nothing, [](SweepRun& s) { s.click(GameRun::slotPath(1, "r")); }, nothing,
         [](SweepRun& s) { s.click("restoreScreen/c"); }, [](SweepRun& s) { return s.run->showing("restoreScreen"); }},
    };
    return all;
}

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

struct Sweep : SweepRun, ::testing::WithParamInterface<PanelCase> {
    // Opened, used and closed, twice in a row.
    void visits(const char* when) {
        SCOPED_TRACE(when);
        const PanelCase& c = GetParam();
        for (int n = 1; n <= 2; ++n) {
            c.open(*this);
            ASSERT_TRUE(c.shown(*this)) << "opening " << n;
            c.use(*this);
            c.close(*this);
            ASSERT_FALSE(c.shown(*this)) << "closing " << n;
        }
    }
};

}  // namespace

TEST_P(Sweep, OpensClosesAndOpensAgainAcrossADeathAndAZoneChange) {
    const PanelCase& c = GetParam();
    if (c.slotScreen) {
        ASSERT_NO_FATAL_FAILURE(atSlots());
        c.fill(*this);
        visits("on the slot screen");
        return;
    }
    ASSERT_NO_FATAL_FAILURE(play());
    c.fill(*this);
    ASSERT_NO_FATAL_FAILURE(visits("at first"));
    ASSERT_NO_FATAL_FAILURE(die());
    ASSERT_NO_FATAL_FAILURE(visits("after a death"));
    ASSERT_NO_FATAL_FAILURE(zoneChange());
    visits("after a zone change");
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, Sweep, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<PanelCase>& i) { return std::string(i.param.name); });

// The bank as the fault was found: an item banked, the bank closed and opened again, the item taken back,
// closed and opened again. The second trip laid the banked picture out while it still took the first
// dialog, dropped on closing, for its parent.
TEST_F(SweepRun, BankTwiceWithAnItemInIt) {
    ASSERT_NO_FATAL_FAILURE(play());
    auto sword = carry("sword", 1, 1);
    ItemMgr& im = *hero().imgr;
    trip("bankb");
    click(picture(sword));
    ASSERT_EQ(im.bankList.size(), 1u);
    click(Ov + "bankPanel/db");
    EXPECT_EQ(sword->img->parent(), nullptr);  // the dialog went with its children's parent
    trip("bankb");
    EXPECT_EQ(sword->img->parent(), game().market.get());
    EXPECT_EQ(sword->img->x, game().market->at("s1").x);
    click(picture(sword));
    EXPECT_EQ(sword->img->parent(), im.itemPanel.get());
    click(Ov + "bankPanel/db");
    trip("bankb");
    EXPECT_EQ(sword->img->parent(), im.itemPanel.get());
    for (const auto& k : game().market->children()) EXPECT_NE(k, sword->img);
    click(Ov + "bankPanel/db");
    EXPECT_TRUE(im.bankList.empty());
    EXPECT_EQ(im.itemList.size(), 1u);
}
