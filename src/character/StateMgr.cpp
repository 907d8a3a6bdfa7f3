#include "character/StateMgr.h"

#include "character/Char.h"
#include "shell/Main.h"
#include "world/QuestInfo.h"

namespace tv {

StateMgr::StateMgr(Main& main, Char& character) : mgr(main), char_(character) {
    // The shop's item family follows the class the character has at this moment; a character about to be
    // loaded has none yet.
    if (char_.mclass == "Rogue")
        mtype = 1;
    else if (char_.mclass == "Mage" || char_.mclass == "Priest")
        mtype = 2;
    else
        mtype = 0;
}

StateMgr::~StateMgr() = default;

void StateMgr::SettingsDone() {
    if (mgr.setPanel && mgr.overlay && mgr.setPanel->parent() == mgr.overlay.get()) mgr.overlay->removeChild(mgr.setPanel);
    mgr.setPanel = nullptr;
}

void StateMgr::TalentsDone() {
    if (mgr.talentPanel && mgr.talentPanel->x < 1000) Main::hide(*mgr.talentPanel);
}

void StateMgr::SaveDone() {
    if (mgr.savePanel && mgr.savePanel->x < 1000) Main::hide(*mgr.savePanel);
}

}  // namespace tv
