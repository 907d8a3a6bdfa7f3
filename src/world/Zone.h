#pragma once
// One zone of the world: its level range, faction, quests, creature lists, dungeon and map button. A zone
// hands out grind creatures near the character's level, makes its next quest and builds the elite of its
// current dungeon position.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "world/MobInfo.h"
#include "world/QuestInfo.h"

namespace tv {

class Main;
class Enemy;

class Zone {
public:
    Zone(int32_t questsComplete, int32_t questNum, std::string zname, Main& mgr);
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    std::string zname;
    int32_t znum = 0;
    int32_t minLvl = 0;
    int32_t questNum = 0;
    int32_t questsComplete = 0;
    std::string faction;
    std::vector<std::shared_ptr<MobInfo>> lowMobs, medMobs, highMobs;
    std::vector<std::shared_ptr<MobInfo>> instance;
    std::string dname = "none";
    int32_t inPos = 0;
    bool heroic = false;
    bool raid = false;
    int32_t zx = 0;
    int32_t zy = 0;
    DisplayPtr bgImage;
    DisplayPtr myButton;
    Main& mgr;

    // The highest level of the zone's range.
    int32_t topLevel() const { return minLvl == 81 ? 85 : minLvl + 9; }

    std::shared_ptr<MobInfo> GetMob(int32_t level);
    std::shared_ptr<QuestInfo> GetQuest();
    std::shared_ptr<Enemy> GetInstance(int32_t level);
    void ZoneOver(const PointerEvent& e);
    void ZoneClick(const PointerEvent& e);
};

}  // namespace tv
