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
};

}  // namespace tv
