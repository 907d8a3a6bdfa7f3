#pragma once
// A zone's creature record. A zone hands out its own records, never copies, and writes `lvl` at every
// hand-out; an enemy copies what it needs when it is made.
#include <string>

namespace tv {

struct MobInfo {
    std::string name;
    std::string drnm;  // the trash or material it can drop; empty on dungeon records until an enemy writes "Trash"
    double lvl = 0;    // the level of this encounter (a quest's is a real)
};

}  // namespace tv
