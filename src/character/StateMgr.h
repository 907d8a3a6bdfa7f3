#pragma once
// The character's activity state machine: its mode, its state, its zone and quest, the player's automatic
// settings and the statistics sums.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Display.h"
#include "platform/Name.h"

namespace tv {

class Main;
class Char;
class Zone;
class Duel;
struct QuestInfo;

class StateMgr {
public:
    StateMgr(Main& main, Char& character);
    ~StateMgr();
    StateMgr(const StateMgr&) = delete;
    StateMgr& operator=(const StateMgr&) = delete;

    Main& mgr;
    Char& char_;
    Name mstate{"combat"};
    Name gameMode{"idle"};
    DisplayPtr modeOverlay;
    std::shared_ptr<QuestInfo> quest;
    Zone* zone = nullptr;  // the zones live for the run
    bool modeLock = false;
    double restval = 0.25;
    double waitval = 0;
    int32_t pullval = 1;
    int32_t hitDisplay = 0;
    int32_t statref = 0;
    bool crafting = true;
    double dmgCalc = 0;
    double xpCalc = 0;
    double kCalc = 0;
    double idleDur = 0;
    double totalTime = 1;
    int32_t statsPos = 0;
    int32_t mtype = 0;
    bool bank = false;
    bool mail = false;
    int32_t tipnum = 0;
    std::array<bool, 5> lootval{true, true, true, true, true};
    // The opponent of the last duel ID accepted or refused; replaced by the next one.
    std::shared_ptr<Duel> dueler;

    // The tick and its steps. Update runs once per tick of the character, after its flasks and before its
    // talents, its own attack and its enemies.
    void Update();
    // The character's death after its own last-chance talents: an escape into a rest, or the ghost.
    void Die();
    void checkRest();
    void StateRest();
    void StateCombat();
    void getNextTgt();
    void getNewTgt(int32_t slot);
    void UpdateQuest();
    // Drops every engaged enemy without a reward.
    void ClearEnemies();
    // The statistics panel's page, refreshed every second.
    void StatPanelUpdate();
    // The raid zone's bars, every tick there: the trash bar, then a boss fight's rage and enrage bars.
    void UpdateRaid();
    // Opens the raid dialog: in the raid zone, in Idle mode, out of a fight and not resting or away.
    void Raid();

    // ---- What the player asks of the character from the overlay: modes, running away, the world map with its
    // journeys, and the trips to the market and the bank.

    // The travel tips shown on the world map during a journey, in order.
    std::array<std::string, 16> tips{
        "Tip: Sometimes using a shield and then switching weapons can give you an edge in tough fights.",
        "Tip: Some types of crafting materials can only be found in certain areas.",
        "Tip: Doing the most damage isn't always the fastest way to level up.",
        "Tip: The higher level a zone is, the more likely you are to be engaged by additional enemies.",
        "Tip: At the shop you can pay to have your talent points reset.",
        "Tip: At level 85 shops sell heroic gear, only purchasable with heroic badges(the purple circle).",
        "Tip: You can buy heroic badges at the shop if you have purchased all your mount upgrades.",
        "Tip: Buying inventory slots makes more gold in the long run.",
        "Tip: Some talents are passive, or have very short cooldowns and do not show up on the ability bar.",
        "Tip: If you rate Tolvaren 5/5, you might receive 100 gold, also you might not.",
        "Tip: You receive tips while traveling, written right here.",
        "Tip: Leaderboard score can include multiple characters, if those characters complete all achievements.",
        "Tip: Holding down ctrl allows you to destroy items, skip the market confirm step, and max talents in a "
        "single click.",
        "Tip: Talents execute by priority from left to right, you can change the priority by clicking them.",
        "Tip: Tolvaren will almost never be killed by your phone's OS if its the last app you use before your phone "
        "sleeps.",
        "Tip: You can Shout your achievements at those less skilled than you from the achievements page.",
    };

    // The modes. Each is refused while the modes are locked (a market or bank trip) and changes nothing else:
    // not the state, not a fight under way.
    void Idle();
    void Grind();
    void Quest();
    void Instance();
    // Leaves a fight to rest: the enemies vanish without reward.
    void RunAway();
    // Starts a trip to the market, or to the bank when `bank` is set; the modes stay Idle until its panel closes.
    void Market();
    // A zone was chosen on the world map (it waits in the map's `newZone`): the journey starts. A dead character
    // or one at the market stays where it is.
    void Travel();
    // The world map: open it, close it (which cancels a journey), show the next travel tip.
    void Map();
    void MapDone();
    void MapNext();
    // One tick of a market or bank trip, and of a journey; run by the tick in Idle mode only.
    void UpdateMarket();
    void UpdateTravel();

    // The shop and the bank at the end of a trip. The shop shows nine offers made for the character (three
    // pieces of equipment of the family `mtype`, the next mount or a heroic badge, a bag slot, a talent refund,
    // bread, meat and a flask); the bank shows the banked items. Their close buttons end the trip.
    void OpenMarket();
    void OpenBank();
    void MarketDone(const PointerEvent& e = {});
    void BankDone(const PointerEvent& e = {});
    // The shop's family button: the shop opens again at once with the next family and fresh offers.
    void MarketMore(const PointerEvent& e = {});
    void MarketMoreOver(const PointerEvent& e = {});

    // The panels a trip or another panel closes first, and the panels the overlay opens that only show and
    // hide. Each panel opens only away from the market.
    void ClearWindows();
    void SettingsDone(const PointerEvent& e = {});
    void Talents();
    void TalentsDone();
    void SaveDone(const PointerEvent& e = {});
    void DuelCancel(const PointerEvent& e = {});
    // The duel: its dialog with the character's own duel ID and an entry for the opponent's; the entry is read
    // on confirming, then a confirmation that warns of an unfair duel; beginning puts the opponent in slot 0.
    void StartDuel();
    // The duel dialog's own ID (a click on it, or Ctrl+C) goes to the clipboard; the tip says so.
    void DuelCopy(const PointerEvent& e = {});
    static constexpr const char* DuelCopied = "Your duel id was copied to the clipboard.";
    void DuelConfirm(const PointerEvent& e = {});
    void DuelBegin(const PointerEvent& e = {});
    void Stats();
    void StatsDone(const PointerEvent& e = {});
    void StatsLeft(const PointerEvent& e = {});
    void StatsRight(const PointerEvent& e = {});
    // Starts the sums afresh; the page shows them at its next refresh.
    void StatsReset(const PointerEvent& e = {});
    void More();
    void MoreDone();
    void Help();
    void HelpDone(const PointerEvent& e = {});

    // The settings dialog: made each time it opens, removed when it closes. The sliders read the press's
    // height within them; called without a press they change nothing.
    void Settings();
    void PClick1(const PointerEvent& e = {});
    void PClick2(const PointerEvent& e = {});
    void PClick3(const PointerEvent& e = {});
    void LClick1(const PointerEvent& e = {});
    void LClick2(const PointerEvent& e = {});
    void LClick3(const PointerEvent& e = {});
    void LClick4(const PointerEvent& e = {});
    void POver(const PointerEvent& e = {});
    void LOver(const PointerEvent& e = {});
    void SDown(const PointerEvent& e = {});
    void S2Down(const PointerEvent& e = {});

    // The mailbox that every slot of the device shares: the store "mail" holds at most one item under "o".
    // The store is opened and closed within each operation, never held.
    void Mail();
    // Closes the panel and writes the mailbox as it stands now back to the store, then saves.
    void MailDone(const PointerEvent& e = {});
    // True when the store holds a mailed item; otherwise a stale mailbox item is cleared and the game saved.
    bool CheckMailExists();

    // The armour-crafting panel with its three offers at the crafting level.
    void Armor();
    void ArmorDone(const PointerEvent& e = {});

    // Sets a mode and puts the highlight on its button of the mode panel.
    void setMode(const char* mode, const char* button);
    // The half-life of a trip or journey by mount: each mount level halves it.
    double byMount(double ticks) const;
    // ---- end of the player's requests

private:
    void ghostTick();
    void pullTo(int32_t n, const char* button);
    void lootFlip(bool& flag, const char* mark);
    void moveMode(const char* button);
    // Makes an enemy from a quest's creature, on a fresh record, so the zone's own record stays as it is.
    void questEnemy(int32_t slot);
    // Moves a living enemy from one slot to another, with its bar.
    void shift(int32_t from, int32_t to);
    DisplayPtr makeBar(const char* fill, double x, double y);
    void removeBar(DisplayPtr& bar);

    // The overlay's controls the tick writes, found once.
    DisplayPtr hb_, damtb_, modePanel_;
    std::string text_;  // reused for the texts written every tick, so that writing them allocates nothing
    // The mail store held something the mailbox could not read when it opened: it stays as it is until a
    // send replaces it.
    bool mailKept_ = false;
};

}  // namespace tv
