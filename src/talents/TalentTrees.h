#pragma once
// The ten classes' talent trees as data: per class the three tree titles and the fifteen talents with their
// slot, starting cooldown, pictures, damage weight, texts and tooltip multipliers. The class builders of
// TalentMgr make the talents from these rows.
#include <array>
#include <cstdint>
#include <string_view>

namespace tv {

// The multipliers that fill an ability tooltip's placeholders; 0 leaves a placeholder as it is.
struct TipMults {
    double pmult = 0, smult = 0, s2mult = 0, amult = 0, imult = 0, i2mult = 0, i3mult = 0, cdmult = 0, cdmax = 0,
           hpmult = 0, hp2mult = 0;
};

struct TalentRow {
    int32_t slot;         // the panel slot, 1 to 15 (t1 to t15)
    const char* name;
    int32_t cooldown;     // CD and maxCD at first, in ticks; 10000 for a passive
    const char* icon;     // the bar icon's symbol, or none
    const char* picture;  // the symbol put into the panel slot
    double dps;
    const char* desc;     // the slot tooltip after "Talent: " and the name's line
    const char* adesc;    // the icon tooltip after the same head, or none
    TipMults tips;
};

struct ClassTree {
    const char* mclass;
    std::array<const char*, 3> titles;
    std::array<TalentRow, 15> rows;  // in builder order
};

// The tree of a class name, or none.
const ClassTree* ClassTreeOf(std::string_view mclass);

// The points a slot needs in its tree, and its tree.
inline int32_t SlotTree(int32_t slot) { return (slot - 1) % 3; }
inline int32_t SlotNeeds(int32_t slot) { return 5 * ((slot - 1) / 3); }

}  // namespace tv
