#pragma once
// The application object: made first, lives for the run. It builds the run-long managers and the screens,
// counts display frames, plays the intro timeline and, once a character is in play, turns wall-clock time
// into 50 ms ticks of that character.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tv {

class ZoneMgr;
class AchMgr;
class SoundMgr;
class Char;
class Zone;

class Main {
public:
    // One day of ticks: the most a single frame makes up.
    static constexpr int64_t MaxCatchUp = 20LL * 60 * 60 * 24;

    // Our addresses and names as the world outside sees them. The invitation's link to the game's page in
    // the app store; the package identifier that names the shared picture's folder; the portal client's
    // address when the app is given none (empty: with no address given, no portal client is loaded).
    static constexpr const char* StorePage = "https://tolvaren.example/";
    static constexpr const char* PackageId = "example.tolvaren";
    static constexpr const char* PortalDefault = "";

    explicit Main(Platform& platform);
    ~Main();
    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;

    Platform& platform;

    // The screens, bottom up.
    DisplayPtr introScreen, worldMap, raidInfoPanel, achScreen, helpPanel, mainScreen;
    DisplayPtr mainScreenbg, overlay;
    DisplayPtr statPanel, mailPanel, invitePanel, raidPanel, savePanel, destroyPanel, armorPanel;
    DisplayPtr talentPanel;
    DisplayPtr market, duel, setPanel;

    std::unique_ptr<ZoneMgr> zmgr;
    std::unique_ptr<AchMgr> amgr;
    std::unique_ptr<SoundMgr> smgr;

    std::shared_ptr<Char> player;
    int32_t slot = 0;
    bool loading = false;
    int64_t frames = 0;  // at 60 a second, 32 bits would run out after some 400 days
    double lastWake = 0;
    double missed = 0;
    int32_t masterVer = 0;
    int32_t asc = 0;
    std::shared_ptr<Array> ascs;
    bool ctrlDown = false;
    std::shared_ptr<Store> names;
    std::shared_ptr<Store> charStores[11];  // char1 to char10; index 0 unused

    std::vector<std::string> araces, hraces, classes, genders, classdesc;

    // The web game portal's client, none until its loading completes from an authenticated server.
    std::shared_ptr<PortalModule> pendralux;
    // The file writer the shared picture is written with, held for the run from start-up on.
    FileWriter* fileStream = nullptr;

    // The object the app itself draws on (the load progress bar), at the bottom of the top-level display.
    DisplayPtr self;

    void showProgress(double loaded, double total);
    void initApplication();
    void Construct();
    void Update();
    void Init();
    void onActivate();
    void onDeactivate();
    // The control key; with it, C copies the open duel dialog's own ID and V pastes into the focused entry.
    void KeyDown(const KeyEvent& e);
    void KeyUp(const KeyEvent& e);
    // The open duel dialog's entry for the opponent's ID, or none.
    DisplayPtr duelEntry() const;

    // Saves the character in play into its slot (the level flag forces it during a load; the manual flag also
    // writes the backup). Skipped while another save or a load runs.
    void Save(bool level = false, bool manual = false);
    // Marks the current slot ascended in the names store.
    void SaveAchComplete();
    // What keeps the saves off the disk, in the player's words ("the disk is full"); empty for no trouble.
    static const char* troubleReason(StoreStatus::Trouble t);
    // Shares a picture of the achievements screen (its share button): SaveImage, then the device's share.
    void Shout();
    // Writes the JPEG picture of `screen` as "ach.jpg" in our folder under the documents folder, replacing
    // the last one, and returns the file's full path. Throws when the picture cannot be made or written.
    std::string SaveImage(DisplayObject& screen);
    // The invitation panel: its send button hands the invitation to the device's SMS, then closes the panel;
    // its close button only closes it.
    void Invite();
    void InviteDone();
    // The portal client's load completion: only a module from an authenticated server is kept and connected.
    void loadComplete(const PortalLoad& e);

    // Slot and character screens.
    void Begin();
    void Select();
    void Delete();
    void CancelDelete();
    void ConfirmDelete();
    void Restore();
    void CancelRestore();
    void ConfirmRestore();
    void Newgame();
    void Playgame();
    void Loadgame();
    // The load of a slot's save record once it is read: the zones and achievements it holds, the character
    // made and read from it, play started, and the save that ends a load. A load that fails is logged and
    // undone (nothing is in play) and gives false. Loadgame and the stored-record fuzz target both run it.
    bool LoadRecord(const Record& rec);
    // Undoes a start of play that failed half-way: the main screen empties and no character is in play.
    void abandonStart();
    // The slots' select, delete and restore actions: `slot` = N, then Select, Delete or Restore.
    void c1f() { onSlot(1, &Main::Select); }
    void c2f() { onSlot(2, &Main::Select); }
    void c3f() { onSlot(3, &Main::Select); }
    void c4f() { onSlot(4, &Main::Select); }
    void c5f() { onSlot(5, &Main::Select); }
    void c6f() { onSlot(6, &Main::Select); }
    void c7f() { onSlot(7, &Main::Select); }
    void c8f() { onSlot(8, &Main::Select); }
    void c9f() { onSlot(9, &Main::Select); }
    void c10f() { onSlot(10, &Main::Select); }
    void d1() { onSlot(1, &Main::Delete); }
    void d2() { onSlot(2, &Main::Delete); }
    void d3() { onSlot(3, &Main::Delete); }
    void d4() { onSlot(4, &Main::Delete); }
    void d5() { onSlot(5, &Main::Delete); }
    void d6() { onSlot(6, &Main::Delete); }
    void d7() { onSlot(7, &Main::Delete); }
    void d8() { onSlot(8, &Main::Delete); }
    void d9() { onSlot(9, &Main::Delete); }
    void d10() { onSlot(10, &Main::Delete); }
    void r1() { onSlot(1, &Main::Restore); }
    void r2() { onSlot(2, &Main::Restore); }
    void r3() { onSlot(3, &Main::Restore); }
    void r4() { onSlot(4, &Main::Restore); }
    void r5() { onSlot(5, &Main::Restore); }
    void r6() { onSlot(6, &Main::Restore); }
    void r7() { onSlot(7, &Main::Restore); }
    void r8() { onSlot(8, &Main::Restore); }
    void r9() { onSlot(9, &Main::Restore); }
    void r10() { onSlot(10, &Main::Restore); }
    // The start zone of a new character of that race (an index of the zone table).
    static int32_t StartZone(const std::string& race);
    // The save record of the character in play, its keys in the save order.
    std::shared_ptr<Record> BuildRecord();

    void RightFaction();
    void LeftFaction();
    void Rightrace();
    void Leftrace();
    void RightClass();
    void LeftClass();
    void RightGender();
    void LeftGender();

    // A zone's map button was double-clicked: the journey starts unless one is under way (the world map
    // holds the chosen zone as `newZone`, a Zone*, and the journey's bar as `travelBar`).
    void Travel(Zone& zone);

    // ---- The overlay's controls, wired when play starts. A press mostly hands the request to the state
    // machine, which decides whether it applies; a hover writes a tip into the tip field `motb`, and the tip
    // stays when the pointer leaves.
    void WireOverlay();
    // The three tabs: exactly one tab panel shows, and the button of the one shown is hidden.
    void Act(const PointerEvent& e = {});
    void Mode(const PointerEvent& e = {});
    void Item(const PointerEvent& e = {});
    void RunAway(const PointerEvent& e = {});
    void RunAwayOver(const PointerEvent& e = {});
    void Grind(const PointerEvent& e = {});
    void GrindOver(const PointerEvent& e = {});
    void Idle(const PointerEvent& e = {});
    void IdleOver(const PointerEvent& e = {});
    void Quest(const PointerEvent& e = {});
    void QuestOver(const PointerEvent& e = {});
    void Instance(const PointerEvent& e = {});
    // The dungeon tip of the current zone; a heroic reset time that has passed is cleared on the way.
    void InstanceOver(const PointerEvent& e = {});
    void Achievements(const PointerEvent& e = {});
    void AchievementsOver(const PointerEvent& e = {});
    void Market(const PointerEvent& e = {});
    void MarketOver(const PointerEvent& e = {});
    // The bank trip: `bank` is set only for a trip that starts.
    void Bank(const PointerEvent& e = {});
    void BankOver(const PointerEvent& e = {});
    void Settings(const PointerEvent& e = {});
    void SettingsOver(const PointerEvent& e = {});
    // A manual save in any state, then the app ends. Also what closing the window does.
    void Exit(const PointerEvent& e = {});
    void ExitOver(const PointerEvent& e = {});
    void Map(const PointerEvent& e = {});
    void MapOver(const PointerEvent& e = {});
    void MapDone(const PointerEvent& e = {});
    void MapNext(const PointerEvent& e = {});
    void Talents(const PointerEvent& e = {});
    void TalentsOver(const PointerEvent& e = {});
    // Closes the talent panel, then saves.
    void TalentsDone(const PointerEvent& e = {});
    void More(const PointerEvent& e = {});
    void MoreOver(const PointerEvent& e = {});
    void MoreDone(const PointerEvent& e = {});
    void Help(const PointerEvent& e = {});
    void HelpOver(const PointerEvent& e = {});
    void Raid(const PointerEvent& e = {});
    void RaidOver(const PointerEvent& e = {});
    void Armor(const PointerEvent& e = {});
    void ArmorOver(const PointerEvent& e = {});
    void Stats(const PointerEvent& e = {});
    void StatOver(const PointerEvent& e = {});
    void Mail(const PointerEvent& e = {});
    void MailOver(const PointerEvent& e = {});
    // A manual save, except at the market.
    void SaveGame(const PointerEvent& e = {});
    void SaveOver(const PointerEvent& e = {});
    void SoundToggle(const PointerEvent& e = {});
    void SoundToggleOver(const PointerEvent& e = {});
    // What the character's stats do for its class.
    void StatsOver(const PointerEvent& e = {});
    void Duel(const PointerEvent& e = {});
    void DuelOver(const PointerEvent& e = {});
    // The pointer left a tipped control: the tip stays.
    void MouseOut(const PointerEvent& e = {});
    // Writes a tip into the overlay's tip field.
    void Tip(const std::string& text);
    // ---- end of the overlay's controls

    // A screen is hidden 1000 units to the right and shown by moving it back.
    static void hide(DisplayObject& screen) { screen.x += 1000; }
    static void show(DisplayObject& screen) { screen.x -= 1000; }

    // Test access to the private screens and the character screen's choice.
    DisplayObject& screen(const std::string& field);
    int racePosition() const { return racePos; }

private:
    DisplayPtr titleScreen, characterScreen, loadScreen, confirmScreen, restoreScreen;
    bool ally = true;
    const std::vector<std::string>* races = nullptr;
    int32_t racePos = 0, classPos = 0, genderPos = 0;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // lets late notices find Main gone
    // Whether each slot (1 to 10) holds a character, as the slot screen read it: a name in the names store,
    // or else something in the slot's own store.
    bool named_[11] = {};
    // Slots whose store could not be read at all (the save file is locked, failing or damaged): shown as
    // unreadable, never as empty; choosing one reads it again.
    bool unread_[11] = {};
    // What start-up found of a damaged save file, for the slot screen; empty when nothing.
    std::string recoveryNotice_;

    DisplayPtr addScreen(const std::string& field, const std::string& symbol, bool hidden);
    void startPortal();
    void onSlot(int32_t n, void (Main::*action)());
    std::string slotKey() const { return std::to_string(slot); }
    // A slot whose record cannot be read: its restore confirmation when the backup can be read, else the
    // damaged value is kept aside and the slot starts a new game.
    void unreadableSlot(const Value& damaged);
    // Whether slot n's backup holds a record that can be read.
    bool backupReadable(int32_t n);
    static void showScreen(DisplayObject& s) {
        if (s.x >= 1000) show(s);
    }
    static void hideScreen(DisplayObject& s) {
        if (s.x < 1000) hide(s);
    }
    void showChoice();
    void flipFaction();
    // Whether every value of the names store is of its kind.
    static bool namesReadable(const Record& names);
    // Keeps a copy of a value that cannot be read in the store "<store>.damaged", under `key` (or key2, key3...
    // when that is taken), unless the same value is kept there already. Throws when it cannot.
    void keepAside(const std::string& store, const std::string& key, const Value& v);
    // Whether slot n's store holds anything (a record, or something that cannot be read as one), with the
    // character name a readable record holds. A store that cannot be read at all marks the slot unread.
    bool slotHolds(int32_t n, std::string& name);
    // Writes slot n's name text from its own store, as the slot screen shows a slot without a name; returns the
    // name its record holds (empty when none can be read).
    std::string showSlotHeld(int32_t n);
    static std::string recoveryText(const StoreStatus& status);
    // The save notice on the slot screen and in the overlay: why progress is not being kept, if it is not,
    // and on the slot screen what was recovered from a damaged file.
    void showSaveNotice();
    // The sound button's picture: the sound on or off, as the mute switch stands.
    void showMute();
};

}  // namespace tv
