#pragma once
// A raid boss record. The first entry of the raid's table holds only the name "Trash".
#include <cstdint>
#include <string>

namespace tv {

struct BossInfo {
    std::string name;
    int32_t hp = 0;
    int32_t lvl = 0;
    int32_t baseDmg = 0;
    int32_t directDmg = 0;
    int32_t enrage = 0;  // ticks
    int32_t aggroMax = 0;
};

}  // namespace tv
