// The player's requests to the state machine: modes and their highlight and lock, running away, market and
// bank trips, the world map and its journeys.
#include <gtest/gtest.h>

#include <cmath>

#include "SteerFixture.h"
#include "character/Bar.h"

using namespace tv;
using tvtest::Steer;

namespace {

// An achievement that is not found counts as not awarded, so a misspelt description gives false
// and not a crash.
bool awarded(Main& g, const std::string& desc) {
    Achievement* a = g.amgr->Find(desc);
    return a && a->done;
}

}  // namespace

TEST_F(Steer, ModesMoveTheHighlightAndLeaveStateAndFightAlone) {
    auto e = enemy(1);
    player().enemies[0] = e;
    player().tgt = e;
    struct Case {
        const char* button;
        const char* mode;
    } cases[] = {{"grindb", "grind"}, {"questb", "quest"}, {"instanceb", "instance"}, {"idleb", "idle"}};
    for (const Case& k : cases) {
        // Set again before each press, because Idle empties rage and hit count. The unusual state
        // "retquest" would show up at once if a mode button changed it.
        st().mstate = "retquest";
        player().rage = 30;
        player().hitCount = 4;
        ASSERT_TRUE(press(std::string("modePanel/") + k.button));
        EXPECT_EQ(st().gameMode, k.mode);
        DisplayObject& b = ov(std::string("modePanel/") + k.button);
        EXPECT_EQ(st().modeOverlay->x, b.x) << k.mode;
        EXPECT_EQ(st().modeOverlay->y, b.y) << k.mode;
        EXPECT_EQ(st().mstate, "retquest");
        EXPECT_EQ(player().enemies[0], e);
        // Only Idle calms the character.
        const bool idle = std::string(k.mode) == "idle";
        EXPECT_EQ(player().rage, idle ? 0 : 30) << k.mode;
        EXPECT_EQ(player().hitCount, idle ? 0 : 4) << k.mode;
    }
    // The highlight is twice the drawn size, so it covers a button.
    EXPECT_EQ(st().modeOverlay->scaleX, 2);
    EXPECT_EQ(st().modeOverlay->parent(), &ov("modePanel"));
}

TEST_F(Steer, RunAwayDropsTheFightWithoutRewardAndRests) {
    Char& c = player();
    for (int k = 0; k < 2; ++k) {
        c.enemies[k] = enemy(1, k);
        game.mainScreen->addChild(c.enemies[k]->hpBar);
    }
    c.tgt = c.enemies[0];
    // Held separately, because running away empties the enemy slot and the test still has to ask
    // whether the bar has left the screen.
    auto bar0 = c.enemies[0]->hpBar;
    st().Grind();
    // Even at full health the character goes to rest after running away.
    c.hp = c.hpMax;
    ASSERT_TRUE(press("actionPanel/runawayb"));
    EXPECT_EQ(st().mstate, "rest");
    EXPECT_EQ(st().gameMode, "idle");
    EXPECT_EQ(c.enemies[0], nullptr);
    EXPECT_EQ(c.enemies[1], nullptr);
    EXPECT_FALSE(c.tgt.lock());
    EXPECT_EQ(bar0->parent(), nullptr);
    EXPECT_EQ(c.kills, 0);
    EXPECT_EQ(c.xp, 0);
    EXPECT_EQ(c.cash, 0);

    // Refused outside combat and when dead.
    st().Grind();
    // The state is still "rest" from the first escape. A press that was accepted would switch the
    // mode to idle, so "grind" staying put shows the refusal.
    press("actionPanel/runawayb");
    EXPECT_EQ(st().gameMode, "grind");
    st().mstate = "combat";
    die();
    press("actionPanel/runawayb");
    EXPECT_EQ(st().mstate, "dead");
    EXPECT_EQ(st().gameMode, "grind");
}

TEST_F(Steer, MarketTripOpensOnTheTickByMountLevel) {
    // The first tick puts up the bar at time 0 and later ones add 1; the panel opens once time
    // reaches 10 x 0.5^mount. Unmounted that is 10, reached on tick 11. At mount 2 it is 2.5,
    // first passed by time 3 on tick 4, and at mount 4 it is 0.625, passed by time 1 on tick 2.
    const int opensOn[] = {11, 6, 4, 3, 2};
    for (int mount = 0; mount <= 4; ++mount) {
        player().mountlevel = mount;
        st().Grind();
        ASSERT_TRUE(press("actionPanel/marketb"));
        EXPECT_EQ(st().mstate, "market");
        EXPECT_EQ(st().gameMode, "idle");
        EXPECT_TRUE(st().modeLock);
        ASSERT_TRUE(game.market);
        EXPECT_EQ(game.market->symbol, "MarketPanelAsset");
        EXPECT_EQ(game.market->x, 390);
        EXPECT_EQ(game.market->y, 155);
        EXPECT_FALSE(game.market->at("ctab").visible);
        // The panel exists from the moment of the press but hangs on no parent until the character
        // arrives, so a market that is set does not mean one that is open.
        EXPECT_EQ(game.market->parent(), nullptr);
        for (int tick = 1; tick < opensOn[mount]; ++tick) {
            st().UpdateMarket();
            ASSERT_EQ(game.market->parent(), nullptr) << "mount " << mount << " tick " << tick;
            ASSERT_TRUE(player().travelBar);
        }
        // Kept in a local pointer, because arrival clears travelBar and the bar must still be
        // checked for having left the screen.
        DisplayPtr bar = player().travelBar;
        EXPECT_EQ(bar->parent(), game.mainScreen.get());
        EXPECT_EQ(bar->x, 300);
        EXPECT_EQ(bar->y, 130);
        EXPECT_EQ(bar->child("valtb")->text, "Travel To Market");
        EXPECT_EQ(bar->num("timeMax"), 10 * std::pow(0.5, mount));
        st().UpdateMarket();
        EXPECT_EQ(game.market->parent(), game.overlay.get()) << "mount " << mount;
        EXPECT_EQ(player().travelBar, nullptr);
        EXPECT_EQ(bar->parent(), nullptr);
        // An open panel is not travelled to again.
        st().UpdateMarket();
        EXPECT_EQ(player().travelBar, nullptr);
        // Locked until the panel closes.
        for (const char* b : {"grindb", "questb", "instanceb", "idleb"}) {
            // The mode is already idle, so the mode alone could not tell whether the Idle button
            // was refused. Idle empties rage when it is accepted, so the 5 that remains is the
            // proof.
            player().rage = 5;
            press(std::string("modePanel/") + b);
            EXPECT_EQ(st().gameMode, "idle") << b;
            EXPECT_EQ(st().modeOverlay->x, ov("modePanel/idleb").x) << b;
            EXPECT_EQ(player().rage, 5) << b;
        }
        // Closing the panel by its own button clears the market and the lock, which the next mount
        // level needs in order to start a trip of its own.
        ASSERT_TRUE(p.release("mainScreen/overlay/marketPanel/db"));
        EXPECT_EQ(game.market, nullptr);
        EXPECT_EQ(st().mstate, "combat");
        EXPECT_FALSE(st().modeLock);
    }
}

TEST_F(Steer, BankTripEndsOnTheBankPanel) {
    ASSERT_TRUE(press("actionPanel/bankb"));
    EXPECT_TRUE(st().bank);
    ASSERT_TRUE(game.market);
    EXPECT_EQ(game.market->symbol, "BankPanelAsset");
    tripTicks(1);
    EXPECT_EQ(player().travelBar->child("valtb")->text, "Travel To Bank");
    // With the tick above this makes eleven, the unmounted travel time, the same as for the
    // market.
    tripTicks(10);
    EXPECT_EQ(game.market->parent(), game.overlay.get());
    ASSERT_TRUE(p.release("mainScreen/overlay/bankPanel/db"));
    EXPECT_FALSE(st().bank);
    EXPECT_FALSE(st().modeLock);
    EXPECT_EQ(st().mstate, "combat");
    // The next trip goes to the market again.
    press("actionPanel/marketb");
    EXPECT_EQ(game.market->symbol, "MarketPanelAsset");
}

TEST_F(Steer, MarketRefusedWhenDeadOrAlreadyThere) {
    die();
    press("actionPanel/marketb");
    EXPECT_EQ(game.market, nullptr);
    EXPECT_EQ(st().mstate, "dead");
    EXPECT_FALSE(st().modeLock);

    // Both the flag and the state are put back by hand, since death had changed the two of them.
    player().dead = false;
    st().mstate = "combat";
    press("actionPanel/marketb");
    // Comparing pointers later tells whether the second press kept this panel or built another of
    // the same kind.
    DisplayPtr first = game.market;
    tripTicks(3);
    press("actionPanel/marketb");
    EXPECT_EQ(game.market, first);
    // Three ticks leave the time at 0, 1 and then 2. A restarted trip would have lost this
    // progress.
    EXPECT_EQ(player().travelBar->num("time"), 2);
}

TEST_F(Steer, MarketClosesTheOtherPanelsAndTheFight) {
    Char& c = player();
    c.enemies[0] = enemy(1);
    c.tgt = c.enemies[0];
    c.restTime = 120;
    st().mstate = "rest";
    press("actionPanel/moreb");
    ASSERT_EQ(ov("otherPanel").x, 559);
    Main::show(*game.statPanel);
    game.setPanel = p.make("IconOverlayAsset");
    game.overlay->addChild(game.setPanel);
    // The game drops its own pointer to the settings panel on the way to the market; this one
    // keeps the object alive so that its parent can be checked.
    DisplayPtr settings = game.setPanel;
    press("actionPanel/marketb");
    // A closed panel is not removed but parked 1000 to the right of its open place, 559 against
    // 1559. The world map does the same with 0 and 1000.
    EXPECT_EQ(ov("otherPanel").x, 1559);
    EXPECT_EQ(game.statPanel->x, 1390);
    EXPECT_EQ(game.setPanel, nullptr);
    EXPECT_EQ(settings->parent(), nullptr);
    EXPECT_EQ(c.enemies[0], nullptr);
    EXPECT_FALSE(c.tgt.lock());
    EXPECT_EQ(st().mstate, "market");
    // The rest keeps its progress for later; at the market no panel opens.
    EXPECT_EQ(c.restTime, 120);
    press("actionPanel/moreb");
    EXPECT_EQ(ov("otherPanel").x, 1559);
}

TEST_F(Steer, MapOpensWithMarkersInIdleModeUnlessRestingDeadOrAtMarket) {
    DisplayObject& wm = *game.worldMap;
    ASSERT_EQ(wm.x, 1000);
    for (const char* state : {"rest", "dead", "market"}) {
        st().mstate = state;
        press("actionPanel/mapb");
        EXPECT_EQ(wm.x, 1000) << state;
    }
    st().mstate = "combat";
    st().Grind();
    player().enemies[0] = enemy(1);
    player().tgt = player().enemies[0];
    // Shown beforehand, so that the check below proves that opening the map hides the button, and
    // not that it was hidden already.
    wm.at("nextb").visible = true;
    ASSERT_TRUE(press("actionPanel/mapb"));
    EXPECT_EQ(wm.x, 0);
    EXPECT_FALSE(wm.at("nextb").visible);
    EXPECT_EQ(st().gameMode, "idle");
    EXPECT_EQ(player().enemies[0], nullptr);
    // Opening the map changes the mode to idle and drops the fight, but the state becomes "travel"
    // only when a zone is chosen.
    EXPECT_EQ(st().mstate, "combat");
    // The markers: only the current zone carries the location marker.
    EXPECT_TRUE(p.at("worldMap/b0/loc").visible);
    EXPECT_FALSE(p.at("worldMap/b5/loc").visible);
    EXPECT_TRUE(p.at("worldMap/b5/q").visible);
    EXPECT_FALSE(p.at("worldMap/b24/q").visible);  // the other faction's zone
    // A second press leaves the open map where it is.
    press("actionPanel/mapb");
    EXPECT_EQ(wm.x, 0);
    ASSERT_TRUE(p.release("worldMap/cancelb"));
    EXPECT_EQ(wm.x, 1000);
}

// The time is 300, plus 10 for each unit in x and 20 for each in y, halved once per mount level.
// Teldrassil unmounted: 300 + 80 x 10 + 55 x 20 = 2200; at mount level 3 that is 2200 / 8 = 275.
// The base of 300 applies even to the zone the character stands in.
TEST_F(Steer, JourneyTimeByDistanceAndMount) {
    struct Case {
        const char* to;
        int mount;
        double timeMax;
    } cases[] = {
        {"Duskwood", 0, 500},      // 10 apart in x, 5 in y
        {"Duskwood", 1, 250},      //
        {"Goldshire", 0, 300},     // the zone it stands in
        {"Goldshire", 4, 18.75},   //
        {"Teldrassil", 0, 2200},   // 80 in x, 55 in y
        {"Teldrassil", 3, 275},    //
    };
    for (const Case& k : cases) {
        st().zone = &zone("Goldshire");
        player().mountlevel = k.mount;
        press("actionPanel/mapb");
        ASSERT_TRUE(p.doubleClick("worldMap/" + zone(k.to).myButton->name));
        EXPECT_EQ(st().mstate, "travel");
        // The bar does not exist before the first tick of the journey, so one tick has to run
        // before its time can be read.
        travelTicks(1);
        DisplayPtr bar = game.worldMap->obj("travelBar");
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->num("timeMax"), k.timeMax) << k.to << " " << k.mount;
        // Closing the map cancels the journey, so the next case starts with no bar and no
        // destination left over.
        p.release("worldMap/cancelb");
    }
}

TEST_F(Steer, JourneyArrivesOnTheTickItsTimeIsUpAndTakesUpQuests) {
    Char& c = player();
    c.mountlevel = 4;  // to Duskwood: (300 + 10 x 10 + 5 x 20) / 16 = 31.25 ticks
    auto q = std::make_shared<QuestInfo>();
    st().quest = q;
    c.questBar = p.make("BarAsset");
    game.mainScreen->addChild(c.questBar);
    DisplayPtr questBar = c.questBar;
    press("actionPanel/mapb");
    // Scripted before the double click, so that the tip drawn for this journey is number 13 of the
    // sixteen and not a random one.
    p.rnd.script(tvtest::World::pick(13, 16));
    ASSERT_TRUE(p.doubleClick("worldMap/b7"));  // Duskwood
    travelTicks(1);
    DisplayObject& wm = *game.worldMap;
    DisplayPtr bar = wm.obj("travelBar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parent(), &wm);
    EXPECT_EQ(bar->x, 495);
    EXPECT_EQ(bar->y, 15);
    EXPECT_EQ(bar->child("valtb")->text, "Traveling");
    EXPECT_EQ(bar->obj("val")->symbol, "QuestBarAsset");
    // The bar's width is the time over timeMax, and the first tick leaves the time at 0.
    EXPECT_EQ(bar->obj("val")->scaleX, 0);
    EXPECT_EQ(bar->num("timeMax"), 31.25);
    EXPECT_TRUE(awarded(game, "Purchase a mount"));
    EXPECT_EQ(st().tipnum, 13);
    EXPECT_EQ(wm.at("tiptb").text, st().tips[13]);
    EXPECT_TRUE(wm.at("nextb").visible);

    // 31 more ticks bring time to 31, short of 31.25; the 32nd arrives.
    travelTicks(31);
    EXPECT_EQ(st().zone, &zone("Goldshire"));
    EXPECT_EQ(st().mstate, "travel");
    EXPECT_DOUBLE_EQ(bar->obj("val")->scaleX, 31 / 31.25);
    // Given a value other than 0 just before the last tick, so that the reset on arrival can be
    // seen.
    zone("Duskwood").inPos = 2;
    travelTicks(1);
    EXPECT_EQ(st().zone, &zone("Duskwood"));
    EXPECT_EQ(zone("Duskwood").inPos, 0);
    EXPECT_EQ(st().quest, nullptr);
    EXPECT_EQ(c.questBar, nullptr);
    EXPECT_EQ(questBar->parent(), nullptr);
    EXPECT_EQ(wm.x, 1000);
    EXPECT_EQ(bar->parent(), nullptr);
    EXPECT_FALSE(wm.obj("travelBar"));
    EXPECT_EQ(st().mstate, "combat");
    // Arrival switches to quest mode, while a cancelled journey stays in idle.
    EXPECT_EQ(st().gameMode, "quest");
    EXPECT_EQ(st().modeOverlay->y, ov("modePanel/questb").y);
}

TEST_F(Steer, SecondZoneIgnoredWhileAJourneyRuns) {
    press("actionPanel/mapb");
    p.doubleClick("worldMap/b7");  // Duskwood
    travelTicks(5);
    p.doubleClick("worldMap/b1");  // Teldrassil
    // The destination is kept as a property on the map itself. The second double click must
    // neither replace it nor restart the time, which stands at 4 after five ticks.
    EXPECT_EQ(*game.worldMap->prop<Zone*>("newZone"), &zone("Duskwood"));
    EXPECT_EQ(game.worldMap->obj("travelBar")->num("time"), 4);
    // Unmounted, Duskwood takes 500, reached on tick 501 of the 505 run here. The few ticks left
    // over must not move the character on.
    travelTicks(500);
    EXPECT_EQ(st().zone, &zone("Duskwood"));
}

TEST_F(Steer, ClosingTheMapCancelsTheJourney) {
    press("actionPanel/mapb");
    p.doubleClick("worldMap/b7");
    // Well short of the 500 the journey takes, so the character is still under way when the map
    // closes.
    travelTicks(100);
    DisplayPtr bar = game.worldMap->obj("travelBar");
    ASSERT_TRUE(p.release("worldMap/cancelb"));
    EXPECT_EQ(st().zone, &zone("Goldshire"));
    EXPECT_EQ(st().mstate, "combat");
    EXPECT_EQ(st().gameMode, "idle");
    EXPECT_EQ(bar->parent(), nullptr);
    // The bar and the destination must both be gone, since either one left behind would carry over
    // into the next journey.
    EXPECT_FALSE(game.worldMap->obj("travelBar"));
    EXPECT_FALSE(game.worldMap->prop<Zone*>("newZone"));
    // A new journey starts from nothing.
    press("actionPanel/mapb");
    p.doubleClick("worldMap/b1");
    travelTicks(1);
    EXPECT_EQ(game.worldMap->obj("travelBar")->num("time"), 0);
}

TEST_F(Steer, NextTipCyclesThroughAllSixteenAndWraps) {
    press("actionPanel/mapb");
    p.rnd.script(tvtest::World::pick(14, 16));
    p.doubleClick("worldMap/b7");
    travelTicks(1);
    ASSERT_EQ(st().tipnum, 14);
    // The tips are numbered 0 to 15, so from 14 the button gives 15, then wraps to 0 and goes on
    // to 1.
    const int expect[] = {15, 0, 1};
    for (int n : expect) {
        ASSERT_TRUE(p.release("worldMap/nextb"));
        EXPECT_EQ(st().tipnum, n);
        EXPECT_EQ(p.at("worldMap/tiptb").text, st().tips[static_cast<std::size_t>(n)]);
    }
    EXPECT_EQ(st().tips[0], "Tip: Sometimes using a shield and then switching weapons can give you an edge in tough fights.");
    EXPECT_EQ(st().tips[12], "Tip: Holding down ctrl allows you to destroy items, skip the market confirm step, and max talents "
                             "in a single click.");
    EXPECT_EQ(st().tips[14], "Tip: Tolvaren will almost never be killed by your phone's OS if its the last app you use before "
                             "your phone sleeps.");
    EXPECT_EQ(st().tips[15], "Tip: You can Shout your achievements at those less skilled than you from the achievements page.");
}

TEST_F(Steer, NoJourneyForAGhostOrFromTheMarket) {
    press("actionPanel/mapb");
    die();
    p.doubleClick("worldMap/b7");
    EXPECT_EQ(st().mstate, "dead");
    player().dead = false;
    st().mstate = "combat";
    // Called directly while the map is still open, so that a zone can be double clicked during a
    // market trip.
    st().Market();
    p.doubleClick("worldMap/b7");
    EXPECT_EQ(st().mstate, "market");
    // The refused journey has not disturbed the trip, which still ends on its eleventh tick.
    tripTicks(11);
    EXPECT_EQ(game.market->parent(), game.overlay.get());
}

TEST_F(Steer, TripsAndJourneysRunInTheCharactersTickInIdleModeOnly) {
    // The frame loop started at 1000 ms: each 50 ms is one tick.
    st().Grind();
    press("actionPanel/marketb");
    // From 1000 to 1500 ms there are ten ticks, which bring the time to 9. The eleventh, at 1550,
    // reaches 10 and opens the panel.
    p.frameAt(1500);  // ten ticks
    EXPECT_EQ(game.market->parent(), nullptr);
    p.frameAt(1550);
    EXPECT_EQ(game.market->parent(), game.overlay.get());
    p.release("mainScreen/overlay/marketPanel/db");

    // A journey pauses, bar and all, while another mode is chosen.
    press("actionPanel/mapb");
    p.doubleClick("worldMap/b7");
    // Eleven ticks after the last frame the time stands at 10, because the first of them only puts
    // up the bar.
    p.frameAt(1550 + 50 * 11);
    DisplayPtr bar = game.worldMap->obj("travelBar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->num("time"), 10);
    st().Grind();
    // Another 89 ticks pass in grind mode without moving the journey. They are not made up
    // afterwards: one tick back in idle takes the time from 10 to 11.
    p.frameAt(1550 + 50 * 100);
    EXPECT_EQ(bar->num("time"), 10);
    EXPECT_EQ(st().mstate, "travel");
    st().Idle();
    p.frameAt(1550 + 50 * 101);
    EXPECT_EQ(bar->num("time"), 11);
}
