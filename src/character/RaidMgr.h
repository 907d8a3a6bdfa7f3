#pragma once
// The character's raid: the trash phase, the ten bosses, the allies' level and experience.
#include <array>
#include <cstdint>
#include <vector>

#include "character/BossInfo.h"
#include "platform/Display.h"

namespace tv {

class Main;
class Char;

class RaidMgr {
public:
    RaidMgr(Main& main, Char& character);
    RaidMgr(const RaidMgr&) = delete;
    RaidMgr& operator=(const RaidMgr&) = delete;

    Main& mgr;
    Char& char_;
    bool infight = false;
    int32_t iraid = 0;  // 0 the trash phase, 1 to 10 the next boss, 11 cleared
    int32_t trashMax = 100;
    int32_t trashCount = 0;
    int32_t dpsCount = 3;
    int32_t healCount = 3;
    int32_t tankCount = 3;
    DisplayPtr raidPanel;
    int32_t raidLevel = 1;
    int32_t raidExp = 0;
    std::vector<BossInfo> bosses;
    std::array<int32_t, 10> expVals{0, 3, 9, 18, 30, 45, 63, 84, 108, 140};

    // One tick of the raid while a boss is next: the fight ends when the character has lost its target, and
    // the boss's fight time runs towards its enrage.
    void Update();
    // Ends the fight display: the allies' bar leaves the overlay.
    void RemoveRaidPanel();
    // Raid experience; at most one raid level per call, none past level 10.
    void AddExp(int32_t n);
};

}  // namespace tv
