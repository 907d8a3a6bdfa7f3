#include "talents/TalentMgr.h"

#include "character/Char.h"
#include "character/StateMgr.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "talents/Talent.h"

namespace tv {

TalentMgr::TalentMgr(Main& main, Char& character) : mgr(main), char_(character) {}

TalentMgr::~TalentMgr() = default;

Talent* TalentMgr::CheckTalent(std::string_view name) const {
    for (const auto& t : talents)
        if (t->tname == name) return t.get();
    return nullptr;
}

std::shared_ptr<Array> TalentMgr::SaveTalents() const {
    auto out = makeArray();
    out->reserve(talents.size());
    for (const auto& t : talents) out->emplace_back(t->level);
    return out;
}

std::shared_ptr<Array> TalentMgr::SaveTalentsNames() const {
    auto out = makeArray();
    out->reserve(talents.size());
    for (const auto& t : talents) out->emplace_back(t->tname);
    return out;
}

namespace {

// A saved level: a number, fraction dropped; anything else (or a negative count) spends nothing.
int32_t savedPoints(const Value& v) {
    double d;
    if (!v.number(d)) return 0;
    int32_t n = toInt(d);
    return n < 0 ? 0 : n;
}

}  // namespace

void TalentMgr::LoadTalents(const Value& savedLevels, const Value& savedNames) {
    std::shared_ptr<Array> levels = savedLevels.isArray() ? savedLevels.array() : nullptr;
    std::shared_ptr<Array> names = savedNames.isArray() ? savedNames.array() : nullptr;
    // Spending while loading: each point is offered to the talent, which takes it while it has room; the
    // tree requirement does not apply, and what a talent cannot take stays unspent.
    auto spend = [this](Talent& t, int32_t points) {
        int32_t room = t.level < 10 ? 10 - t.level : 0;
        int32_t taken = points < room ? points : room;
        t.level += taken;
        if (t.tree >= 0 && t.tree < static_cast<int32_t>(tree.size())) tree[static_cast<std::size_t>(t.tree)] += taken;
        char_.tPoints = addSat(char_.tPoints, static_cast<int64_t>(points) - taken);
    };
    if (!names) {
        if (!levels || levels->size() > talents.size()) return;
        for (std::size_t i = 0; i < levels->size(); ++i) spend(*talents[i], savedPoints((*levels)[i]));
        return;
    }
    if (!levels || levels->size() != names->size() || names->size() != talents.size()) return;
    for (const auto& t : talents) {
        for (std::size_t j = 0; j < names->size(); ++j) {
            const std::string* n = (*names)[j].asText();
            if (n && *n == t->tname) {
                spend(*t, savedPoints((*levels)[j]));
                break;
            }
        }
    }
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
