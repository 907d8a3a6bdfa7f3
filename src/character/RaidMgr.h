#pragma once
// The character's raid: the trash phase, the ten bosses fought with computer-controlled allies, the allies'
// level and experience, and the raid dialog's buttons.
#include <array>
#include <cstdint>
#include <vector>

#include "character/BossInfo.h"
#include "character/RaidAlly.h"
#include "platform/Display.h"

namespace tv {

class Main;
class Char;
class Unit;

class RaidMgr {
public:
    RaidMgr(Main& main, Char& character);
    RaidMgr(const RaidMgr&) = delete;
    RaidMgr& operator=(const RaidMgr&) = delete;

    Main& mgr;
    Char& char_;
    bool infight = false;
    int32_t iraid = 0;  // 0 the trash phase, 1 to 10 the next boss, 11 cleared
    int32_t trashMax = 100;
    int32_t trashCount = 0;
    int32_t dpsCount = 3;
    int32_t healCount = 3;
    int32_t tankCount = 3;
    DisplayPtr raidPanel;  // the allies' bar, on the overlay while a fight is on
    int32_t raidLevel = 1;
    int32_t raidExp = 0;
    std::vector<BossInfo> bosses;
    std::vector<RaidAlly> allies;
    std::array<int32_t, 10> expVals{0, 3, 9, 18, 30, 45, 63, 84, 108, 140};

    // One tick of the raid while a boss is next: the fight ends when the character has lost its target;
    // otherwise the boss's fight time runs towards its enrage and the allies act as they come ready.
    void Update();
    // Ends the fight display: the allies' bar leaves the overlay and the allies are dismissed.
    void RemoveRaidPanel();
    // Raid experience; at most one raid level per call, none past level 10.
    void AddExp(int32_t n);
    // The allies of a new fight, tanks first, then damage dealers, then healers, each with its own cooldown.
    void AddAllies();

    // The raid dialog's buttons.
    void RaidConfirm(const PointerEvent& e = {});
    void RaidDone(const PointerEvent& e = {});
    void RaidInfo(const PointerEvent& e = {});
    void RaidInfoDone(const PointerEvent& e = {});
    void RaidReset(const PointerEvent& e = {});
    void TRight(const PointerEvent& e = {});
    void TLeft(const PointerEvent& e = {});
    void DRight(const PointerEvent& e = {});
    void DLeft(const PointerEvent& e = {});
    void HRight(const PointerEvent& e = {});
    void HLeft(const PointerEvent& e = {});

    // What one ally does at the allies' level.
    double ThreatValue() const;
    double DamageValue() const;
    double HealValue() const;
    // The next fight's name on the dialog: a boss's, "Trash", or none once the raid is cleared.
    const BossInfo* NextFight() const;

private:
    // One more or one fewer ally of a kind, within 0 and 9 in total; shows the count in the dialog.
    void more(int32_t& count, const char* field);
    void fewer(int32_t& count, const char* field);
    // Acts for a ready ally; false when it has to wait (a tank past the enrage, a healer of a healthy
    // character).
    bool act(const RaidAlly& ally, Unit& boss);
    // The dialog closes: the character may move again, and the modes are free.
    void standFree();
};

}  // namespace tv
