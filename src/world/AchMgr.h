#pragma once
// The achievement manager: the catalogue of achievements, their awards and their screen. It lives for the
// run; the catalogue is built when a game starts.

namespace tv {

class Main;

class AchMgr {
public:
    explicit AchMgr(Main& main) : mgr(main) {}
    Main& mgr;
};

}  // namespace tv
