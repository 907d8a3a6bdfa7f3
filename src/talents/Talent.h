#pragma once
// One talent of a class tree and its ability. The same object stands in the effect lists of every fighter
// it acts on, so its counters (such as `duration`) are shared by all of them.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Display.h"

namespace tv {

class Main;
class Char;

class Talent {
public:
    Talent(Main& main, Char& character) : mgr(main), char_(character) {}
    Talent(const Talent&) = delete;
    Talent& operator=(const Talent&) = delete;

    Main& mgr;
    int32_t level = 0;  // points spent, 0 to 10; 0 is not learnt
    int32_t CD = 0;
    int32_t maxCD = 0;
    std::string tname;
    std::string desc;
    Char& char_;
    int32_t duration = 0;
    int32_t tree = 0;
    int32_t reqVal = 0;
    DisplayPtr lvltb;
    DisplayPtr ability;
    DisplayPtr panelClip;
    double dps = 0;
    std::optional<std::string> adesc;
    double pmult = 0, smult = 0, s2mult = 0, amult = 0, imult = 0, i2mult = 0, i3mult = 0, cdmult = 0, cdmax = 0,
           hpmult = 0, hp2mult = 0;
    bool ghoul = false;

    // Ready for the pull wait: no icon on the bar, the cooldown run out, or Rage (which counts hits instead).
    bool Ready() const;
    // One tick of a learnt talent: the count-down, the Ghoul's hold, the ability when it is due, the shade.
    void Update();
};

}  // namespace tv
