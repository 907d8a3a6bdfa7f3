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
    int32_t frames = 0;
    double lastWake = 0;
    double missed = 0;
    int32_t masterVer = 0;
    int32_t asc = 0;
    std::shared_ptr<Array> ascs;
    bool ctrlDown = false;
    std::shared_ptr<Store> names;
    std::shared_ptr<Store> charStores[11];  // char1 to char10; index 0 unused

    std::vector<std::string> araces, hraces, classes, genders, classdesc;

    // The object the app itself draws on (the load progress bar), at the bottom of the top-level display.
    DisplayPtr self;

    void showProgress(double loaded, double total);
    void initApplication();
    void Construct();
    void Update();
    void Init();
    void onActivate();
    void onDeactivate();
    void KeyDown(const KeyEvent& e);
    void KeyUp(const KeyEvent& e);

    // Saves the character in play into its slot (the level flag forces it during a load; the manual flag also
    // writes the backup). Skipped while another save or a load runs.
    void Save(bool level = false, bool manual = false);
    // Marks the current slot ascended in the names store.
    void SaveAchComplete();
    // Shares a picture of the achievements screen (its share button).
    void Shout();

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

    // Whether each slot (1 to 10) holds a name in the names store, as the slot screen read it.
    bool named_[11] = {};

    DisplayPtr addScreen(const std::string& field, const std::string& symbol, bool hidden);
    void onSlot(int32_t n, void (Main::*action)());
    std::string slotKey() const { return std::to_string(slot); }
    // A slot whose record cannot be read: its restore confirmation when the backup can be read, else the
    // damaged value is kept aside and the slot starts a new game.
    void unreadableSlot(const Value& damaged);
    // Undoes a start of play that failed half-way: the main screen empties and no character is in play.
    void abandonStart();
    static void showScreen(DisplayObject& s) {
        if (s.x >= 1000) show(s);
    }
    static void hideScreen(DisplayObject& s) {
        if (s.x < 1000) hide(s);
    }
    void showChoice();
    void flipFaction();
};

}  // namespace tv
