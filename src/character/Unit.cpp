/*
 * Applies blows to a fighter and keeps its health bar, buffs, loot drop and level-based stats.
 * Damage first books the blow, on the player's counters and talents when the player is struck,
 * otherwise on the player's hit total, the victim's buffs and its threat. Both branches then share
 * a tail that lowers hp, may call Die and redraws the bar. NPCDamage runs only the health part of
 * that tail.
 */
#include "character/Unit.h"

#include <algorithm>
#include <cmath>

#include "character/Bar.h"
#include "character/Char.h"
#include "character/Enemy.h"
#include "character/Item.h"
#include "character/StateMgr.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "talents/Talent.h"

#include "character/Item.h"

namespace tv {

Talent* Unit::CheckBuffs(NameKey name) const {
    for (const auto& b : buffs)
        if (b->tname.is(name)) return b.get();
    return nullptr;
}

// Drops every entry of that name; the talent object itself lives on while another owner shares it.
void Unit::RemoveBuff(NameKey name) {
    std::erase_if(buffs, [&](const std::shared_ptr<Talent>& b) { return b->tname.is(name); });
}

void Unit::Damage(double amount) {
    const int32_t a = toInt(amount);
    Char* p = mgr.player.get();
    if (p && this == static_cast<Unit*>(p)) {
        p->taken = addSat(p->taken, a);
        if (Talent* t = p->learnt("Rage")) t->CD -= 1;
        // The ghoul test looks at the hit points before this hit.
        if (Talent* t = p->learnt("Ghoul"); t && hp < 0.3 * hpMax) t->ghoul = false;
    } else {
        if (p) p->hit = addSat(p->hit, a);
        if (CheckBuffs("Sap")) RemoveBuff("Sap");
        if (p && p->enemies[0].get() == this) {
            if (Talent* link = p->learnt("Soul Link")) {
                // The splash is 5% of the blow per talent level, rounded up: a blow of 50 at level
                // 3 gives 7.5, so 8. Only the fighter in slot 0 passes it on, which keeps the
                // nested Damage calls on slots 1 and 2 from splashing back.
                double s = std::ceil(a * 0.05 * link->level);
                for (std::size_t k = 1; k <= 2; ++k) {
                    // Held for the call: the splash may kill that enemy, and the slot is read afresh each time.
                    std::shared_ptr<Enemy> e = p->enemies[k];
                    if (e) e->Damage(s);
                }
            }
        }
        if (p && p->stmgr) p->stmgr->dmgCalc += a;
        aggro += a;
        // With the default cap of 10, a threat of 7 and a blow of 5 make 12, which is held at 10.
        if (aggro >= aggroMax) aggro = aggroMax;
    }
    // Subtracting in double keeps a huge blow from overflowing int32_t before toInt narrows the
    // result.
    hp = toInt(static_cast<double>(hp) - a);
    rage = addSat(rage, a);
    hitCount = addSat(hitCount, 1);
    if (hpBar) Bar::SetFill(*hpBar, static_cast<double>(hp) / hpMax);
    // Once dead is set, later blows still lower hp but no longer call Die. UpdateHP touches this
    // object afterwards, so the caller must keep the fighter alive through the call.
    if (hp <= 0 && !dead) Die();
    UpdateHP();
}

void Unit::NPCDamage(double amount) {
    hp = toInt(static_cast<double>(hp) - toInt(amount));
    if (hpBar) Bar::SetFill(*hpBar, static_cast<double>(hp) / hpMax);
    if (hp <= 0 && !dead) Die();
    UpdateHP();
}

void Unit::UpdateHP() {
    if (!hpBar) return;
    Bar::SetFill(*hpBar, static_cast<double>(hp) / hpMax);
    if (DisplayObject* t = Bar::Text(*hpBar, "valtb")) {
        t->text.clear();
        appendInt(t->text, hp);
        t->text += '/';
        appendInt(t->text, hpMax);
    }
}

void Unit::RandomItem(const std::string& material, int32_t forced, int32_t minimum) {
    // The roll makes its draws, then the earlier drop gives way to its outcome.
    std::shared_ptr<Item> rolled = Item::Roll(mgr, level, material, forced, minimum);
    drop = std::move(rolled);
}

std::optional<std::string> Unit::Material(int32_t level, const std::string& kind) {
    return Item::Material(level, kind);
}

std::pair<int32_t, int32_t> Unit::calcStats(int32_t level) {
    // Each band of ten levels starts at its own base; tested from the top band down.
    struct Band {
        int32_t from;
        double hp, hpStep, dmg, dmgStep;
    };
    static constexpr Band bands[] = {
        {160, 107000, 1900, 6660, 120}, {150, 89500, 1750, 5410, 120}, {140, 73500, 1600, 4360, 105},
        {130, 59000, 1450, 3450, 91},   {120, 46000, 1300, 2670, 78},  {110, 34500, 1150, 2010, 66},
        {100, 24500, 1000, 1560, 55},   {90, 16000, 850, 1110, 45},    {80, 10000, 600, 770, 34},
        {70, 6000, 400, 520, 25},       {60, 3500, 250, 340, 18},      {50, 2000, 150, 210, 13},
        {40, 950, 100, 130, 9},         {30, 450, 50, 60, 6},          {20, 250, 20, 30, 3},
        {10, 150, 10, 10, 1.5},
    };
    const double d = level % 10;
    // Level 47 lands in the band from 40 with d = 7: 950 + 100 * 7 = 1650 hit points and 130 + 9 *
    // 7 = 193 damage.
    for (const Band& b : bands)
        if (level >= b.from) return {toInt(b.hp + b.hpStep * d), toInt(std::floor(b.dmg + b.dmgStep * d))};
    // Below level 10 no band matches: level 7 gives 100 + 35 = 135 hit points and floor(3 + 5.25)
    // = 8 damage.
    return {toInt(100 + 5.0 * level), toInt(std::floor(3 + 0.75 * d))};
}

}  // namespace tv
