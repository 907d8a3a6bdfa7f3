#pragma once
// A hostile fighter made from a zone's creature record or from a raid boss record. It takes its damage over
// time, counts down the stuns on it and attacks the player through the player's defensive talents; when
// killed it reports the kill and its bar slides away before its slot is freed.
#include <cstdint>
#include <string>

#include "character/Unit.h"

namespace tv {

struct MobInfo;
struct BossInfo;
class Char;

class Enemy : public Unit {
public:
    // A grind, quest or dungeon enemy in slot 0, 1 or 2. Writes "Trash" into a record without a drop name.
    Enemy(MobInfo& record, int32_t slot, Main& main);
    // A raid boss (slot -1).
    Enemy(const BossInfo& record, int32_t slot, Main& main);

    std::string type;
    int32_t pos = 0;
    bool elite = false;
    double directDmg = 0;

    void Const(const BossInfo& record, Main& main);
    void Update() override;
    void Die() override;

protected:
    // A bare fighter with no record, no drop and no bar: the base of the duel opponent.
    explicit Enemy(Main& main) : Unit(main) {}
    // Once dead, the bar slides down and fades; then the slot is freed, only while this enemy still holds it.
    void slide();

private:
    void damageOverTime(Char& p);
    void attackPlayer(Char& p);
    // The interval between attacks, fixed when the enemy is made.
    int32_t interval(double base) const;
    void makeBar();
};

}  // namespace tv
