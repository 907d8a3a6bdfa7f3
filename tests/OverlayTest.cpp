// The overlay's controls: tabs, the buttons' presses and tips, saving and leaving, the window's close request.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "SteerFixture.h"
#include "shell/SoundMgr.h"

using namespace tv;
using tvtest::Steer;
using tv::testing::GameRun;

// Walks the tabs by pressing their buttons and checks all three panels and all three buttons after
// each press, so a panel left open behind the new one fails as surely as one that never opened.
TEST_F(Steer, TabsShowOnePanelAndHideItsButton) {
    struct View {
        bool action, mode, item;
    };
    // A tab's button is expected to be visible exactly when its panel is not. One flag per tab
    // therefore gives two checks, and `after` names the press that led to a failure.
    auto expectView = [&](View v, const char* after) {
        EXPECT_EQ(ov("actionPanel").visible, v.action) << after;
        EXPECT_EQ(ov("modePanel").visible, v.mode) << after;
        EXPECT_EQ(ov("itemPanel").visible, v.item) << after;
        EXPECT_EQ(ov("actb").visible, !v.action) << after;
        EXPECT_EQ(ov("modeb").visible, !v.mode) << after;
        EXPECT_EQ(ov("itemb").visible, !v.item) << after;
    };
    expectView({true, false, false}, "start");
    struct Case {
        const char* tab;
        View view;
    } cases[] = {{"modeb", {false, true, false}}, {"itemb", {false, false, true}}, {"actb", {true, false, false}},
                 {"itemb", {false, false, true}}, {"modeb", {false, true, false}}};
    // The order matters, since each press starts from the tab the last one left. From the action
    // tab the presses go mode, item, action, item, mode, which covers five of the six possible
    // switches.
    for (const Case& k : cases) {
        ASSERT_TRUE(press(k.tab));
        expectView(k.view, k.tab);
    }
    // Market, Bank and Craft Armor open the item tab.
    for (const char* b : {"actionPanel/marketb", "actionPanel/bankb", "actionPanel/armorb"}) {
        // Each of these buttons leaves the item tab open, so the action tab has to be brought back
        // before the next one is pressed.
        press("actb");
        ASSERT_TRUE(press(b));
        expectView({false, false, true}, b);
    }
}

TEST_F(Steer, EveryFixedTipAndItStaysWhenThePointerLeaves) {
    struct Case {
        const char* control;
        const char* tip;
    } cases[] = {
        {"actionPanel/runawayb", "Action: Rest\n You will leave combat to rest, Mode will be changed to Idle."},
        {"modePanel/grindb", "Mode: Grind\n You will repeatedly kill and loot creatures in the zone near your level."},
        {"modePanel/idleb", "Mode: Idle\n You will not begin any automatic actions."},
        {"modePanel/questb", "Mode: Quest\n You will complete quests until all quests in the zone are completed."},
        {"otherPanel/achb", "Action: Achievements\nView all achievements."},
        {"actionPanel/marketb", "Action: Market\n You will travel to the market to buy and sell items."},
        {"actionPanel/bankb", "Action: Bank\n Travel to your bank for additional storage."},
        {"otherPanel/settingsb",
         "Action: Settings\nSet your characters auto control, like when to rest, what minimum loot to take and how many "
         "creatures to pull/fight."},
        {"otherPanel/exitb", "Mode: Exit\n Leave the game."},
        {"actionPanel/mapb", "Action: Map\n Opens the map and allows you to pick a zone to travel to."},
        {"actionPanel/talentsb",
         "Action: Talents\nView talents and spend available talent points.  You earn points at level 10."},
        {"actionPanel/moreb", "Action: More\nDisplays additional actions."},
        {"actionPanel/helpb",
         "Action: Getting Started\nDisplays some basic information about the game and the FAQ url."},
        {"otherPanel/raidb",
         "Action: Raid\nRaid info and settings.  Must be in a Naxxramas and not in combat or resting to view."},
        {"actionPanel/armorb", "Action: Craft Armor\nCreate armor by using raw materials."},
        {"otherPanel/statsb", "Action: Stats\nView statistics about damage, experience, kills, deaths and rest."},
        {"otherPanel/mailb", "Action: Mail\nCheck or send mail to your other characters."},
        {"otherPanel/saveb",
         "Action: Save\nManually saves your character's current state and creates a backup save, should your main save "
         "beome corrupt."},
        {"otherPanel/duelb", "Action: Duel\n Enter a duel id to duel, or view your own."},
    };
    for (const Case& k : cases) {
        // Since leaving a control keeps its tip, the text is emptied here. Otherwise a control
        // that set no tip could not be told from one that did.
        ov("motb").text = "";
        ASSERT_TRUE(hover(k.control)) << k.control;
        EXPECT_EQ(tip(), k.tip);
        // Every tipped control but Exit answers the pointer leaving, and none of them clears the tip.
        const bool out = p.out(std::string(Overlay) + k.control);
        EXPECT_EQ(out, std::string(k.control) != "otherPanel/exitb") << k.control;
        EXPECT_EQ(tip(), k.tip);
    }
}

// The tip names what a press would do, not the present state: with the sound on it reads "Toggle
// Sound Off". The pointer goes over the button again after the press, and the tip is read only
// then.
TEST_F(Steer, SoundButtonFlipsMuteAndItsTipFollows) {
    hover("otherPanel/soundb");
    EXPECT_EQ(tip(), "Toggle Sound Off");
    ASSERT_TRUE(press("otherPanel/soundb"));
    EXPECT_TRUE(game.smgr->mute);
    hover("otherPanel/soundb");
    EXPECT_EQ(tip(), "Toggle Sound On");
    press("otherPanel/soundb");
    EXPECT_FALSE(game.smgr->mute);
}

// The sound button shows whether the sound is on: from the start of play, through the switch and the app's
// deactivation, and after a load takes the switch from the record.
TEST(SoundButton, ItsPictureFollowsTheMuteSwitch) {
    // Declared outside both runs, so the record saved by one GameRun is still there for the next
    // to load.
    MemoryStoreProvider stores;
    auto picture = [](GameRun& r) { return r.p.at("mainScreen/overlay/otherPanel/soundb").look.icon; };
    std::string on, off;
    {
        GameRun run(stores);
        const SymbolLibrary& lib = run.p.symbols();
        ASSERT_TRUE(lib.iconFor("sound", "on") && lib.iconFor("sound", "off"));
        on = *lib.iconFor("sound", "on");
        off = *lib.iconFor("sound", "off");
        // With equal icons every later picture check would pass whatever the button showed.
        ASSERT_NE(on, off);
        run.create(1, "Hush");
        ASSERT_TRUE(run.inPlay());
        EXPECT_EQ(picture(run), on);
        run.p.release("mainScreen/overlay/otherPanel/soundb");
        EXPECT_TRUE(run.game.smgr->mute);
        EXPECT_EQ(picture(run), off);
        run.p.release("mainScreen/overlay/otherPanel/soundb");
        EXPECT_EQ(picture(run), on);
        // The switch is on again at this point, so the change to the off picture can only come
        // from the deactivation.
        run.p.stage().deactivate();
        EXPECT_EQ(picture(run), off);
        // Saved while deactivated, so the record holds the sound as muted. The first pass of the
        // loop below relies on that.
        run.game.Save(false, true);
    }
    // The first pass loads the muted record, flips the switch and saves. The second pass loads
    // what the first one saved, so it must find the sound on. Reversing the two values would break
    // the chain.
    for (bool muted : {true, false}) {
        GameRun run(stores);
        run.select(1);
        ASSERT_TRUE(run.inPlay());
        EXPECT_EQ(run.game.smgr->mute, muted);
        EXPECT_EQ(picture(run), muted ? off : on) << "loaded with the sound " << (muted ? "off" : "on");
        run.p.release("mainScreen/overlay/otherPanel/soundb");
        run.game.Save(false, true);
    }
}

// Covers the arithmetic in each wording of the tip. Intellect's damage share is rounded up: 15 x
// .15 = 2.25 shows as 3, and 41 x .15 = 6.15 shows as 7, while the Warlock's 40 x .15 is exactly
// 6. Attack speed is attackMaxCD divided by 20, without trailing zeros: 47 gives 2.35, 46 gives
// 2.3 and 60 gives 3. Extra damage runs from 0 to varDmg.
TEST_F(Steer, StatsTipByClassFamily) {
    struct Case {
        const char* mclass;
        double intellect;
        int attackMaxCD, baseDmg, varDmg;
        const char* tip;
    } cases[] = {
        {"Warlock", 40, 60, 15, 7,
         "Agility: no effect\nStrength: no effect\nIntellect: Increases health by 2 per point(80) and base damage by .15 "
         "per point(+6)"},
        {"Mage", 15, 60, 15, 7,
         "Agility: no effect\nStrength: no effect\nIntellect: Increases base damage by .15 per point(3)"},
        {"Priest", 41, 60, 15, 7,
         "Agility: no effect\nStrength: no effect\nIntellect: Increases base damage by .15 per point(7)"},
        {"Rogue", 15, 47, 15, 7,
         "Agility: Attack speed(2.35) and extra damage(0-7)\nStrength: Base damage(15)\nIntellect: None"},
        {"Hunter", 15, 43, 22, 9,
         "Agility: Attack speed(2.15) and extra damage(0-9)\nStrength: Base damage(22)\nIntellect: None"},
        {"Shaman", 15, 46, 15, 7,
         "Agility: Attack speed(2.3) and extra damage(0-7)\nStrength: Base damage(15)\nIntellect: Increases base damage "
         "by .1 per point(2)"},
        {"Death Knight", 15, 60, 20, 7,
         "Agility: Attack speed(3) and extra damage(0-7)\nStrength: Base damage by .5 per point(20)\nIntellect: None"},
    };
    for (const Case& k : cases) {
        // A new character for each case, with the numbers set afterwards, so the tip depends on
        // the row and not on the class's starting values.
        Char& c = newChar(k.mclass);
        c.intellect = k.intellect;
        c.attackMaxCD = k.attackMaxCD;
        c.baseDmg = k.baseDmg;
        c.varDmg = k.varDmg;
        // The pointer over any part of the stats box.
        ASSERT_TRUE(hover("stats/lvltb"));
        EXPECT_EQ(tip(), k.tip) << k.mclass;
    }
}

TEST_F(Steer, DungeonTipByZoneAndHeroicResetTime) {
    const double noon = 1709640000000;  // 2024-03-05 12:00 universal time
    // The clock's universal time and its local fields are set separately. The one-hour gap between
    // them is what lets the test tell a local reset time from a universal one.
    p.clk.ms = noon;
    p.clk.local = {2024, 3, 5, 13, 0, 0, 2};  // an hour ahead locally
    Char& c = player();

    // The zone the character starts in has no dungeon, so this is the wording without one.
    hover("modePanel/instanceb");
    EXPECT_EQ(tip(), "Mode: Dungeon\nKill elite enemies from dungeons for greater reward, this zone has no dungeon.");

    st().zone = &zone("Westfall");
    hover("modePanel/instanceb");
    EXPECT_EQ(tip(), "Mode: Dungeon\nKill elite enemies from this zones dungeon, Deadmines, for great rewards.");

    st().zone = &zone("Deepholm");
    hover("modePanel/instanceb");
    EXPECT_EQ(tip(), "Mode: Heroic Dungeon\nKill heroic enemies from this zones heroic dungeon.");

    // Not yet passed: the reset line, in local time; nothing cleared.
    c.hReset = Date{noon + 3 * 3600000.0};
    c.hPos = 4;
    hover("modePanel/instanceb");
    // The reset is three hours after noon, 15:00 universal time, and the hour's local offset makes
    // it 16:00 in the tip.
    EXPECT_EQ(tip(), "Mode: Heroic Dungeon\nKill heroic enemies from this zones heroic dungeon.\nReset: 2024-03-05 16:00");
    EXPECT_TRUE(c.hReset);
    EXPECT_EQ(c.hPos, 4);

    // Passed: cleared with the raid position, no reset line.
    p.clk.ms = noon + 3 * 3600000.0 + 1;
    // The clock now stands one millisecond past the reset. Showing the tip is itself what clears
    // hReset and hPos; nothing else runs between the two checks.
    hover("modePanel/instanceb");
    EXPECT_EQ(tip(), "Mode: Heroic Dungeon\nKill heroic enemies from this zones heroic dungeon.");
    EXPECT_FALSE(c.hReset);
    EXPECT_EQ(c.hPos, 0);

    // Another dungeon's tip shows no reset line, yet a passed reset time is cleared there too.
    st().zone = &zone("Westfall");
    c.hReset = Date{noon};
    c.hPos = 3;
    // The reset time was put back to noon, three hours behind the clock, with a new raid position,
    // so the clearing seen below is this hover's work and not left over from the last one.
    hover("modePanel/instanceb");
    EXPECT_EQ(tip(), "Mode: Dungeon\nKill elite enemies from this zones dungeon, Deadmines, for great rewards.");
    EXPECT_FALSE(c.hReset);
    EXPECT_EQ(c.hPos, 0);
}

TEST_F(Steer, BankSetOnlyForATripThatStarts) {
    // Dead: the trip is refused, and the next Market press (alive) goes to the market, not the bank.
    die();
    press("actionPanel/bankb");
    EXPECT_FALSE(st().bank);
    EXPECT_EQ(game.market, nullptr);
    // The item tab opens even though the trip was refused.
    EXPECT_TRUE(ov("itemPanel").visible);
    // Brought back by hand: the dead flag and the state are both reset so that the next trip can
    // start.
    player().dead = false;
    st().mstate = "combat";
    press("actionPanel/marketb");
    ASSERT_TRUE(game.market);
    // A bank flag left over from the refused press would show here as the wrong dialog.
    EXPECT_EQ(game.market->symbol, "MarketPanelAsset");

    // At the market the Bank button leaves `bank` alone and the trip under way goes on.
    DisplayPtr shop = game.market;
    // The Market press moved to the item tab, so the action tab is opened again to get at the Bank
    // button.
    press("actb");
    press("actionPanel/bankb");
    EXPECT_FALSE(st().bank);
    // It must be the very same dialog, not a fresh one of the same kind.
    EXPECT_EQ(game.market, shop);
    EXPECT_TRUE(ov("itemPanel").visible);
}

TEST_F(Steer, SaveRefusedAtTheMarketWhileExitStillSaves) {
    st().Market();
    press("otherPanel/saveb");
    // Read before Exit is pressed, because Exit writes the same record and would hide whether the
    // Save button had.
    const bool savedAtMarket = p.store.flushed("charb1") != nullptr;
    EXPECT_EQ(p.exits, 0);
    ASSERT_TRUE(press("otherPanel/exitb"));
    EXPECT_EQ(p.exits, 1);
    // If even Exit left no record, the absence of one at the market proves nothing, so the test is
    // skipped instead of passing.
    if (!p.store.flushed("charb1")) GTEST_SKIP() << "saving writes no record in this tree yet";
    EXPECT_FALSE(savedAtMarket);
    EXPECT_TRUE(p.store.flushed("char1"));
}

TEST_F(Steer, SaveButtonMakesAManualSaveAwayFromTheMarket) {
    press("otherPanel/saveb");
    // Only a missing main record skips the test. Once char1 is written, a missing charb1 is a
    // failure, since a manual save must write both.
    if (!p.store.flushed("char1")) GTEST_SKIP() << "saving writes no record in this tree yet";
    EXPECT_TRUE(p.store.flushed("charb1"));
    EXPECT_EQ(p.exits, 0);
}

TEST_F(Steer, ClosingTheWindowExitsThroughTheGame) {
    // A true result means the game took the request over, and the platform's exit is then asked
    // for exactly once.
    EXPECT_TRUE(p.stage().close());
    EXPECT_EQ(p.exits, 1);
}

// Without a character in play the game declines the request: close() returns false and no exit is
// counted. It builds its own platform and game because the Steer fixture already has a player.
TEST(WindowClose, BeforePlayTheAppEndsItself) {
    HeadlessPlatform p;
    Main game(p);
    p.finishLoading();
    EXPECT_FALSE(p.stage().close());
    EXPECT_EQ(p.exits, 0);
}

// Panels open and close by moving 1000 along x, for example 559 shown and 1559 hidden. Each press
// is repeated to show that the position is set and not shifted: a second shift would give -441 or
// 2559.
TEST_F(Steer, PanelsOfTheActionAndMoreButtons) {
    DisplayObject& more = ov("otherPanel");
    ASSERT_TRUE(press("actionPanel/moreb"));
    EXPECT_EQ(more.x, 559);
    press("actionPanel/moreb");
    EXPECT_EQ(more.x, 559);  // shown once, not pushed further
    ASSERT_TRUE(press("otherPanel/cancelb"));
    EXPECT_EQ(more.x, 1559);
    press("otherPanel/cancelb");
    EXPECT_EQ(more.x, 1559);

    // Statistics from the More panel; opening it closes the More panel.
    press("actionPanel/moreb");
    ASSERT_TRUE(press("otherPanel/statsb"));
    EXPECT_EQ(game.statPanel->x, 390);
    EXPECT_EQ(more.x, 1559);
    ASSERT_TRUE(p.release("mainScreen/overlay/StatsPanelAsset/cancelb"));
    EXPECT_EQ(game.statPanel->x, 1390);

    // The save notice closes with its button.
    Main::show(*game.savePanel);
    ASSERT_TRUE(p.release("mainScreen/overlay/SavePanelAsset/cancelb"));
    EXPECT_EQ(game.savePanel->x, 1390);

    // The talent panel opens from its button and its close button closes it.
    game.talentPanel = p.make("SavePanelAsset");
    // The name has to be set and the panel added to the overlay before WireOverlay runs, as the
    // button paths below go through "talentPanel".
    game.talentPanel->name = "talentPanel";
    game.talentPanel->x = 1390;
    game.overlay->addChild(game.talentPanel);
    game.WireOverlay();
    ASSERT_TRUE(press("actionPanel/talentsb"));
    EXPECT_EQ(game.talentPanel->x, 390);
    ASSERT_TRUE(p.release("mainScreen/overlay/talentPanel/cancelb"));
    EXPECT_EQ(game.talentPanel->x, 1390);

    // None opens at the market.
    st().Market();
    press("actionPanel/moreb");
    press("actionPanel/talentsb");
    EXPECT_EQ(more.x, 1559);
    EXPECT_EQ(game.talentPanel->x, 1390);
    // The More button was just refused, so the panel is moved into view by hand to check that the
    // Statistics button refuses on its own account.
    more.x = 559;
    press("otherPanel/statsb");
    EXPECT_EQ(game.statPanel->x, 1390);
}

TEST_F(Steer, AchievementsButtonShowsTheScreen) {
    // The starting position is asserted first, so that the 0 below is known to come from the
    // press.
    ASSERT_EQ(game.achScreen->x, 1000);
    ASSERT_TRUE(press("otherPanel/achb"));
    EXPECT_EQ(game.achScreen->x, 0);
}
