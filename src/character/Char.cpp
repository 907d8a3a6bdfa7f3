#include "character/Char.h"

#include "character/Enemy.h"
#include "character/RaidMgr.h"
#include "character/StateMgr.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"

namespace tv {

Char::Char(Main& main) : Unit(main) {}

Char::~Char() = default;

Talent* Char::learnt(std::string_view name) const {
    if (!tmgr) return nullptr;
    Talent* t = tmgr->CheckTalent(name);
    return t && t->level > 0 ? t : nullptr;
}

}  // namespace tv
