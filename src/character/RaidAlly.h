#pragma once
// One computer-controlled ally of a raid boss fight: a tank, a damage dealer or a healer.
#include <cstdint>
#include <string>

#include "platform/Display.h"

namespace tv {

struct RaidAlly {
    std::string spec;    // "tank", "dps" or "heal"
    DisplayPtr ability;  // its icon on the allies' bar; the icon's `cd` shows the cooldown
    int32_t CD = 0;      // ticks until it acts
    int32_t maxCD = 0;   // drawn once per fight
};

}  // namespace tv
