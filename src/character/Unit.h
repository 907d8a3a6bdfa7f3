#pragma once
// The base of every fighter: the player character, the enemies and raid bosses, the duel opponent. Every blow
// of the game goes through Damage, which keeps the player's counters, the reactive talents and the threat
// meter before it lowers the hit points and lets the fighter die.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Display.h"
#include "platform/Name.h"

namespace tv {

class Main;
class Item;
class Talent;
class Enemy;

// Fighters are always held by shared pointers: an enemy keeps itself alive through a tick in which the
// player's death or its own slide empties its slot.
class Unit : public std::enable_shared_from_this<Unit> {
public:
    explicit Unit(Main& main) : mgr(main) {}
    virtual ~Unit() = default;
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    std::string mname;
    DisplayPtr hpBar;
    Main& mgr;
    int32_t hp = 0;
    int32_t hpMax = 0;
    // The target does not own it: an enemy's target is the player, and the player's target is held by its
    // enemy slots (or the raid, or the duel), so no cycle forms and a cleared slot leaves no dangling target.
    std::weak_ptr<Unit> tgt;
    int32_t attackCD = 0;
    int32_t attackMaxCD = 0;
    int32_t level = 0;
    int32_t baseDmg = 0;
    int32_t varDmg = 0;
    int32_t xp = 0;
    bool dead = false;
    std::shared_ptr<Item> drop;
    int32_t hitCount = 0;
    bool duel = false;
    double bubble = 0;
    int32_t SWP = 0;
    int32_t SWP2 = 0;
    int32_t SWP3 = 0;
    int32_t SWP4 = 0;
    bool scorch = false;
    int32_t rage = 0;
    double time = 0;
    std::optional<double> enrage;  // a raid boss's only
    double aggro = 0;
    double aggroMax = 10;
    // The player's own talent objects acting on this fighter; one object may sit on several fighters.
    std::vector<std::shared_ptr<Talent>> buffs;

    virtual void Update() {}
    Talent* CheckBuffs(NameKey name) const;
    void RemoveBuff(NameKey name);
    virtual void Win(Unit& beaten) { (void)beaten; }
    // The one damage entry; a real amount loses its fraction first.
    void Damage(double amount);
    void NPCDamage(double amount);
    virtual void Kill(Enemy& killed) { (void)killed; }
    void UpdateHP();
    virtual void Die() {}
    // The loot roll: sets drop. Tiers are -1 when not given.
    void RandomItem(const std::string& material, int32_t forced = -1, int32_t minimum = -1);
    static std::optional<std::string> Material(int32_t level, const std::string& kind);
    // Hit points and base damage of a fighter of this level.
    std::pair<int32_t, int32_t> calcStats() const { return calcStats(level); }
    static std::pair<int32_t, int32_t> calcStats(int32_t level);
};

}  // namespace tv
