#pragma once
// The character's talents in priority order, with the points spent per tree. Every part of the game finds a
// talent by its exact name through CheckTalent.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace tv {

class Main;
class Char;
class Talent;

class TalentMgr {
public:
    TalentMgr(Main& main, Char& character);
    ~TalentMgr();
    TalentMgr(const TalentMgr&) = delete;
    TalentMgr& operator=(const TalentMgr&) = delete;

    Main& mgr;
    Char& char_;
    int32_t abilities = 0;
    std::vector<std::shared_ptr<Talent>> talents;  // priority order
    std::array<int32_t, 3> tree{0, 0, 0};

    // The first talent of that name, learnt or not, or none.
    Talent* CheckTalent(std::string_view name) const;
    // One tick: every learnt talent in priority order.
    void Update();
    // False while a learnt ability with a cooldown shorter than the wait setting is not ready.
    bool Ready() const;
    // The class's talent damage weight: the sum of every talent's weight, learnt or not.
    double GetDPS() const;

    // The save record's two talent lists: each talent's level, and its name, in priority order.
    std::shared_ptr<Array> SaveTalents() const;
    std::shared_ptr<Array> SaveTalentsNames() const;
    // Restores the levels of a loaded character from the two saved lists (either may be absent, and a value
    // that is not a list reads as absent). Lists that do not fit the talents restore nothing.
    void LoadTalents(const Value& savedLevels, const Value& savedNames);

    // The class builders, one per class, each making its class's fifteen talents. They come with the class
    // trees; until then a character has no talent and fights with its auto-attack alone.
    void InitRogue() {}
    void InitWarrior() {}
    void InitMage() {}
    void InitPriest() {}
    void InitDruid() {}
    void InitPaladin() {}
    void InitHunter() {}
    void InitWarlock() {}
    void InitShaman() {}
    void InitDK() {}
};

}  // namespace tv
