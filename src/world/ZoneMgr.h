#pragma once
// The zone manager: the zone table, quest progress per zone and the world map. It lives for the run; the
// table itself is built when a game starts.

namespace tv {

class Main;

class ZoneMgr {
public:
    explicit ZoneMgr(Main& main) : mgr(main) {}
    Main& mgr;
};

}  // namespace tv
