#pragma once
// One talent of a class tree and its ability: its panel slot with the tooltips, the rule for spending a
// point, its cooldown and its ability in the tick, and its icon on the ability bar. While its ability acts
// on enemies the same object stands in their effect lists, so its counters (such as `duration`) are shared
// by all of them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Display.h"
#include "platform/Name.h"

namespace tv {

class Main;
class Char;
class Unit;

class Talent : public std::enable_shared_from_this<Talent> {
public:
    // The cooldown of a passive: it never counts down.
    static constexpr int32_t Passive = 10000;

    Talent(Main& main, Char& character) : mgr(main), char_(character) {}
    Talent(const Talent&) = delete;
    Talent& operator=(const Talent&) = delete;

    Main& mgr;
    int32_t level = 0;  // points spent, 0 to 10; 0 is not learnt
    int32_t CD = 0;     // ticks still to wait; Rage counts hits instead
    int32_t maxCD = 0;
    Name tname;
    std::string desc;
    Char& char_;
    int32_t duration = 0;
    int32_t tree = 0;
    int32_t reqVal = 0;
    DisplayPtr lvltb;
    DisplayPtr ability;
    DisplayPtr panelClip;
    double dps = 0;
    std::optional<std::string> adesc;
    double pmult = 0, smult = 0, s2mult = 0, amult = 0, imult = 0, i2mult = 0, i3mult = 0, cdmult = 0, cdmax = 0,
           hpmult = 0, hp2mult = 0;
    bool ghoul = false;

    // Input on the panel slot and the bar icon.
    void TalentOver(const PointerEvent& e);
    void AbilityOver(const PointerEvent& e);
    void AbilityDown(const PointerEvent& e);
    void TalentClick(const PointerEvent& e);
    // Spends one point when the rules allow it.
    void AddTalent();
    // The icon tooltip with its placeholders filled from the level and the character's current values.
    std::string AbilityTip() const;
    // True unless this is a bar ability still cooling down (Rage always counts as ready).
    bool Ready() const;
    // One tick of a learnt talent: count down, act when ready, shade the icon.
    void Update();
    // An amount after the Mage's spell talents.
    double SpellAmp(double x);

    // The abilities' effects, run by the tick's dispatch.
    // Rogue (CheapShot also serves the Hunter's Concussive Shot).
    void CheapShot();
    void Sap();
    void Poison();
    void SS();
    void Mug();
    void AR();
    void Backstab();
    // Warrior.
    void BloodStrike();
    void Rage();
    void Execute();
    void WW();
    void Resiliance();
    // Mage.
    void Blizzard();
    void IceLance();
    void ArcBlast();
    void FrostNova();
    void FlameStrike();
    void CoC();
    void FireBlast();
    void Scorch();
    void Pyroblast();
    void Pom();
    // Priest (SWP also serves the Warlock's Corruption).
    void Bubble();
    void Smite();
    void Heal();
    void HolyFire();
    void GH();
    void HolyNova();
    void SWP();
    void MB();
    void MindSear();
    // Druid.
    void Pounce();
    void Claw();
    void Rip();
    void MF();
    void Rejuvinate();
    void HT();
    void Swipe();
    void DemoRoar();
    // Paladin.
    void DivineShield();
    void HOJ();
    void SOR();
    void SOI();
    void CStrike();
    void HolyShock();
    void Consecrate();
    void HoW();
    void Judgement();
    void HolyLight();
    // Hunter.
    void Wolf();
    void Storm();
    void SerpentSting();
    void FrostTrap();
    void Multishot();
    void AimedShot();
    void FireTrap();
    // Warlock.
    void SiphonLife();
    void Hellfire();
    void Imp();
    void LifeDrain();
    void Doom();
    void Demonic();
    void SoulBurn();
    void Howl();
    void Shadow();
    void DeathCoil();
    // Shaman.
    void HealthStream();
    void Windfury();
    void HealingWave();
    void Stormstrike();
    void Lightning();
    void FShock();
    void LavaBurst();
    void Earthquake();
    // Death Knight.
    void Ghoul();
    void FF();
    void CryptFever();
    void BloodPlague();
    void Heartstrike();
    void Obliterate();
    void HowlingBlast();
    void Strangulate();
    void HungeringCold();
    void RuneTap();
    void Deathstrike();

private:
    // The class's dispatch: the effect of this talent's line runs when its test holds.
    void dispatch();
    // Blows and heals; each target is read afresh, since a blow can kill and a death empties the slots.
    void strike(const std::shared_ptr<Unit>& foe, double amount);
    void strikeSlot(std::size_t k, double amount);
    void strikeAll(double amount);  // the target, then slots 1 and 2
    void gain(double amount);       // hit points up to the maximum, then the bar
    void capHP();
    // Puts this talent on the target, then on slots 1 and 2; how many received it.
    int32_t layOnAll();
    // Puts this talent on the first of slot 2, slot 1 and the target whose counter is 0; false if none.
    bool layOnFresh(bool doom);
    void show(const std::string& name, double amount);
};

}  // namespace tv
