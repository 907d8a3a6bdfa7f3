#pragma once
// The zone manager: the zone table, quest progress per zone and the world map. It lives for the run; the
// table itself is built when a game starts.
#include <memory>
#include <vector>

#include "platform/Value.h"

namespace tv {

class Main;
class Zone;

class ZoneMgr {
public:
    explicit ZoneMgr(Main& main);
    ~ZoneMgr();
    ZoneMgr(const ZoneMgr&) = delete;
    ZoneMgr& operator=(const ZoneMgr&) = delete;

    Main& mgr;
    // The 35 zones in table order, which is part of the save format. Zones live for the run and do not move.
    std::vector<std::unique_ptr<Zone>> zones;

    void InitZones();
    // Restores each zone's completed quests from a saved "zQuests" value.
    void LoadZones(const Value& saved);
    std::shared_ptr<Array> SaveZones() const;
    void CheckAch();
    void SetQ();

private:
    void unbind();
};

}  // namespace tv
