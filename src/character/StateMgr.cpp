#include "character/StateMgr.h"

#include <cmath>
#include <cstdlib>

#include "character/Bar.h"
#include "character/Char.h"
#include "character/Enemy.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "world/AchMgr.h"
#include "world/QuestInfo.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

namespace tv {

StateMgr::StateMgr(Main& main, Char& character) : mgr(main), char_(character) {
    // The shop's item family follows the class the character has at this moment; a character about to be
    // loaded has none yet.
    if (char_.mclass == "Rogue")
        mtype = 1;
    else if (char_.mclass == "Mage" || char_.mclass == "Priest")
        mtype = 2;
    else
        mtype = 0;
}

StateMgr::~StateMgr() = default;

// ---- What the player asks of the character from the overlay.

namespace {

void removeFromParent(const DisplayPtr& o) {
    if (o && o->parent()) o->parent()->removeChild(o.get());
}

// Panels that stay made: shown only from off the stage, hidden only from on it, so a second press never
// pushes a panel further away.
void showPanel(const DisplayPtr& panel) {
    if (panel && panel->x > 800) Main::show(*panel);
}
void hidePanel(const DisplayPtr& panel) {
    if (panel && panel->x < 1000) Main::hide(*panel);
}

// Dropping the engaged enemies and entering a zone belong to the character's tick. Until those are in the
// tree, the least of them stands in: the slots emptied with their bars, the zone made current and saved.
template <class S>
void clearEnemies(S& s) {
    if constexpr (requires { s.ClearEnemies(); }) {
        s.ClearEnemies();
    } else {
        Char& c = s.char_;
        c.tgt.reset();
        for (auto& e : c.enemies) {
            if (!e) continue;
            removeFromParent(e->hpBar);
            e = nullptr;
        }
    }
}

template <class C>
void enterZone(C& c, Zone& z) {
    if constexpr (requires { c.SetZone(z); }) {
        c.SetZone(z);
    } else {
        z.inPos = 0;
        c.stmgr->zone = &z;
        c.mgr.Save();
    }
}

}  // namespace

double StateMgr::byMount(double ticks) const { return ticks * std::pow(0.5, char_.mountlevel); }

void StateMgr::setMode(const char* mode, const char* button) {
    if (modeLock) return;
    gameMode = mode;
    if (!modeOverlay) return;
    DisplayPtr panel = mgr.overlay ? mgr.overlay->child("modePanel") : nullptr;
    if (DisplayPtr b = panel ? panel->child(button) : nullptr) {
        modeOverlay->x = b->x;
        modeOverlay->y = b->y;
    }
}

void StateMgr::Idle() {
    if (modeLock) return;
    setMode("idle", "idleb");
    char_.rage = 0;
    char_.hitCount = 0;
}

void StateMgr::Grind() { setMode("grind", "grindb"); }
void StateMgr::Quest() { setMode("quest", "questb"); }
void StateMgr::Instance() { setMode("instance", "instanceb"); }

void StateMgr::RunAway() {
    if (char_.dead || mstate != "combat") return;
    Idle();
    mstate = "rest";
    clearEnemies(*this);
}

void StateMgr::Market() {
    if (char_.dead || mstate == "market") return;
    ClearWindows();
    mstate = "market";
    Idle();
    modeLock = true;
    clearEnemies(*this);
    DisplayPtr panel = mgr.platform.make(bank ? "BankPanelAsset" : "MarketPanelAsset");
    panel->name = bank ? "bankPanel" : "marketPanel";
    panel->x = 390;
    panel->y = 155;
    if (!bank) panel->at("ctab").visible = false;
    mgr.market = panel;
}

void StateMgr::UpdateMarket() {
    if (!mgr.market || mgr.market->parent()) return;
    DisplayPtr& bar = char_.travelBar;
    if (!bar) {
        bar = Bar::Make(mgr.platform, "BarAsset", "QuestBarAsset");
        bar->name = "travelBar";
        bar->x = 300;
        bar->y = 130;
        Bar::SetText(*bar, "valtb", bank ? "Travel To Bank" : "Travel To Market");
        bar->props["time"] = 0.0;
        bar->props["timeMax"] = byMount(10);
        Bar::SetFill(*bar, 0);
        if (mgr.mainScreen) mgr.mainScreen->addChild(bar);
        return;
    }
    const double time = bar->num("time") + 1;
    const double timeMax = bar->num("timeMax");
    bar->props["time"] = time;
    Bar::SetFill(*bar, time / timeMax);
    if (time < timeMax) return;
    removeFromParent(bar);
    bar = nullptr;
    if (bank)
        OpenBank();
    else
        OpenMarket();
}

void StateMgr::Travel() {
    // A ghost that set off would never revive (the ghost timer runs only while dead), and a trip under way
    // would lose its panel.
    if (char_.dead || mstate == "market") return;
    mstate = "travel";
}

void StateMgr::Map() {
    if (mstate == "market" || mstate == "dead" || mstate == "rest") return;
    DisplayPtr wm = mgr.worldMap;
    if (!wm) return;
    wm->at("nextb").visible = false;
    showPanel(wm);
    if (mgr.zmgr) mgr.zmgr->SetQ();
    Idle();
    clearEnemies(*this);
}

void StateMgr::MapDone() {
    if (DisplayPtr wm = mgr.worldMap) {
        Main::hide(*wm);
        removeFromParent(wm->obj("travelBar"));
        wm->props.erase("travelBar");
        wm->props.erase("newZone");
    }
    mstate = "combat";
}

void StateMgr::MapNext() {
    tipnum = (tipnum + 1) % 16;
    if (mgr.worldMap) mgr.worldMap->at("tiptb").text = tips[static_cast<std::size_t>(tipnum)];
}

void StateMgr::UpdateTravel() {
    DisplayPtr wm = mgr.worldMap;
    Zone** chosen = wm ? wm->prop<Zone*>("newZone") : nullptr;
    if (!chosen || !*chosen) return;
    Zone& to = **chosen;
    DisplayPtr bar = wm->obj("travelBar");
    if (!bar) {
        bar = Bar::Make(mgr.platform, "BarAsset", "QuestBarAsset");
        bar->name = "travelBar";
        bar->x = 495;
        bar->y = 15;
        Bar::SetText(*bar, "valtb", "Traveling");
        bar->props["time"] = 0.0;
        wm->addChild(bar);
        wm->props["travelBar"] = bar;
        if (char_.mountlevel > 0) mgr.amgr->AddAch("Purchase a mount");
        const Zone& from = zone ? *zone : to;
        const double dx = std::abs(to.zx - from.zx);
        const double dy = std::abs(to.zy - from.zy);
        bar->props["timeMax"] = byMount(300 + dx * 10 + dy * 20);
        Bar::SetFill(*bar, 0);
        tipnum = drawIndex(16, mgr.platform.rnd());
        wm->at("tiptb").text = tips[static_cast<std::size_t>(tipnum)];
        wm->at("nextb").visible = true;
        return;
    }
    const double time = bar->num("time") + 1;
    const double timeMax = bar->num("timeMax");
    bar->props["time"] = time;
    Bar::SetFill(*bar, time / timeMax);
    if (time < timeMax) return;
    enterZone(char_, to);
    quest = nullptr;
    removeFromParent(char_.questBar);
    char_.questBar = nullptr;
    MapDone();
    Quest();
}

void StateMgr::OpenMarket() {
    if (!mgr.market) return;
    SettingsDone();
    if (mgr.overlay) mgr.overlay->addChild(mgr.market);
    mgr.market->at("db").on(PointerType::Release, [this](const PointerEvent& e) { MarketDone(e); });
}

void StateMgr::OpenBank() {
    if (!mgr.market) return;
    SettingsDone();
    if (mgr.overlay) mgr.overlay->addChild(mgr.market);
    mgr.market->at("db").on(PointerType::Release, [this](const PointerEvent& e) { BankDone(e); });
}

void StateMgr::MarketDone(const PointerEvent&) {
    if (!mgr.market) return;
    DisplayPtr panel = mgr.market;  // held: the handler that runs this may belong to the panel
    removeFromParent(panel);
    mgr.market = nullptr;
    mstate = "combat";
    modeLock = false;
}

void StateMgr::BankDone(const PointerEvent&) {
    if (!mgr.market) return;
    DisplayPtr panel = mgr.market;
    removeFromParent(panel);
    mgr.market = nullptr;
    mstate = "combat";
    bank = false;
    modeLock = false;
}

void StateMgr::ClearWindows() {
    SettingsDone();
    TalentsDone();
    SaveDone();
    DuelCancel();
    StatsDone();
    ArmorDone();
    MoreDone();
}

void StateMgr::SettingsDone(const PointerEvent&) {
    removeFromParent(mgr.setPanel);
    mgr.setPanel = nullptr;
}

void StateMgr::Talents() {
    if (mstate == "market") return;
    ClearWindows();
    showPanel(mgr.talentPanel);
}

void StateMgr::TalentsDone() { hidePanel(mgr.talentPanel); }

void StateMgr::SaveDone(const PointerEvent&) { hidePanel(mgr.savePanel); }

void StateMgr::DuelCancel(const PointerEvent&) {
    removeFromParent(mgr.duel);
    mgr.duel = nullptr;
}

void StateMgr::Stats() {
    if (mstate == "market") return;
    ClearWindows();
    showPanel(mgr.statPanel);
}

void StateMgr::StatsDone(const PointerEvent&) { hidePanel(mgr.statPanel); }

void StateMgr::ArmorDone(const PointerEvent&) { hidePanel(mgr.armorPanel); }

void StateMgr::More() {
    if (mstate == "market") return;
    ClearWindows();
    showPanel(mgr.overlay ? mgr.overlay->child("otherPanel") : nullptr);
}

void StateMgr::MoreDone() { hidePanel(mgr.overlay ? mgr.overlay->child("otherPanel") : nullptr); }

// ---- end of the player's requests

}  // namespace tv
