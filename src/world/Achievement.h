#pragma once
// One entry of the achievement catalogue. Its description is the key by which the game awards it; a titled
// entry has an icon on the achievements screen and points, a hidden entry only counts towards its meta.
#include <cstdint>
#include <string>

#include "platform/Display.h"

namespace tv {

class Main;

class Achievement {
public:
    explicit Achievement(Main& main) : mgr(main) {}

    std::string aname;           // title on the popup and in the tooltip; "" for hidden entries
    std::string desc;            // the award key, shown in the tooltip
    int32_t points = 0;          // 5, 10 or 20; 0 for hidden entries
    bool done = false;
    DisplayPtr mc;               // the icon on the achievements screen; none for hidden entries
    Achievement* par = nullptr;  // the meta entry this one counts towards, or none
    std::string bonus;           // shown in the tooltip after "Bonus: "
    Main& mgr;

    // Pointer over the icon: the tooltip goes into the achievements screen's tip field and stays there.
    void Over(const PointerEvent& e);
    // The tooltip text: title and key (or the key alone), then the bonus when there is one.
    std::string Tip() const;
};

}  // namespace tv
