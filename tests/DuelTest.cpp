// Duels: the dialogs that read an opponent's duel ID, the fight against it and the reward of a fair win.
#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"
#include "PlayFixture.h"
#include "character/Duel.h"
#include "character/StateMgr.h"
#include "platform/Numbers.h"

using namespace tv;
using namespace tvtest;

namespace {

constexpr const char* Unfair =
    "One competitor is favored, this is not a fair duel and will not be awarded xp or gold for winning.";

struct Duels : Play {
    Char& duelist(int level = 40) {
        Char& c = hero("Warrior");
        raise(c, level);
        c.stmgr->Idle();
        return c;
    }
    StateMgr& st() { return *player().stmgr; }
    DisplayPtr dialog() { return game.duel; }
    void press(const char* button) {
        PointerEvent e;
        e.type = PointerType::Release;
        DisplayObject& b = dialog()->at(button);
        e.target = e.currentTarget = &b;
        b.dispatch(e);
    }
    // Opens the duel dialog, types the ID and confirms.
    void enter(const std::string& id) {
        st().StartDuel();
        ASSERT_TRUE(dialog());
        dialog()->at("edtb").text = id;
        press("conb");
    }
    // A duel begun against an opponent of this level, with the hit points and damage given.
    std::shared_ptr<Duel> begin(int level, int hp = 5000, double dps = 100, const std::string& name = "Rival") {
        enter(Duel::MakeID(level, dps, hp, name));
        press("conb");
        return st().dueler;
    }
    bool onOverlay(const DisplayPtr& d) { return d && d->parent() == game.overlay.get(); }
};

TEST_F(Duels, TheDialogOpensOnlyWhenTheCharacterIsFree) {
    struct Case { const char* what; const char* state; bool locked, dead, opens; } cases[] = {
        {"free", "combat", false, false, true},
        {"resting", "rest", false, false, false},
        {"at the market", "market", false, false, false},
        {"travelling", "travel", false, false, false},
        {"on a trip", "combat", true, false, false},
        {"dead", "combat", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Char& me = duelist();
        st().mstate = c.state;
        st().modeLock = c.locked;
        me.dead = c.dead;
        game.Duel();  // the action behind the duel control
        EXPECT_EQ(dialog() != nullptr, c.opens);
        if (c.opens) {
            EXPECT_TRUE(onOverlay(dialog()));
            EXPECT_EQ(dialog()->symbol, "DuelPanelAsset");
            EXPECT_EQ(dialog()->x, 220);
            EXPECT_EQ(dialog()->y, 155);
            EXPECT_EQ(dialog()->at("dtb").text, me.CreateDuelID());
            // A second request while it is open changes nothing.
            DisplayPtr first = dialog();
            st().StartDuel();
            EXPECT_EQ(dialog(), first);
            press("canb");
            EXPECT_FALSE(dialog());
            EXPECT_FALSE(first->parent());
        }
        st().DuelCancel();
    }
}

TEST_F(Duels, OpeningTheDialogGoesIdleAndDropsTheEnemies) {
    Char& me = duelist();
    me.stmgr->Grind();
    auto wolf = foe(40);
    st().StartDuel();
    EXPECT_EQ(st().gameMode, "idle");
    EXPECT_FALSE(me.enemies[0]);
    EXPECT_TRUE(me.tgt.expired());
    EXPECT_FALSE(wolf->hpBar->parent());
    EXPECT_EQ(me.dlost, 0);  // no duel was under way
}

TEST_F(Duels, ARefusedIdStaysInTheOpenDialogWithItsReason) {
    Char& me = duelist();
    // One digit changed: the damage field, or the last digit of the check value.
    auto change = [](std::string id, std::size_t at) {
        id[at] = id[at] == '9' ? '8' : '9';
        return id;
    };
    const std::string good = Duel::MakeID(40, 100, 5000, "Rival");
    const std::string altered = change(good, good.find('r') + 1);
    const std::string mine = Duel::MakeID(40, 100, 5000, me.mname);
    const std::string mineBadCheck = change(mine, mine.find('v') - 1);
    struct Case { const char* what; std::string id; const char* shown; } cases[] = {
        {"empty", "", Duel::Invalid},
        {"no markers", "hello there", Duel::Invalid},
        {"altered", altered, Duel::Invalid},
        {"my own", me.CreateDuelID(), Duel::Self},
        {"my name, check failing", mineBadCheck, Duel::Self},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.id);
        ASSERT_TRUE(dialog());
        EXPECT_EQ(dialog()->symbol, "DuelPanelAsset");
        EXPECT_EQ(dialog()->at("edtb").text, c.shown);
        EXPECT_FALSE(st().dueler->valid);
        st().DuelCancel();
    }
    EXPECT_FALSE(me.enemies[0]);
}

TEST_F(Duels, TheConfirmationWarnsOfAnUnfairDuel) {
    struct Case { int opponent; bool fair; } cases[] = {{35, true}, {30, false}, {41, true}, {42, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opponent);
        duelist(36);
        enter(Duel::MakeID(c.opponent, 100, 5000, "Rival"));
        ASSERT_TRUE(onOverlay(dialog()));
        EXPECT_EQ(dialog()->symbol, "DuelConfirmAsset");
        EXPECT_EQ(dialog()->x, 220);
        EXPECT_EQ(dialog()->y, 155);
        EXPECT_EQ(st().dueler->fair, c.fair);
        EXPECT_EQ(dialog()->at("dwtb").text, c.fair ? "" : Unfair);
        // Without a warning the dialog closes up over its room: the buttons stand where the warning would.
        const DisplayPtr full = p.make("DuelConfirmAsset");
        const double room = c.fair ? full->at("conb").y - full->at("dwtb").y : 0;
        EXPECT_EQ(dialog()->at("conb").y, full->at("conb").y - room);
        EXPECT_EQ(dialog()->at("canb").y, full->at("canb").y - room);
        EXPECT_EQ(dialog()->look.h, full->look.h - room);
        // Only one duel dialog is ever on the overlay.
        int panels = 0;
        for (const auto& k : game.overlay->children())
            if (k->symbol == "DuelPanelAsset" || k->symbol == "DuelConfirmAsset") ++panels;
        EXPECT_EQ(panels, 1);
        st().DuelCancel();
        EXPECT_FALSE(dialog());
    }
}

TEST_F(Duels, BeginningPutsTheOpponentInSlotZeroWithItsBar) {
    Char& me = duelist();
    DisplayPtr confirm;
    enter(Duel::MakeID(40, 123.4, 5000, "Rival"));
    confirm = dialog();
    press("conb");
    std::shared_ptr<Duel> o = st().dueler;
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(confirm->parent());
    ASSERT_EQ(me.enemies[0], o);
    EXPECT_EQ(me.tgt.lock(), o);
    EXPECT_EQ(o->tgt.lock().get(), &me);
    EXPECT_TRUE(o->duel);
    EXPECT_EQ(o->baseDmg, 123);
    EXPECT_EQ(o->attackCD, 40);
    ASSERT_TRUE(o->hpBar);
    EXPECT_EQ(o->hpBar->parent(), game.mainScreen.get());
    EXPECT_EQ(o->hpBar->symbol, "BarAsset");
    EXPECT_EQ(o->hpBar->obj("val")->symbol, "EnemyHPBarAsset");
    EXPECT_EQ(o->hpBar->x, 60);
    EXPECT_EQ(o->hpBar->y, 150);
    EXPECT_EQ(Bar::Text(*o->hpBar, "toptb")->text, "Rival");
    EXPECT_EQ(Bar::Text(*o->hpBar, "valtb")->text, "5000/5000");
}

TEST_F(Duels, BothSidesHitEveryFortyTicksAndTheTalentsRest) {
    Char& me = duelist();
    learn("Heroic Strike", 1).CD = 5;
    auto o = begin(40, 100000, 200);
    me.hp = me.hpMax = 100000;
    const double dps = me.GetDPS();
    me.attackCD = 1;
    o->attackCD = 1;
    const std::size_t swings = p.sounds.count("StabAsset");
    // The character's blow draws first, then the opponent's.
    p.rnd.script({0.0, 0.999});
    me.Update();
    EXPECT_EQ(p.rnd.pending(), 0u);
    EXPECT_EQ(o->hp, 100000 - static_cast<int>(std::floor(dps * 0.75)));
    EXPECT_EQ(me.hp, 100000 - static_cast<int>(std::floor(200 * (0.75 + 0.999 * 0.5))));
    EXPECT_EQ(p.sounds.count("StabAsset"), swings + 2);
    EXPECT_EQ(me.attackCD, 40);
    EXPECT_EQ(o->attackCD, 40);
    EXPECT_EQ(talentPtr("Heroic Strike")->CD, 5);  // no cooldown counts down in a duel
    // 39 quiet ticks, then both again.
    for (int k = 0; k < 39; ++k) me.Update();
    EXPECT_EQ(p.rnd.pending(), 0u);
    p.rnd.script({0.5, 0.5});
    me.Update();
    EXPECT_EQ(p.rnd.pending(), 0u);
}

TEST_F(Duels, AFairWinRewardsAndTheBarSlidesAway) {
    Char& me = duelist(40);
    me.xp = 0;
    const int cash = me.cash;
    auto o = begin(40, 10);
    me.hp = me.hpMax = 100000;
    o->Damage(10);
    EXPECT_TRUE(o->dead);
    EXPECT_EQ(o->hp, 0);
    EXPECT_EQ(me.xp, 3 * 810);
    EXPECT_EQ(me.cash, cash + 200 * 40);
    EXPECT_EQ(me.dwon, 1);
    EXPECT_EQ(me.lastDuel, "Rival");
    EXPECT_EQ(me.level, 40);
    EXPECT_EQ(Bar::Text(*me.xpBar, "valtb")->text,
              numText(100.0 * me.xp / me.nextlvl).substr(0, 5) + "% XP");

    DisplayPtr bar = o->hpBar;
    for (int k = 0; k < 25; ++k) o->Update();
    EXPECT_EQ(bar->y, 400);
    EXPECT_NEAR(bar->alpha, 1 - 25 * 0.05, 1e-9);
    EXPECT_EQ(me.enemies[0], o);
    o->Update();
    EXPECT_FALSE(me.enemies[0]);
    EXPECT_TRUE(me.tgt.expired());
    EXPECT_FALSE(bar->parent());
    EXPECT_EQ(me.dlost, 0);
}

TEST_F(Duels, AWinThatFillsTheBarLevelsUp) {
    Char& me = duelist(40);
    const int need = me.nextlvl;
    me.xp = need - 1;
    auto o = begin(40, 10);
    o->Damage(10);
    EXPECT_EQ(me.level, 41);
    EXPECT_EQ(me.xp, need - 1 + 3 * 810 - need);
}

TEST_F(Duels, AnUnfairWinGivesNothing) {
    Char& me = duelist(40);
    me.xp = 0;
    const int cash = me.cash;
    auto o = begin(30, 10);
    EXPECT_FALSE(o->fair);
    o->Damage(10);
    EXPECT_TRUE(o->dead);
    EXPECT_EQ(me.xp, 0);
    EXPECT_EQ(me.cash, cash);
    EXPECT_EQ(me.dwon, 0);
    EXPECT_EQ(me.lastDuel, "");
}

TEST_F(Duels, ALostDuelIsCounted) {
    // Beaten by the opponent.
    {
        Char& me = duelist();
        auto o = begin(40, 100000, 1000);
        me.hp = 1;
        o->attackCD = 1;
        p.rnd.script({0.5});
        o->Update();
        EXPECT_TRUE(me.dead);
        EXPECT_EQ(me.dlost, 1);
        EXPECT_FALSE(me.enemies[0]);
        EXPECT_FALSE(o->hpBar->parent());
    }
    // A duel where nobody hurts anybody, ended by a trip to the market.
    {
        Char& me = duelist();
        auto o = begin(40, 100000, 0);
        me.hp = me.hpMax;
        st().Market();
        EXPECT_EQ(me.dlost, 1);
        EXPECT_FALSE(me.enemies[0]);
    }
    // Won, then the market opened while the bar still slides: won and lost.
    {
        Char& me = duelist();
        auto o = begin(40, 10);
        o->Damage(10);
        for (int k = 0; k < 5; ++k) o->Update();
        st().Market();
        EXPECT_EQ(me.dwon, 1);
        EXPECT_EQ(me.dlost, 1);
    }
}

TEST_F(Duels, ANewDuelDuringOneCountsTheOldAsLost) {
    Char& me = duelist();
    auto first = begin(40);
    auto second = begin(40, 5000, 100, "Other");
    EXPECT_EQ(me.dlost, 1);
    EXPECT_FALSE(first->hpBar->parent());
    EXPECT_EQ(me.enemies[0], second);
}

TEST_F(Duels, EnemiesThatJoinedWhileTheDialogWasOpenAreDropped) {
    Char& me = duelist();
    enter(Duel::MakeID(40, 100, 5000, "Rival"));
    auto wolf = foe(40, 1);
    press("conb");
    EXPECT_FALSE(me.enemies[1]);
    EXPECT_FALSE(wolf->hpBar->parent());
    EXPECT_EQ(me.enemies[0], st().dueler);
}

TEST_F(Duels, ClosingTheWindowsClosesTheDuelDialog) {
    duelist();
    enter(Duel::MakeID(40, 100, 5000, "Rival"));
    DisplayPtr confirm = dialog();
    st().ClearWindows();
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(confirm->parent());
    // The confirmation's buttons of a closed dialog begin nothing.
    st().DuelBegin();
    EXPECT_FALSE(player().enemies[0]);
}

}  // namespace

// ---- A duel between two of the player's own characters, as a player fights it: the pointer on the controls,
// the keys, the clipboard between two runs of the game.

namespace {

using tv::testing::GameRun;

// The pointer on the middle of a control, found through hit testing as in the window.
void click(GameRun& run, const std::string& path) {
    DisplayObject& o = run.p.at(path);
    double x, y;
    o.localToStage(o.look.w / 2, o.look.h / 2, x, y);
    ASSERT_EQ(run.p.stage().hitTest(x, y), &o) << path << " is not the topmost object under the pointer";
    run.p.clickAt(x, y);
}

const std::string Panel = "mainScreen/overlay/duelPanel/";

// The Duel button on the More panel, then the dialog.
void openDuel(GameRun& run) {
    click(run, "mainScreen/overlay/actionPanel/moreb");
    ASSERT_TRUE(run.p.hover("mainScreen/overlay/otherPanel/duelb"));
    EXPECT_EQ(run.p.at("mainScreen/overlay/motb").text, "Action: Duel\n Enter a duel id to duel, or view your own.");
    click(run, "mainScreen/overlay/otherPanel/duelb");
    ASSERT_TRUE(run.game.duel);
    EXPECT_EQ(run.game.duel->name, "duelPanel");
    EXPECT_EQ(run.p.at("mainScreen/overlay/otherPanel").x, 1559);  // the dialog takes the More panel's place
}

}  // namespace

TEST(DuelByHand, CopyOneCharactersIdPasteItIntoAnothersAndFight) {
    MemoryStoreProvider stores;
    std::string clipboard;  // the desktop's, which outlives a run of the game
    int32_t aldaHp = 0;
    {
        GameRun run(stores);
        run.create(1, "Alda\tof Tab", 0, 1);  // a Warrior with a name the plain ID cannot carry
        ASSERT_TRUE(run.inPlay());
        aldaHp = run.game.player->hpMax;
        openDuel(run);
        const std::string own = run.p.at(Panel + "dtb").text;
        EXPECT_EQ(own, run.game.player->CreateDuelID());
        click(run, Panel + "dtb");
        EXPECT_EQ(run.p.clip.held, own);
        EXPECT_EQ(run.p.at("mainScreen/overlay/motb").text, StateMgr::DuelCopied);
        // Ctrl+C copies it too.
        run.p.clip.held.clear();
        run.p.keyDown(Key::Control);
        run.p.keyDown(Key::C);
        run.p.keyUp(Key::Control);
        EXPECT_EQ(run.p.clip.held, own);
        // Pasted back into its own dialog, it is refused.
        run.p.frames(1);
        run.p.keyDown(Key::Control);
        run.p.keyDown(Key::V);
        run.p.keyUp(Key::Control);
        EXPECT_EQ(run.p.at(Panel + "edtb").text, own);
        click(run, Panel + "conb");
        EXPECT_EQ(run.p.at(Panel + "edtb").text, Duel::Self);
        clipboard = run.p.clip.held + "\n";  // copied with the line's end, as from a chat
    }

    GameRun run(stores);
    run.create(2, "Brann", 0, 1);
    ASSERT_TRUE(run.inPlay());
    Char& me = *run.game.player;
    openDuel(run);
    DisplayObject& entry = run.p.at(Panel + "edtb");
    // Typing across frames reaches the entry, wherever the player clicked last.
    click(run, Panel + "dtb");
    for (const char* key : {"x", "y", "z"}) {
        run.p.frames(3);
        run.p.stage().textTyped(key);
    }
    run.p.frames(1);
    run.p.stage().backspace();
    EXPECT_EQ(entry.text, "xy");
    run.p.stage().backspace();
    run.p.stage().backspace();
    run.p.clip.held = clipboard;
    run.p.keyDown(Key::Control);
    run.p.keyDown(Key::V);
    run.p.keyUp(Key::Control);
    EXPECT_EQ(entry.text + "\n", clipboard);

    click(run, Panel + "conb");
    ASSERT_TRUE(run.game.duel);
    EXPECT_EQ(run.game.duel->name, "duelConfirm");
    EXPECT_EQ(run.p.at("mainScreen/overlay/duelConfirm/dwtb").text, "");  // two level-1 characters: fair
    const int32_t xp = me.xp, need = me.nextlvl, cash = me.cash;
    click(run, "mainScreen/overlay/duelConfirm/conb");
    EXPECT_FALSE(run.game.duel);
    run.p.frames(1);
    EXPECT_FALSE(run.p.stage().focus());  // with the dialog gone, the focus goes home again
    std::shared_ptr<Unit> foe = me.tgt.lock();
    ASSERT_TRUE(foe);
    EXPECT_EQ(foe->mname, "Alda\tof Tab");
    EXPECT_EQ(foe->hpMax, aldaHp);

    // Alda strikes first, then the two take turns; every blow of Alda's the weakest, every one of Brann's the
    // hardest: Brann wins.
    for (int k = 0; k < 200; ++k) run.p.rnd.script({0.0, 0.999});
    double t = run.p.clk.ms;
    for (int k = 0; k < 200 && me.enemies[0]; ++k) run.p.frameAt(t += 1000);
    EXPECT_FALSE(me.enemies[0]);
    EXPECT_FALSE(me.dead);
    EXPECT_EQ(me.dwon, 1);
    EXPECT_EQ(me.dlost, 0);
    EXPECT_EQ(me.lastDuel, "Alda\tof Tab");
    EXPECT_EQ(me.xp, xp + 3 * 10 - need);  // three level-1 kills' worth fills the first level
    EXPECT_EQ(me.level, 2);
    EXPECT_EQ(me.cash, cash + 200);
    EXPECT_FALSE(foe->hpBar->parent());
}
