#include "character/Enemy.h"

#include <cmath>

#include "character/Bar.h"
#include "character/BossInfo.h"
#include "character/Char.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "talents/Talent.h"
#include "world/MobInfo.h"

namespace tv {

Enemy::Enemy(MobInfo& r, int32_t slot, Main& main) : Unit(main) {
    type = r.name;
    pos = slot;
    level = toInt(r.lvl);
    dead = false;
    xp = toInt(std::floor(static_cast<double>(level) * level / 2 + 10));
    if (r.drnm.empty()) r.drnm = "Trash";
    RandomItem(r.drnm);
    auto [h, dmg] = calcStats();
    hp = hpMax = h;
    baseDmg = dmg;
    directDmg = dmg;
    attackCD = attackMaxCD = interval(40);
    makeBar();
}

Enemy::Enemy(const BossInfo& r, int32_t slot, Main& main) : Unit(main) {
    (void)slot;
    Const(r, main);
}

void Enemy::Const(const BossInfo& r, Main&) {
    type = r.name;
    pos = 0;
    level = r.lvl;
    dead = false;
    xp = 0;  // the raid gives its own experience
    RandomItem("trash", 3);
    hp = hpMax = r.hp;
    baseDmg = r.baseDmg;
    directDmg = r.directDmg;
    enrage = r.enrage;
    aggro = 0;
    aggroMax = r.aggroMax;
    attackCD = attackMaxCD = interval(35);
    makeBar();
}

int32_t Enemy::interval(double base) const {
    Char* p = mgr.player.get();
    Talent* ff = p ? p->learnt("Frost Fever") : nullptr;
    return ff ? toInt(base + std::ceil(base * 0.02 * ff->level)) : toInt(base);
}

void Enemy::makeBar() {
    hpBar = Bar::Make(mgr.platform, "BarAsset", "EnemyHPBarAsset");
    hpBar->x = 60;
    hpBar->y = 150 + 50 * pos;
    std::string title = type + " Level ";
    appendInt(title, level);
    Bar::SetText(*hpBar, "toptb", title);
    UpdateHP();
    if (mgr.mainScreen) mgr.mainScreen->addChild(hpBar);
}

}  // namespace tv
