#pragma once
// The character's activity state machine: its mode, its state, its zone and quest, the player's automatic
// settings and the statistics sums.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Display.h"

namespace tv {

class Main;
class Char;
class Zone;
struct QuestInfo;

class StateMgr {
public:
    StateMgr(Main& main, Char& character);
    ~StateMgr();
    StateMgr(const StateMgr&) = delete;
    StateMgr& operator=(const StateMgr&) = delete;

    Main& mgr;
    Char& char_;
    std::string mstate = "combat";
    std::string gameMode = "idle";
    DisplayPtr modeOverlay;
    std::shared_ptr<QuestInfo> quest;
    Zone* zone = nullptr;  // the zones live for the run
    bool modeLock = false;
    double restval = 0.25;
    double waitval = 0;
    int32_t pullval = 1;
    int32_t hitDisplay = 0;
    int32_t statref = 0;
    bool crafting = true;
    double dmgCalc = 0;
    double xpCalc = 0;
    double kCalc = 0;
    double idleDur = 0;
    double totalTime = 1;
    int32_t statsPos = 0;
    int32_t mtype = 0;
    bool bank = false;
    bool mail = false;
    int32_t tipnum = 0;
    std::array<bool, 5> lootval{true, true, true, true, true};

    // Close the settings dialog, the talent panel and the save notice (each only when it is open).
    void SettingsDone();
    void TalentsDone();
    void SaveDone();

    // A zone was chosen on the world map: the journey starts.
    void Travel() { mstate = "travel"; }

    // The tick and its steps. Update runs once per tick of the character, after its flasks and before its
    // talents, its own attack and its enemies.
    void Update();
    // The character's death after its own last-chance talents: an escape into a rest, or the ghost.
    void Die();
    void checkRest();
    void StateRest();
    void StateCombat();
    void getNextTgt();
    void getNewTgt(int32_t slot);
    void UpdateQuest();
    // Drops every engaged enemy without a reward.
    void ClearEnemies();
    // The statistics panel's page, refreshed every second.
    void StatPanelUpdate();
    // The raid zone's bars, every tick there.
    void UpdateRaid();

    // The modes' operations that the tick calls. These bodies do only what the tick needs of them; the mode
    // buttons, the world map and the trips bring their own.
    void Idle();
    void Grind();
    void Quest();
    void UpdateMarket();
    void UpdateTravel();
    void MapDone();

private:
    void ghostTick();
    void moveMode(const char* button);
    // Makes an enemy from a quest's creature, on a fresh record, so the zone's own record stays as it is.
    void questEnemy(int32_t slot);
    // Moves a living enemy from one slot to another, with its bar.
    void shift(int32_t from, int32_t to);
    DisplayPtr makeBar(const char* fill, double x, double y);
    void removeBar(DisplayPtr& bar);

    // The overlay's controls the tick writes, found once.
    DisplayPtr hb_, damtb_, modePanel_;
    std::string text_;  // reused for the texts written every tick, so that writing them allocates nothing
};

}  // namespace tv
