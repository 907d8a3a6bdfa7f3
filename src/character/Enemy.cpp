/*
 * Runs one enemy from its starting values to the freeing of its slot. The constructors set the
 * numbers first and hang the bar last, since the bar shows them. A living enemy's tick deals
 * damage over time, counts down stuns and, if none holds, moves towards its next blow, which
 * passes through the player's learnt talents in a fixed order. Die sets the flag that turns later
 * ticks into the bar's slide. The player's hit points, bubble, talent cooldowns and slots are
 * changed directly through mgr.player.
 */
#include "character/Enemy.h"

#include <cmath>
#include <string_view>

#include "character/Bar.h"
#include "character/BossInfo.h"
#include "character/Char.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"
#include "talents/Talent.h"
#include "world/MobInfo.h"

namespace tv {

Enemy::Enemy(MobInfo& r, int32_t slot, Main& main) : Unit(main) {
    type = r.name;
    pos = slot;
    level = toInt(r.lvl);
    dead = false;
    // Dividing as a double keeps the half of an odd square until the floor: level 5 gives 12.5 +
    // 10, so 22.
    xp = toInt(std::floor(static_cast<double>(level) * level / 2 + 10));
    // The default is written back into the caller's record, so it stays there after this enemy is
    // made.
    if (r.drnm.empty()) r.drnm = "Trash";
    RandomItem(r.drnm);
    auto [h, dmg] = calcStats();
    hp = hpMax = h;
    baseDmg = dmg;
    // Equal to baseDmg, so a full aggro meter does not change the blow of an ordinary enemy.
    directDmg = dmg;
    attackCD = attackMaxCD = interval(40);
    makeBar();
}

// The slot is ignored because Const puts a boss in slot 0.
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

// Frost Fever lengthens the wait by 2% per level, rounded up: base 40 at level 3 gives 40 +
// ceil(2.4) = 43. It is read while the enemy is being made, so a level learnt later does not slow
// this one.
int32_t Enemy::interval(double base) const {
    Char* p = mgr.player.get();
    Talent* ff = p ? p->learnt("Frost Fever") : nullptr;
    return ff ? toInt(base + std::ceil(base * 0.02 * ff->level)) : toInt(base);
}

// Needs type, level, pos and the hit points already set. Slots stand 50 apart, at 150, 200 and
// 250.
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

namespace tv {
namespace {

// The effects that hold an enemy in place, in the order they count down.
constexpr NameKey stuns[] = {"Cheap Shot",      "Sap",            "Frost Nova", "Pounce",      "Hammer of Justice",
                             "Concussive Shot", "Howl Of Terror", "Earthquake", "Strangulate", "Hungering Cold"};

}  // namespace

void Enemy::Update() {
    // Most ticks of a fight only count down to the next attack: nothing in them can free the slot.
    if (!dead && buffs.empty() && attackCD > 1) {
        // The counter was above 1, so it stays at 1 or more and no blow is skipped by returning
        // here.
        attackCD -= 1;
        return;
    }
    // Held for the whole tick: the player's death inside the attack, or the end of the slide, frees the slot.
    std::shared_ptr<Unit> self = weak_from_this().lock();
    if (dead) {
        slide();
        return;
    }
    Char* p = mgr.player.get();
    if (p) damageOverTime(*p);

    bool stunned = false;
    // The loop does not stop at the first match, so overlapping stuns run down together. Removal
    // waits for a duration below 0: a stun of 3 holds for 4 ticks.
    for (const NameKey& name : stuns)
        if (Talent* t = CheckBuffs(name)) {
            stunned = true;
            t->duration -= 1;
            if (t->duration < 0) RemoveBuff(name);
        }
    // Returning before the countdown freezes attackCD, so a stun delays the next blow instead of
    // using up its wait. Damage over time has already run by then.
    if (stunned) return;

    attackCD -= 1;
    if (attackCD <= 0 && p && !tgt.expired()) attackPlayer(*p);
}

void Enemy::damageOverTime(Char& p) {
    // Every effect but Impending Doom shares the one counter SWP.
    if (Talent* t = CheckBuffs("Shadow Word Pain")) {
        SWP += 1;
        if (SWP % 20 == 0) {
            double d = std::ceil(p.intellect * 0.009 * t->level);
            if (Talent* sf = p.learnt("Shadow Form")) d = d * (1 + 0.04 * sf->level);
            Damage(d);
            // Heals from the damage after the Shadow Form bonus, rounded down: at level 1 anything
            // under 20 heals nothing.
            if (Talent* ve = p.learnt("Vampiric Embrace")) {
                p.hp = toInt(p.hp + std::floor(d * 0.05 * ve->level));
                if (p.hp > p.hpMax) p.hp = p.hpMax;
                p.UpdateHP();
            }
        }
    }
    if (Talent* t = CheckBuffs("Corruption")) {
        SWP += 1;
        if (SWP % 20 == 0) Damage(std::ceil(p.intellect * 0.009 * t->level));
    }
    if (Talent* t = CheckBuffs("Impending Doom")) {
        // Doom has its own counter and strikes once, at 200 counts. Resetting it gives the next
        // Doom its full wait.
        SWP2 += 1;
        if (SWP2 == 200) {
            double d = std::ceil(p.intellect * 0.2 * t->level);
            Damage(d);
            RemoveBuff("Impending Doom");
            SWP2 = 0;
            mgr.smgr->MB();
            p.HitText("Doom", d);
        }
    }
    if (Talent* t = CheckBuffs("Serpent Sting")) {
        SWP += 1;
        if (SWP % 20 == 0) Damage(std::ceil(p.agility * 0.009 * t->level));
    }
    if (Talent* t = CheckBuffs("Moonfire")) {
        SWP += 1;
        if (SWP % 20 == 0) Damage(std::ceil(p.intellect * 0.005 * t->level));
    }
}

// One blow: roll, reductions, bubble, the player's damage, then the answering talents. The order
// matters, as percentage cuts multiply (0.9 and 0.9 leave 81 of 100) and flat cuts act on what is
// left.
void Enemy::attackPlayer(Char& p) {
    mgr.smgr->Swing();
    double m = 0.75 + mgr.platform.rnd() * 0.5;
    if (p.mclass == "Warrior" && type == "Hungarfen") m += 0.5;

    double base = baseDmg;
    if (aggro >= aggroMax) {
        base = directDmg;
        // Only a boss has an enrage time; before it a full meter empties and shrinks.
        if (enrage && time < *enrage) {
            // The halving makes direct hits come sooner: 100, 50, 25, 12. Once the enrage time is
            // reached nothing here empties the meter, so a full one keeps giving direct hits.
            aggro = 0;
            aggroMax = std::floor(aggroMax / 2);
        }
    }
    double x = base * m;

    // Reflections use the hit before any reduction.
    if (Talent* t = p.learnt("Reflective Shield")) Damage(std::ceil(x * 0.03 * t->level));
    if (Talent* t = p.learnt("Thorns")) Damage(std::ceil(x * 0.03 * t->level));
    if (Talent* t = p.learnt("Iron Will")) x = x * (1 - 0.02 * t->level);
    if (Talent* t = p.learnt("Curse of Weakness")) x = x * (1 - 0.02 * t->level);
    if (Talent* t = p.learnt("Void Walker"); t && t->CD <= 0) {
        t->CD = t->maxCD;
        x -= p.hpMax * 0.01 * t->level;
        if (x < 0) x = 0;
    }
    if (Talent* t = p.learnt("Devotion Aura")) x = x * (1 - 0.02 * t->level);
    if (Talent* roar = CheckBuffs("Demoralizing Roar")) {
        roar->duration -= 1;
        if (roar->duration <= 0) RemoveBuff("Demoralizing Roar");
        x = x * (1 - 0.04 * roar->level);
    }
    if (Talent* t = p.learnt("Toughness")) {
        x -= p.strength * 0.01 * t->level;
        if (x < 0) x = 0;
    }
    // Looks at the enemy's hit points after the reflections above have been dealt.
    if (Talent* t = p.learnt("Battle Stance"); t && hp < hpMax / 2.0) x -= x * 0.015 * t->level;
    if (Talent* t = p.learnt("Dodge"); t && t->CD <= 0) {
        x = 0;
        t->CD = t->maxCD = 840 - 60 * t->level;
    }
    if (Talent* t = p.learnt("Grounding Totem"); t && t->CD <= 0) {
        x -= std::floor(x * t->level * 0.1);
        t->CD = t->maxCD;
    }
    if (Talent* bd = p.learnt("Bear Defender"); bd && bd->CD <= 0) {
        Talent* bm = p.learnt("Beast Mastery");
        // With a hit of 100, Bear Defender 4 and Beast Mastery 2, k is 2 and the bear takes 20 +
        // 2, leaving 78. Spirit Bond 3 heals 21% of those 22, rounded up to 5, and must run before
        // x is cut.
        const double k = bm ? x * 0.0025 * bd->level * bm->level : 0;
        if (Talent* sb = p.learnt("Spirit Bond")) {
            p.hp = toInt(p.hp + std::ceil((x * 0.05 * bd->level + k) * sb->level * 0.07));
            if (p.hp > p.hpMax) p.hp = p.hpMax;
        }
        x = x - x * 0.05 * bd->level - k;
        mgr.smgr->Bear();
        bd->CD = bd->maxCD = 140;
        if (x >= p.hp) x = p.hp - 1;  // the bear never lets this hit kill
    }
    if (Talent* t = p.learnt("Mana Shield"); t && t->CD <= 0) {
        x = 0;
        t->CD = t->maxCD = 900 - 60 * t->level;
        // The damage sent back depends on intellect, not on the size of the hit absorbed:
        // intellect 100 at level 3 returns 30.
        const double s = std::ceil(p.intellect * 0.1 * t->level);
        Damage(s);
        mgr.smgr->ManaShield();
        p.HitText("Mana Shield", s);
    }
    // The cooldown works as a store of charges. From 0, two hits raise it to 120 and 240, and the
    // next must wait until it drops below 240.
    if (Talent* t = p.learnt("Bone Shield"); t && t->CD < 240) {
        t->CD += 120;
        x -= std::ceil(x * t->level * 0.05);
    }
    // A bubble of 50 takes a hit of 30 whole and keeps 20; a hit of 80 breaks it and 30 goes
    // through.
    if (p.bubble > x) {
        p.bubble -= x;
        x = 0;
    } else {
        x -= p.bubble;
        p.bubble = 0;
    }
    // This hit may kill the player, whose death clears the enemy slots; the rest of the attack still runs.
    p.Damage(std::floor(x));

    if (Talent* trap = CheckBuffs("Frost Trap")) {
        // Counts blows, not ticks: a duration of 3 delays four waits by 20 ticks each, as the blow
        // that removes the trap is still slowed.
        trap->duration -= 1;
        if (trap->duration < 0) RemoveBuff("Frost Trap");
        attackCD = attackMaxCD + 20;
    } else {
        attackCD = attackMaxCD;
    }
    if (Talent* t = p.learnt("Retaliate"); t && p.hitCount % 10 == 0) {
        const double d = std::ceil(p.strength * 0.12 * t->level);
        Damage(d);
        p.HitText("Retaliate", d);
    }
    if (Talent* t = p.learnt("Lightning Shield"); t && t->CD <= 0) {
        t->CD = t->maxCD;
        const double d = std::ceil(p.intellect * 0.04 * t->level);
        Damage(d);
        p.HitText("Lightning Shield", d);
    }
    if (Talent* t = p.learnt("Raptor Strike"); t && t->CD <= 0) {
        t->CD = t->maxCD;
        Damage(std::ceil(p.strength * 0.12 * t->level));
    }
    if (Talent* t = p.learnt("Retribution Aura")) Damage(std::ceil((p.strength * 0.01 + p.intellect * 0.02) * t->level));
}

void Enemy::Die() {
    dead = true;
    hp = 0;
    // The flag and the zero are set first, so Kill sees a dead enemy. With no target left, no
    // reward is given.
    if (std::shared_ptr<Unit> t = tgt.lock()) t->Kill(*this);
}

void Enemy::slide() {
    if (!hpBar) return;
    // A bar starting at 150 takes 25 ticks to reach 400, and the slot is freed on the next one.
    if (hpBar->y < 400) {
        hpBar->y += 10;
        hpBar->alpha -= 0.05;
        return;
    }
    // The slot is freed only while this enemy still holds it.
    if (Char* p = mgr.player.get()) {
        // Emptying the slot may drop the last other owner; the pointer held by Update keeps this
        // object alive for the lines below.
        if (pos >= 0 && pos <= 2 && p->enemies[static_cast<std::size_t>(pos)].get() == this)
            p->enemies[static_cast<std::size_t>(pos)] = nullptr;
        if (p->tgt.lock().get() == this) p->tgt.reset();
    }
    if (hpBar->parent()) hpBar->parent()->removeChild(hpBar.get());
}

}  // namespace tv
