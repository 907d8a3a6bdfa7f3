#pragma once
// The player character. Update is one 50 ms tick of the character with everything the world does in it;
// the frame loop may call it any number of times in a row within one frame.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "character/Unit.h"
#include "platform/Value.h"

namespace tv {

class Main;
class Enemy;
class StateMgr;
class TalentMgr;
class ItemMgr;
class RaidMgr;
class Talent;
class Zone;

class Char : public Unit {
public:
    // A new character (loaded off), or one about to be loaded (an empty class, loaded on). Needs the main
    // screen, its picture holder and the overlay.
    Char(std::string name, std::string race, std::string mclass, std::string gender, Main& main, bool loaded = false);
    // A character with no managers and nothing drawn: what the frame loop's own tests tick.
    explicit Char(Main& main);
    ~Char() override;

    double agility = 15;
    double strength = 15;
    double intellect = 15;
    int32_t cash = 0;
    int32_t tPoints = 0;
    int32_t ghostTime = 0;
    int32_t restTime = 0;
    int32_t restMaxTime = 400;
    std::string race;
    std::string mclass;
    std::string gender;
    int32_t nextlvl = 20;
    DisplayPtr xpBar;
    DisplayPtr restBar, travelBar, questBar, timerBar;
    DisplayPtr attack;
    std::unique_ptr<StateMgr> stmgr;
    std::unique_ptr<TalentMgr> tmgr;
    std::unique_ptr<ItemMgr> imgr;
    std::unique_ptr<RaidMgr> rmgr;
    DisplayPtr lvlUp;
    DisplayPtr ach;
    int32_t spellCD = 10;
    int32_t deaths = 0, kills = 0, rests = 0, hit = 0, taken = 0, dwon = 0, dlost = 0;
    int32_t gold = 0;
    int32_t mountlevel = 0;
    int32_t extrainventory = 0;
    std::string lastDuel;
    bool ally = false;
    std::optional<Date> hReset;
    int32_t hPos = 0;
    int32_t craftLevel = 5;
    double hBadges = 0;
    Value ver;
    int32_t expBuff = 0;
    int32_t powerBuff = 0;
    DisplayPtr expBuffMC, powerBuffMC;
    double played = 0;
    // Slot 0 is the current target; an empty slot holds none.
    std::array<std::shared_ptr<Enemy>, 3> enemies;

    // Reads a saved character into this one, made with the loaded flag and an empty class. Every value is
    // checked as it is read: a value of the wrong type reads as absent, out-of-range ones are clamped.
    void Load(const Record& rec);
    // Tells the leaderboard service the loaded character's name, level, race, class, gender and duel ID.
    void LeaderboardReport();
    // The character's duel ID (see Duel.h for its form).
    std::string CreateDuelID();
    // The class's talent builder and its attack icon on the ability bar.
    void InitClass();

    // One tick of the character: flasks, the state machine, the talents, the cooldowns and timers, its own
    // attack, then each engaged enemy.
    void Update() override;
    // The reward of a kill, run inside the blow that killed the enemy.
    void Kill(Enemy& killed) override;
    // The reward of a fair duel won, run inside the blow that beat the opponent; no save is made here.
    void Win(Unit& beaten) override;
    // Hit points at 0 or below: the last-chance talents, else the state machine's death.
    void Die() override;
    void SetZone(Zone& z);
    void SetAlly();
    void FactionAch();
    // The damage of one Shaman attack; each call makes its own draw.
    double ShamanAttack();
    // The damage-per-second estimate of the duel ID and the duel hits.
    double GetDPS() const;

    void UpdateStats();
    void SetCoreStats();
    void levelUp();
    void ManageFlasks();
    void AttackOver(const PointerEvent& e);
    void FlaskOver(const PointerEvent& e);

    // The talent of that name when it is learnt (found with a point in it), or none.
    Talent* learnt(NameKey name) const;
    // Shows a hit text: the name, a blank, the amount and "!" in the overlay's hit box.
    void HitText(const std::string& name, double amount);
    // The experience that a character who has just reached `level` needs for the next one.
    static int32_t NextLevel(int32_t level);

private:
    bool targetIsDuel() const;
    void autoAttack();
    double attackDamage(Unit& target);
    // The overlay's controls the tick writes, found on the first tick.
    bool looked_ = false;
    DisplayPtr cover_, modePanel_, dtb_;
};

}  // namespace tv
