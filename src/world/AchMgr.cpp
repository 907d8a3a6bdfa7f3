/*
 * Builds the achievement list from a fixed table, restores its done flags from a save record and
 * awards entries by their description text. Init has to run before LoadAchs: it creates the
 * entries, links each child to its meta and zeroes the points that LoadAchs then adds up. During
 * play AddAch finds an entry, completes it, lets CheckMeta close its meta, redraws the bar and
 * tests for the final meta. Completing an entry that has an icon also puts a popup on the overlay,
 * which the character holds and PopupTick removes.
 */
#include "world/AchMgr.h"

#include "character/Char.h"
#include "platform/DebugLog.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"

namespace tv {

namespace {

struct Entry {
    const char* aname;  // "" for a hidden entry
    // The award key. Find compares the whole text, so a changed word here has to be changed at the
    // AddAch callers too, and in BonusKey, which repeats seven of these strings.
    const char* desc;
    // The table sums to 790: 34 zones at 5, 18 level and quest entries at 10 and 22 others at 20.
    // Hidden entries give 0, so the bar moves when their meta completes, not before.
    int32_t points;
    const char* icon;   // the icon's name on the achievements screen; "" for a hidden entry
    // Has to be lower than the row's own index, because Init looks the meta up in the part of the
    // list already built. Children need not follow their meta directly: 91 and 92 belong to 50.
    int parent;         // index of the meta entry, or -1
    // Tooltip text only; the experience brackets themselves are decided by BonusKey and
    // CheckBonus.
    const char* bonus;
};

// The catalogue in save order: the index of an entry is its place in the saved "achs" array, so entries are
// only ever appended. Each meta stands before its children, so that reading the flags in order completes a
// meta when its last child is read.
const Entry Catalogue[] = {
    {"We Must Kill Boars", "Explore Goldshire", 5, "e1", -1, ""},  // 0
    {"It's Always Christmas Time", "Explore Dun Morough", 5, "e2", -1, ""},  // 1
    {"Tree Town", "Explore Teldrassil", 5, "e3", -1, ""},  // 2
    {"Defias Follower", "Explore Westfall", 5, "e4", -1, ""},  // 3
    {"Nessy's House", "Explore Loch Modan", 5, "e5", -1, ""},  // 4
    {"Auberdine Allstar", "Explore Darkshore", 5, "e6", -1, ""},  // 5
    {"Beware of Stitches", "Explore Duskwood", 5, "e7", -1, ""},  // 6
    {"Watch Out For Raptors", "Explore Wetlands", 5, "e8", -1, ""},  // 7
    {"The Power Of Purple", "Explore Ashenvale", 5, "e9", -1, ""},  // 8
    {"Wretched Hive Of Scum And Villainy", "Explore Stranglethorn Vale", 5, "e10", -1, ""},  // 9
    {"There Can Be Only One", "Explore Arathi Highlands", 5, "e11", -1, ""},  // 10
    {"But No Haystacks", "Explore Thousand Needles", 5, "e12", -1, ""},  // 11
    {"Get Yer Boar Lung Juice", "Explore Blasted Lands", 5, "e13", -1, ""},  // 12
    {"Ghazrilla's Mallet", "Explore Hinterlands", 5, "e14", -1, ""},  // 13
    {"Gadgetzahn Times", "Explore Tanaris", 5, "e15", -1, ""},  // 14
    {"Ninja T-Rex", "Explore Un'Goro Crater", 5, "e16", -1, ""},  // 15
    {"Ghouls, Ghouls, Ghouls", "Explore Western Plaguelands", 5, "e17", -1, ""},  // 16
    {"Some Like it Hot", "Explore Burning Steppes", 5, "e18", -1, ""},  // 17
    {"Welcome to Hell", "Explore Hellfire Peninsula", 5, "e19", -1, ""},  // 18
    {"Mushroom Marsh", "Explore Zangamarsh", 5, "e20", -1, ""},  // 19
    {"Area 52", "Explore Netherstorm", 5, "e21", -1, ""},  // 20
    {"Where Orcs Come From", "Explore Durotar", 5, "e25", -1, ""},  // 21
    {"NO COW TIPPING", "Explore Mulgore", 5, "e26", -1, ""},  // 22
    {"Not Dead, Undead", "Explore Tirisfal Glades", 5, "e27", -1, ""},  // 23
    {"Where is Mankirk's Wife?", "Explore The Barrens", 5, "e28", -1, ""},  // 24
    {"Teenage Worgen", "Explore Silverpine Forest", 5, "e29", -1, ""},  // 25
    {"Better than Boring Tundra", "Explore Howling Fjord", 5, "e30", -1, ""},  // 26
    {"Dragon Friend", "Explore Dragonblight", 5, "e31", -1, ""},  // 27
    {"Spy on Arthas", "Explore Ice Crown", 5, "e32", -1, ""},  // 28
    {"Why No Vampires?", "Explore Twilight Highlands", 5, "e33", -1, ""},  // 29
    {"My Body Lies Under The Ocean", "Explore Vashj'ir", 5, "e34", -1, ""},  // 30
    {"House of Rock", "Explore Deepholm", 5, "e35", -1, ""},  // 31
    {"Hangin With Harrison Jones", "Explore Uldum", 5, "e36", -1, ""},  // 32
    {"World Tree Hugger", "Explore Mount Hyjal", 5, "e37", -1, ""},  // 33
    {"Where R Mah Talentz?", "Reach Level 10", 10, "l1", -1, ""},  // 34
    {"Noob", "Reach Level 20", 10, "l2", -1, ""},  // 35
    {"Not-So-Noob", "Reach Level 30", 10, "l3", -1, ""},  // 36
    {"Half Way There", "Reach Level 40", 10, "l4", -1, ""},  // 37
    {"1337", "Reach Level 50", 10, "l5", -1, ""},  // 38
    {"Time To Buy The Xpack", "Reach Level 60", 10, "l6", -1, ""},  // 39
    {"The End...Or is it?", "Reach Level 70", 10, "l7", -1, ""},  // 40
    {"Power Overwhelming", "Reach Level 80", 10, "l8", -1, ""},  // 41
    {"Torvhelm.", "Reach Level 85", 10, "l9", -1, ""},  // 42
    {"Children's Chores", "Complete All Level 1-10 Quests", 10, "q1", -1, ""},  // 43
    {"", "Teldrassil Quests Complete", 0, "", 43, ""},  // 44
    {"", "Dun Morough Quests Complete", 0, "", 43, ""},  // 45
    {"", "Goldshire Quests Complete", 0, "", 43, ""},  // 46
    {"", "Mulgore Quests Complete", 0, "", 43, ""},  // 47
    {"", "Durotar Quests Complete", 0, "", 43, ""},  // 48
    {"", "Tirisfal Glades Quests Complete", 0, "", 43, ""},  // 49
    {"Hired Hand", "Complete All Level 11-20 Quests", 10, "q2", -1, ""},  // 50
    {"", "Westfall Quests Complete", 0, "", 50, ""},  // 51
    {"", "Darkshore Quests Complete", 0, "", 50, ""},  // 52
    {"", "Loch Modan Quests Complete", 0, "", 50, ""},  // 53
    {"Home Town Hero", "Complete All Level 21-30 Quests", 10, "q3", -1, ""},  // 54
    {"", "Wetlands Quests Complete", 0, "", 54, ""},  // 55
    {"", "Duskwood Quests Complete", 0, "", 54, ""},  // 56
    {"", "Ashenvale Quests Complete", 0, "", 54, ""},  // 57
    {"Well Known Warrior", "Complete All Level 31-40 Quests", 10, "q4", -1, ""},  // 58
    {"", "Stranglethorn Vale Quests Complete", 0, "", 58, ""},  // 59
    {"", "Thousand Needles Quests Complete", 0, "", 58, ""},  // 60
    {"", "Arathi Highlands Quests Complete", 0, "", 58, ""},  // 61
    {"Famous Fighter", "Complete All Level 41-50 Quests", 10, "q5", -1, ""},  // 62
    {"", "Blasted Lands Quests Complete", 0, "", 62, ""},  // 63
    {"", "Tanaris Quests Complete", 0, "", 62, ""},  // 64
    {"", "Hinterlands Quests Complete", 0, "", 62, ""},  // 65
    {"Society's Savior", "Complete All Level 51-60 Quests", 10, "q6", -1, ""},  // 66
    {"", "Un'Goro Crater Quests Complete", 0, "", 66, ""},  // 67
    {"", "Western Plaguelands Quests Complete", 0, "", 66, ""},  // 68
    {"", "Burning Steppes Quests Complete", 0, "", 66, ""},  // 69
    {"Super Special", "Complete All Level 61-70 Quests", 10, "q7", -1, ""},  // 70
    {"", "Hellfire Peninsula Quests Complete", 0, "", 70, ""},  // 71
    {"", "Zangamarsh Quests Complete", 0, "", 70, ""},  // 72
    {"", "Netherstorm Quests Complete", 0, "", 70, ""},  // 73
    {"Pelvoranth(Whoa)", "Complete All Level 71-80 Quests", 10, "q8", -1, ""},  // 74
    {"", "Howling Fjord Quests Complete", 0, "", 74, ""},  // 75
    {"", "Dragonblight Quests Complete", 0, "", 74, ""},  // 76
    {"", "Ice Crown Quests Complete", 0, "", 74, ""},  // 77
    {"Cataclysm Crasher", "Complete All Level 81-85 Quests", 10, "q9", -1, ""},  // 78
    {"", "Mount Hyjal Quests Complete", 0, "", 78, ""},  // 79
    {"", "Uldum Quests Complete", 0, "", 78, ""},  // 80
    {"", "Deepholm Quests Complete", 0, "", 78, ""},  // 81
    {"", "Vashj'ir Quests Complete", 0, "", 78, ""},  // 82
    {"", "Twilight Highlands Quests Complete", 0, "", 78, ""},  // 83
    {"Hey You Guys!", "Complete The Deadmines Dungeon", 20, "d1", -1, "%5 exp gain until level 30"},  // 84
    {"That Was a Big Turtle", "Complete The Blackfathom Depths Dungeon", 20, "d2", -1, "%5 exp gain until level 40"},  // 85
    {"Arise, my champion!", "Complete The Scarlet Monastery Dungeon", 20, "d3", -1, "%5 exp gain until level 50"},  // 86
    {"Bad Mojo", "Complete The Zul'Farrak Dungeon", 20, "d4", -1, "%5 exp gain until level 60"},  // 87
    {"School is in Session!", "Complete The Scholomance Dungeon", 20, "d6", -1, "%5 exp gain until level 70"},  // 88
    {"I am the ONLY warchief!", "Complete The Hellfire Citadel Dungeon", 20, "d7", -1, "%5 exp gain until level 80"},  // 89
    {"Naga Stole My Bike!", "Complete The Coilfang Resevoir Dungeon", 20, "d8", -1, ""},  // 90
    {"", "Silverpine Forest Quests Complete", 0, "", 50, ""},  // 91
    {"", "The Barrens Quests Complete", 0, "", 50, ""},  // 92
    {"Lost Viking Master", "Complete The Utgarde Keep Dungeon", 20, "d9", -1, "%5 exp gain until level 85"},  // 93
    {"Original Originator", "Complete The Halls of Origination Dungeon", 20, "d10", -1, ""},  // 94
    {"Rocked To The Core", "Complete The Heroic Stonecore Dungeon", 20, "d11", -1, ""},  // 95
    {"Lick The Lich", "Complete The Naxxramas Raid", 20, "d12", -1, ""},  // 96
    {"IMBA", "Kill something with 1 regular attack", 20, "m1", -1, ""},  // 97
    {"Mounty", "Purchase a mount", 20, "m2", -1, ""},  // 98
    {"I'm rich b****!", "Purchase all bag slots", 20, "m3", -1, ""},  // 99
    {"Superior", "Equip level 85 Superior chest armor", 20, "m4", -1, ""},  // 100
    {"Epic", "Equip level 85 Epic chest armor", 20, "m5", -1, ""},  // 101
    {"Heroic", "Equip level 85 Heroic chest armor", 20, "m6", -1, ""},  // 102
    {"Crafty", "Craft a level 85 item", 20, "m7", -1, ""},  // 103
    {"Raidin' Ain't Easy", "Defeat a raid boss", 20, "m8", -1, ""},  // 104
    {"Legendary", "Equip level 85 Legendary chest armor", 20, "m9", -1, ""},  // 105
    {"Whew!", "Rest with only 1% hp remaining", 20, "m10", -1, ""},  // 106
    {"Meta is meta", "Complete all other achievements", 20, "m11", -1, "New characters start with an heirloom weapon!"},  // 107
};

// The dungeon achievement whose bonus holds at a level: the first bracket the level reaches.
const char* BonusKey(int32_t level) {
    // Each test has only a lower bound, so the highest bracket must come first: 65 fails 80 and
    // 70, then stops at 60 with Scholomance. Tested from the bottom up, it would already stop at
    // 30.
    if (level >= 80) return "Complete The Utgarde Keep Dungeon";
    if (level >= 70) return "Complete The Hellfire Citadel Dungeon";
    if (level >= 60) return "Complete The Scholomance Dungeon";
    if (level >= 50) return "Complete The Zul'Farrak Dungeon";
    if (level >= 40) return "Complete The Scarlet Monastery Dungeon";
    if (level >= 30) return "Complete The Blackfathom Depths Dungeon";
    return "Complete The Deadmines Dungeon";
}

}  // namespace

AchMgr::AchMgr(Main& main) : mgr(main) {}
AchMgr::~AchMgr() = default;

void AchMgr::Init() {
    DisplayObject& screen = *mgr.achScreen;
    // Both handlers hold a bare `this`, so the manager has to live as long as the screen can fire
    // them.
    screen.at("db").on(PointerType::Release, [this](const PointerEvent& e) { Done(e); });
    screen.at("sb").on(PointerType::Release, [this](const PointerEvent& e) { Shout(e); });

    // Built once per run; a second build starts over rather than doubling the save array.
    achs.clear();
    byDesc_.clear();
    achPoints = 0;
    for (const Entry& e : Catalogue) {
        auto a = std::make_unique<Achievement>(mgr);
        a->aname = e.aname;
        a->desc = e.desc;
        a->points = e.points;
        a->bonus = e.bonus;
        if (e.parent >= 0) a->par = achs[static_cast<std::size_t>(e.parent)].get();
        // An empty icon name marks a hidden entry. Its `mc` stays null, and by that null Complete
        // later knows to show no popup.
        if (*e.icon) {
            a->mc = screen.child(e.icon);
            if (!a->mc) {
                // A drawing without the icon still leaves a titled entry: it is awarded, counted and shown.
                debugLog(std::string("achievements: the screen has no icon ") + e.icon);
                a->mc = std::make_shared<DisplayObject>();
                a->mc->name = e.icon;
            }
            // A bare pointer is enough here: the entry lives on the heap, so its address stays the
            // same when the owner moves into `achs` and when that vector grows. The pointers in
            // `byDesc_` and `par` rely on the same.
            Achievement* self = a.get();
            a->mc->on(PointerType::Over, [self](const PointerEvent& ev) { self->Over(ev); });
        }
        // Has to come before the push below, whose move leaves `a` null.
        byDesc_.emplace(a->desc, a.get());  // the first entry of a key wins
        achs.push_back(std::move(a));
    }
}

// The result still belongs to `achs`; a new Init destroys it, so callers should not keep it across
// one.
Achievement* AchMgr::Find(const std::string& desc) const {
    auto it = byDesc_.find(desc);
    return it == byDesc_.end() ? nullptr : it->second;
}

// Adds to `achPoints`, which only Init sets back to 0; a second call without a new Init would
// count the done entries twice. The final meta is not awarded from the point total here, that test
// is in AddAch.
void AchMgr::LoadAchs(const Value& flags) {
    std::shared_ptr<Array> saved = flags.isArray() ? flags.array() : nullptr;
    achMax = 0;
    for (std::size_t i = 0; i < achs.size(); ++i) {
        Achievement& a = *achs[i];
        // Counted before the skips below, so that a new character without saved flags also gets
        // the full maximum.
        achMax += a.points;
        if (!saved) continue;
        // Only a saved `true` counts: the record is outside input, and anything else reads as not done.
        if (i < saved->size()) {
            const bool* b = (*saved)[i].asBool();
            if (b && *b) a.done = true;
        }
        if (!a.done) continue;
        // A meta completed by CheckMeta has had its points added there. As its own index is
        // already behind the loop, they are not added again: with 44 to 49 saved as done but 43
        // not, reading 49 completes 43 and adds its 10 once.
        achPoints += a.points;
        // Uncovers the icon directly instead of through Complete, so restored entries bring no
        // popup and no sound.
        if (a.mc) a.mc->removeChild(a.mc->child("cover"));
        if (a.par && !a.par->done) CheckMeta(*a.par);
        if (a.desc == FinalKey) mgr.SaveAchComplete();
    }

    // A repeated load makes a new bar; the former one has to leave the screen or both would stand
    // in the same place.
    if (achBar && achBar->parent()) achBar->parent()->removeChild(achBar.get());
    achBar = mgr.platform.make("BarAsset");
    achBar->name = "achBar";
    achBar->x = BarX;
    achBar->y = BarY;
    DisplayPtr fill = mgr.platform.make("AchBarAsset");
    fill->name = "fill";
    DisplayPtr holder = achBar->child("bar");
    (holder ? holder : achBar)->addChild(fill);
    // Kept as a property so that UpdateAch finds the fill whether it went into the "bar" child or
    // into the bar itself.
    achBar->props["val"] = fill;
    mgr.achScreen->addChild(achBar);
    UpdateAch();
}

void AchMgr::UpdateAch() {
    if (!achBar) return;
    // The cast comes before the division; whole numbers would give 0 until the last point. 395 of
    // 790 gives a scale of 0.5.
    if (DisplayPtr fill = achBar->obj("val")) fill->scaleX = achMax > 0 ? static_cast<double>(achPoints) / achMax : 0;
    achBar->at("valtb").text = numText(achPoints) + "/" + numText(achMax);
}

// Hidden entries and metas are written too, since the position in the array is what identifies a
// flag. Points are left out: LoadAchs rebuilds them.
std::shared_ptr<Array> AchMgr::SaveAchs() const {
    auto out = makeArray();
    out->reserve(achs.size());
    for (const auto& a : achs) out->emplace_back(a->done);
    return out;
}

// Without a player or an overlay there is neither popup nor sound, but the award itself stands, as
// Complete has already booked it.
void AchMgr::ShowPopup(const Achievement& a) {
    std::shared_ptr<Char> player = mgr.player;
    if (!player || !mgr.overlay) return;
    // One popup at a time: a new award replaces the one still shown.
    if (player->ach) mgr.overlay->removeChild(player->ach);
    DisplayPtr pop = mgr.platform.make("AchexploreAsset");
    pop->name = "ach";
    pop->x = PopupX;
    pop->y = PopupY;
    pop->at("nametb").text = a.aname;
    pop->at("pts").text = numText(a.points);
    // Each popup starts its own count, so one that replaces another gets the full time.
    pop->props["count"] = 0.0;
    mgr.smgr->Ach();
    mgr.overlay->addChild(pop);
    player->ach = pop;
}

void AchMgr::PopupTick(Char& c) {
    if (!c.ach) return;
    double count = c.ach->num("count") + 1;
    c.ach->props["count"] = count;
    if (count >= 100) {
        if (mgr.overlay) mgr.overlay->removeChild(c.ach);
        c.ach = nullptr;
    }
}

// Does not test `done` itself: the callers must, or the points would be added twice.
void AchMgr::Complete(Achievement& a) {
    a.done = true;
    achPoints += a.points;
    if (a.mc) {
        a.mc->removeChild(a.mc->child("cover"));
        ShowPopup(a);
    }
}

void AchMgr::AddAch(const std::string& desc) {
    if (Achievement* a = Find(desc)) {
        if (!a->done) Complete(*a);
        // Outside the test above on purpose of the result: an entry that was already done can
        // still close a meta left open.
        if (a->par && !a->par->done) CheckMeta(*a->par);
    }
    UpdateAch();
    // The award that leaves only the final meta's points: it follows at once, with the save and the slot's
    // ascension. The test of its flag keeps a record that holds the final meta without every other entry
    // (a damaged save) from awarding it over and over without end.
    Achievement* last = Find(FinalKey);
    // While the final meta is open its own 20 points are missing, so equality, 770 of 790, means
    // that no other points are. The inner AddAch raises the total to 790, which ends the
    // recursion, and sets the flag before Save runs.
    if (achPoints == achMax - 20 && last && !last->done) {
        AddAch(FinalKey);
        mgr.Save();
        mgr.SaveAchComplete();
    }
}

// Expects a meta with at least one child; with none the loop finds nothing open and the entry
// completes at once.
void AchMgr::CheckMeta(Achievement& meta) {
    for (const auto& a : achs)
        if (a->par == &meta && !a->done) return;
    if (meta.done) return;
    Complete(meta);
    // Carries the completion upwards if a meta has a meta of its own; the present table is one
    // level deep.
    if (meta.par) CheckMeta(*meta.par);
}

// A key that Find does not know counts as no bonus.
bool AchMgr::CheckBonus(int32_t level) const {
    const Achievement* a = Find(BonusKey(level));
    return a && a->done;
}

void AchMgr::Done(const PointerEvent&) { Main::hide(*mgr.achScreen); }

void AchMgr::Shout(const PointerEvent&) { mgr.Shout(); }

}  // namespace tv
