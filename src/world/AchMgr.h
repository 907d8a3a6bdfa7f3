#pragma once
// The achievement manager: the catalogue of 108 achievements in save order, the points earned, the progress
// bar and the controls of the achievements screen, the awards by key with their popup and sound, the metas
// that complete themselves, the dungeon experience bonus and the final meta that ascends the slot. It lives
// for the run; the catalogue is built and its flags read once, when a game starts.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Display.h"
#include "platform/Value.h"
#include "world/Achievement.h"

namespace tv {

class Main;
class Char;

class AchMgr {
public:
    // The key of the final meta, awarded when every other point is earned.
    static constexpr const char* FinalKey = "Complete all other achievements";
    // Where the popup stands on the overlay.
    static constexpr double PopupX = 10, PopupY = 392;
    // Where the progress bar stands on the achievements screen.
    static constexpr double BarX = 560, BarY = 22;

    explicit AchMgr(Main& main);
    ~AchMgr();
    AchMgr(const AchMgr&) = delete;
    AchMgr& operator=(const AchMgr&) = delete;

    Main& mgr;
    std::vector<std::unique_ptr<Achievement>> achs;  // catalogue order, which is the save order
    int32_t achPoints = 0;
    int32_t achMax = 0;
    DisplayPtr achBar;

    // Builds the catalogue and wires the achievements screen.
    void Init();
    // Reads the saved done flags (the record's "achs"; none for a new character), rebuilds the points and the
    // metas and makes the progress bar. A value that is not an array reads as no flags; an element that is
    // not `true` reads as not done; missing elements are not done and extra ones are ignored.
    void LoadAchs(const Value& flags);
    void UpdateAch();
    std::shared_ptr<Array> SaveAchs() const;
    // Awards the entry whose description is exactly `desc`; an unknown key awards nothing.
    void AddAch(const std::string& desc);
    void CheckMeta(Achievement& meta);
    // Whether the dungeon achievement of the level's bracket is done (5 % more experience per kill).
    bool CheckBonus(int32_t level) const;
    // The popup's part of the character's tick: the shown popup counts the tick and leaves the overlay on the
    // 100th, 5 seconds after its award.
    void PopupTick(Char& c);
    // The screen's close and share buttons.
    void Done(const PointerEvent& e);
    void Shout(const PointerEvent& e);

    // The first entry with that description, or none.
    Achievement* Find(const std::string& desc) const;

private:
    void Complete(Achievement& a);  // marks done, counts the points, uncovers the icon, shows the popup
    void ShowPopup(const Achievement& a);
    std::unordered_map<std::string, Achievement*> byDesc_;
};

}  // namespace tv
