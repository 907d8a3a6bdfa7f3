#include "character/RaidMgr.h"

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

}  // namespace tv
