/*
 * Builds an achievement's tooltip text and, on pointer-over, writes it to the screen's field if
 * the screen exists.
 */
#include "world/Achievement.h"

#include "shell/Main.h"

namespace tv {

std::string Achievement::Tip() const {
    std::string t = aname.empty() ? desc : aname + ":\n" + desc;
    if (!bonus.empty()) t += "\nBonus: " + bonus;
    return t;
}

void Achievement::Over(const PointerEvent&) {
    if (mgr.achScreen) mgr.achScreen->at("motb").text = Tip();
}

}  // namespace tv
