#include "character/RaidMgr.h"

#include <cmath>

#include "character/Char.h"
#include "character/Enemy.h"
#include "character/StateMgr.h"
#include "platform/Numbers.h"
#include "shell/Main.h"

namespace tv {
namespace {

void setText(const DisplayPtr& box, const char* name, const std::string& text) {
    if (!box) return;
    if (DisplayPtr t = box->child(name)) t->text = text;
}

// The raid's panels stay made: shown only from off the stage and hidden only from on it, so a second press
// never pushes one further away.
void showPanel(const DisplayPtr& panel) {
    if (panel && panel->x > 800) Main::show(*panel);
}
void hidePanel(const DisplayPtr& panel) {
    if (panel && panel->x < 1000) Main::hide(*panel);
}

struct AllyKind {
    const char* spec;
    const char* icon;
    int32_t baseCD;
};
constexpr AllyKind tank{"tank", "LastStandAbilityAsset", 190};
constexpr AllyKind dps{"dps", "RogueAttackAsset", 90};
constexpr AllyKind heal{"heal", "HealAbilityAsset", 140};

}  // namespace

RaidMgr::RaidMgr(Main& main, Char& character) : mgr(main), char_(character) {
    tankCount = dpsCount = healCount = 3;
    raidPanel = mgr.platform.make("RaidMemberPanel");
    raidPanel->name = "raidMemberPanel";
    bosses = {
        {"Trash"},
        {"Anub'Rekhan", 207000, 85, 1300, 9000, 1500, 40000},
        {"Maexxna", 220000, 85, 2070, 9000, 1500, 31000},
        {"Heigan the Unclean", 262000, 85, 3150, 20000, 2400, 28500},
        {"Loatheb", 480000, 85, 1200, 10000, 2960, 55000},
        {"Instructor Razuvious", 220000, 85, 4200, 30000, 1900, 67500},
        {"Gothik the Harvester", 230000, 85, 920, 20000, 1480, 20000},
        {"Patchwerk", 720000, 85, 600, 6000, 4000, 85000},
        {"Thaddius", 320000, 85, 3750, 5000, 1800, 50000},
        {"Sapphiron", 325000, 85, 3900, 10000, 2100, 48000},
        {"Kel'Thuzad", 700000, 85, 5000, 30000, 4000, 450000},
    };
}

// ---- The allies' strength by raid level ----

double RaidMgr::ThreatValue() const { return 6500 + std::ceil(6500 * (raidLevel - 1.0) * 0.025); }

double RaidMgr::DamageValue() const {
    // The top level hits harder than the scale would give (1,348).
    if (raidLevel == 10) return 1450;
    return 1100 + std::ceil(1100 * (raidLevel - 1.0) * 0.025);
}

double RaidMgr::HealValue() const { return 2000 + std::ceil(2000 * (raidLevel - 1.0) * 0.025); }

const BossInfo* RaidMgr::NextFight() const {
    // A position read from an old record may lie outside the table; it names no fight.
    if (iraid < 0 || iraid >= static_cast<int32_t>(bosses.size())) return nullptr;
    return &bosses[static_cast<std::size_t>(iraid)];
}

// ---- The fight ----

void RaidMgr::AddAllies() {
    if (mgr.overlay) mgr.overlay->addChild(raidPanel);
    raidPanel->x = 215;
    raidPanel->y = 475;
    int32_t i = 0;
    auto make = [&](const AllyKind& kind, int32_t count) {
        for (int32_t k = 0; k < count; ++k, ++i) {
            RaidAlly a;
            a.spec = kind.spec;
            a.ability = mgr.platform.make(kind.icon);
            a.ability->x = 10 + 40 * i;
            a.ability->y = 25;
            raidPanel->addChild(a.ability);
            a.maxCD = kind.baseCD + drawIndex(20, mgr.platform.rnd());
            a.CD = a.maxCD;
            allies.push_back(std::move(a));
        }
    };
    make(tank, tankCount);
    make(dps, dpsCount);
    make(heal, healCount);
}

bool RaidMgr::act(const RaidAlly& ally, Unit& boss) {
    if (ally.spec == "tank") {
        if (!boss.enrage || boss.time >= *boss.enrage) return false;
        boss.aggro -= ThreatValue();
        return true;
    }
    if (ally.spec == "dps") {
        boss.NPCDamage(DamageValue());
        return true;
    }
    if (char_.hp >= char_.hpMax) return false;
    char_.hp = toInt(char_.hp + HealValue());
    if (char_.hp > char_.hpMax) char_.hp = char_.hpMax;
    char_.UpdateHP();
    return true;
}

void RaidMgr::Update() {
    if (char_.tgt.expired()) {
        infight = false;
        RemoveRaidPanel();
    }
    if (!infight) return;
    // Held for the tick: a damage dealer's blow may kill the boss, whose slide then lets it go.
    std::shared_ptr<Unit> boss = char_.tgt.lock();
    if (!boss) return;
    boss->time += 1;
    // By place, not by iterator: the kill of the boss dismisses the allies in the middle of the round.
    for (std::size_t k = 0; k < allies.size(); ++k) {
        RaidAlly& a = allies[k];
        a.CD = a.CD > 0 ? a.CD - 1 : 0;
        if (a.ability)
            if (DisplayPtr cd = a.ability->child("cd")) cd->scaleY = static_cast<double>(a.CD) / a.maxCD;
        if (a.CD != 0 || char_.tgt.expired()) continue;
        const RaidAlly ready = a;
        const bool acted = act(ready, *boss);
        if (!infight) return;  // the blow ended the fight
        if (acted && k < allies.size()) allies[k].CD = allies[k].maxCD;
    }
    if (boss->enrage && boss->time > *boss->enrage) boss->aggro = boss->aggroMax;
}

void RaidMgr::RemoveRaidPanel() {
    infight = false;
    if (raidPanel && raidPanel->parent()) {
        raidPanel->parent()->removeChild(raidPanel.get());
        for (const RaidAlly& a : allies)
            if (a.ability) raidPanel->removeChild(a.ability.get());
        allies.clear();
    }
}

void RaidMgr::AddExp(int32_t n) {
    raidExp = addSat(raidExp, n);  // at the highest level it grows without end
    if (raidLevel >= 1 && raidLevel <= 9 && raidExp >= expVals[static_cast<std::size_t>(raidLevel)]) {
        raidExp -= expVals[static_cast<std::size_t>(raidLevel)];
        raidLevel += 1;
    }
}

// ---- The raid dialog ----

void RaidMgr::RaidConfirm(const PointerEvent&) {
    if (iraid == 0) {
        RaidDone();
        return;
    }
    if (iraid < 1 || iraid > 10) return;  // the raid is cleared: the dialog stays open
    infight = true;
    AddAllies();
    auto boss = std::make_shared<Enemy>(bosses[static_cast<std::size_t>(iraid)], -1, mgr);
    // Whatever the first roll gave, a boss drops a Legendary.
    boss->RandomItem("Trash", 5);
    boss->tgt = char_.weak_from_this();
    // The boss is fought alone: nothing engaged before stays beside it.
    if (char_.stmgr) char_.stmgr->ClearEnemies();
    std::shared_ptr<Enemy>& slot = char_.enemies[0];
    // An enemy left in the slot without being the target would keep its bar on the screen for ever.
    if (slot && slot->hpBar && slot->hpBar->parent()) slot->hpBar->parent()->removeChild(slot->hpBar.get());
    slot = boss;
    char_.tgt = boss;
    hidePanel(mgr.raidPanel);
    standFree();
}

void RaidMgr::RaidDone(const PointerEvent&) {
    standFree();
    hidePanel(mgr.raidPanel);
}

void RaidMgr::standFree() {
    if (!char_.stmgr) return;
    char_.stmgr->mstate = "combat";
    char_.stmgr->modeLock = false;
}

void RaidMgr::RaidInfo(const PointerEvent&) { showPanel(mgr.raidInfoPanel); }

void RaidMgr::RaidInfoDone(const PointerEvent&) { hidePanel(mgr.raidInfoPanel); }

void RaidMgr::RaidReset(const PointerEvent&) {
    trashCount = 0;
    iraid = 0;
    char_.hPos = 0;
    setText(mgr.raidPanel, "btb", "Next Fight: Trash");
}

void RaidMgr::more(int32_t& count, const char* field) {
    if (tankCount + dpsCount + healCount >= 9) return;
    count += 1;
    setText(mgr.raidPanel, field, numText(count));
}

void RaidMgr::fewer(int32_t& count, const char* field) {
    if (count <= 0) return;
    count -= 1;
    setText(mgr.raidPanel, field, numText(count));
}

void RaidMgr::TRight(const PointerEvent&) { more(tankCount, "ttb"); }
void RaidMgr::TLeft(const PointerEvent&) { fewer(tankCount, "ttb"); }
void RaidMgr::DRight(const PointerEvent&) { more(dpsCount, "dtb"); }
void RaidMgr::DLeft(const PointerEvent&) { fewer(dpsCount, "dtb"); }
void RaidMgr::HRight(const PointerEvent&) { more(healCount, "htb"); }
void RaidMgr::HLeft(const PointerEvent&) { fewer(healCount, "htb"); }

}  // namespace tv
