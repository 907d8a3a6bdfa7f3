#pragma once
// The achievement manager: the catalogue of achievements, their awards and their screen. It lives for the
// run; the catalogue is built when a game starts.
#include <string>

namespace tv {

class Main;

class AchMgr {
public:
    explicit AchMgr(Main& main) : mgr(main) {}
    Main& mgr;

    // Awards the achievement whose description is `desc`; a key that matches no achievement is ignored. The
    // catalogue comes with the achievements, and until it stands every key matches nothing.
    void AddAch(const std::string& desc) { (void)desc; }
};

}  // namespace tv
