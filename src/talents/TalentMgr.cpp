/*
 * Builds a character's talents and their panel slots from the table of its class, then runs,
 * saves, reloads and answers questions about them. The talent list drives everything: its order is
 * the tick order, the save order and the order of icons on the bar. The points spent in each tree
 * decide which slots are covered, so the covers are redrawn after a build or a respec. Loading
 * replays saved points into talents that already exist, so the class must be built first. Lookup
 * by name goes through a hash table that is rebuilt on demand when the list has changed.
 */
#include "talents/TalentMgr.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "character/Char.h"
#include "character/StateMgr.h"
#include "platform/DebugLog.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "talents/Talent.h"
#include "talents/TalentTrees.h"

namespace tv {
namespace {

// A named child of the panel, or a detached stand-in when the drawing lacks it, so that a drawing without a
// slot never stops the game.
DisplayPtr childOf(const DisplayPtr& parent, const std::string& name) {
    DisplayPtr c = parent ? parent->child(name) : nullptr;
    if (!c) {
        debugLog("talent panel: no child " + name);
        c = std::make_shared<DisplayObject>();
        c->name = name;
    }
    return c;
}

// A missing parent or child is passed over silently, so a panel without a title field still
// builds.
void setText(const DisplayPtr& parent, const std::string& name, const std::string& text) {
    if (DisplayPtr t = parent ? parent->child(name) : nullptr) t->text = text;
}

void removeFromParent(const DisplayPtr& o) {
    if (o && o->parent()) o->parent()->removeChild(o.get());
}

bool learnt(const Talent& t) { return t.level > 0; }

}  // namespace

TalentMgr::TalentMgr(Main& main, Char& character) : mgr(main), char_(character) {
    // One panel per character; a panel left by an earlier character of this run goes.
    removeFromParent(mgr.talentPanel);
    DisplayPtr panel = mgr.platform.make("TalentsPanelAsset");
    panel->name = "talentPanel";
    panel->x = 375;
    panel->y = 152;
    if (mgr.overlay) mgr.overlay->addChild(panel);
    Main::hide(*panel);
    mgr.talentPanel = panel;
    tree = {0, 0, 0};
}

TalentMgr::~TalentMgr() = default;

void TalentMgr::InitRogue() { build("Rogue"); }
void TalentMgr::InitWarrior() { build("Warrior"); }
void TalentMgr::InitMage() { build("Mage"); }
void TalentMgr::InitPriest() { build("Priest"); }
void TalentMgr::InitDruid() { build("Druid"); }
void TalentMgr::InitPaladin() { build("Paladin"); }
void TalentMgr::InitHunter() { build("Hunter"); }
void TalentMgr::InitWarlock() { build("Warlock"); }
void TalentMgr::InitShaman() { build("Shaman"); }
void TalentMgr::InitDK() { build("Death Knight"); }

// An unknown class name leaves the manager without talents. Otherwise the rows become talents in
// table order, and the slot number alone decides the tree and the points needed there.
void TalentMgr::build(const char* mclass) {
    const ClassTree* tree_ = ClassTreeOf(mclass);
    if (!tree_) return;
    DisplayPtr panel = mgr.talentPanel;
    setText(panel, "s1tb", tree_->titles[0]);
    setText(panel, "s2tb", tree_->titles[1]);
    setText(panel, "s3tb", tree_->titles[2]);

    for (const TalentRow& row : tree_->rows) {
        auto t = std::make_shared<Talent>(mgr, char_);
        // A talent starts with its full cooldown still to wait, not ready at once.
        t->CD = t->maxCD = row.cooldown;
        t->tree = SlotTree(row.slot);
        t->reqVal = SlotNeeds(row.slot);
        t->tname = row.name;
        t->desc = "Talent: " + t->tname + "\n" + row.desc;
        // Without an ability text, adesc stays empty and the multipliers keep their zeros.
        if (row.adesc) {
            t->adesc = "Talent: " + t->tname + "\n" + row.adesc;
            t->pmult = row.tips.pmult;
            t->smult = row.tips.smult;
            t->s2mult = row.tips.s2mult;
            t->amult = row.tips.amult;
            t->imult = row.tips.imult;
            t->i2mult = row.tips.i2mult;
            t->i3mult = row.tips.i3mult;
            t->cdmult = row.tips.cdmult;
            t->cdmax = row.tips.cdmax;
            t->hpmult = row.tips.hpmult;
            t->hp2mult = row.tips.hp2mult;
        }
        t->dps = row.dps;
        talents.push_back(t);
        // These plain pointers keep the build order after MoveToFront reorders the list. They own
        // nothing, so GetDPS checks that a talent is still in the list before reading through one.
        built_.push_back(t.get());

        DisplayPtr slot = childOf(panel, "t" + std::to_string(row.slot));
        t->panelClip = slot;
        t->lvltb = childOf(slot, "tb");
        slot->addChild(mgr.platform.make(row.picture));

        // The handlers hold the talent weakly: the drawings may outlive the character.
        std::weak_ptr<Talent> weak = t;
        // Locking gives the handler its own share of the talent, so it lives until the call
        // returns; once the talent is gone the event does nothing.
        auto forward = [weak](void (Talent::*handler)(const PointerEvent&)) {
            return [weak, handler](const PointerEvent& e) {
                if (std::shared_ptr<Talent> held = weak.lock()) ((*held).*handler)(e);
            };
        };
        if (row.icon) {
            t->ability = mgr.platform.make(row.icon);
            t->ability->name = row.icon;
            t->ability->on(PointerType::Over, forward(&Talent::AbilityOver));
            // Sap's icon shows its tip but is not moved by a press.
            if (t->tname != "Sap") t->ability->on(PointerType::Press, forward(&Talent::AbilityDown));
        }
        slot->on(PointerType::DoubleClick, forward(&Talent::TalentClick));
        slot->on(PointerType::Over, forward(&Talent::TalentOver));
        Main* app = &mgr;
        // This handler needs no talent and holds the application by plain pointer, so the
        // application must outlive the slot.
        slot->on(PointerType::Out, [app](const PointerEvent& e) { app->MouseOut(e); });
    }
    BlockTalents();
}

// Brings each cover into line with the points in its tree and can be called repeatedly. A slot
// needing 10 points is covered while its tree holds 9 and uncovered at 10.
void TalentMgr::BlockTalents() {
    for (const std::shared_ptr<Talent>& t : talents) {
        const DisplayPtr& slot = t->panelClip;
        if (!slot) continue;
        // Done once per slot, and only for the children it has by then, which is why build adds
        // the pictures before calling this.
        if (!slot->doubleClickEnabled) {
            slot->doubleClickEnabled = true;
            for (const DisplayPtr& k : slot->children()) k->doubleClickEnabled = true;
        }
        DisplayPtr cover = slot->obj("cover");
        const bool inTree = t->tree >= 0 && t->tree < 3;
        if (inTree && t->reqVal > tree[static_cast<std::size_t>(t->tree)]) {
            // The old cover goes before a new one is made, otherwise each call would stack another
            // on the slot.
            if (cover) slot->removeChild(cover);
            cover = mgr.platform.make("IconOverlayAsset");
            // The cover tints the whole slot.
            if (cover->look.w > 0 && cover->look.h > 0 && slot->look.w > 0 && slot->look.h > 0) {
                // A slot 60 wide under a cover 40 wide gives a scale of 1.5. Drawings without a
                // size keep their scale, which avoids a division by zero.
                cover->scaleX = slot->look.w / cover->look.w;
                cover->scaleY = slot->look.h / cover->look.h;
            }
            slot->addChild(cover);
            slot->props["cover"] = cover;
        } else if (cover) {
            slot->removeChild(cover);
            slot->props.erase("cover");
        }
    }
}

// Levels and names are both written in the current list order, so entry j of one belongs to entry
// j of the other. Take both without a reorder in between.
std::shared_ptr<Array> TalentMgr::SaveTalents() const {
    auto a = makeArray();
    a->reserve(talents.size());
    for (const auto& t : talents) a->emplace_back(t->level);
    return a;
}

std::shared_ptr<Array> TalentMgr::SaveTalentsNames() const {
    auto a = makeArray();
    a->reserve(talents.size());
    for (const auto& t : talents) a->emplace_back(t->tname.str());
    return a;
}

// With names, levels are matched by name, so a list reordered since the save still loads
// correctly. Without names, they are matched by position.
void TalentMgr::LoadTalents(const Value& savedLevels, const Value& savedNames) {
    const std::shared_ptr<Array> levels = savedLevels.isArray() ? savedLevels.array() : nullptr;
    const std::shared_ptr<Array> names = savedNames.isArray() ? savedNames.array() : nullptr;

    // Spends a saved level's points one by one: each point is granted, then taken back by the talent when
    // it goes in; a point the talent refuses stays unspent. A saved level is read as a number from 0 to 10,
    // as a level can only be: a damaged record neither grants points beyond that nor holds the load.
    auto spend = [this](Talent& t, const Value& saved) {
        double v = 0;
        if (!saved.number(v)) return;
        // A saved 14 is read as 10, and a saved -3 as 0, which spends nothing.
        const int32_t points = std::clamp(toInt(v), 0, 10);
        for (int32_t i = 0; i < points; ++i) {
            char_.tPoints = addSat(char_.tPoints, 1);
            t.AddTalent();
        }
    };

    if (!names) {
        // A shorter record leaves the later talents untouched; a longer one is ignored entirely.
        if (levels && levels->size() <= talents.size()) {
            for (std::size_t i = 0; i < levels->size(); ++i) spend(*talents[i], (*levels)[i]);
        }
        return;
    }
    // Any difference in length drops the whole record, since names and levels could no longer be
    // paired reliably.
    if (!levels || levels->size() != names->size() || names->size() != talents.size()) return;
    // Held for the walk: spending refreshes the stats, which reach into the talents.
    const std::vector<std::shared_ptr<Talent>> order = talents;
    for (const std::shared_ptr<Talent>& t : order) {
        for (std::size_t j = 0; j < names->size(); ++j) {
            const std::string* n = (*names)[j].asText();
            // The first entry with the name wins, so a repeated name in the record is not spent
            // twice.
            if (n && *n == t->tname) {
                spend(*t, (*levels)[j]);
                break;
            }
        }
    }
}

void TalentMgr::Respec() {
    // Points start at level 10: level 12 gives back 3, and level 9 or below gives 0.
    char_.tPoints = std::max(char_.level - 9, 0);
    abilities = 0;
    tree = {0, 0, 0};
    for (const auto& t : talents) {
        t->level = 0;
        if (t->lvltb) t->lvltb->text = "0/10";
        removeFromParent(t->ability);
    }
    // Comes last because the covers are worked out from the tree totals cleared above.
    BlockTalents();
}

void TalentMgr::MoveToFront(Talent& t) {
    auto it = std::find_if(talents.begin(), talents.end(), [&](const auto& p) { return p.get() == &t; });
    if (it == talents.end()) return;
    // Only the talents ahead of the chosen one shift: moving C in A B C D gives C A B D.
    std::rotate(talents.begin(), it, it + 1);
    // A rotation changes neither the size nor the address of the list, so without this CheckTalent
    // would go on using old positions.
    placesSize_ = 0;  // the places have moved
    if (t.ability) t.ability->x = 44;
    // The front icon sits at 44, and the other learnt ones follow at 84, 124 and so on. Talents
    // without an icon or a level take no place.
    double k = 2;
    for (std::size_t i = 1; i < talents.size(); ++i) {
        const Talent& o = *talents[i];
        if (learnt(o) && o.ability) {
            o.ability->x = 4 + 40 * k;
            k += 1;
        }
    }
}

void TalentMgr::Update() {
    // By index, each talent held for its own tick: a blow inside may kill, level and save.
    for (std::size_t i = 0; i < talents.size(); ++i) {
        Talent& t = *talents[i];
        // The scale doubles as the mark that a slot has been set up, so the picture is moved only
        // once. The exact comparison holds because 1.5 has an exact binary form.
        if (const DisplayPtr& slot = t.panelClip; slot && slot->scaleX != 1.5) {
            slot->scaleX = slot->scaleY = 1.5;
            // The picture goes under the slot's level text.
            if (slot->children().size() > 1) slot->setChildIndex(slot->children()[1], 0);
        }
        if (!learnt(t)) continue;
        std::shared_ptr<Talent> held = talents[i];
        held->Update();
    }
}

// Tells whether the character may go on, given the longest cooldown worth waiting for. With a wait
// of 30, a talent of 400 ticks counts as 20 and must be ready; with a wait of 15 it is ignored. A
// wait of zero or less never holds.
bool TalentMgr::Ready() const {
    const double wait = char_.stmgr ? char_.stmgr->waitval : 0;
    if (!(wait > 0)) return true;
    for (const auto& t : talents) {
        if (!learnt(*t)) continue;
        // A ghoul that is not raised keeps its full cooldown until a kill raises it; waiting for it would
        // hold the pull that brings that kill for ever.
        if (t->tname == "Ghoul" && !t->ghoul) continue;
        if (t->maxCD / 20.0 < wait && !t->Ready()) return false;
    }
    return true;
}

// Fills an open-addressed table with linear probing. The size is a power of two so that a mask can
// replace the remainder, and at least twice the number of talents, so an empty place always ends a
// probe: 21 talents give 64 places.
void TalentMgr::index() const {
    std::size_t cap = 16;
    while (cap < 2 * talents.size()) cap *= 2;
    places_.assign(cap, Place{0, -1});
    for (std::size_t i = 0; i < talents.size(); ++i) {
        const uint64_t h = talents[i]->tname.hash();
        for (std::size_t k = h & (cap - 1);; k = (k + 1) & (cap - 1)) {
            Place& p = places_[k];
            if (p.index < 0) {
                p = {h, static_cast<int32_t>(i)};
                break;
            }
            // A second talent of a name already held: the first one is the one found.
            if (p.hash == h && talents[static_cast<std::size_t>(p.index)]->tname == talents[i]->tname) break;
        }
    }
    // CheckTalent compares these three values with the current ones and rebuilds the table if any
    // differs.
    placesSize_ = talents.size();
    placesData_ = talents.data();
    placesEpoch_ = Name::epoch;
}

// Finds a talent whether learnt or not, so callers must look at its level themselves. The pointer
// does not own the talent, and it is null when the name is absent.
Talent* TalentMgr::CheckTalent(NameKey name) const {
    if (placesSize_ != talents.size() || placesData_ != talents.data() || placesEpoch_ != Name::epoch) index();
    const std::size_t mask = places_.size() - 1;
    for (std::size_t k = name.hash & mask;; k = (k + 1) & mask) {
        const Place& p = places_[k];
        if (p.index < 0) return nullptr;
        // Different names can share a hash, so a match is confirmed on the name itself and the
        // probe moves on otherwise.
        if (p.hash != name.hash) continue;
        Talent* t = talents[static_cast<std::size_t>(p.index)].get();
        if (t->tname.is(name)) return t;
    }
}

// Adds in build order first, because floating-point sums can depend on order and MoveToFront must
// not alter the total. Talents in the list that build did not make are added afterwards. Levels
// play no part.
double TalentMgr::GetDPS() const {
    auto held = [this](const Talent* t) {
        return std::any_of(talents.begin(), talents.end(), [t](const auto& p) { return p.get() == t; });
    };
    double w = 0;
    for (const Talent* t : built_)
        if (held(t)) w += t->dps;
    for (const auto& t : talents)
        if (std::find(built_.begin(), built_.end(), t.get()) == built_.end()) w += t->dps;
    return w;
}

void TalentMgr::ResetCD() {
    for (const auto& t : talents) t->CD = 0;
}

// True when a learnt talent of the four named here is off cooldown. Pyroblast also needs a living
// reference to a target above half its hit points: with a maximum of 101, 51 passes and 50 does
// not.
bool TalentMgr::CheckBurn() const {
    for (const auto& t : talents) {
        if (!learnt(*t) || t->CD > 0) continue;
        if (t->tname == "Fire Blast" || t->tname == "Ice Lance" || t->tname == "Scorch") return true;
        if (t->tname == "Pyroblast") {
            std::shared_ptr<Unit> target = char_.tgt.lock();
            if (target && target->hp > target->hpMax / 2.0) return true;
        }
    }
    return false;
}

// The same test for the area spells, with no condition on the target.
bool TalentMgr::CheckAoe() const {
    for (const auto& t : talents) {
        if (!learnt(*t) || t->CD > 0) continue;
        if (t->tname == "Arcane Blast" || t->tname == "Flame Strike" || t->tname == "Frost Nova" ||
            t->tname == "Cone of Cold")
            return true;
    }
    return false;
}

}  // namespace tv
