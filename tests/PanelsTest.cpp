// The panels the state machine opens and closes: statistics pages, the settings dialog, the help page, the
// More panel, the save notice, the shared mailbox and the armour-crafting offers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SteerFixture.h"
#include "character/Item.h"
#include "platform/Store.h"

using namespace tv;
using tvtest::Steer;

namespace {

// Panels are hidden by being moved right, not through `visible`. An open one stands at 390 or so
// and a closed one at 1390, so 800 tells them apart. A panel that was not made counts as not
// shown.
bool shown(const DisplayPtr& panel) { return panel && panel->x < 800; }

// Gives the item the mailbox panel holds under "mail", or null when it holds none, so a test can
// compare the result without looking into the panel.
std::shared_ptr<Item> mailed(Main& g) {
    auto* it = g.mailPanel->prop<std::shared_ptr<Item>>("mail");
    return it ? *it : nullptr;
}

// Same lookup for the crafting panel, whose three offers are held under "item1", "item2" and
// "item3".
std::shared_ptr<Item> offer(Main& g, const char* key) {
    auto* it = g.armorPanel->prop<std::shared_ptr<Item>>(key);
    return it ? *it : nullptr;
}

}  // namespace

// Adds to the Steer fixture what these tests share: paths into the settings dialog, direct access
// to the mailbox store, and a change of character. The mailbox store has one name for all slots,
// which is what lets an item pass between characters.
struct Panels : Steer {
    DisplayObject& setting(const std::string& path) { return game.setPanel->at(path); }
    DisplayPtr otherPanel() { return game.overlay->child("otherPanel"); }

    // What the mailbox store holds under "o" as last flushed, or none.
    Value stored() {
        // Reads what was flushed, not what is still open in memory, so a mailbox that was changed
        // but not written does not pass.
        auto r = p.store.flushed("mail");
        return r ? r->get("o") : Value();
    }
    // Writes the mailbox store directly, as another run of the game would have left it.
    void putMail(Value v) {
        auto s = p.store.open("mail");
        if (v.isNone())
            s->data().erase("o");
        else
            s->data().set("o", v);
        // Flushed before closing, since stored() sees flushed data.
        s->flush();
        s->close();
    }
    // Takes each field as a Value and not as a plain type, so that a test can write a record with
    // a wrong or empty field.
    static Value mailRecord(Value type, Value level, Value rarity, Value count) {
        auto r = std::make_shared<Record>();
        r->set("type", type);
        r->set("level", level);
        r->set("rarity", rarity);
        r->set("count", count);
        return Value(r);
    }
    // Another slot's character takes over, as a load of that slot would.
    Char& switchTo(int slot, const std::string& mclass) {
        // The slot is set before the character is made, so that the saves that follow go to that
        // slot's record, such as char3 for slot 3.
        game.slot = slot;
        Char& c = newChar(mclass);
        c.SetZone(zone("Goldshire"));
        return c;
    }
    // Climbs one level at a time with `loading` held true, then puts it back to false. It can
    // raise but not lower: a level at or below the present one changes nothing.
    void raise(int level) {
        game.loading = true;
        while (player().level < level) player().levelUp();
        game.loading = false;
    }
};

TEST_F(Panels, NothingOpensAtTheMarket) {
    st().Market();
    // The checks below are about the market state, so the test stops here if the character did not
    // get there.
    ASSERT_EQ(st().mstate, "market");
    press("otherPanel/statsb");
    press("otherPanel/settingsb");
    press("actionPanel/talentsb");
    press("actionPanel/helpb");
    press("actionPanel/moreb");
    press("otherPanel/mailb");
    press("actionPanel/armorb");
    EXPECT_FALSE(shown(game.statPanel));
    // The settings dialog is built when opened and dropped when closed, so its pointer is checked.
    // The other panels outlast their closing and are checked by position.
    EXPECT_EQ(game.setPanel, nullptr);
    EXPECT_FALSE(shown(game.talentPanel));
    EXPECT_FALSE(shown(game.helpPanel));
    EXPECT_FALSE(shown(otherPanel()));
    EXPECT_FALSE(shown(game.mailPanel));
    EXPECT_FALSE(st().mail);
    EXPECT_FALSE(shown(game.armorPanel));
    // The refusal must come before any offer is made, not just before the panel is moved into
    // view.
    EXPECT_EQ(offer(game, "item1"), nullptr);
}

// Opens or puts up every panel at once, then opens the statistics and looks at what is left. Two
// kinds of closing are checked: the settings dialog and the duel panel are taken off the overlay
// and their pointers emptied, while the others are moved out of view. Mail and help stay open.
TEST_F(Panels, OpeningStatisticsClosesTheOthersButMailAndHelp) {
    st().Mail();
    st().Help();
    st().Armor();
    auto crafted = offer(game, "item1");
    ASSERT_TRUE(crafted && crafted->img && crafted->img->parent());
    st().Settings();
    // A copy of the pointer keeps the dialog alive after the game lets go of it, so its missing
    // parent can still be checked. `duel` below serves the same end.
    DisplayPtr dialog = game.setPanel;
    ASSERT_TRUE(dialog);
    // The rest are put up by hand, since each opening would close the one before.
    game.overlay->addChild(game.armorPanel);
    Main::show(*game.armorPanel);
    // Opening the settings took the offer's picture away, so both the picture and the "item1"
    // entry are put back. Closing finds the picture through that entry.
    game.overlay->addChild(crafted->img);
    game.armorPanel->props["item1"] = crafted;
    // The talent panel is the talent manager's; it may not be made in every game.
    if (game.talentPanel) Main::show(*game.talentPanel);
    Main::show(*game.savePanel);
    Main::show(*otherPanel());
    game.duel = p.make("PanelSlotAsset");
    game.overlay->addChild(game.duel);
    DisplayPtr duel = game.duel;

    ASSERT_TRUE(press("otherPanel/statsb"));
    EXPECT_TRUE(shown(game.statPanel));
    EXPECT_EQ(game.setPanel, nullptr);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_FALSE(shown(game.talentPanel));
    EXPECT_FALSE(shown(game.savePanel));
    EXPECT_EQ(game.duel, nullptr);
    EXPECT_EQ(duel->parent(), nullptr);
    EXPECT_FALSE(shown(game.armorPanel));
    EXPECT_EQ(crafted->img->parent(), nullptr);
    EXPECT_FALSE(shown(otherPanel()));
    EXPECT_TRUE(shown(game.mailPanel));
    EXPECT_TRUE(st().mail);
    EXPECT_TRUE(shown(game.helpPanel));

    // Opening twice keeps one panel in view; the close button hides it.
    st().Stats();
    EXPECT_TRUE(shown(game.statPanel));
    // A second shift by 1000 would leave the panel at -610, which still counts as shown, so the
    // lower bound is what catches it.
    EXPECT_GT(game.statPanel->x, -200);
    p.release("mainScreen/overlay/StatsPanelAsset/cancelb");
    EXPECT_FALSE(shown(game.statPanel));
}

// Each page turns running sums into one number and cuts the text to six characters at most,
// without rounding. The percent sign counts as one of them, so 33.333 shows as "%33.33", and an
// endless wait shows as "Infini".
TEST_F(Panels, StatisticsPagesCutTheirNumbers) {
    Char& c = player();
    // The experience pages rest on this 20. With xp at 5 there are 15 points to go, and one point
    // is 5 percent of the level.
    ASSERT_EQ(c.nextlvl, 20);
    c.xp = 5;
    // Time is counted in twentieths of a second. A total of 60 is 3 seconds, so 1000 damage gives
    // 333.33 a second. A total of 1000 is 50 seconds: 7 kills make 8.4 a minute, and 3 experience
    // points make 0.06 a second, so the missing 15 take 250 seconds, or 0.0694 hours.
    struct Case {
        double dmg, xp, kills, idle, total;
        int page;
        const char *title, *value;
    } cases[] = {
        {1000, 0, 0, 0, 60, 0, "Damage Per Second", "333.33"},
        {0, 1, 0, 0, 2000, 1, "Experience Per Second", "%.05"},
        {0, 10, 0, 0, 400, 1, "Experience Per Second", "%2.5"},
        {0, 3, 0, 0, 1000, 2, "Hours Until Levelup", "0.0694"},
        {0, 0, 0, 0, 1000, 2, "Hours Until Levelup", "Infini"},
        {0, 0, 7, 0, 1000, 3, "Kills Per Minute", "8.4"},
        {0, 0, 0, 33, 1000, 4, "Time Spent Inactive", "%3.3"},
        {0, 0, 0, 100, 300, 4, "Time Spent Inactive", "%33.33"},
    };
    for (const Case& k : cases) {
        st().dmgCalc = k.dmg;
        st().xpCalc = k.xp;
        st().kCalc = k.kills;
        st().idleDur = k.idle;
        st().totalTime = k.total;
        st().statsPos = k.page;
        // The panel is refreshed without having been opened, as its fields exist while it is out
        // of view.
        st().StatPanelUpdate();
        EXPECT_EQ(game.statPanel->at("ttb").text, k.title) << k.page;
        EXPECT_EQ(game.statPanel->at("valtb").text, k.value) << k.title;
    }
}

TEST_F(Panels, StatisticsButtonsTurnPagesAndReset) {
    const std::string panel = "mainScreen/overlay/StatsPanelAsset/";
    st().Stats();
    // Five pages, 0 to 4, form a ring: left from 0 goes to 4 and right from 4 goes to 0. Four more
    // presses to the right then lead to the idle page, on which the reset is tested.
    st().statsPos = 0;
    ASSERT_TRUE(p.release(panel + "lb"));
    EXPECT_EQ(st().statsPos, 4);
    EXPECT_EQ(game.statPanel->at("ttb").text, "Time Spent Inactive");
    p.release(panel + "rb");
    EXPECT_EQ(st().statsPos, 0);
    EXPECT_EQ(game.statPanel->at("ttb").text, "Damage Per Second");
    for (int k = 0; k < 4; ++k) p.release(panel + "rb");
    EXPECT_EQ(st().statsPos, 4);

    st().dmgCalc = 50;
    st().xpCalc = 9;
    st().kCalc = 3;
    st().idleDur = 400;
    st().totalTime = 1000;
    st().StatPanelUpdate();
    // Idle time and total time share one unit, so the share is simply 400 of 1000.
    ASSERT_EQ(game.statPanel->at("valtb").text, "%40");
    ASSERT_TRUE(p.release(panel + "resetb"));
    // The total starts again at 1 and not at 0, since every page divides by it. The idle page then
    // works out 0 of 1 and shows "%0", where 0 of 0 would be no number.
    EXPECT_EQ(st().totalTime, 1);
    EXPECT_EQ(st().dmgCalc, 0);
    EXPECT_EQ(st().xpCalc, 0);
    EXPECT_EQ(st().kCalc, 0);
    EXPECT_EQ(st().idleDur, 0);
    EXPECT_EQ(st().statsPos, 4);
    // The page shows the new sums only at its next refresh.
    EXPECT_EQ(game.statPanel->at("valtb").text, "%40");
    st().StatPanelUpdate();
    EXPECT_EQ(game.statPanel->at("valtb").text, "%0");
}

TEST_F(Panels, SettingsDialogShowsTheCurrentSettings) {
    // Five settings are given chosen values first, so the dialog is seen to read them and not to
    // show a fixed layout.
    st().pullval = 2;
    st().restval = 0.25;
    st().waitval = 7.5;
    st().lootval[1] = false;
    st().crafting = false;
    ASSERT_TRUE(press("otherPanel/settingsb"));
    ASSERT_TRUE(game.setPanel);
    EXPECT_EQ(game.setPanel->parent(), game.overlay.get());
    EXPECT_EQ(game.setPanel->x, 290);
    EXPECT_EQ(game.setPanel->y, 155);
    // The mark `po` stays in the column of the pull buttons and takes the row of the chosen one,
    // here p2 for a pull of 2.
    EXPECT_EQ(setting("po").x, setting("p1").x);
    EXPECT_EQ(setting("po").y, setting("p2").y);
    // Were the rows equal, the check above would pass for any choice.
    EXPECT_NE(setting("p2").y, setting("p1").y);
    // The knob's height is the setting scaled to the slider: a rest value of 0.25 on a length of
    // 200 gives 50, and a wait of 7.5 at two steps a second gives 15.
    EXPECT_EQ(setting("s1").at("bar").y, 50);
    EXPECT_EQ(setting("s2").at("bar").y, 15);
    EXPECT_EQ(setting("t1").text, "25%");
    // The text drops the fraction, while the knob above keeps the half second.
    EXPECT_EQ(setting("t2").text, "7 sec");
    EXPECT_TRUE(setting("lo0").visible);
    EXPECT_FALSE(setting("lo1").visible);
    EXPECT_TRUE(setting("lo2").visible);
    // The fourth mark belongs to `crafting`, not to lootval[3], and is hidden because crafting was
    // switched off above.
    EXPECT_FALSE(setting("lo3").visible);
    // The dialog keeps clear of the tip field beside it.
    DisplayObject& tipField = ov("motb");
    // Compares the dialog's right edge with the tip field's left edge, as the tips must stay
    // readable while the dialog is open.
    EXPECT_LE(game.setPanel->x + game.setPanel->look.w, tipField.x);

    // Opening again replaces the dialog instead of stacking a second one.
    DisplayPtr first = game.setPanel;
    st().Settings();
    EXPECT_EQ(first->parent(), nullptr);
    int dialogs = 0;
    for (const auto& k : game.overlay->children()) dialogs += k->symbol == "SettingsPanelAsset";
    EXPECT_EQ(dialogs, 1);

    ASSERT_TRUE(p.release("mainScreen/overlay/setPanel/db"));
    EXPECT_EQ(game.setPanel, nullptr);
    for (const auto& k : game.overlay->children()) EXPECT_NE(k->symbol, "SettingsPanelAsset");
    // Closing with no dialog open is harmless.
    st().SettingsDone();
}

// Works each control of the dialog and checks the stored setting together with what the dialog
// shows for it. The steps build on one another: the values set last are the ones expected when the
// dialog is opened again at the end.
TEST_F(Panels, SettingsControlsChangeTheSettings) {
    const std::string d = "mainScreen/overlay/setPanel/";
    st().Settings();

    struct Pull {
        const char* button;
        int value;
    } pulls[] = {{"p3", 3}, {"p1", 1}, {"p2", 2}};
    // Each press picks a value other than the one before, so a button without effect is noticed.
    // The row ends on 2, which the last check of the test relies on.
    for (const Pull& k : pulls) {
        ASSERT_TRUE(p.release(d + k.button));
        EXPECT_EQ(st().pullval, k.value);
        EXPECT_EQ(setting("po").y, setting(k.button).y) << k.button;
    }
    for (const char* b : {"p1", "p2", "p3"}) {
        ov("motb").text.clear();
        ASSERT_TRUE(p.hover(d + b));
        EXPECT_EQ(tip(),
                  "Setting: Pull\nDetermines the number of enemies you will purposefully engage, +5% xp for each "
                  "additional enemy.");
    }
    for (const char* b : {"l1", "l2", "l3", "l4"}) {
        ov("motb").text.clear();
        ASSERT_TRUE(p.hover(d + b));
        EXPECT_EQ(tip(), "Setting: Loot\nToggle picking up loot of the selected type.");
        // No pointer-out handler: the tip stays.
        p.out(d + b);
        EXPECT_EQ(tip(), "Setting: Loot\nToggle picking up loot of the selected type.");
    }

    struct Loot {
        const char *button, *mark;
        bool* flag;
    } loots[] = {{"l1", "lo0", &st().lootval[0]},
                 {"l2", "lo1", &st().lootval[1]},
                 {"l3", "lo2", &st().lootval[2]},
                 {"l4", "lo3", &st().crafting}};
    // Every flag must start out true, so that the first press has to clear it and the second has
    // to set it again. The pointers lead into the state itself, so the flags are read as they
    // stand after each press.
    for (const Loot& k : loots) {
        ASSERT_TRUE(*k.flag);
        ASSERT_TRUE(p.release(d + k.button));
        EXPECT_FALSE(*k.flag) << k.button;
        EXPECT_FALSE(setting(k.mark).visible) << k.mark;
        p.release(d + k.button);
        EXPECT_TRUE(*k.flag) << k.button;
        EXPECT_TRUE(setting(k.mark).visible) << k.mark;
    }
    // Epic and Heroic have no toggle.
    EXPECT_TRUE(st().lootval[3]);
    // Checked after all the toggles have run, so a button that reached the wrong entry would show
    // here.
    EXPECT_TRUE(st().lootval[4]);

    // A press gives its height on the slider. Rest is the height divided by 200 and stops at 1: 37
    // gives 0.185, shown as 18%. Wait is half the height cut to a whole second: 31 gives 15 and
    // 199 gives 99. A -1 marks the setting a row does not check.
    struct Slider {
        const char* slider;
        double height;
        double rest, wait;
        const char *field, *text;
    } presses[] = {
        {"s1", 100, 0.5, -1, "t1", "50%"},   {"s1", 37, 0.185, -1, "t1", "18%"},
        {"s1", 200, 1, -1, "t1", "100%"},    {"s1", 260, 1, -1, "t1", "100%"},
        {"s2", 31, -1, 15, "t2", "15 sec"},  {"s2", 0, -1, 0, "t2", "0 sec"},
        {"s2", 199, -1, 99, "t2", "99 sec"},
    };
    for (const Slider& k : presses) {
        ASSERT_TRUE(p.pressAt(d + k.slider, 5, k.height));
        if (k.rest >= 0) {
            EXPECT_DOUBLE_EQ(st().restval, k.rest) << k.height;
        }
        if (k.wait >= 0) {
            EXPECT_EQ(st().waitval, k.wait) << k.height;
        }
        EXPECT_EQ(setting(k.field).text, k.text) << k.height;
        // The knob is not held to the range of the setting: a press at 260 leaves it at 260,
        // though the rest value stops at 1.
        EXPECT_EQ(setting(k.slider).at("bar").y, k.height) << "the knob goes to the press";
    }
    // A slider called without a press leaves the setting alone.
    st().SDown();
    st().S2Down();
    // These are the values of the last press on each slider, at heights 260 and 199.
    EXPECT_EQ(st().restval, 1);
    EXPECT_EQ(st().waitval, 99);

    // The settings outlive the dialog and show again when it reopens.
    p.release(d + "db");
    st().Settings();
    EXPECT_EQ(setting("t1").text, "100%");
    EXPECT_EQ(setting("t2").text, "99 sec");
    EXPECT_EQ(setting("po").y, setting("p2").y);
}

// The help panel exists from the start, out of view, and is reached by a path of its own outside
// the overlay. Opening it must bring it into view at the first press, with its text filled in.
TEST_F(Panels, HelpOpensOnTheFirstPressAndCloses) {
    ASSERT_TRUE(game.helpPanel);
    EXPECT_FALSE(shown(game.helpPanel));
    ASSERT_TRUE(press("actionPanel/helpb"));
    EXPECT_TRUE(shown(game.helpPanel));
    EXPECT_GE(game.helpPanel->x, 0);
    EXPECT_FALSE(game.helpPanel->at("helptb").text.empty());
    ASSERT_TRUE(p.release("helpPanel/cancelb"));
    EXPECT_FALSE(shown(game.helpPanel));
    p.release("helpPanel/cancelb");
    EXPECT_FALSE(shown(game.helpPanel));
    // Each closing could add another 1000 to x, so a bound below 2000 shows that the second one
    // did not move the panel.
    EXPECT_LT(game.helpPanel->x, 2000) << "closing twice hides it once";
    press("actionPanel/helpb");
    EXPECT_TRUE(shown(game.helpPanel));
}

TEST_F(Panels, MoreAndTheSaveNoticeShowAndHide) {
    ASSERT_TRUE(press("actionPanel/moreb"));
    EXPECT_TRUE(shown(otherPanel()));
    press("otherPanel/cancelb");
    EXPECT_FALSE(shown(otherPanel()));
    Main::show(*game.savePanel);
    ASSERT_TRUE(p.release("mainScreen/overlay/SavePanelAsset/cancelb"));
    EXPECT_FALSE(shown(game.savePanel));
    // What a manual save runs before its notice: none of these needs an event or an open panel.
    st().SettingsDone();
    st().TalentsDone();
    st().SaveDone();
    // The save notice was already closed, and closing it once more must leave it out of view.
    EXPECT_FALSE(shown(game.savePanel));
}

// Follows one stack through the shared mailbox: slot 1 sends it, slot 2 finds it, puts it back and
// then takes it, and slot 3 finds nothing. Opening the panel builds an item from the stored
// record, and closing it writes the record again from whatever the panel then holds.
TEST_F(Panels, MailPassesOneItemFromSlotToSlot) {
    // Slot 1 puts a stack into the mailbox, as sending an item does, and closes the panel.
    ASSERT_TRUE(press("otherPanel/mailb"));
    EXPECT_TRUE(st().mail);
    EXPECT_TRUE(shown(game.mailPanel));
    EXPECT_EQ(mailed(game), nullptr);
    auto sent = std::make_shared<Item>(game);
    ASSERT_TRUE(sent->Init("Linen Cloth", 5, 0));
    sent->Activate(player());
    sent->count = 7;
    // An item in the mailbox consists of two things: its picture as a child of the panel and the
    // item itself under "mail". Closing writes the record from the item and takes the picture off.
    game.mailPanel->addChild(sent->img);
    game.mailPanel->props["mail"] = sent;
    // The record as it was before closing. A different one afterwards shows that the character was
    // saved along with the mailbox, so the two stores do not drift apart.
    auto before = p.store.flushed("char1");
    ASSERT_TRUE(p.release("mainScreen/overlay/MailPanelAsset/cancelb"));
    EXPECT_NE(p.store.flushed("char1"), before) << "closing the mailbox saves the character";
    EXPECT_FALSE(st().mail);
    EXPECT_FALSE(shown(game.mailPanel));
    EXPECT_EQ(sent->img->parent(), nullptr);
    Value o = stored();
    ASSERT_TRUE(o.isRecord());
    EXPECT_EQ(o.record()->get("type"), Value("Linen Cloth"));
    EXPECT_EQ(o.record()->get("level"), Value(int32_t{5}));
    EXPECT_EQ(o.record()->get("rarity"), Value(int32_t{0}));
    EXPECT_EQ(o.record()->get("count"), Value(int32_t{7}));

    // Slot 2, in a later run, finds the item at the mailbox place.
    Char& second = switchTo(2, "Mage");
    // Called on the new character's own state machine, the one that now has to read what the other
    // slot left.
    second.stmgr->Mail();
    auto got = mailed(game);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ismail);
    EXPECT_FALSE(got->heirloom);
    EXPECT_EQ(got->type, "Linen Cloth");
    EXPECT_EQ(got->level, 5);
    EXPECT_EQ(got->count, 7);
    // The rebuilt item belongs to the character who opened the mailbox, not to the sender.
    EXPECT_EQ(got->char_, &second);
    ASSERT_TRUE(got->img);
    EXPECT_EQ(got->img->parent(), game.mailPanel.get());
    EXPECT_EQ(got->img->x, game.mailPanel->at("mb").x);
    EXPECT_EQ(got->img->y, game.mailPanel->at("mb").y);

    // Closing without acting writes the same item back.
    const int flushes = p.store.flushCount;
    second.stmgr->MailDone();
    EXPECT_GT(p.store.flushCount, flushes);
    EXPECT_EQ(stored(), o);
    EXPECT_EQ(got->img->parent(), nullptr);

    // Reopening rebuilds the mailbox with one picture, and taking the item empties the store.
    second.stmgr->Mail();
    // The second opening comes with no closing between, so it has to clear the first picture away
    // before it adds its own.
    second.stmgr->Mail();
    int pictures = 0;
    for (const auto& k : game.mailPanel->children()) pictures += k->symbol == mailed(game)->img->symbol;
    EXPECT_EQ(pictures, 1);
    EXPECT_TRUE(second.stmgr->CheckMailExists());
    // Does by hand what taking the item amounts to: picture and entry both leave the panel. The
    // closing that follows then finds nothing to write and empties the store, so the item does not
    // exist twice.
    game.mailPanel->removeChild(mailed(game)->img);
    game.mailPanel->props.erase("mail");
    second.stmgr->MailDone();
    EXPECT_TRUE(stored().isNone());

    // A third character finds the mailbox empty, and closing it keeps the store empty.
    Char& third = switchTo(3, "Warrior");
    third.stmgr->Mail();
    EXPECT_EQ(mailed(game), nullptr);
    before = p.store.flushed("char3");
    third.stmgr->MailDone();
    EXPECT_TRUE(stored().isNone());
    EXPECT_NE(p.store.flushed("char3"), before) << "an empty mailbox closed still saves";
}

// The store is shared, so the item on show may have been taken elsewhere while the panel was open.
// CheckMailExists compares the panel with the store: it keeps the item while the record is there,
// and otherwise clears the panel, saves and answers false.
TEST_F(Panels, AMailboxItemWhoseRecordVanishedIsCleared) {
    putMail(mailRecord("sword", 10, 2, 1));
    st().Mail();
    auto shownItem = mailed(game);
    ASSERT_TRUE(shownItem);
    EXPECT_EQ(shownItem->rarity, 2);
    EXPECT_TRUE(st().CheckMailExists());
    EXPECT_EQ(mailed(game), shownItem);

    // Another character took it in the meantime.
    putMail(Value());
    auto before = p.store.flushed("char1");
    EXPECT_FALSE(st().CheckMailExists());
    EXPECT_NE(p.store.flushed("char1"), before) << "clearing a stale mailbox saves";
    EXPECT_EQ(mailed(game), nullptr);
    EXPECT_EQ(shownItem->img->parent(), nullptr);
    EXPECT_TRUE(stored().isNone());
    // Closing after the clearing must not write the old item back, which would bring a taken item
    // to life again.
    st().MailDone();
    EXPECT_TRUE(stored().isNone());
}

// Goes through what a damaged store may hold: something that is no record, fields of the wrong
// type, a rarity of 9 or -1, a level below zero and a type that does not exist. Each must open as
// an empty mailbox and not as a half-made item.
TEST_F(Panels, AMailRecordThatCannotBeAnItemShowsAnEmptyMailbox) {
    auto notARecord = std::make_shared<Array>();
    const Value cases[] = {
        Value("sword"),
        Value(notARecord),
        mailRecord(Value(int32_t{3}), 10, 1, 1),
        mailRecord("sword", Value("ten"), 1, 1),
        mailRecord("sword", 10, Value(), 1),
        mailRecord("sword", 10, 1, Value(true)),
        mailRecord("sword", 10, 9, 1),
        mailRecord("sword", 10, -1, 1),
        mailRecord("sword", -4, 1, 1),
        mailRecord("no such thing", 10, 1, 1),
    };
    int k = 0;
    for (const Value& v : cases) {
        putMail(v);
        st().Mail();
        EXPECT_EQ(mailed(game), nullptr) << "case " << k;
        st().MailDone();
        // To the panel, an unreadable record looks just like an item that was taken, yet it must
        // not be emptied in the same way. Closing has to tell the two apart and leave the stored
        // value as it was.
        EXPECT_EQ(stored(), v) << "case " << k << ": what could not be read is kept";
        ++k;
    }
    // A stack of no items reads as one.
    putMail(mailRecord("Linen Cloth", 5, 0, 0));
    st().Mail();
    ASSERT_TRUE(mailed(game));
    EXPECT_EQ(mailed(game)->count, 1);
    // A fractional level from another writer loses its fraction.
    st().MailDone();
    // The panel was closed before this write, since a closing afterwards would put the old stack
    // over the new record.
    putMail(mailRecord("sword", 12.9, 1, 1));
    st().Mail();
    ASSERT_TRUE(mailed(game));
    EXPECT_EQ(mailed(game)->level, 12);
}

// Below the character's level the offers lie one above the crafting level: 8 gives items of level
// 9. At the limit, marked MAX, they go no further: crafting 40 at character level 30 offers level
// 30. Rarity goes from 1 at item level 21 to 2 at 22, and is 3 at 72.
TEST_F(Panels, CraftingOffersFollowTheCraftingLevel) {
    // Material counts are the item level less an amount that grows with the kind of material: 9
    // less 4 is 5 Linen Cloth, 10 less 6 is 4 Wool Cloth, 21 less 8 is 13 Silk Cloth and 30 less
    // 10 is 20 Mageweave Cloth. The first level of a new material can therefore ask for fewer
    // pieces than the one before.
    struct Case {
        int craft, level;
        const char* lvl;
        int n, rarity;
        const char *cloth, *leather, *ore;
    } cases[] = {  // the character's level only rises from case to case
        {5, 1, "Crafting Level 5(MAX)", 5, 1, "1x Linen Cloth", "1x Leather Scraps", "1x Copper Ore"},
        {40, 30, "Crafting Level 40(MAX)", 30, 2, "20x Mageweave Cloth", "20x Heavy Leather", "20x Mithril Ore"},
        {8, 40, "Crafting Level 8", 9, 1, "5x Linen Cloth", "5x Leather Scraps", "5x Copper Ore"},
        {9, 40, "Crafting Level 9", 10, 1, "4x Wool Cloth", "4x Light Leather", "4x Tin Ore"},
        {20, 40, "Crafting Level 20", 21, 1, "13x Silk Cloth", "13x Medium Leather", "13x Iron Ore"},
        {21, 40, "Crafting Level 21", 22, 2, "14x Silk Cloth", "14x Medium Leather", "14x Iron Ore"},
        {71, 80, "Crafting Level 71", 72, 3, "54x Frostweave Cloth", "54x Borean Leather", "54x Saronite Ore"},
        {85, 85, "Crafting Level 85(MAX)", 85, 3, "65x Embersilk Cloth", "65x Savage Leather", "65x Elementium Ore"},
    };
    const char* types[] = {"cloth armor", "leather armor", "plate armor"};
    const char* keys[] = {"item1", "item2", "item3"};
    const char* places[] = {"i1", "i2", "i3"};
    for (const Case& k : cases) {
        raise(k.level);
        // Set after the levels are raised and directly, so the crafting level is the one in the
        // table whatever the climb did to it.
        player().craftLevel = k.craft;
        st().Armor();
        DisplayPtr panel = game.armorPanel;
        ASSERT_TRUE(shown(panel));
        EXPECT_EQ(panel->at("lvl").text, k.lvl);
        EXPECT_EQ(panel->at("mat1").text, k.cloth) << k.lvl;
        EXPECT_EQ(panel->at("mat2").text, k.leather) << k.lvl;
        EXPECT_EQ(panel->at("mat3").text, k.ore) << k.lvl;
        // The three offers share level and rarity and differ in the kind of armour, in the order
        // cloth, leather, plate.
        for (int i = 0; i < 3; ++i) {
            auto it = offer(game, keys[i]);
            ASSERT_TRUE(it && it->img) << k.lvl << " " << types[i];
            EXPECT_EQ(it->type, types[i]);
            EXPECT_EQ(it->level, k.n) << k.lvl;
            EXPECT_EQ(it->rarity, k.rarity) << k.lvl;
            EXPECT_TRUE(it->craft);
            EXPECT_EQ(it->char_, &player());
            EXPECT_EQ(it->img->parent(), game.overlay.get());
            // The pictures hang on the overlay and not on the panel, so the panel's own position
            // has to be added to that of the place inside it.
            EXPECT_EQ(it->img->x, panel->x + panel->at(places[i]).x);
            EXPECT_EQ(it->img->y, panel->y + panel->at(places[i]).y);
        }
        // Closed after each case, so that the next one starts without offers from this one.
        st().ArmorDone();
    }
}

// Closing goes by what the panel still holds, so an offer that was crafted and has moved on must
// keep its picture where it now is.
TEST_F(Panels, ClosingTheCraftingPanelRemovesTheOffersStillHeld) {
    ASSERT_TRUE(press("actionPanel/armorb"));
    EXPECT_TRUE(shown(game.armorPanel));
    EXPECT_TRUE(ov("itemPanel").visible) << "the item tab opens beside the offers";
    // These copies keep the three items alive once the panel lets go of them, so their pictures
    // can still be looked at.
    auto a = offer(game, "item1"), b = offer(game, "item2"), c = offer(game, "item3");
    ASSERT_TRUE(a && b && c);
    // The second offer was crafted: the panel no longer holds it, and its picture went elsewhere.
    game.armorPanel->props.erase("item2");
    DisplayPtr elsewhere = p.make("PanelSlotAsset");
    // Giving the picture a new parent stands for the crafted item's move to another place. Closing
    // must not pull it off there.
    elsewhere->addChild(b->img);
    ASSERT_TRUE(p.release("mainScreen/overlay/ArmorPanelAsset/db"));
    EXPECT_FALSE(shown(game.armorPanel));
    EXPECT_EQ(a->img->parent(), nullptr);
    EXPECT_EQ(c->img->parent(), nullptr);
    EXPECT_EQ(b->img->parent(), elsewhere.get());
    EXPECT_EQ(offer(game, "item1"), nullptr);

    // Opening again makes fresh offers, one set on the overlay.
    st().Armor();
    st().Armor();
    int offers = 0;
    for (const auto& k : game.overlay->children()) offers += k == offer(game, "item1")->img;
    EXPECT_EQ(offers, 1);
    // `a` is still held here, so the first offer's address cannot have been used again, and a
    // different pointer does mean a new item.
    EXPECT_NE(offer(game, "item1"), a);
}
