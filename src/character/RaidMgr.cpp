#include "character/RaidMgr.h"

#include "character/Char.h"
#include "character/Enemy.h"

namespace tv {

RaidMgr::RaidMgr(Main& main, Char& character) : mgr(main), char_(character) {
    bosses = {
        {"Trash"},
        {"Anub'Rekhan", 207000, 85, 1300, 9000, 1500, 40000},
        {"Maexxna", 220000, 85, 2070, 9000, 1500, 31000},
        {"Heigan the Unclean", 262000, 85, 3150, 20000, 2400, 28500},
        {"Loatheb", 480000, 85, 1200, 10000, 2960, 55000},
        {"Instructor Razuvious", 220000, 85, 4200, 30000, 1900, 67500},
        {"Gothik the Harvester", 230000, 85, 920, 20000, 1480, 20000},
        {"Patchwerk", 720000, 85, 600, 6000, 4000, 85000},
        {"Thaddius", 320000, 85, 3750, 5000, 1800, 50000},
        {"Sapphiron", 325000, 85, 3900, 10000, 2100, 48000},
        {"Kel'Thuzad", 700000, 85, 5000, 30000, 4000, 450000},
    };
}

void RaidMgr::Update() {
    if (char_.tgt.expired()) {
        infight = false;
        RemoveRaidPanel();
    }
    if (!infight) return;
    // The boss stands in slot 0 for the whole fight.
    if (std::shared_ptr<Enemy> boss = char_.enemies[0]) {
        boss->time += 1;
        if (boss->enrage && boss->time > *boss->enrage) boss->aggro = boss->aggroMax;
    }
}

void RaidMgr::RemoveRaidPanel() {
    infight = false;
    if (raidPanel && raidPanel->parent()) raidPanel->parent()->removeChild(raidPanel.get());
}

void RaidMgr::AddExp(int32_t n) {
    raidExp += n;
    if (raidLevel >= 1 && raidLevel <= 9 && raidExp >= expVals[static_cast<std::size_t>(raidLevel)]) {
        raidExp -= expVals[static_cast<std::size_t>(raidLevel)];
        raidLevel += 1;
    }
}

}  // namespace tv
