#include "talents/TalentMgr.h"

#include "shell/Main.h"
#include "character/Char.h"
#include "character/StateMgr.h"
#include "talents/Talent.h"

namespace tv {

TalentMgr::TalentMgr(Main& main, Char& character) : mgr(main), char_(character) {}

TalentMgr::~TalentMgr() = default;

Talent* TalentMgr::CheckTalent(std::string_view name) const {
    for (const auto& t : talents)
        if (t->tname == name) return t.get();
    return nullptr;
}

void TalentMgr::Update() {
    for (std::size_t i = 0; i < talents.size(); ++i) {
        // Held for the call: an ability may kill, and the kill saves, before the next talent runs.
        std::shared_ptr<Talent> t = talents[i];
        // Each panel slot is enlarged once, on the first tick after the builder put it there.
        if (DisplayPtr slot = t->panelClip; slot && slot->scaleX != 1.5) {
            slot->scaleX = slot->scaleY = 1.5;
            if (slot->children().size() > 1) {
                DisplayPtr second = slot->children()[1];
                slot->setChildIndex(second, 0);
            }
        }
        if (t->level > 0) t->Update();
    }
}

bool TalentMgr::Ready() const {
    const double wait = char_.stmgr ? char_.stmgr->waitval : 0;
    if (wait <= 0) return true;
    for (const auto& t : talents)
        if (t->level > 0 && t->maxCD / 20.0 < wait && !t->Ready()) return false;
    return true;
}

double TalentMgr::GetDPS() const {
    double w = 0;
    for (const auto& t : talents) w += t->dps;
    return w;
}

}  // namespace tv
