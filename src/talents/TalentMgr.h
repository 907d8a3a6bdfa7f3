#pragma once
// The character's talents in priority order, with the points spent per tree: the talent panel's locks, the
// tick that runs the learnt talents, the lookup by name through which every part of the game finds a
// talent, the readiness wait before a pull, the saved arrays, the refund and the reordering from the bar.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Value.h"
#include "platform/Name.h"

namespace tv {

class Main;
class Char;
class Talent;
struct ClassTree;

class TalentMgr {
public:
    // Makes the talent panel, hidden on the overlay.
    TalentMgr(Main& main, Char& character);
    ~TalentMgr();
    TalentMgr(const TalentMgr&) = delete;
    TalentMgr& operator=(const TalentMgr&) = delete;

    Main& mgr;
    Char& char_;
    int32_t abilities = 0;  // icons put on the bar since the character was made or refunded
    std::vector<std::shared_ptr<Talent>> talents;  // priority order
    std::array<int32_t, 3> tree{0, 0, 0};          // points spent per tree

    // Lock covers on the slots whose tier is not reached; the first call makes the slots answer double clicks.
    void BlockTalents();
    // The saved arrays: each talent's level, and its name, in the current priority order.
    std::shared_ptr<Array> SaveTalents() const;
    std::shared_ptr<Array> SaveTalentsNames() const;
    // Restores the levels from a save record's arrays; either may be absent, and arrays that do not fit
    // restore nothing.
    void LoadTalents(const Value& savedLevels, const Value& savedNames);
    // Gives back every point spent.
    void Respec();
    // Puts the talent first in the priority order and lays the bar out in that order.
    void MoveToFront(Talent& t);
    // One tick: every learnt talent in priority order.
    void Update();
    // False while a learnt ability with a cooldown shorter than the wait setting is cooling down.
    bool Ready() const;
    // The first talent of that name, learnt or not, or none.
    Talent* CheckTalent(NameKey name) const;
    // The class's talent damage weight.
    double GetDPS() const;
    // Every talent's cooldown to 0.
    void ResetCD();
    // The Mage's spell choice: a single-target spell, or an area spell, is ready.
    bool CheckBurn() const;
    bool CheckAoe() const;

    // The class builders, one per class, each making its class's fifteen talents.
    void InitRogue();
    void InitWarrior();
    void InitMage();
    void InitPriest();
    void InitDruid();
    void InitPaladin();
    void InitHunter();
    void InitWarlock();
    void InitShaman();
    void InitDK();

private:
    void build(const char* mclass);
    // The builder's order, in which the damage weights are summed so that the sum does not move with the
    // priority, not even in its last bit.
    std::vector<const Talent*> built_;

    // The talents by name hash: the place in `talents` of the first talent of each name. Made again when the
    // list has grown, shrunk or moved, when a talent was named since, or when it has been reordered.
    struct Place {
        uint64_t hash;
        int32_t index;  // -1: an empty place
    };
    mutable std::vector<Place> places_;
    mutable std::size_t placesSize_ = 0;
    mutable const void* placesData_ = nullptr;
    mutable uint64_t placesEpoch_ = ~uint64_t{0};
    void index() const;
};

}  // namespace tv
