#pragma once
// A quest of a zone, held by the state machine until it is handed in; never saved.
#include <cstdint>
#include <memory>

#include "world/MobInfo.h"

namespace tv {

struct QuestInfo {
    std::shared_ptr<MobInfo> mob;  // the zone's own record to kill
    int32_t max = 0;               // kills wanted; once complete, the length of the walk back in ticks
    int32_t val = 0;               // kills so far; once complete, the progress of the walk back
    double lvl = 0;                // not rounded
    bool complete = false;
};

}  // namespace tv
