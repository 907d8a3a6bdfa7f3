/*
 * Runs the game's shell: once the platform reports its loading done, the screens and managers are
 * built and a frame callback begins to drive everything. The title leads to the slot screen, which
 * ends in a new character or a stored one; from then on frames turn clock time into ticks for
 * `player`. Choosing, deleting, restoring and saving share `slot`, the `names` store and the flags
 * `named_` and `unread_`, which use indices 1 to 10. `loading` keeps a plain save from running
 * during a load or another save. Overlay controls are wired last, when a character is in place,
 * and mostly pass presses on to its state manager.
 */
#include "shell/Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "character/Char.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/RaidMgr.h"
#include "character/StateMgr.h"
#include "platform/DebugLog.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "shell/SoundMgr.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

namespace tv {

namespace {

// What an unreadable slot shows in place of its name.
const char* const UnreadableSlot = "<Unreadable>";

}  // namespace

// Sets up no more than the root display object and the two loading callbacks; the screens,
// managers and stores wait for `onLoaded`, which ends in Construct. Both callbacks hold a raw
// `this`, so the destructor has to clear them.
Main::Main(Platform& p) : platform(p) {
    self = std::make_shared<DisplayObject>();
    self->name = "main";
    platform.stage().root().addChild(self);
    platform.onProgress = [this](double loaded, double total) { showProgress(loaded, total); };
    platform.onLoaded = [this] { initApplication(); };
}

// The platform is held by reference and outlives this object, so each stage or platform callback
// that captured `this` is emptied here. A callback newly set on either of them needs a matching
// line, or it would call into a destroyed object.
Main::~Main() {
    Stage& st = platform.stage();
    st.onFrame = nullptr;
    st.onActivate = st.onDeactivate = nullptr;
    st.onKeyDown = st.onKeyUp = nullptr;
    st.onClose = nullptr;
    platform.onProgress = nullptr;
    platform.onLoaded = nullptr;
}

// Redraws the bar from scratch on each report, one unit of width per percent: 30 of 120 loaded
// gives 25.
void Main::showProgress(double loaded, double total) {
    // A total of 0 (nothing to load) draws an empty bar rather than dividing by zero.
    double w = total > 0 ? std::round(loaded / total * 100) : 0;
    // Written as a negated test so that NaN is caught too; `w < 0` would be false for NaN and let
    // it reach the drawing.
    if (!(w >= 0)) w = 0;
    if (w > 100) w = 100;
    self->graphics.clear();
    self->graphics.push_back(DrawnRect{100, 100, w, 10, 0x000000, 0x000000, 1});
}

void Main::initApplication() { Construct(); }

// The name given here is the one under which `screen` finds a display object below the stage root,
// so it should match the member that holds the result.
DisplayPtr Main::addScreen(const std::string& field, const std::string& symbol, bool hidden) {
    DisplayPtr s = platform.make(symbol);
    s->name = field;
    platform.stage().root().addChild(s);
    if (hidden) hide(*s);
    return s;
}

// Builds everything the frames rely on. The order matters: the managers and screens come before
// the frame callback, and the choice lists before showChoice, which indexes them. A portal that
// cannot start is logged and does not stop the game.
void Main::Construct() {
    // Begin compares this number with the `ver` of the names store. Changing it makes Begin drop
    // the ten stored names once and take them again from the slots' own records.
    masterVer = 7;
    try {
        startPortal();
    } catch (const std::exception& e) {
        debugLog(std::string("Portal client: loading could not start: ") + e.what());
    } catch (...) {
        debugLog("Portal client: loading could not start");
    }
    fileStream = &platform.files();
    loading = false;

    names = platform.stores().open("names");
    // Counts the slots whose flag equals 1, so flags of 0, 1, 0, 1 give an `asc` of 2. Entries
    // that are not numbers are passed over. With no array in the store `ascs` stays null, and
    // SaveAchComplete makes one when it is first needed.
    if (const Value* a = names->data().find("ascs"); a && a->isArray()) {
        ascs = a->array();
        asc = 0;
        for (const auto& e : *ascs) {
            double v;
            if (e.number(v) && v == 1) ++asc;
        }
    }
    // A null entry means that the slot has no open store; Save opens one when it finds null.
    for (auto& s : charStores) s = nullptr;

    zmgr = std::make_unique<ZoneMgr>(*this);
    amgr = std::make_unique<AchMgr>(*this);
    smgr = std::make_unique<SoundMgr>(*this);

    introScreen = addScreen("introScreen", "IntroScreenAsset", false);
    titleScreen = addScreen("titleScreen", "TitleScreenAsset", true);
    characterScreen = addScreen("characterScreen", "CharacterScreenAsset", true);
    loadScreen = addScreen("loadScreen", "LoadScreenAsset", true);
    mainScreen = addScreen("mainScreen", "MainScreenAsset", true);
    worldMap = addScreen("worldMap", "WorldMapAsset", true);
    raidInfoPanel = addScreen("raidInfoPanel", "RaidInfoPanelAsset", true);
    achScreen = addScreen("achScreen", "AchScreenAsset", true);
    helpPanel = addScreen("helpPanel", "HelpPanelAsset", true);
    confirmScreen = addScreen("confirmScreen", "ConfirmScreenAsset", true);
    restoreScreen = addScreen("restoreScreen", "RestoreScreenAsset", true);

    // Set only now, because Update uses `smgr` from its first frame and `titleScreen` on frame 120
    // without checking either for null.
    platform.stage().onFrame = [this] { Update(); };

    // Both faction lists hold six races, so `racePos` stays in range when the faction flips. Keep
    // the lengths equal when adding one, and give a new race a line in StartZone, or it starts in
    // zone 0.
    araces = {"Dwarf", "Human", "Gnome", "Night Elf", "Draenei", "Worgen"};
    hraces = {"Troll", "Orc", "Tauren", "Undead", "Blood Elf", "Goblin"};
    // Classes and descriptions are matched by position, ten of each, with `classPos` indexing
    // both. The class names are also compared as text in StatsOver, so a renamed class would fall
    // into that method's last branch.
    classes = {"Rogue", "Warrior", "Mage", "Priest", "Druid", "Paladin", "Hunter", "Warlock", "Shaman", "Death Knight"};
    genders = {"Male", "Female"};
    classdesc = {
        "The Rogue is an cunning fighter that employs agile attacks to out manuever his enemies.\n\nSingle Target Damage 5.0\nMulti-Target Damage 0.0\nLongevity 3.0",
        "The Warrior is a brute force fighter that employs overpowering strength to crush his enemies.\n\nSingle Target Damage 3.0\nMulti-target Damage 3.0\nLongevity 4.0",
        "The Mage is a purely magical fighter that employs his vast knowledge of magic to destroy his enemies.\n\nSingle Target Damage 4.0\nMulti-target Damage 5.0\nLongevity 2.0",
        "The Priest is a holy fighter that employs light energies to preserve himself and dark to consume his enemies.\n\nSingle Target Damage 2.5\nMulti-target Damage 2.0\nLongevity 5.0",
        "The Druid is a versatile fighter that shapeshifts into different forms to find his enemies weakness.\n\nSingle Target Damage 3.0\nMulti-target Damage 1.5\nLongevity 4.5",
        "The Paladin is a holy warrior that increases his power with holy enchantments and auras.\n\nSingle Target Damage 2.0\nMulti-target Damage 3.0\nLongevity 5.0",
        "The Hunter is a survivalist with keen senses that uses a bow, arrows and animal companions to fight.\n\nSingle Target Damage 4.0\nMulti-target Damage 3.0\nLongevity 3.0",
        "The Warlock is a dark wizard that uses summoned minions, destructive forces and draining spells to fight.\n\nSingle Target Damage 3.0\nMulti-target Damage 5.0\nLongevity 4.0",
        "The Shaman is an elemental warrior that fights with enchanted weapons, totems and elemental magic.\n\nSingle Target Damage 3.5\nMulti-target Damage 2.5\nLongevity 4.0",
        "The Death Knight is an unholy warrior and master death that cripples his enemies with frost and disease.\n\nSingle Target Damage 3.0\nMulti-target Damage 4.5\nLongevity 4.0",
    };
    ally = true;
    // Points at one of the two lists instead of copying it; flipFaction only has to move the
    // pointer.
    races = &araces;
    racePos = classPos = genderPos = 0;
    showChoice();
    characterScreen->at("factb").text = "Alliance";

    // Adapts a handler without arguments to the pointer event signature. `fn` is captured by
    // value, since the parameter is gone when the button is released.
    auto wire = [](DisplayObject& o, std::function<void()> fn) {
        o.on(PointerType::Release, [fn](const PointerEvent&) { fn(); });
    };
    wire(titleScreen->at("beginb"), [this] { Begin(); });
    DisplayObject& cs = *characterScreen;
    wire(cs.at("rfac"), [this] { RightFaction(); });
    wire(cs.at("lfac"), [this] { LeftFaction(); });
    wire(cs.at("rrace"), [this] { Rightrace(); });
    wire(cs.at("lrace"), [this] { Leftrace(); });
    wire(cs.at("rclass"), [this] { RightClass(); });
    wire(cs.at("lclass"), [this] { LeftClass(); });
    wire(cs.at("rgender"), [this] { RightGender(); });
    wire(cs.at("lgender"), [this] { LeftGender(); });
    wire(cs.at("playbutton"), [this] { Playgame(); });
    wire(confirmScreen->at("d"), [this] { ConfirmDelete(); });
    wire(confirmScreen->at("c"), [this] { CancelDelete(); });
    wire(restoreScreen->at("r"), [this] { ConfirmRestore(); });
    wire(restoreScreen->at("c"), [this] { CancelRestore(); });
}

// One frame of the shell: the opening sequence, then the character's ticks, then the save notice.
// The focus is set at both ends, so a change made by something in between does not last beyond the
// frame.
void Main::Update() {
    Stage& st = platform.stage();
    // Away from the character screen the focus goes home on every frame, except that an open duel dialog
    // keeps it in its entry, so that typing and pasting reach the entry whatever was clicked last.
    auto focusHome = [&] {
        // An x above 999 is how a hidden character screen is recognised here. While that screen is
        // in view the focus is left alone, so the name entry can keep it. With no duel dialog
        // open, duelEntry gives null.
        if (characterScreen && characterScreen->x > 999) st.setFocus(duelEntry());
    };
    focusHome();
    ++frames;

    // The opening is timed in frames and not in milliseconds, so its pace follows the frame rate.
    // The title screen first shows on frame 120.
    switch (frames) {
        case 1: smgr->Init(); break;
        case 10:
        case 26:
        case 42:
        case 58: smgr->Yselt(); break;
        case 64: smgr->Game(); break;
        case 120:
            smgr->Intro();
            show(*titleScreen);
            break;
        default: break;
    }

    // Turns the clock time since the last frame into ticks of 50 ms and carries the rest over.
    // With 30 ms left from before and 95 ms passed, `missed` is 125: two ticks run and 25 ms stay
    // for the next frame.
    if (player) {
        double now = platform.clock().nowMs();
        missed = missed + (now - lastWake);
        // A real floor: a clock set back gives a negative count and leaves 0 <= missed < 50.
        double n = std::floor(missed / 50);
        // The burst is capped, while the subtraction below uses the uncapped `n`, so ticks beyond
        // MaxCatchUp are dropped and do not pile up. For a clock set back, a `missed` of -30 gives
        // n = -1: no tick runs and the account becomes 20.
        int64_t runs = n > static_cast<double>(MaxCatchUp) ? MaxCatchUp : (n > 0 ? static_cast<int64_t>(n) : 0);
        // The account is settled before the burst: a tick that fails and ends the burst early must not
        // leave this frame's time to be counted again by the next one.
        missed = missed - 50 * n;
        lastWake = now;
        // Hold the character for the burst: nothing inside a tick may drop it mid-call.
        std::shared_ptr<Char> p = player;
        for (int64_t i = 0; i < runs; ++i) p->Update();
    }
    showSaveNotice();

    focusHome();
}

// Last step of both ways into play, after the overlay has been made, since WireOverlay and
// showMute work on it. The stage's key, activation and close handlers are set here, so they do not
// act on the menus before a first start.
void Main::Init() {
    // Starts the tick account at this moment; otherwise the first frame would count the time spent
    // in the menus as time played.
    lastWake = platform.clock().nowMs();
    Stage& st = platform.stage();
    st.onActivate = [this] { onActivate(); };
    st.onDeactivate = [this] { onDeactivate(); };
    st.onKeyUp = [this](const KeyEvent& e) { KeyUp(e); };
    st.onKeyDown = [this](const KeyEvent& e) { KeyDown(e); };
    st.onClose = [this] { Exit(); };
    WireOverlay();
    showMute();  // a loaded record may hold the sound off
}

void Main::onActivate() {}

void Main::onDeactivate() {
    smgr->mute = true;
    showMute();
}

// Draws the state of `smgr->mute` on the sound button and must follow each change of that flag.
// Without an overlay, or without an icon for the symbol, nothing changes.
void Main::showMute() {
    DisplayPtr button = overlay ? overlay->find("otherPanel/soundb") : nullptr;
    if (!button) return;
    const std::string* icon = platform.symbols().iconFor("sound", smgr->mute ? "off" : "on");
    if (icon) button->look.icon = *icon;
}

// Control is tracked by its own key events, as `ctrlDown`, and not read from the C or V event.
// Copy needs a character in play; paste goes to whatever entry the stage has focused.
void Main::KeyDown(const KeyEvent& e) {
    if (e.keyCode == Key::Control) ctrlDown = true;
    if (e.keyCode == Key::Back) platform.exit();
    if (ctrlDown && e.keyCode == Key::C && player && player->stmgr) player->stmgr->DuelCopy();
    if (ctrlDown && e.keyCode == Key::V) {
        // Into the focused entry; a duel ID is one line, so a copied line break and what follows stay out.
        const std::string text = platform.clipboard().text();
        // Without a line break find_first_of returns npos and substr keeps the whole text;
        // "abc\r\ndef" becomes "abc".
        platform.stage().textTyped(text.substr(0, text.find_first_of("\r\n")));
    }
}

// Returns the dialog's entry only while the dialog hangs in the display tree and its child really
// takes input, and null in every other case. Update passes the result straight to setFocus.
DisplayPtr Main::duelEntry() const {
    if (!duel || !duel->parent()) return nullptr;
    DisplayPtr entry = duel->child("edtb");
    return entry && entry->input ? entry : nullptr;
}

void Main::KeyUp(const KeyEvent& e) {
    if (e.keyCode == Key::Control) ctrlDown = false;
}

// Opens the slot screen and fills it: buttons first, then the labels, from the names store where
// it can be relied on and from the slots' records where not. It sets `named_`, on which Select
// bases its choice between loading and a new game.
void Main::Begin() {
    if (player) return;
    hideScreen(*titleScreen);
    showScreen(*loadScreen);

    using Action = void (Main::*)();
    // The tables start at 0 and the slots at 1, hence the n - 1 below. Each row must stay in slot
    // order, or a button would act on another slot than its own.
    static const Action selects[] = {&Main::c1f, &Main::c2f, &Main::c3f, &Main::c4f, &Main::c5f,
                                     &Main::c6f, &Main::c7f, &Main::c8f, &Main::c9f, &Main::c10f};
    static const Action deletes[] = {&Main::d1, &Main::d2, &Main::d3, &Main::d4, &Main::d5,
                                     &Main::d6, &Main::d7, &Main::d8, &Main::d9, &Main::d10};
    static const Action restores[] = {&Main::r1, &Main::r2, &Main::r3, &Main::r4, &Main::r5,
                                      &Main::r6, &Main::r7, &Main::r8, &Main::r9, &Main::r10};
    for (int n = 1; n <= 10; ++n) {
        const std::string c = "c" + std::to_string(n);
        // Copied into locals so that the handlers can capture them by value; the handlers run long
        // after this loop has ended.
        Action sel = selects[n - 1], del = deletes[n - 1], res = restores[n - 1];
        loadScreen->at(c + "s").on(PointerType::Release, [this, sel](const PointerEvent&) { (this->*sel)(); });
        loadScreen->at(c + "d").on(PointerType::Release, [this, del](const PointerEvent&) { (this->*del)(); });
        // A slot's Restore button shows only where its backup can be read; a backup store that cannot even
        // be opened hides it, and the slot screen goes on.
        DisplayObject& restore = loadScreen->at(c + "r");
        restore.on(PointerType::Release, [this, res](const PointerEvent&) { (this->*res)(); });
        try {
            restore.visible = backupReadable(n);
        } catch (const std::exception& e) {
            restore.visible = false;
            debugLog("Backup of slot " + std::to_string(n) + " cannot be read: " + e.what());
        }
    }

    for (int n = 1; n <= 10; ++n) loadScreen->at("c" + std::to_string(n) + "tb").text = "<New>";
    if (!names) names = platform.stores().open("names");
    Record& d = names->data();
    // The names store is outside input like any record: a value of the wrong kind makes the whole store
    // suspect. Its data is kept aside as it was, and the slots' own records say who lives where.
    const bool sound = !names->damaged() && namesReadable(d);
    if (!sound && !names->damaged()) {
        try {
            keepAside("names", "names", Value(std::make_shared<Record>(d)));
            debugLog("The names store holds values of the wrong kind; it is kept as \"names.damaged\"");
        } catch (const std::exception& e) {
            debugLog(std::string("The names store cannot be read, nor kept aside: ") + e.what());
        }
    }
    // Eleven cells, so that the index is the slot number; cell 0 is unused. The names are copied
    // out before the store's entries may be emptied below.
    Value nm[11];
    for (int n = 1; n <= 10; ++n) nm[n] = d.get("name" + std::to_string(n));
    double ver = 0;
    bool hasVer = d.get("ver").number(ver);
    // A store of the wrong kind or with another version loses its ten names, here and in memory.
    // With masterVer 7, a stored 6 and an absent `ver` both lead here, and the next loop then asks
    // each slot's own record.
    if (!sound || !hasVer || ver != masterVer) {
        for (int n = 1; n <= 10; ++n) {
            nm[n] = Value();
            d.set("name" + std::to_string(n), Value());
        }
    }
    for (int n = 1; n <= 10; ++n) {
        const std::string key = "name" + std::to_string(n);
        const std::string* t = nm[n].asText();
        named_[n] = t != nullptr;
        if (t) {
            // Puts the name back into the store's data so that the next flush of `names` writes
            // it; Begin itself does not flush.
            d.set(key, nm[n]);
            loadScreen->at("c" + std::to_string(n) + "tb").text = *t;
            continue;
        }
        // No name: a slot whose store holds a record is still taken, and shows the name the record holds.
        const std::string held = showSlotHeld(n);
        if (!held.empty()) d.set(key, Value(held));
    }
    // Worded once, here; showSaveNotice appends the kept text whenever it refreshes the slot
    // screen.
    recoveryNotice_ = recoveryText(platform.stores().status());
    showSaveNotice();
}

// Checks kinds and not content: an entry that is absent or none passes, so a fresh store is
// readable. A name that is not text or is 13 units long, a `ver` that is no number, or an `ascs`
// that is no array fails the whole store.
bool Main::namesReadable(const Record& d) {
    for (int n = 1; n <= 10; ++n) {
        const Value* v = d.find("name" + std::to_string(n));
        if (!v || v->isNone()) continue;
        // Names are cut to 12 units when made: anything else was not written by the game.
        const std::string* t = v->asText();
        if (!t || utf16Length(*t) > 12) return false;
    }
    double ver;
    const Value* v = d.find("ver");
    if (v && !v->isNone() && !v->number(ver)) return false;
    const Value* a = d.find("ascs");
    return !a || a->isNone() || a->isArray();
}

void Main::keepAside(const std::string& store, const std::string& key, const Value& v) {
    // Kept where no save reaches it; a second damaged value joins the first, and one kept already (the same
    // damaged names found at every start) is not kept again.
    std::shared_ptr<Store> d = platform.stores().open(store + ".damaged");
    std::string k = key;
    // Looks for the first free key. If "char" is taken by a different value the next tries are
    // "char2" and then "char3"; a key that already holds an equal value ends the search with
    // nothing written.
    for (int i = 2; const Value* held = d->data().find(k); ++i) {
        if (*held == v) {
            d->close();
            return;
        }
        k = key + std::to_string(i);
    }
    // A deep copy, so that later changes to the live record cannot reach the value put aside.
    d->data().set(k, deepCopy(v));
    d->flush();
    d->close();
}

// Reads a slot anew and brings `named_`, `unread_` and the label into line with what was found. It
// returns the name in the record, empty when there is none or the slot cannot be read.
std::string Main::showSlotHeld(int32_t n) {
    std::string held;
    named_[n] = slotHolds(n, held);
    loadScreen->at("c" + std::to_string(n) + "tb").text = unread_[n] ? UnreadableSlot : held.empty() ? "<New>" : held;
    return held;
}

// Tells whether a slot is taken, with the name as a second result. An unreadable store counts as
// taken and sets `unread_`; a damaged one counts as taken even without a record; only a store that
// reads well and has no value under "char" is free.
bool Main::slotHolds(int32_t n, std::string& name) {
    name.clear();
    unread_[n] = false;
    try {
        std::shared_ptr<Store> s = platform.stores().open("char" + std::to_string(n));
        if (s->unreadable()) {
            unread_[n] = true;
            return true;
        }
        const Value* v = s->data().find("char");
        const bool held = s->damaged() || (v && !v->isNone());
        if (v && v->isRecord())
            if (const Value* m = v->record()->find("mname"); m && m->asText()) name = *m->asText();
        s->close();
        return held;
    } catch (const std::exception& e) {
        // What cannot be looked at is not offered as empty.
        debugLog("Slot " + std::to_string(n) + " cannot be read: " + e.what());
        unread_[n] = true;
        return true;
    }
}

namespace {

// What the player is told of each trouble of the stores: the line the slot screen and the overlay show while
// it lasts, what is wrong in a few words, and what the notice of a manual save that it keeps off the disk says.
struct TroubleTexts {
    const char* line;
    const char* reason;
    const char* title;
    const char* info;
};

// The texts are statics, so the returned reference and its pointers stay valid for the whole run.
// The switch has no default, which lets a compiler warn when a new trouble has no case; such a
// value gets the empty texts.
const TroubleTexts& texts(StoreStatus::Trouble t) {
    using T = StoreStatus::Trouble;
    static const TroubleTexts none{"", "", "", ""};
    static const TroubleTexts locked{
        "Progress is not being saved: another program is using the save file. Trying again.",
        "another program is using the save file", "Not Saved Yet",
        "Another program is using the save file.\nYour character is saved once it lets go."};
    static const TroubleTexts readOnly{"Progress is not being saved: the save file is read-only. Trying again.",
                                       "the save file is read-only", "Not Saved Yet",
                                       "The save file is read-only.\nYour character is saved once it can be written."};
    static const TroubleTexts full{"Progress is not being saved: the disk is full. Trying again.", "the disk is full",
                                   "Not Saved Yet", "The disk is full.\nYour character is saved once there is room."};
    static const TroubleTexts failing{"Progress is not being saved: the save file cannot be written. Trying again.",
                                      "the save file cannot be written", "Not Saved Yet",
                                      "The save file cannot be written.\nSaving is tried again with every save."};
    static const TroubleTexts unavailable{
        "Progress is not being saved: the save file cannot be opened. Nothing of this run will be kept.",
        "the save file cannot be opened", "Save Failed",
        "The save file cannot be opened.\nNothing of this run will be kept."};
    switch (t) {
        case T::None: return none;
        case T::Locked: return locked;
        case T::ReadOnly: return readOnly;
        case T::Full: return full;
        case T::Failing: return failing;
        case T::Unavailable: return unavailable;
    }
    return none;
}

}  // namespace

// Hands out a pointer to a static text, which the caller must not free; it is empty when there is
// no trouble.
const char* Main::troubleReason(StoreStatus::Trouble t) { return texts(t).reason; }

namespace {

// Slot numbers as the player reads them: "1, 2, 5" with a run of three or more written "6-10", so that ten
// slots fit on the slot screen beside the other notices.
std::string slotList(const std::vector<bool>& in) {
    // `in` must have at least 11 entries, as the slot number is the index; entry 0 is ignored.
    std::string out;
    for (int n = 1; n <= 10; ++n) {
        if (!in[static_cast<std::size_t>(n)]) continue;
        int last = n;
        while (last < 10 && in[static_cast<std::size_t>(last + 1)]) ++last;
        out += (out.empty() ? "" : ", ") + std::to_string(n);
        // Only a run of three or more is joined. For slots 1, 2 and 5 to 10, the run 1 to 2 writes
        // "1" and leaves 2 to the next turn, while 5 to 10 writes "5-10" and jumps to its end,
        // giving "1, 2, 5-10".
        if (last - n >= 2) {
            out += "-" + std::to_string(last);
            n = last;
        }
    }
    return out;
}

}  // namespace

// Words the recovery for the slot screen, or returns an empty text when no file was kept aside and
// none waits for repair. Recovered char1, char2, char3 and mail read as "characters in slots 1-3,
// mail".
std::string Main::recoveryText(const StoreStatus& st) {
    if (st.keptAs.empty() && !st.unrepaired) return "";
    std::vector<bool> slots(11), backups(11);
    std::string rest;
    auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ", ") + item; };
    for (int n = 1; n <= 10; ++n) {
        const std::string k = std::to_string(n);
        for (const auto& name : st.recovered) {
            // Whole names are compared, not beginnings, so "char10" does not count for slot 1 and
            // "charb1" not as a character.
            if (name == "char" + k) slots[static_cast<std::size_t>(n)] = true;
            if (name == "charb" + k) backups[static_cast<std::size_t>(n)] = true;
        }
    }
    for (const auto& name : st.recovered) {
        if (name == "names") add(rest, "slot names");
        if (name == "mail") add(rest, "mail");
    }
    std::string got;
    if (const std::string l = slotList(slots); !l.empty()) add(got, "characters in slots " + l);
    if (const std::string l = slotList(backups); !l.empty()) add(got, "backups of slots " + l);
    if (!rest.empty()) add(got, rest);
    const std::string cut = st.salvageCut ? " The recovery stopped after 100,000 unreadable rows: there may be more." : "";
    if (st.unrepaired)
        return "The save file is damaged and cannot be repaired yet. " +
               (got.empty() ? std::string("Nothing could be read from it.") : "Read from it: " + got + ".") + cut;
    // Keeps only the file name: "saves/old.bin" gives "old.bin". With no separator find_last_of
    // returns npos, and npos + 1 wraps to 0, so the whole text is used.
    const std::string file = st.keptAs.substr(st.keptAs.find_last_of("/\\") + 1);
    return "The save file was damaged and is kept as " + file + ". " +
           (got.empty() ? std::string("Nothing could be recovered from it.") : "Recovered: " + got + ".") + cut;
}

// Called on every frame, so a trouble that ends takes its line away by itself. On the slot screen
// up to three lines are stacked: the trouble, the note on unreadable slots and the recovery text.
void Main::showSaveNotice() {
    const std::string trouble = texts(platform.stores().status().trouble).line;
    if (overlay) overlay->at("savetb").text = trouble;
    // A slot screen with an x of 1000 or more is out of view and is not written to.
    if (loadScreen && loadScreen->x < 1000) {
        std::string text = trouble;
        // The range runs from index 1 to 10; entry 0 belongs to no slot.
        if (std::any_of(unread_ + 1, unread_ + 11, [](bool u) { return u; }))
            text += std::string(text.empty() ? "" : "\n") +
                    "Some saves cannot be read now; choose their slot again once the save file is free.";
        if (!recoveryNotice_.empty()) text += (text.empty() ? "" : "\n") + recoveryNotice_;
        loadScreen->at("savetb").text = text;
    }
}

// Sets `slot` before the action runs, because select, delete and restore all take their slot from
// that member and not from an argument.
void Main::onSlot(int32_t n, void (Main::*action)()) {
    // The slot screen is gone once a character is in play; the slot must not change under it.
    if (player) return;
    slot = n;
    (this->*action)();
}

// Leads a chosen slot into Loadgame or Newgame. A slot marked unreadable is read once more first,
// and showSlotHeld then refreshes `named_` as well, so the choice below rests on what was found
// just now.
void Main::Select() {
    if (player || slot < 1 || slot > 10) return;
    if (unread_[slot]) {
        // Read again: the file may be free by now. Until it is, the slot is neither played nor started anew.
        // The names store too, which the first save writes: one that still cannot be read is left closed.
        if (names && names->unreadable()) {
            names = platform.stores().open("names");
            // With `names` null, Save skips the name and the version but still writes the record.
            // Begin can later take the name from that record.
            if (names->unreadable()) names = nullptr;
        }
        showSlotHeld(slot);
        showSaveNotice();
        if (unread_[slot]) {
            debugLog("Slot " + slotKey() + " still cannot be read");
            return;
        }
    }
    // The names store decides, not the shown text: a character may well be named "<New>".
    if (named_[slot])
        Loadgame();
    else
        Newgame();
}

// Only asks the question. The slot must have been chosen before, since ConfirmDelete works on
// `slot`.
void Main::Delete() { showScreen(*confirmScreen); }

void Main::CancelDelete() { hideScreen(*confirmScreen); }

// Empties the slot's record, its name and its ascended flag. Each refusal is thrown so that it
// ends in the one catch, and the question closes whatever happened. The backup store is not
// touched, so Restore can still bring the character back.
void Main::ConfirmDelete() {
    try {
        if (slot < 1 || slot > 10) throw std::runtime_error("no slot chosen");
        // What this run could not read is not deleted unseen.
        if (unread_[slot]) throw std::runtime_error("slot " + slotKey() + " cannot be read");
        if (!names) names = platform.stores().open("names");
        if (const Value* a = names->data().find("ascs"); a && a->isArray()) {
            Array& flags = *a->array();
            double v;
            if (static_cast<std::size_t>(slot) < flags.size() && flags[static_cast<std::size_t>(slot)].number(v) &&
                v == 1) {
                // Lowered only if the flag was 1, so that `asc` stays the number of ascended
                // slots. With two ascended, deleting one gives 1, and deleting the same slot again
                // changes nothing.
                asc -= 1;
                flags[static_cast<std::size_t>(slot)] = Value(int32_t{0});
            }
        }
        // A reference to the slot's entry, so the opened store stays in `charStores` and a later
        // Save for this slot writes through it.
        std::shared_ptr<Store>& h = charStores[slot];
        h = platform.stores().open("char" + slotKey());
        names->data().set("name" + slotKey(), Value());
        h->data().set("char", Value());
        loadScreen->at("c" + slotKey() + "tb").text = "<New>";
        named_[slot] = false;
        // The name goes first: a crash between the two leaves a record without a name (which the slot screen
        // then shows again, by the name the record holds), never a name without its record.
        names->flush();
        h->flush();
    } catch (const std::exception& e) {
        debugLog(std::string("Delete failed: ") + e.what());
    }
    hideScreen(*confirmScreen);
}

void Main::Restore() { showScreen(*restoreScreen); }

void Main::CancelRestore() { hideScreen(*restoreScreen); }

// Copies the backup's record over the slot's and then puts its name back. If the backup holds no
// record, neither the slot nor the names store changes, and the question simply closes.
void Main::ConfirmRestore() {
    try {
        if (slot < 1 || slot > 10) throw std::runtime_error("no slot chosen");
        std::shared_ptr<Store> s = platform.stores().open("char" + slotKey());
        std::shared_ptr<Store> b = platform.stores().open("charb" + slotKey());
        const Value rec = b->data().get("char");
        if (rec.isRecord()) {
            // Copied deeply so that the slot and the backup do not share one record; a change to
            // one would otherwise show in the other.
            s->data().set("char", deepCopy(rec));
            s->flush();
            s->close();
            b->close();
            // The name comes back with the record (after it, as a delete takes it first), or the slot of a
            // deleted character would still show "<New>" and its next new game would replace the record.
            const Value stored = rec.record()->get("mname");
            if (const std::string* name = stored.asText()) {
                if (!names) names = platform.stores().open("names");
                names->data().set("name" + slotKey(), Value(*name));
                // Written together with the name: a names store without a matching version has its
                // names dropped by Begin at the next start.
                names->data().set("ver", Value(masterVer));
                names->flush();
                loadScreen->at("c" + slotKey() + "tb").text = *name;
                named_[slot] = true;
            }
        }
    } catch (const std::exception& e) {
        debugLog(std::string("Restore failed: ") + e.what());
    }
    hideScreen(*restoreScreen);
}

// Only changes the screens. The character is made by Playgame, when the player has chosen and
// pressed play.
void Main::Newgame() {
    smgr->IntroStop();
    hideScreen(*loadScreen);
    showScreen(*characterScreen);
}

// Gives an index into `zmgr->zones`, which Playgame checks against the size of that list. Humans
// start in zone 0, and so does any race without a line here.
int32_t Main::StartZone(const std::string& race) {
    if (race == "Night Elf" || race == "Draenei") return 1;
    if (race == "Dwarf" || race == "Gnome" || race == "Worgen") return 2;
    if (race == "Orc" || race == "Troll" || race == "Goblin") return 23;
    if (race == "Tauren") return 24;
    if (race == "Undead" || race == "Blood Elf") return 25;
    return 0;
}

namespace {

// The message of the exception being handled (call only inside a catch).
std::string failure() {
    // Rethrows the current exception to learn its type, which lets a catch-all handler log a text
    // as well. Outside a catch, `throw;` would end the program through std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

// The background goes in before the overlay, so the overlay lies above it. Both ways into play
// call this first, and abandonStart takes it apart again.
void makeMainScreen(Main& m) {
    m.mainScreenbg = m.platform.make("GoldshireAsset");
    m.mainScreenbg->name = "mainScreenbg";
    m.mainScreen->addChild(m.mainScreenbg);
    m.overlay = m.platform.make("OverlayAsset");
    m.overlay->name = "overlay";
    m.mainScreen->addChild(m.overlay);
}

}  // namespace

// Undoes a start that failed halfway, so that the player can try again from the menus. With
// `player` null the guards in Playgame and Select let the next try through, and the cleared panel
// pointers no longer name objects of the failed try.
void Main::abandonStart() {
    player = nullptr;
    // Children are removed from the end until none is left, as a loop over the list would have it
    // change underneath.
    if (mainScreen)
        while (!mainScreen->children().empty()) mainScreen->removeChild(mainScreen->children().back());
    mainScreenbg = overlay = nullptr;
    statPanel = mailPanel = invitePanel = raidPanel = savePanel = destroyPanel = armorPanel = nullptr;
    talentPanel = market = duel = setPanel = nullptr;
}

// Makes a new character from the texts on the character screen. The zones are built before the
// start zone is looked up, and Init comes last. Anything thrown on the way ends in abandonStart,
// with the character screen or main screen as far as it had got.
void Main::Playgame() {
    if (player) return;
    try {
        makeMainScreen(*this);
        zmgr->InitZones();
        amgr->Init();
        // An empty value means no stored achievements; LoadRecord passes the ones from the record
        // at this point.
        amgr->LoadAchs(Value());
        DisplayObject& input = characterScreen->at("nametb");
        // Twelve 16-bit units at most, and never half of a surrogate pair.
        if (utf16Length(input.text) > 12) input.text = utf16Cut(input.text, 12);
        DisplayObject& cs = *characterScreen;
        player = std::make_shared<Char>(input.text, cs.at("racetb").text, cs.at("classtb").text, cs.at("gendertb").text,
                                        *this, false);
        const auto z = static_cast<std::size_t>(StartZone(player->race));
        if (z >= zmgr->zones.size()) throw std::runtime_error("no start zone");
        // A local share keeps the character alive through SetZone, even if something inside it
        // clears `player`.
        std::shared_ptr<Char> c = player;
        c->SetZone(*zmgr->zones[z]);
        hideScreen(*characterScreen);
        showScreen(*mainScreen);
        Init();
    } catch (...) {
        debugLog("New game failed: " + failure());
        abandonStart();
    }
}

// Opens the slot's store and sorts out what it holds: a record goes to LoadRecord, an unreadable
// store leaves the player on the slot screen, an empty undamaged one starts a new game, and
// anything else goes to unreadableSlot. `loading` holds off plain saves meanwhile, so each way out
// has to clear it.
void Main::Loadgame() {
    if (player || slot < 1 || slot > 10) return;
    loading = true;
    Value stored;
    try {
        // Refers to the entry in `charStores`, so that after a successful load Save finds the
        // store already open. The failing paths set it to null again, and Save would then open the
        // store afresh.
        std::shared_ptr<Store>& h = charStores[slot];
        h = platform.stores().open("char" + slotKey());
        if (h->unreadable()) {
            // Not what is stored, so neither a character to play nor an empty slot to start again.
            h = nullptr;
            loading = false;
            unread_[slot] = true;
            loadScreen->at("c" + slotKey() + "tb").text = UnreadableSlot;
            showSaveNotice();
            debugLog("Slot " + slotKey() + " cannot be read now");
            return;
        }
        stored = h->data().get("char");
        if (!stored.isRecord()) {
            loading = false;
            if (stored.isNone() && !h->damaged()) {
                // The slot has a name but no record: a new game in that slot.
                Newgame();
            } else {
                h = nullptr;
                unreadableSlot(stored);
            }
            return;
        }
    } catch (...) {
        debugLog(failure());
        debugLog("LOAD ERROR");
        charStores[slot] = nullptr;
        loading = false;
        // Only a value that is there and is no record is the record's own fault. A store that could not even
        // be opened stays as it is, and so does the slot screen.
        if (stored.isNone()) return;
        try {
            unreadableSlot(stored);
        } catch (...) {
            debugLog("Slot " + slotKey() + " cannot be read: " + failure());
        }
        return;
    }
    // A record that was read but does not load stays as it is, and so does the slot screen.
    if (!LoadRecord(*stored.record())) charStores[slot] = nullptr;
}

// Rebuilds zones, achievements and character from a record, returning false after undoing the
// start if anything throws. Quests and achievements are loaded before CheckAch, and the character
// after them. On success it ends with a plain save.
bool Main::LoadRecord(const Record& rec) {
    loading = true;
    try {
        makeMainScreen(*this);
        zmgr->InitZones();
        zmgr->LoadZones(rec.get("zQuests"));
        amgr->Init();
        amgr->LoadAchs(rec.get("achs"));
        zmgr->CheckAch();
        DisplayObject& cs = *characterScreen;
        // The texts passed here are whatever the character screen shows, with an empty class; the
        // record follows through Load. The last argument is true for a loaded character, where
        // Playgame passes false.
        auto c = std::make_shared<Char>(cs.at("nametb").text, cs.at("racetb").text, "", cs.at("gendertb").text, *this,
                                        true);
        player = c;
        c->Load(rec);
        smgr->IntroStop();
        hideScreen(*loadScreen);
        showScreen(*mainScreen);
        Init();
    } catch (...) {
        debugLog(failure());
        debugLog("LOAD ERROR");
        abandonStart();
        loading = false;
        return false;
    }
    loading = false;
    // `loading` must be cleared first, or this Save would return at its first line.
    Save();
    return true;
}

// A damaged backup store counts as unreadable even if it still yields a record. Failures to open
// are not caught here; Begin catches them and hides the Restore button.
bool Main::backupReadable(int32_t n) {
    std::shared_ptr<Store> b = platform.stores().open("charb" + std::to_string(n));
    const bool readable = !b->damaged() && b->data().get("char").isRecord();
    b->close();
    return readable;
}

// Last resort for a slot whose stored value cannot be used: a readable backup is offered first,
// and only without one does a new game begin.
void Main::unreadableSlot(const Value& damaged) {
    if (backupReadable(slot)) {
        Restore();
        return;
    }
    // Before the new game, since its first save replaces the slot's value. If keeping it aside
    // throws, Newgame is not reached.
    if (!damaged.isNone()) keepAside("char" + slotKey(), "char", damaged);
    debugLog("Slot " + slotKey() + " holds no readable record; it starts a new game");
    Newgame();
}

// Gathers the whole state of play into one new record. It throws when the character or one of its
// managers is absent, so Save never writes a half-filled record over a good one.
std::shared_ptr<Record> Main::BuildRecord() {
    if (!player) throw std::runtime_error("no character in play");
    Char& c = *player;
    if (!c.stmgr || !c.tmgr || !c.imgr || !c.rmgr) throw std::runtime_error("the character has no managers");
    auto rec = makeRecord();
    Record& r = *rec;
    // 42 is the number of fields added below when LE, RE and BE are all present.
    r.reserve(42);
    r.add("mname", c.mname);
    r.add("mclass", c.mclass);
    r.add("race", c.race);
    r.add("gender", c.gender);
    r.add("tPoints", c.tPoints);
    r.add("level", c.level);
    r.add("xp", c.xp);
    // Without a current zone the number 0 is stored.
    r.add("zoneNum", c.stmgr->zone ? c.stmgr->zone->znum : int32_t{0});
    r.add("zQuests", zmgr->SaveZones());
    r.add("cTalents", c.tmgr->SaveTalents());
    r.add("nTalents", c.tmgr->SaveTalentsNames());
    r.add("cash", c.cash);
    r.add("deaths", c.deaths);
    r.add("kills", c.kills);
    r.add("rests", c.rests);
    r.add("hit", c.hit);
    r.add("taken", c.taken);
    r.add("gold", c.gold);
    r.add("dwon", c.dwon);
    r.add("dlost", c.dlost);
    r.add("lastDuel", c.lastDuel);
    r.add("played", c.played);
    r.add("extrainventory", c.extrainventory);
    r.add("mountlevel", c.mountlevel);
    // These three are left out of the record when there is nothing to save, whereas `hReset` below
    // is stored as an empty value.
    if (c.imgr->LE) r.add("LE", c.imgr->LE->Save());
    if (c.imgr->RE) r.add("RE", c.imgr->RE->Save());
    if (c.imgr->BE) r.add("BE", c.imgr->BE->Save());
    r.add("cItems", c.imgr->SaveItems());
    r.add("bItems", c.imgr->SaveBank());
    r.add("achs", amgr->SaveAchs());
    r.add("hReset", c.hReset ? Value(*c.hReset) : Value());
    r.add("hPos", c.hPos);
    r.add("raidLevel", c.rmgr->raidLevel);
    r.add("raidExp", c.rmgr->raidExp);
    // The key differs from the member's name; renaming the key to match would cut off the value in
    // records saved so far.
    r.add("hBadges2", c.hBadges);
    r.add("craftLevel", c.craftLevel);
    auto loot = makeArray();
    loot->reserve(c.stmgr->lootval.size());
    for (bool b : c.stmgr->lootval) loot->emplace_back(b);
    r.add("lootval", loot);
    r.add("pullval", c.stmgr->pullval);
    r.add("restval", c.stmgr->restval);
    r.add("waitval", c.stmgr->waitval);
    r.add("mute", smgr->mute);
    r.add("ver", c.ver);
    // The caller gets the only handle to a record that was made for this call, so it may store it
    // without copying.
    return rec;
}

namespace {

// The save notice tells how a manual save went. Its drawn texts say that it went well: they are kept on the
// notice before a failure first replaces them, and come back with the next manual save that works. A save
// that the stores keep for later (not `onDisk`) is not called saved: `trouble` says why.
void tellSaveOutcome(DisplayObject& notice, bool slotSaved, bool backupSaved, bool onDisk,
                     StoreStatus::Trouble trouble) {
    DisplayObject& title = notice.at("titletb");
    DisplayObject& info = notice.at("infotb");
    // The property doubles as the sign that the drawn texts were already put by, so a text of a
    // failure cannot be taken for them on a later call.
    if (!notice.prop<std::string>("savedTitle")) {
        notice.props["savedTitle"] = title.text;
        notice.props["savedInfo"] = info.text;
    }
    // The gravest outcome wins: a slot that was not saved comes before a save not yet on the disk,
    // and that before a failed backup. If the slot is on the disk but the backup failed, only the
    // backup is spoken of.
    if (!slotSaved) {
        title.text = "Save Failed";
        info.text = "Your character was not saved.";
    } else if (!onDisk) {
        // When the stores name no trouble, the file is failing.
        const TroubleTexts& t = texts(trouble == StoreStatus::Trouble::None ? StoreStatus::Trouble::Failing : trouble);
        title.text = t.title;
        info.text = t.info;
    } else if (!backupSaved) {
        title.text = "Backup Failed";
        info.text = "The backup could not be written.";
    } else {
        title.text = *notice.prop<std::string>("savedTitle");
        info.text = *notice.prop<std::string>("savedInfo");
    }
}

}  // namespace

// Writes the slot, then the names store and, for a manual save, the backup and the notice.
// `loading` is set for the duration, so a plain Save reached from inside returns at once; `level`
// passes that guard. Failures are logged and not thrown on, so a caller does not learn of them
// from the call.
void Main::Save(bool level, bool manual) {
    if (loading && !level) return;
    loading = true;
    std::shared_ptr<Record> rec;
    bool slotSaved = false, backupSaved = false;
    try {
        if (slot < 1 || slot > 10) throw std::runtime_error("no slot chosen");
        rec = BuildRecord();
        std::shared_ptr<Store>& h = charStores[slot];
        // A store left open by a load, or by a save whose flush failed, is used again.
        if (!h) h = platform.stores().open("char" + slotKey());
        if (names) names->data().set("name" + slotKey(), rec->get("mname"));
        h->put("char", Value(rec));
        try {
            // A store whose flush failed stays open, and the next save writes to it again.
            std::shared_ptr<Store> s = h;
            s->flush();
            // Reached only if the flush did not throw, which is what keeps a failed store in
            // `charStores`. The local `s` holds the store for the close after the entry is
            // cleared.
            h = nullptr;
            s->close();
            // The name follows the record, the reverse of a delete: a crash between the two leaves
            // a record without a name, which the slot screen can show from the record itself. Once
            // written, `names` is released and later saves skip this step.
            if (names) {
                names->data().set("ver", Value(masterVer));
                std::shared_ptr<Store> n = names;
                n->flush();
                names = nullptr;
                n->close();
            }
            slotSaved = true;
        } catch (const std::exception& e) {
            debugLog(e.what());
            debugLog("GOT THE SAVE ERROR");
        } catch (...) {
            debugLog("unknown failure");
            debugLog("GOT THE SAVE ERROR");
        }
    } catch (const std::exception& e) {
        debugLog(std::string("Save process Error:") + e.what());
    } catch (...) {
        debugLog("Save process Error:unknown failure");
    }
    // `rec` is set as soon as the record was built, so the backup is tried even when the slot's
    // own flush failed.
    if (manual && rec) {
        // The backup after the slot, under its own guard: a failing backup never costs the slot its save.
        try {
            std::shared_ptr<Store> b = platform.stores().open("charb" + slotKey());
            b->put("char", Value(rec));
            b->flush();
            b->close();
            backupSaved = true;
        } catch (...) {
            debugLog("Save process Error:" + failure());
        }
        // A save the player asked for goes to the disk now, even inside a frame, so that its notice can say
        // whether it is there.
        bool onDisk = false;
        try {
            onDisk = platform.stores().commitNow();
        } catch (...) {
            debugLog("Save process Error:" + failure());
        }
        // The notice shows whether or not the save went through: the player who asked for it learns which
        // part failed, or why it is not on the disk yet.
        try {
            // Used without checks because a record exists: BuildRecord would have thrown without a
            // character or its state manager.
            player->stmgr->SettingsDone();
            player->stmgr->TalentsDone();
            player->stmgr->SaveDone();
            if (savePanel)
                tellSaveOutcome(*savePanel, slotSaved, backupSaved, onDisk, platform.stores().status().trouble);
            // The panel is parked 1000 to the right while hidden: an x of 1200 becomes 200. One
            // already in view is at 800 or less and is not moved again.
            if (savePanel && savePanel->x > 800) savePanel->x -= 1000;
        } catch (...) {
            debugLog(failure());
            debugLog("GOT THE SAVE ERROR");
        }
    }
    loading = false;
}

// Marks the current slot as ascended, counts the ascended slots anew and writes the flags to the
// names store.
void Main::SaveAchComplete() {
    if (ascs) {
        // A list of eight entries gets three zeros and reaches 11, so that slot 10 has an index.
        // The resize below does the same for any other list too short for the slot.
        if (ascs->size() == 8) ascs->insert(ascs->end(), 3, Value(int32_t{0}));
        if (slot >= 0) {
            if (ascs->size() <= static_cast<std::size_t>(slot)) ascs->resize(static_cast<std::size_t>(slot) + 1, Value(int32_t{0}));
            (*ascs)[static_cast<std::size_t>(slot)] = Value(int32_t{1});
        }
    } else {
        ascs = makeArray(Array(11, Value(int32_t{0})));
        if (slot >= 0 && slot <= 10) (*ascs)[static_cast<std::size_t>(slot)] = Value(int32_t{1});
    }
    // Counted afresh and not raised by one, so ascending again in the same slot leaves the number
    // as it was. Entries past index 10 are not counted.
    asc = 0;
    for (std::size_t i = 0; i < ascs->size() && i <= 10; ++i) {
        double v;
        if ((*ascs)[i].number(v) && v == 1) ++asc;
    }
    // A failing names store costs the game nothing but this write: the slot stays ascended for the run, and
    // a store whose flush failed stays open, so the next save writes the flags again with the name.
    try {
        if (!names) names = platform.stores().open("names");
        names->data().set("ascs", Value(ascs));
        names->flush();
        names->close();
        // Released only after the flush and close went through; if either throws, the handle stays
        // for the next save.
        names = nullptr;
    } catch (...) {
        debugLog(failure());
        debugLog("GOT THE SAVE ERROR");
    }
}

// Shares the picture only after SaveImage has returned its path; any failure there is logged and
// no sharing is started.
void Main::Shout() {
    std::string path;
    try {
        path = SaveImage(*achScreen);
    } catch (const std::exception& e) {
        debugLog(std::string("The picture was not shared: ") + e.what());
        return;
    }
    platform.device().share(path, "Brag!");
}

// Draws the screen as a JPEG and writes it to a fixed path, which it returns only when the write
// succeeded. An empty picture, an absent folder and a failed write each throw with their own
// message, and `fileStream` is null until Construct has run.
std::string Main::SaveImage(DisplayObject& screen) {
    std::vector<unsigned char> bytes = platform.pictures().jpeg(screen);
    if (bytes.empty()) throw std::runtime_error("the picture of " + screen.name + " could not be made");
    std::string docs = platform.pictures().documentsFolder();
    if (docs.empty()) throw std::runtime_error("there is no documents folder");
    std::string path = docs + "/Android/data/" + PackageId + "/ach.jpg";
    if (!fileStream || !fileStream->write(path, bytes)) throw std::runtime_error("cannot write " + path);
    debugLog(path);
    return path;
}

void Main::Invite() {
    // The panel closes whether or not the message goes out; what becomes of it is the device's affair.
    try {
        platform.device().sendSms(std::string("Join me playing Tolvaren: ") + StorePage);
    } catch (const std::exception& e) {
        debugLog(std::string("Invitation SMS failed: ") + e.what());
    }
    InviteDone();
}

void Main::InviteDone() {
    if (invitePanel) hide(*invitePanel);
}

// Takes the address from the start parameters if one is given and not empty, else the default;
// with neither, nothing is loaded. The load finishes later, through loadComplete.
void Main::startPortal() {
    std::string address;
    auto given = platform.parameters.find("pendralux_api_path");
    if (given != platform.parameters.end() && !given->second.empty()) address = given->second;
    else address = PortalDefault;
    if (address.empty()) {
        debugLog("Portal client: no address given and none set by default; not loaded");
        return;
    }
    PortalLoader& loader = platform.portal();
    loader.allowDomain(hostOf(address));
    // The load may finish after this object is gone. The weak pointer fails to lock then, and the
    // captured `this` is not touched.
    std::weak_ptr<bool> alive = alive_;
    loader.load(address, [this, alive](const PortalLoad& e) {
        if (alive.lock()) loadComplete(e);
    });
    // Where the loaded module would show: the application object's own display, beneath every screen.
    auto holder = std::make_shared<DisplayObject>();
    holder->name = "pendraluxLoader";
    self->addChild(holder);
}

// Keeps the module only if the server was authenticated and there is content. `pendralux` is set
// before connecting, so it stays set when the connection fails.
void Main::loadComplete(const PortalLoad& e) {
    if (!e.authenticated || !e.content) {
        debugLog("Portal client: the server was not authenticated; the module is not run");
        return;
    }
    pendralux = e.content;
    // Nothing of the connection is read back, and a portal that fails must not take the game with it.
    try {
        pendralux->services().connect();
    } catch (const std::exception& x) {
        debugLog(std::string("Portal client: connect failed: ") + x.what());
    } catch (...) {
        debugLog("Portal client: connect failed");
    }
}

// Writes the three positions out as texts. Playgame reads these text boxes and not the positions,
// so each change of a position has to be followed by this call or the character would be made from
// the old choice.
void Main::showChoice() {
    DisplayObject& cs = *characterScreen;
    cs.at("racetb").text = (*races)[racePos];
    cs.at("classtb").text = classes[classPos];
    cs.at("classdesctb").text = classdesc[classPos];
    cs.at("gendertb").text = genders[genderPos];
}

// With two factions left and right do the same. `racePos` is kept, so position 2 turns from Gnome
// to Tauren.
void Main::flipFaction() {
    ally = !ally;
    characterScreen->at("factb").text = ally ? "Alliance" : "Horde";
    races = ally ? &araces : &hraces;
    showChoice();
}

namespace {
// Moves by one place and wraps at both ends: in a list of six, 5 + 1 gives 0 and 0 - 1 gives 5.
// The list must not be empty.
int32_t step(int32_t pos, int32_t by, std::size_t size) {
    int32_t n = static_cast<int32_t>(size);
    pos += by;
    if (pos >= n) pos = 0;
    if (pos < 0) pos = n - 1;
    return pos;
}
}  // namespace

void Main::RightFaction() { flipFaction(); }
void Main::LeftFaction() { flipFaction(); }
void Main::Rightrace() {
    racePos = step(racePos, 1, races->size());
    showChoice();
}
void Main::Leftrace() {
    racePos = step(racePos, -1, races->size());
    showChoice();
}
void Main::RightClass() {
    classPos = step(classPos, 1, classes.size());
    showChoice();
}
void Main::LeftClass() {
    classPos = step(classPos, -1, classes.size());
    showChoice();
}
void Main::RightGender() {
    genderPos = step(genderPos, 1, genders.size());
    showChoice();
}
void Main::LeftGender() {
    genderPos = step(genderPos, -1, genders.size());
    showChoice();
}

// Notes the target on the map and lets the state manager begin the trip. A travel bar on the map
// means one is under way, and further requests are ignored.
void Main::Travel(Zone& zone) {
    if (!worldMap || worldMap->obj("travelBar")) return;
    // Stored as a raw pointer, so the zone must live as long as the property is in use.
    worldMap->props["newZone"] = &zone;
    if (player && player->stmgr) player->stmgr->Travel();
}

// ---- The overlay's controls.

namespace {

// A control below `root` by its path of names; a missing one is logged and answered with a detached object.
DisplayObject& control(DisplayObject& root, const std::string& path) {
    // Goes down one level per name: "actionPanel/mapb" asks the overlay for `actionPanel` and that
    // for `mapb`. After the last name `from` is size + 1, which ends the loop.
    DisplayObject* o = &root;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        o = &o->at(path.substr(from, to - from));
        from = to + 1;
    }
    return *o;
}

// Days from the Unix epoch to a Gregorian date, counted in eras of 400 years or 146097 days. The
// year runs from March, which puts the leap day at its end. The epoch's first day gives yoe 369,
// doy 306 and doe 135080, so 4 * 146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The comparison counts as 1 for January and February, which belong to the year before in a
    // year that starts in March.
    y -= m <= 2;
    // Integer division cuts towards zero; taking 399 off a negative year makes it round down, so
    // year -1 falls in era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same eras and March years. For z = 0 it finds era 4, doe
// 135080, yoe 369 and doy 306; then mp is 10, which gives day 1, month 1 and, as the month is at
// most 2, the year 1970.
void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365; without this the last days
    // of a long stretch of years would land in the year after.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// A moment as the player's local date and time, "2024-03-05 18:30". The clock gives the local time only for
// now, so the moment takes today's offset from universal time.
std::string localDateTime(Clock& clock, double ms) {
    constexpr double dayMs = 86400000.0;
    // 8.64e15 ms is 100 million days either way. Beyond that, or for a value that is not finite,
    // the bare number is shown, which keeps the casts to integers below in range.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) return numText(ms);
    const LocalDateTime n = clock.localNow();
    const double localNowMs = static_cast<double>(daysFromCivil(n.year, n.month, n.day)) * dayMs +
                              ((n.hour * 60.0 + n.minute) * 60 + n.second) * 1000;
    const double nowMs = clock.nowMs();
    // The two clock readings are cut to whole seconds and their difference rounded to whole
    // minutes, so a second passing between them does no harm: 7199000 ms is 119.98 minutes and
    // becomes 120, two hours.
    double offset = std::isfinite(nowMs) ? std::round((localNowMs - std::floor(nowMs / 1000) * 1000) / 60000) * 60000 : 0;
    // Drops an offset of more than a day; the negated form catches NaN as well.
    if (!(std::fabs(offset) <= dayMs)) offset = 0;
    const double local = ms + offset;
    // Rounded down and not towards zero, so moments before the epoch keep a positive time of day:
    // -60000 ms is day -1 with 1439 minutes left, 23:59.
    const double days = std::floor(local / dayMs);
    const int64_t minutes = static_cast<int64_t>(std::floor((local - days * dayMs) / 60000));
    int64_t y, m, d;
    civilFromDays(static_cast<int64_t>(days), y, m, d);
    char buf[128];
    // The casts match `%lld`, as int64_t is not long long on every platform.
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return buf;
}

}  // namespace

void Main::Tip(const std::string& text) {
    if (overlay) overlay->at("motb").text = text;
}

// Connects the buttons of the freshly made overlay; Init calls it when a character enters play.
// Each table row pairs a control with its press and hover handlers, so a new button needs one row.
void Main::WireOverlay() {
    if (!overlay) return;
    using Handler = void (Main::*)(const PointerEvent&);
    auto on = [this](DisplayObject& o, PointerType type, Handler fn) {
        o.on(type, [this, fn](const PointerEvent& e) { (this->*fn)(e); });
    };
    DisplayObject& ov = *overlay;
    on(ov.at("actb"), PointerType::Release, &Main::Act);
    on(ov.at("modeb"), PointerType::Release, &Main::Mode);
    on(ov.at("itemb"), PointerType::Release, &Main::Item);

    // `press` may be null for a control that only shows a tip, as the stats area does; `over` must
    // be set in each row, since it is connected without a check.
    struct Wiring {
        const char* path;
        Handler press, over;
    };
    const Wiring controls[] = {
        {"actionPanel/runawayb", &Main::RunAway, &Main::RunAwayOver},
        {"modePanel/grindb", &Main::Grind, &Main::GrindOver},
        {"modePanel/idleb", &Main::Idle, &Main::IdleOver},
        {"modePanel/questb", &Main::Quest, &Main::QuestOver},
        {"modePanel/instanceb", &Main::Instance, &Main::InstanceOver},
        {"otherPanel/achb", &Main::Achievements, &Main::AchievementsOver},
        {"actionPanel/marketb", &Main::Market, &Main::MarketOver},
        {"actionPanel/bankb", &Main::Bank, &Main::BankOver},
        {"otherPanel/settingsb", &Main::Settings, &Main::SettingsOver},
        {"otherPanel/exitb", &Main::Exit, &Main::ExitOver},
        {"actionPanel/mapb", &Main::Map, &Main::MapOver},
        {"actionPanel/talentsb", &Main::Talents, &Main::TalentsOver},
        {"actionPanel/moreb", &Main::More, &Main::MoreOver},
        {"actionPanel/helpb", &Main::Help, &Main::HelpOver},
        {"otherPanel/raidb", &Main::Raid, &Main::RaidOver},
        {"actionPanel/armorb", &Main::Armor, &Main::ArmorOver},
        {"otherPanel/statsb", &Main::Stats, &Main::StatOver},
        {"otherPanel/mailb", &Main::Mail, &Main::MailOver},
        {"otherPanel/saveb", &Main::SaveGame, &Main::SaveOver},
        {"otherPanel/soundb", &Main::SoundToggle, &Main::SoundToggleOver},
        {"otherPanel/duelb", &Main::Duel, &Main::DuelOver},
        {"stats", nullptr, &Main::StatsOver},
    };
    for (const Wiring& w : controls) {
        DisplayObject& o = control(ov, w.path);
        if (w.press) on(o, PointerType::Release, w.press);
        on(o, PointerType::Over, w.over);
        // The Exit button alone has no pointer-out handler.
        if (w.press != &Main::Exit) on(o, PointerType::Out, &Main::MouseOut);
    }
    on(control(ov, "otherPanel/cancelb"), PointerType::Release, &Main::MoreDone);
    if (worldMap) {
        on(worldMap->at("cancelb"), PointerType::Release, &Main::MapDone);
        on(worldMap->at("nextb"), PointerType::Release, &Main::MapNext);
    }
    if (talentPanel) on(talentPanel->at("cancelb"), PointerType::Release, &Main::TalentsDone);

    // Play starts on the action tab.
    ov.at("actb").visible = false;
    ov.at("modePanel").visible = false;
    ov.at("itemPanel").visible = false;
}

namespace {
struct TabView {
    bool action, mode, item;
};
// Each caller sets one flag. A panel and its button are opposites, so the open tab has no button
// and the other two can be pressed.
void showTab(DisplayObject& ov, TabView v) {
    ov.at("actionPanel").visible = v.action;
    ov.at("modePanel").visible = v.mode;
    ov.at("itemPanel").visible = v.item;
    ov.at("actb").visible = !v.action;
    ov.at("modeb").visible = !v.mode;
    ov.at("itemb").visible = !v.item;
}
}  // namespace

void Main::Act(const PointerEvent&) {
    if (overlay) showTab(*overlay, {true, false, false});
}
void Main::Mode(const PointerEvent&) {
    if (overlay) showTab(*overlay, {false, true, false});
}
void Main::Item(const PointerEvent&) {
    if (overlay) showTab(*overlay, {false, false, true});
}

namespace {
// Gives null without a character or without its state manager, so a press then does nothing. The
// character still owns the result; use it within the call and do not keep it.
StateMgr* stateOf(const std::shared_ptr<Char>& c) { return c && c->stmgr ? c->stmgr.get() : nullptr; }
}  // namespace

void Main::RunAway(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->RunAway(); }
void Main::Grind(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Grind(); }
void Main::Idle(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Idle(); }
void Main::Quest(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Quest(); }
void Main::Instance(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Instance(); }
void Main::Map(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Map(); }
void Main::MapDone(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->MapDone(); }
void Main::MapNext(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->MapNext(); }
void Main::Talents(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Talents(); }
void Main::More(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->More(); }
void Main::MoreDone(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->MoreDone(); }
void Main::Stats(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Stats(); }
void Main::Raid(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Raid(); }

// Saves once the talents panel is closed. It is a plain save, so it writes no backup and shows no
// notice.
void Main::TalentsDone(const PointerEvent&) {
    if (StateMgr* st = stateOf(player)) st->TalentsDone();
    Save();
}

void Main::Market(const PointerEvent&) {
    if (StateMgr* st = stateOf(player)) st->Market();
    Item();
}

// The bank is the market entered with `bank` set, so the flag is raised before Market is called
// and put back if the character did not get there. Already in the market, the press acts like a
// Market press and leaves the flag alone.
void Main::Bank(const PointerEvent&) {
    if (StateMgr* st = stateOf(player)) {
        if (!st->mstate.is("market")) {
            // A refused trip (the character is dead) must not leave the next Market press bound for the bank.
            const bool before = st->bank;
            st->bank = true;
            st->Market();
            if (!st->mstate.is("market")) st->bank = before;
        } else {
            st->Market();
        }
    }
    Item();
}

void Main::Achievements(const PointerEvent&) {
    if (achScreen) show(*achScreen);
}

// A manual save, so the backup is written and the stores are told to commit before the program
// ends. Without a character BuildRecord throws inside Save, which logs it, and the exit goes on.
void Main::Exit(const PointerEvent&) {
    // The app ends even if the save fails.
    try {
        Save(false, true);
    } catch (const std::exception& e) {
        debugLog(std::string("Save process Error:") + e.what());
    }
    platform.exit();
}

// Does nothing while the character is in the market state.
void Main::SaveGame(const PointerEvent&) {
    if (StateMgr* st = stateOf(player); st && st->mstate.is("market")) return;
    Save(false, true);
}

// The flag is part of the record made by BuildRecord, so the choice is kept from the next save on.
void Main::SoundToggle(const PointerEvent&) {
    smgr->mute = !smgr->mute;
    showMute();
}

void Main::Armor(const PointerEvent&) {
    if (StateMgr* st = stateOf(player)) st->Armor();
    // The item tab opens beside the offers, so the materials carried are in view.
    Item();
}

void Main::Settings(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Settings(); }
void Main::Help(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Help(); }
void Main::Mail(const PointerEvent&) { if (StateMgr* st = stateOf(player)) st->Mail(); }

void Main::Duel(const PointerEvent&) {
    if (StateMgr* st = stateOf(player)) {
        st->StartDuel();
        // The dialog takes the More panel's place, as the panels opened beside it do.
        if (duel) st->MoreDone();
    }
}

// Leaves the last tip in place until another control is pointed at.
void Main::MouseOut(const PointerEvent&) {}

void Main::RunAwayOver(const PointerEvent&) {
    Tip("Action: Rest\n You will leave combat to rest, Mode will be changed to Idle.");
}
void Main::GrindOver(const PointerEvent&) {
    Tip("Mode: Grind\n You will repeatedly kill and loot creatures in the zone near your level.");
}
void Main::IdleOver(const PointerEvent&) { Tip("Mode: Idle\n You will not begin any automatic actions."); }
void Main::QuestOver(const PointerEvent&) {
    Tip("Mode: Quest\n You will complete quests until all quests in the zone are completed.");
}
void Main::AchievementsOver(const PointerEvent&) { Tip("Action: Achievements\nView all achievements."); }
void Main::MarketOver(const PointerEvent&) {
    Tip("Action: Market\n You will travel to the market to buy and sell items.");
}
void Main::BankOver(const PointerEvent&) { Tip("Action: Bank\n Travel to your bank for additional storage."); }
void Main::SettingsOver(const PointerEvent&) {
    Tip("Action: Settings\nSet your characters auto control, like when to rest, what minimum loot to take and how "
        "many creatures to pull/fight.");
}
void Main::ExitOver(const PointerEvent&) { Tip("Mode: Exit\n Leave the game."); }
void Main::MapOver(const PointerEvent&) {
    Tip("Action: Map\n Opens the map and allows you to pick a zone to travel to.");
}
void Main::TalentsOver(const PointerEvent&) {
    Tip("Action: Talents\nView talents and spend available talent points.  You earn points at level 10.");
}
void Main::MoreOver(const PointerEvent&) { Tip("Action: More\nDisplays additional actions."); }
void Main::HelpOver(const PointerEvent&) {
    Tip("Action: Getting Started\nDisplays some basic information about the game and the FAQ url.");
}
void Main::RaidOver(const PointerEvent&) {
    Tip("Action: Raid\nRaid info and settings.  Must be in a Naxxramas and not in combat or resting to view.");
}
void Main::ArmorOver(const PointerEvent&) { Tip("Action: Craft Armor\nCreate armor by using raw materials."); }
void Main::StatOver(const PointerEvent&) {
    Tip("Action: Stats\nView statistics about damage, experience, kills, deaths and rest.");
}
void Main::MailOver(const PointerEvent&) { Tip("Action: Mail\nCheck or send mail to your other characters."); }
void Main::SaveOver(const PointerEvent&) {
    Tip("Action: Save\nManually saves your character's current state and creates a backup save, should your main "
        "save beome corrupt.");
}
void Main::DuelOver(const PointerEvent&) { Tip("Action: Duel\n Enter a duel id to duel, or view your own."); }

void Main::SoundToggleOver(const PointerEvent&) { Tip(smgr->mute ? "Toggle Sound On" : "Toggle Sound Off"); }

// Not just a tip: a reset time that has passed is cleared here, and `hPos` goes back to 0 with it.
// A time still ahead is added to the tip as local date and time. A `dname` of "none" marks a zone
// without a dungeon.
void Main::InstanceOver(const PointerEvent&) {
    if (!player || !player->stmgr || !player->stmgr->zone) return;
    Char& c = *player;
    const Zone& z = *c.stmgr->zone;
    if (z.dname == "none") {
        Tip("Mode: Dungeon\nKill elite enemies from dungeons for greater reward, this zone has no dungeon.");
        return;
    }
    std::string reset;
    if (c.hReset) {
        if (platform.clock().nowMs() > c.hReset->ms) {
            c.hReset.reset();
            c.hPos = 0;
        } else {
            reset = "\nReset: " + localDateTime(platform.clock(), c.hReset->ms);
        }
    }
    if (z.heroic)
        Tip("Mode: Heroic Dungeon\nKill heroic enemies from this zones heroic dungeon." + reset);
    else
        Tip("Mode: Dungeon\nKill elite enemies from this zones dungeon, " + z.dname + ", for great rewards.");
}

// Explains the attributes with the character's own numbers, in a wording per class. Rogue,
// Warrior, Druid, Paladin and Hunter share the last branch.
void Main::StatsOver(const PointerEvent&) {
    if (!player) return;
    const Char& c = *player;
    const std::string& k = c.mclass;
    // Rounds down to hundredths: an `attackMaxCD` of 47 gives 235 and shows as 2.35.
    const std::string speed = numText(std::floor(c.attackMaxCD * 5.0) / 100);
    const std::string agility =
        "Agility: Attack speed(" + speed + ") and extra damage(0-" + numText(std::floor(c.varDmg)) + ")";
    if (k == "Mage" || k == "Priest") {
        Tip("Agility: no effect\nStrength: no effect\nIntellect: Increases base damage by .15 per point(" +
            numText(std::ceil(c.intellect * 0.15)) + ")");
    } else if (k == "Warlock") {
        Tip("Agility: no effect\nStrength: no effect\nIntellect: Increases health by 2 per point(" +
            numText(c.intellect * 2) + ") and base damage by .15 per point(+" + numText(std::ceil(c.intellect * 0.15)) +
            ")");
    } else if (k == "Shaman") {
        Tip(agility + "\nStrength: Base damage(" + numText(c.baseDmg) +
            ")\nIntellect: Increases base damage by .1 per point(" + numText(std::ceil(c.intellect * 0.1)) + ")");
    } else if (k == "Death Knight") {
        Tip(agility + "\nStrength: Base damage by .5 per point(" + numText(std::ceil(c.baseDmg)) + ")\nIntellect: None");
    } else {
        Tip(agility + "\nStrength: Base damage(" + numText(c.baseDmg) + ")\nIntellect: None");
    }
}

// ---- end of the overlay's controls

DisplayObject& Main::screen(const std::string& field) {
    if (field == "titleScreen") return *titleScreen;
    if (field == "characterScreen") return *characterScreen;
    if (field == "loadScreen") return *loadScreen;
    if (field == "confirmScreen") return *confirmScreen;
    if (field == "restoreScreen") return *restoreScreen;
    auto o = platform.stage().root().child(field);
    if (!o) throw std::runtime_error("no screen " + field);
    return *o;
}

}  // namespace tv
