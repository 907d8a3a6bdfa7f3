#include "talents/Talent.h"

#include <climits>

namespace tv {

bool Talent::Ready() const { return !ability || CD <= 0 || tname == "Rage"; }

void Talent::Update() {
    // A passive (10000) never counts down; Rage counts the hits taken instead. A talent whose condition keeps
    // failing counts on below 0, and stops only at the bottom of its range.
    if (CD != 10000 && CD > INT32_MIN && tname != "Rage") CD -= 1;
    // The ghoul cannot act until a kill raises it.
    if (!ghoul && tname == "Ghoul") CD = maxCD;
    // When due, the ability of the class acts here. The talents that only react to attacks, hits, deaths and
    // kills are looked up by name where those happen, and this tick only counts their cooldowns down.
    if (ability) {
        if (CD < 0) CD = 0;
        if (DisplayPtr shade = ability->child("cd")) shade->scaleY = maxCD != 0 ? static_cast<double>(CD) / maxCD : 0;
    }
}

}  // namespace tv
