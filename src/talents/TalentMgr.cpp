#include "talents/TalentMgr.h"

#include "talents/Talent.h"

namespace tv {

TalentMgr::TalentMgr(Main& main, Char& character) : mgr(main), char_(character) {}

TalentMgr::~TalentMgr() = default;

Talent* TalentMgr::CheckTalent(std::string_view name) const {
    for (const auto& t : talents)
        if (t->tname == name) return t.get();
    return nullptr;
}

}  // namespace tv
