/*
 * Runs a character's talents: spending points on them, filling in their tips and casting them when
 * their cooldown ends. Update counts CD down each tick and, once it is due, dispatch finds the row
 * for the character's class and the talent's name, checks its conditions and calls the effect. The
 * effect restarts CD, works out an amount from level and stats, and passes it to the strike, gain
 * or lay-on helpers. An effect that returns before setting CD stays due and is tried again next
 * tick. Gated talents also share char_.spellCD, which the effects set themselves.
 */
#include "talents/Talent.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "character/Char.h"
#include "character/Enemy.h"
#include "platform/DebugLog.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"
#include "talents/TalentMgr.h"

namespace tv {
namespace {

// The target is held weakly, so one that no longer exists counts as no target, just like a dead
// one.
bool liveTarget(const Char& c) {
    std::shared_ptr<Unit> t = c.tgt.lock();
    return t && !t->dead;
}
// Looks only at the two add slots; slot 0 does not make a pack.
bool pack(const Char& c) { return c.enemies[1] != nullptr || c.enemies[2] != nullptr; }
bool alone(const Char& c) { return !pack(c); }
bool hurt(const Char& c) { return c.hp < c.hpMax; }
// An unlearnt talent reads as level 0, so callers need no separate test for it.
double levelOf(const Char& c, NameKey name) {
    Talent* t = c.learnt(name);
    return t ? t->level : 0;
}
bool targetHolds(const Char& c, NameKey debuff) {
    std::shared_ptr<Unit> t = c.tgt.lock();
    return t && t->CheckBuffs(debuff) != nullptr;
}
// The comparison is strict, and a missing target gives false: with 1000 maximum hit points and a
// share of 0.5, 499 passes and 500 does not.
bool targetBelow(const Char& c, double share) {
    std::shared_ptr<Unit> t = c.tgt.lock();
    return t && t->hp < t->hpMax * share;
}
bool burnReady(const Char& c) { return c.tmgr && c.tmgr->CheckBurn(); }
bool aoeReady(const Char& c) { return c.tmgr && c.tmgr->CheckAoe(); }

// Without an overlay, or without its "motb" child, the tip is dropped silently.
void setTip(Main& mgr, const std::string& text) {
    if (DisplayPtr t = mgr.overlay ? mgr.overlay->child("motb") : nullptr) t->text = text;
}

// One line of a class's dispatch: the talent it names, whether it waits for the shared spell cooldown,
// what it needs besides its own cooldown, and its effect.
enum class Needs { LiveTarget, Pack, AliveAndHurt };
using Test = bool (*)(const Talent&, const Char&);
struct Line {
    // Has to equal the talent's tname letter for letter, including spellings such as "Resiliance"
    // and "Rejuvinate". If the two drift apart, dispatch finds no row and the talent does nothing.
    std::string_view name;
    // Only makes the line wait while char_.spellCD is above 0. Starting that shared cooldown is
    // left to the effect.
    bool gated;
    Needs needs;
    Test test;  // none: no further test
    void (Talent::*effect)();
};
// The span only refers to a table, which must therefore live as long as the program, as the static
// arrays below do.
struct Branch {
    std::string_view mclass;
    std::span<const Line> lines;
};

constexpr auto Live = Needs::LiveTarget;

// Row order carries no priority in these tables, because a talent looks up its own name. Sap asks
// for a pack instead of a live target since it is laid on an add.
const Line rogue[] = {
    {"Cheap Shot", false, Live, nullptr, &Talent::CheapShot},
    {"Sap", false, Needs::Pack, nullptr, &Talent::Sap},
    {"Poison", false, Live, nullptr, &Talent::Poison},
    {"Sinister Strike", false, Live, nullptr, &Talent::SS},
    {"Mug", false, Live, nullptr, &Talent::Mug},
    {"Adrenaline Rush", false, Live, nullptr, &Talent::AR},
    {"Backstab", false, Live, [](const Talent&, const Char& c) { return targetBelow(c, 0.5); }, &Talent::Backstab},
};

// Resiliance is the one row using AliveAndHurt: it heals over time and must work with no target at
// all.
const Line warrior[] = {
    {"Blood Strike", false, Live, nullptr, &Talent::BloodStrike},
    {"Rage", false, Live, nullptr, &Talent::Rage},
    {"Execute", false, Live, [](const Talent&, const Char& c) { return targetBelow(c, 0.3); }, &Talent::Execute},
    {"Whirlwind", false, Live, nullptr, &Talent::WW},
    {"Resiliance", false, Needs::AliveAndHurt, nullptr, &Talent::Resiliance},
};

// With a pack the area spells go first, alone the single-target spells.
bool areaTurn(const Talent&, const Char& c) { return pack(c) || !burnReady(c); }
// Both tests have a fallback, so neither group blocks the other for good. With a pack, a
// single-target spell still passes when CheckAoe reports false; alone, an area spell still passes
// when CheckBurn reports false.
bool singleTurn(const Talent&, const Char& c) { return alone(c) || !aoeReady(c); }

// Blizzard and Ice Lance are not gated, so they can fire while the other spells wait for spellCD.
const Line mage[] = {
    {"Blizzard", false, Live, nullptr, &Talent::Blizzard},
    {"Ice Lance", false, Live, singleTurn, &Talent::IceLance},
    {"Arcane Blast", true, Live, areaTurn, &Talent::ArcBlast},
    {"Frost Nova", true, Live, areaTurn, &Talent::FrostNova},
    {"Flame Strike", true, Live, areaTurn, &Talent::FlameStrike},
    {"Cone of Cold", true, Live, areaTurn, &Talent::CoC},
    {"Fire Blast", true, Live, singleTurn, &Talent::FireBlast},
    {"Scorch", true, Live, singleTurn, &Talent::Scorch},
    {"Pyroblast", true, Live,
     [](const Talent& t, const Char& c) {
         std::shared_ptr<Unit> target = c.tgt.lock();
         // Keeps the long spell for a target with more than a quarter of its base damage left.
         // With intellect 400 and level 5 the base is 700, so the target needs more than 175 hit
         // points.
         return target && target->hp > c.intellect * 0.35 * t.level / 4 && singleTurn(t, c);
     },
     &Talent::Pyroblast},
    {"Presence of Mind", true, Live, [](const Talent&, const Char& c) { return !burnReady(c) && !aoeReady(c); },
     &Talent::Pom},
};

// One point in Shadow Form shuts off the five rows that use this test; the shield and the shadow
// spells stay available.
bool holyAllowed(const Talent&, const Char& c) { return levelOf(c, "Shadow Form") == 0; }

const Line priest[] = {
    {"Power Word Shield", true, Live, nullptr, &Talent::Bubble},
    {"Smite", true, Live, holyAllowed, &Talent::Smite},
    {"Heal", true, Live, holyAllowed, &Talent::Heal},
    {"Holy Fire", true, Live, holyAllowed, &Talent::HolyFire},
    {"Greater Heal", true, Live, holyAllowed, &Talent::GH},
    {"Holy Nova", true, Live, holyAllowed, &Talent::HolyNova},
    {"Shadow Word Pain", true, Live, nullptr, &Talent::SWP},
    {"Mind Blast", true, Live, nullptr, &Talent::MB},
    {"Mind Sear", true, Live, nullptr, &Talent::MindSear},
};

bool isHurt(const Talent&, const Char& c) { return hurt(c); }

const Line druid[] = {
    {"Pounce", false, Live, nullptr, &Talent::Pounce},
    {"Claw", false, Live, nullptr, &Talent::Claw},
    {"Rip", false, Live, [](const Talent&, const Char& c) { return targetBelow(c, 0.5); }, &Talent::Rip},
    {"Moonfire", false, Live, nullptr, &Talent::MF},
    {"Rejuvinate", false, Live, isHurt, &Talent::Rejuvinate},
    {"Healing Touch", false, Live, nullptr, &Talent::HT},
    {"Swipe", false, Live, nullptr, &Talent::Swipe},
    {"Demoralizing Roar", false, Live, nullptr, &Talent::DemoRoar},
};

// Divine Shield and Hammer of Justice avoid overlapping. The hammer waits until the bubble is 0,
// and the shield waits while the target holds the hammer, unless slot 1 is filled, because the
// stun does not stop that add.
const Line paladin[] = {
    {"Divine Shield", true, Live,
     [](const Talent&, const Char& c) { return c.enemies[1] != nullptr || !targetHolds(c, "Hammer of Justice"); },
     &Talent::DivineShield},
    {"Hammer of Justice", true, Live, [](const Talent&, const Char& c) { return c.bubble == 0; }, &Talent::HOJ},
    {"Seal of Righteousness", true, Live, nullptr, &Talent::SOR},
    {"Seal of Insight", true, Live, isHurt, &Talent::SOI},
    {"Crusader Strike", true, Live, nullptr, &Talent::CStrike},
    {"Holy Shock", true, Live, nullptr, &Talent::HolyShock},
    {"Consecrate", true, Live, nullptr, &Talent::Consecrate},
    {"Hammer of Wrath", true, Live, [](const Talent&, const Char& c) { return targetBelow(c, 0.2); }, &Talent::HoW},
    {"Judgement", true, Live, isHurt, &Talent::Judgement},
    {"Holy Light", true, Live, isHurt, &Talent::HolyLight},
};

// Concussive Shot reuses the Rogue's CheapShot effect, so a change there reaches both classes.
const Line hunter[] = {
    {"Loyal Wolf", false, Live, nullptr, &Talent::Wolf},
    {"Storm Serpent", false, Live, nullptr, &Talent::Storm},
    {"Serpent Sting", false, Live, nullptr, &Talent::SerpentSting},
    {"Frost Trap", true, Live, nullptr, &Talent::FrostTrap},
    {"Multishot", true, Live, nullptr, &Talent::Multishot},
    {"Concussive Shot", true, Live, nullptr, &Talent::CheapShot},
    {"Aimed Shot", true, Live, nullptr, &Talent::AimedShot},
    {"Fire Trap", true, Live, nullptr, &Talent::FireTrap},
};

// Corruption reuses the Priest's SWP effect, including its rule of one curse per enemy.
const Line warlock[] = {
    {"Siphon Life", false, Live, nullptr, &Talent::SiphonLife},
    {"Hellfire", false, Live, nullptr, &Talent::Hellfire},
    {"Imp Minion", false, Live, nullptr, &Talent::Imp},
    {"Life Drain", true, Live, isHurt, &Talent::LifeDrain},
    {"Corruption", true, Live, nullptr, &Talent::SWP},
    {"Impending Doom", true, Live, nullptr, &Talent::Doom},
    {"Demonic Power", true, Live, nullptr, &Talent::Demonic},
    {"Soul Burn", true, Live, nullptr, &Talent::SoulBurn},
    {"Howl Of Terror", true, Live, nullptr, &Talent::Howl},
    {"Shadow Bolt", true, Live, nullptr, &Talent::Shadow},
    {"Death Coil", true, Live,
     [](const Talent& t, const Char& c) {
         std::shared_ptr<Unit> target = c.tgt.lock();
         // The limit comes from the caster's maximum, not the target's: with 2000 hit points and
         // level 4 it is 120, so a target at 119 qualifies. It bounds the life that DeathCoil can
         // take.
         return target && target->hp < c.hpMax * 0.015 * t.level;
     },
     &Talent::DeathCoil},
};

const Line shaman[] = {
    {"Health Stream Totem", false, Live, nullptr, &Talent::HealthStream},
    {"Windfury Totem", false, Live, nullptr, &Talent::Windfury},
    {"Healing Wave", true, Live, isHurt, &Talent::HealingWave},
    {"Stormstrike", true, Live, nullptr, &Talent::Stormstrike},
    {"Chain Lightning", true, Live, nullptr, &Talent::Lightning},
    {"Frost Shock", true, Live, nullptr, &Talent::FShock},
    {"Lava Burst", true, Live, nullptr, &Talent::LavaBurst},
    {"Earthquake", true, Live, nullptr, &Talent::Earthquake},
};

// Strangulate and Hungering Cold take turns on a lone target: each waits while the other is on it.
// With slot 1 filled, Hungering Cold goes ahead anyway, as it also reaches the adds.
const Line deathKnight[] = {
    {"Ghoul", false, Live, nullptr, &Talent::Ghoul},
    {"Frost Fever", false, Live, nullptr, &Talent::FF},
    {"Crypt Fever", false, Live, nullptr, &Talent::CryptFever},
    {"Blood Plague", false, Live, nullptr, &Talent::BloodPlague},
    {"Heartstrike", true, Live, nullptr, &Talent::Heartstrike},
    {"Obliterate", true, Live, nullptr, &Talent::Obliterate},
    {"Howling Blast", true, Live, nullptr, &Talent::HowlingBlast},
    {"Strangulate", true, Live, [](const Talent&, const Char& c) { return !targetHolds(c, "Hungering Cold"); },
     &Talent::Strangulate},
    {"Hungering Cold", true, Live,
     [](const Talent&, const Char& c) { return c.enemies[1] != nullptr || !targetHolds(c, "Strangulate"); },
     &Talent::HungeringCold},
    {"Rune Tap", true, Live, isHurt, &Talent::RuneTap},
    {"Deathstrike", true, Live, isHurt, &Talent::Deathstrike},
};

const Branch branches[] = {
    {"Rogue", rogue},   {"Warrior", warrior}, {"Mage", mage},       {"Priest", priest},   {"Druid", druid},
    {"Paladin", paladin}, {"Hunter", hunter}, {"Warlock", warlock}, {"Shaman", shaman}, {"Death Knight", deathKnight},
};

}  // namespace

// ---- Panel slot, bar icon and points ----

void Talent::TalentOver(const PointerEvent&) { setTip(mgr, desc); }

// A talent with no adesc leaves the current tip as it is.
void Talent::AbilityOver(const PointerEvent&) {
    if (adesc) setTip(mgr, AbilityTip());
}

void Talent::AbilityDown(const PointerEvent&) {
    if (char_.tmgr) char_.tmgr->MoveToFront(*this);
}

void Talent::TalentClick(const PointerEvent&) {
    // With the control key held, up to ten points at once; each one tests the rule afresh.
    const int n = mgr.ctrlDown ? 10 : 1;
    for (int i = 0; i < n; ++i) AddTalent();
}

// Spends one point, or returns without touching anything when a rule forbids it, so TalentClick
// can call it repeatedly.
void Talent::AddTalent() {
    TalentMgr* tm = char_.tmgr.get();
    // The tree number indexes a table of spent points below, so values outside 0 to 2 must stop
    // here.
    if (!tm || tree < 0 || tree > 2) return;
    // A reference, so the increment below updates the manager's own total, which the next call
    // tests against reqVal.
    int32_t& spent = tm->tree[static_cast<std::size_t>(tree)];
    // While loading, the reqVal threshold is waived, so saved points can be given back in whatever
    // order they come. The supply of points and the limit of 10 levels still apply.
    if (!(char_.tPoints > 0 && level < 10 && (spent >= reqVal || mgr.loading))) return;
    spent += 1;
    level += 1;
    if (lvltb) lvltb->text = numText(level) + "/10";
    // Only the first point places the icon. The counter is raised before it is used: going from 0
    // to 1 puts the icon at x 44, and the next one lands at 84.
    if (ability && level == 1) {
        tm->abilities += 1;
        ability->x = 4 + 40.0 * tm->abilities;
        ability->y = 564;
        if (mgr.overlay) mgr.overlay->addChild(ability);
    }
    char_.tPoints -= 1;
    // Runs after level, tree total and remaining points have all changed, so the stats and the
    // blocking of talents are worked out from the new state.
    char_.UpdateStats();
    tm->BlockTalents();
}

// Fills a copy of the description with numbers for the current level and stats, so the stored text
// keeps its placeholders and the tip follows later changes.
std::string Talent::AbilityTip() const {
    if (!adesc) return "";
    std::string s = *adesc;
    const double L = level;
    const Char& c = char_;
    // Replaces the first occurrence only. When the multiplier is 0 or the placeholder is absent,
    // the text stays unchanged.
    auto put = [&s](const char* placeholder, bool has, double value) {
        if (!has) return;
        const std::size_t at = s.find(placeholder);
        if (at != std::string::npos) s.replace(at, std::strlen(placeholder), numText(value));
    };
    // Cut to two decimals rather than rounded: 0.035 at level 5 is 0.175 and shows as 0.17.
    put("<p>", pmult != 0, std::floor(pmult * L * 100) / 100);
    // The amounts are rounded up, like most of the amounts in the effects. A changed multiplier in
    // an effect needs the matching talent data changed too, or the tip will differ from the blow.
    put("<hp>", hpmult != 0, std::ceil(hpmult * L * c.hpMax));
    put("<hp2>", hp2mult != 0, std::ceil(hp2mult * L * c.hpMax));
    put("<s>", smult != 0, std::ceil(smult * L * c.strength));
    put("<s2>", s2mult != 0, std::ceil(s2mult * L * c.strength));
    put("<a>", amult != 0, std::ceil(amult * L * c.agility));
    put("<i>", imult != 0, std::ceil(imult * L * c.intellect));
    // Each part is rounded up before adding, as in HoW: 10.2 and 5.3 give 11 + 6 = 17, where
    // rounding the sum would give 16.
    put("<si>", imult != 0 && smult != 0, std::ceil(imult * L * c.intellect) + std::ceil(smult * L * c.strength));
    put("<i2>", i2mult != 0, std::ceil(i2mult * L * c.intellect));
    put("<i3>", i3mult != 0, std::ceil(i3mult * L * c.intellect));
    put("<ia>", imult != 0 && amult != 0, std::ceil(imult * L * c.intellect) + std::ceil(amult * L * c.agility));
    put("<cd>", cdmult != 0, cdmax - std::ceil(cdmult * L));
    return s;
}

// A talent without an icon is always ready, and so is Rage, whose CD counts hits and not time.
bool Talent::Ready() const { return !ability || CD <= 0 || tname.is("Rage"); }

// ---- The tick ----

void Talent::Update() {
    // Rage counts the hits taken instead of ticks. A talent without an icon may count below 0 while it
    // waits for its condition; the count stops at the bottom of the range.
    if (CD != Passive && !tname.is("Rage") && CD > std::numeric_limits<int32_t>::min()) CD -= 1;
    // While the ghoul flag is off, the count is held at its full value, so the ghoul waits a whole
    // interval after the flag comes on.
    if (tname.is("Ghoul") && !ghoul) CD = maxCD;
    // Nothing resets CD here. If dispatch turns the talent away, it stays at or below 0 and is
    // tried again on the next tick.
    if (CD <= 0) dispatch();
    if (ability) {
        // An icon shows the share of cooldown left, so its count must not stay negative, or the
        // shade would be drawn with a negative scale.
        if (CD < 0) CD = 0;
        // With 30 left of 120 the shade has a scale of 0.25. The test on maxCD avoids dividing by
        // 0.
        if (DisplayPtr shade = ability->child("cd")) shade->scaleY = maxCD != 0 ? static_cast<double>(CD) / maxCD : 0;
    }
}

// Checks run from cheap to specific: the shared cooldown, the general need, then the row's own
// test. The first refusal ends the call with no state changed.
void Talent::dispatch() {
    for (const Branch& b : branches) {
        if (b.mclass != char_.mclass) continue;
        for (const Line& line : b.lines) {
            if (line.name != tname) continue;
            if (line.gated && char_.spellCD > 0) return;
            switch (line.needs) {
                case Needs::LiveTarget:
                    if (!liveTarget(char_)) return;
                    break;
                case Needs::Pack:
                    if (!pack(char_)) return;
                    break;
                case Needs::AliveAndHurt:
                    if (char_.dead || !hurt(char_)) return;
                    break;
            }
            if (line.test && !line.test(*this, char_)) return;
            (this->*line.effect)();
            return;
        }
        // The class was found but has no row for this name, which is how talents without an active
        // effect pass through.
        return;
    }
}

// Power adds 2% per level, then Shatter may double the sum. With x 100 and Power 5 the result is
// 110; with Shatter 10 a roll of 0.2 or less makes it 220. The result is not rounded, so callers
// round it up.
double Talent::SpellAmp(double x) {
    double bonus = 0;
    if (Talent* power = char_.learnt("Power")) bonus = x * 0.02 * power->level;
    double factor = 1;
    if (Talent* shatter = char_.learnt("Shatter")) {
        // A number is drawn only when Shatter is learnt, so the use of the random source depends
        // on the build.
        const double r = mgr.platform.rnd();
        if (r <= 0.02 * shatter->level) factor = 2;
    }
    return (x + bonus) * factor;
}

// ---- Shared pieces of the effects ----

namespace {

// Takes a pointer to one of the SoundMgr cue methods and does nothing when there is no sound
// manager.
template <class Cue>
void play(Main& mgr, Cue cue) {
    if (mgr.smgr) (mgr.smgr.get()->*cue)();
}

}  // namespace

// A null foe is ignored, so callers can pass tgt.lock() directly. That temporary pointer also
// keeps the unit alive until Damage returns.
void Talent::strike(const std::shared_ptr<Unit>& foe, double amount) {
    if (foe) foe->Damage(amount);
}

void Talent::strikeSlot(std::size_t k, double amount) {
    // A copy on purpose: if Damage leads to the slot being emptied, the enemy still exists until
    // the call is over.
    std::shared_ptr<Enemy> e = char_.enemies[k];
    if (e) e->Damage(amount);
}

// The add slots are read only when their turn comes, so an add removed by an earlier blow is
// skipped.
void Talent::strikeAll(double amount) {
    strike(char_.tgt.lock(), amount);
    strikeSlot(1, amount);
    strikeSlot(2, amount);
}

void Talent::gain(double amount) {
    // The sum may pass the maximum for a moment; capHP brings it back and refreshes the display.
    char_.hp = toInt(char_.hp + amount);
    capHP();
}

// Effects that add to char_.hp directly must end with this call, or hit points could stay above
// the maximum and the display would lag.
void Talent::capHP() {
    if (char_.hp > char_.hpMax) char_.hp = char_.hpMax;
    char_.UpdateHP();
}

// Pushes this talent onto the target and both adds and returns how many received it. Callers
// multiply that count into duration, which is why they set it after the call.
int32_t Talent::layOnAll() {
    // Requires that a shared_ptr already owns the talent; otherwise shared_from_this throws.
    std::shared_ptr<Talent> self = shared_from_this();
    int32_t n = 0;
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) {
        t->buffs.push_back(self);
        ++n;
    }
    for (std::size_t k = 1; k <= 2; ++k)
        if (const std::shared_ptr<Enemy>& e = char_.enemies[k]) {
            e->buffs.push_back(self);
            ++n;
        }
    return n;
}

// Looks for an enemy whose counter is 0, trying slot 2, slot 1 and then the target, and lays the
// talent on the first one found. The flag picks the counter, SWP2 for doom and SWP otherwise, so
// the two kinds do not block each other. On false nothing has changed, and the callers return
// without spending their cooldown.
bool Talent::layOnFresh(bool doom) {
    auto fresh = [doom](const Unit& u) { return (doom ? u.SWP2 : u.SWP) == 0; };
    std::shared_ptr<Unit> chosen;
    if (char_.enemies[2] && fresh(*char_.enemies[2]))
        chosen = char_.enemies[2];
    else if (char_.enemies[1] && fresh(*char_.enemies[1]))
        chosen = char_.enemies[1];
    else if (std::shared_ptr<Unit> t = char_.tgt.lock(); t && fresh(*t))
        chosen = t;
    if (!chosen) return false;
    chosen->buffs.push_back(shared_from_this());
    return true;
}

void Talent::show(const std::string& name, double amount) { char_.HitText(name, amount); }

// ---- Rogue ----

void Talent::CheapShot() {
    CD = maxCD;
    // Ten per level, so level 3 gives 30.
    duration = toInt(level * 10.0);
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) t->buffs.push_back(shared_from_this());
    play(mgr, &SoundMgr::CS);
}

void Talent::Sap() {
    // Worked out again at each cast, so new points count from the next one: level 5 gives 20 * (60
    // - 20) = 800.
    maxCD = toInt(20 * (60 - 4.0 * level));
    CD = maxCD;
    duration = 40000;
    // Takes the last add first. Dispatch has required a pack, so one of the two slots is filled.
    std::shared_ptr<Enemy> add = char_.enemies[2] ? char_.enemies[2] : char_.enemies[1];
    if (add) add->buffs.push_back(shared_from_this());
    play(mgr, &SoundMgr::Sap);
}

void Talent::Poison() {
    CD = maxCD;
    std::shared_ptr<Unit> t = char_.tgt.lock();
    if (!t) return;
    double amount = std::ceil(t->hpMax * 0.002 * level);
    // The cap keeps a share of maximum life from growing without bound: at level 4 a target with
    // 50000 would take 400 and takes 200.
    if (amount > 200) amount = 200;
    strike(t, amount);
}

void Talent::SS() {
    CD = maxCD;
    // Rounded up, so a small share still does damage: agility 130 at level 3 gives 9.75, which
    // becomes 10.
    const double amount = std::ceil(char_.agility * 0.025 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::SS);
    show("Sinister Strike", amount);
}

void Talent::Mug() {
    CD = maxCD;
    std::shared_ptr<Unit> t = char_.tgt.lock();
    if (!t) return;
    const double r = mgr.platform.rnd();
    // Loot is 40 per target level plus a rolled part. A level 10 target and a roll of 0.5 give 400
    // + 200 = 600.
    char_.cash = addSat(char_.cash, toInt64(40.0 * t->level + std::floor(r * 40) * t->level));
    const double amount = std::ceil(char_.agility * 0.06 * level);
    strike(t, amount);
    play(mgr, &SoundMgr::SS);
    show("Mug", amount);
    char_.UpdateStats();
}

void Talent::AR() {
    CD = maxCD;
    // Assigned, not added, so casting again restarts the counter at 200 instead of stacking. SOR
    // and SOI do the same with SWP2 and SWP3.
    char_.SWP4 = 200;
    play(mgr, &SoundMgr::Bubble);
}

void Talent::Backstab() {
    CD = maxCD;
    const double amount = std::ceil(char_.agility * 0.08 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::SS);
    show("Backstab", amount);
}

// ---- Warrior ----

void Talent::BloodStrike() {
    CD = maxCD;
    const double amount = std::ceil(char_.strength * 0.1 * level);
    // Struck before the recoil, so the blow lands even if the recoil then kills the Warrior. An
    // amount of 41 costs the Warrior 11.
    strike(char_.tgt.lock(), amount);
    // The recoil is a hit taken: it builds rage, counts for Rage and can kill.
    char_.Damage(std::ceil(amount / 4));
    play(mgr, &SoundMgr::BS);
    show("Blood Strike", amount);
}

void Talent::Rage() {
    // For Rage this is a number of hits to take, since Update does not count it down.
    CD = maxCD;
    const double amount = std::ceil(char_.rage * 0.05 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::SS);
    show("Rage", amount);
    // Cleared last, because the amount is taken from it: 80 rage at level 5 strikes for 20. Rage
    // built up during the strike is lost with the rest.
    char_.rage = 0;
}

void Talent::Execute() {
    CD = maxCD;
    const double amount = std::ceil(char_.strength * 0.25 * level);
    show("Execute", amount);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::Execute);
}

void Talent::WW() {
    CD = maxCD;
    const double amount = std::ceil(char_.strength * 0.07 * level);
    strikeAll(amount);
    play(mgr, &SoundMgr::WW);
    show("Whirlwind", amount);
}

void Talent::Resiliance() {
    CD = maxCD;
    gain(std::ceil(char_.hpMax * 0.001 * level));
}

// ---- Mage ----

void Talent::Blizzard() {
    CD = maxCD;
    // The amplifier runs once per enemy, so each may be doubled on its own.
    strike(char_.tgt.lock(), std::ceil(SpellAmp(char_.intellect * 0.01 * level)));
    // The slot is tested here although strikeSlot would skip an empty one, so that SpellAmp does
    // not draw a number for nobody.
    for (std::size_t k = 1; k <= 2; ++k)
        if (char_.enemies[k]) strikeSlot(k, std::ceil(SpellAmp(char_.intellect * 0.01 * level)));
}

void Talent::IceLance() {
    CD = maxCD;
    const double amount = std::ceil(SpellAmp(char_.intellect * 0.03 * level));
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::IL);
    show("Ice Lance", amount);
}

void Talent::ArcBlast() {
    CD = maxCD;
    char_.spellCD = 20;
    // Amplified once for the whole cast, so a doubled roll applies to all enemies struck, unlike
    // Blizzard.
    const double amount = std::ceil(SpellAmp(char_.intellect * 0.06 * level));
    strikeAll(amount);
    play(mgr, &SoundMgr::AE);
    show("Arcane Blast", amount);
}

void Talent::FrostNova() {
    CD = maxCD;
    char_.spellCD = 20;
    const int32_t n = layOnAll();
    // Grows with the catch: three enemies at level 4 give 120, a single one 40.
    duration = toInt(n * static_cast<double>(level) * 10);
    play(mgr, &SoundMgr::FN);
}

void Talent::FlameStrike() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(SpellAmp(char_.intellect * 0.12 * level));
    strikeAll(amount);
    play(mgr, &SoundMgr::FS);
    show("Flame Strike", amount);
}

void Talent::CoC() {
    CD = maxCD;
    char_.spellCD = 20;
    const double base = std::ceil(SpellAmp(char_.intellect * 0.04 * level));
    // Six times the base, shared among the enemies present.
    double amount = 6 * base;
    // With a base of 10, a filled slot 2 means 20 per enemy, otherwise a filled slot 1 means 30,
    // and a lone enemy takes 60.
    if (char_.enemies[2]) {
        amount = 2 * base;
        strikeSlot(2, amount);
        strikeSlot(1, amount);
        strikeSlot(0, amount);
    } else if (char_.enemies[1]) {
        amount = 3 * base;
        strikeSlot(1, amount);
        strikeSlot(0, amount);
    } else if (char_.enemies[0]) {
        strikeSlot(0, amount);
    }
    play(mgr, &SoundMgr::FN);
    show("Cone of Cold", amount);
}

void Talent::FireBlast() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(SpellAmp(char_.intellect * 0.1 * level));
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::FB);
    show("Fire Blast", amount);
}

void Talent::Scorch() {
    CD = maxCD;
    char_.spellCD = 20;
    std::shared_ptr<Unit> t = char_.tgt.lock();
    double amount = std::ceil(SpellAmp(char_.intellect * 0.1 * level));
    // The mark is read before it is set, so the first Scorch gets no bonus and later ones do: 41
    // becomes 61.5 and then 62. LavaBurst reads and sets the same mark.
    if (t && t->scorch) amount = std::ceil(amount * 1.5);
    if (t) t->scorch = true;
    strike(t, amount);
    play(mgr, &SoundMgr::Scorch);
    show("Scorch", amount);
}

void Talent::Pyroblast() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(SpellAmp(char_.intellect * 0.35 * level));
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::Pyro);
    show("Pyroblast", amount);
}

void Talent::Pom() {
    if (char_.tmgr) char_.tmgr->ResetCD();
    // Set after ResetCD, so this talent ends with its full cooldown whatever the reset did to it.
    // Level 5 gives 20 * (35 - 10) = 500.
    CD = maxCD = toInt(20 * (35 - 2.0 * level));
    char_.spellCD = 20;
}

// ---- Priest ----

void Talent::Bubble() {
    CD = maxCD;
    char_.spellCD = 20;
    // Replaces what is left of an earlier bubble rather than adding to it. Intellect 200 at level
    // 3 gives 90.
    char_.bubble = std::ceil(char_.intellect * 0.15 * level);
    play(mgr, &SoundMgr::Bubble);
}

void Talent::Smite() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.intellect * 0.06 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::Smite);
    show("Smite", amount);
}

void Talent::Heal() {
    // Heal and Greater Heal: cast only when the whole heal fits into the missing hit points.
    const double amount = std::ceil(char_.intellect * (tname == "Greater Heal" ? 0.2 : 0.1) * level);
    // Returning before CD is set keeps the talent due, so it goes off on the first tick when
    // enough is missing: a heal of 100 waits at 99 missing and is cast at 100.
    if (char_.hpMax - static_cast<double>(char_.hp) < amount) return;
    CD = maxCD;
    char_.spellCD = 20;
    gain(amount);
    play(mgr, &SoundMgr::Heal);
    show("Heal", amount);
}

// Heal picks the rate by tname, so the name "Greater Heal" must stay the same in both places.
void Talent::GH() { Heal(); }

void Talent::HolyFire() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.intellect * 0.2 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::HolyFire);
    show("Holy Fire", amount);
}

void Talent::HolyNova() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.intellect * 0.04 * level);
    // Each enemy struck heals the Priest by as much; the maximum is applied once at the end.
    strike(char_.tgt.lock(), amount);
    // Needs no test for the target, because dispatch has already required a live one.
    char_.hp = toInt(char_.hp + amount);
    for (std::size_t k = 1; k <= 2; ++k)
        if (char_.enemies[k]) {
            strikeSlot(k, amount);
            char_.hp = toInt(char_.hp + amount);
        }
    capHP();
    play(mgr, &SoundMgr::HN);
    show("Holy Nova", amount);
}

void Talent::SWP() {
    // Shadow Word Pain and Corruption: one curse per enemy, the adds first.
    if (!layOnFresh(false)) return;
    // Reached only once a curse has been laid, so neither cooldown is spent while no enemy is free
    // for one.
    CD = maxCD;
    char_.spellCD = 20;
    play(mgr, &SoundMgr::SWP);
}

void Talent::MB() {
    CD = maxCD;
    char_.spellCD = 20;
    double amount = std::ceil(char_.intellect * 0.1 * level);
    // Shadow Form adds 4% per level: 50 at level 5 becomes 60.
    if (Talent* sf = char_.learnt("Shadow Form")) amount = std::ceil(amount * (1 + 0.04 * sf->level));
    strike(char_.tgt.lock(), amount);
    // Taken from the raised amount and rounded down: 60 with Vampiric Embrace at level 3 heals 9.
    if (Talent* ve = char_.learnt("Vampiric Embrace")) gain(std::floor(amount * 0.05 * ve->level));
    play(mgr, &SoundMgr::MB);
    show("Mind Blast", amount);
}

void Talent::MindSear() {
    debugLog("Called Mind Sear");
    CD = maxCD;
    char_.spellCD = 20;
    double amount = std::ceil(char_.intellect * 0.06 * level);
    if (Talent* sf = char_.learnt("Shadow Form")) amount = std::ceil(amount * (1 + 0.04 * sf->level));
    if (Talent* ve = char_.learnt("Vampiric Embrace")) {
        // Healing comes before strikeAll, so the add slots are counted while still filled;
        // afterwards a killed add might no longer count. Each filled add slot gives the same heal
        // once more.
        const double heal = std::floor(amount * 0.05 * ve->level);
        char_.hp = toInt(char_.hp + heal);
        if (char_.enemies[1]) char_.hp = toInt(char_.hp + heal);
        if (char_.enemies[2]) char_.hp = toInt(char_.hp + heal);
        capHP();
    }
    strikeAll(amount);
    play(mgr, &SoundMgr::MindSear);
    show("Mind Sear", amount);
}

// ---- Druid ----

void Talent::Pounce() {
    CD = maxCD;
    debugLog("STUN!");
    // Eight per level, cut to a whole number: level 3 gives 24.
    duration = toInt(level * 20 * 0.4);
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) t->buffs.push_back(shared_from_this());
    play(mgr, &SoundMgr::Pounce);
}

void Talent::Claw() {
    CD = maxCD;
    const double amount = std::ceil(char_.agility * 0.04 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::SS);
    show("Claw", amount);
}

void Talent::Rip() {
    CD = maxCD;
    const double amount = std::ceil(char_.agility * 0.08 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::Crit);
    show("Rip", amount);
}

void Talent::MF() {
    const double amount = std::ceil(char_.intellect * 0.04 * level);
    show("Moonfire", amount);
    CD = maxCD;
    play(mgr, &SoundMgr::MF);
    // The direct blast goes to an add not yet burning, else to the target, burning or not.
    std::shared_ptr<Unit> chosen;
    if (char_.enemies[2] && char_.enemies[2]->SWP == 0)
        chosen = char_.enemies[2];
    else if (char_.enemies[1] && char_.enemies[1]->SWP == 0)
        chosen = char_.enemies[1];
    else
        chosen = char_.tgt.lock();
    if (!chosen) return;
    strike(chosen, amount);
    // Laid on after the direct hit, and also when the fallback target already burns.
    chosen->buffs.push_back(shared_from_this());
}

void Talent::Rejuvinate() {
    play(mgr, &SoundMgr::Heal);
    // This counter belongs to the Druid, unlike the SWP tested on enemies. It is set back to 100
    // at each cast and does not stack.
    char_.SWP = 100;
    CD = maxCD;
    play(mgr, &SoundMgr::SWP);
}

void Talent::HT() {
    const double amount = std::ceil(char_.intellect * 0.12 * level);
    if (char_.hpMax - static_cast<double>(char_.hp) < amount) return;
    CD = maxCD;
    gain(amount);
    play(mgr, &SoundMgr::Heal);
    show("Heal", amount);
}

void Talent::Swipe() {
    CD = maxCD;
    // Based on strength but still passed through SpellAmp, so its bonuses would apply here as
    // well.
    const double amount = std::ceil(SpellAmp(char_.strength * 0.04 * level));
    strikeAll(amount);
    play(mgr, &SoundMgr::Swipe);
    show("Swipe", amount);
}

void Talent::DemoRoar() {
    debugLog("IN DEMO");
    CD = maxCD;
    const int32_t n = layOnAll();
    // Depends on the number of enemies reached and not on level: three give 15.
    duration = n * 5;
    play(mgr, &SoundMgr::DR);
}

// ---- Paladin ----

void Talent::DivineShield() {
    CD = maxCD;
    // Overwrites the current bubble. While it is not 0, the test for Hammer of Justice keeps that
    // talent waiting.
    char_.bubble = 99999999;
    // Ten per level, so 40 at level 4.
    char_.SWP = toInt(10.0 * level);
    char_.spellCD = 20;
    play(mgr, &SoundMgr::Smite);
}

void Talent::HOJ() {
    CD = maxCD;
    debugLog("STUN!");
    // Worked in reals and cut: 9 points give 125.
    duration = toInt(level * 20 * 0.7);
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) t->buffs.push_back(shared_from_this());
    play(mgr, &SoundMgr::CS);
}

void Talent::SOR() {
    CD = maxCD;
    char_.SWP2 = 200;
    play(mgr, &SoundMgr::Bubble);
    char_.spellCD = 20;
}

void Talent::SOI() {
    CD = maxCD;
    char_.SWP3 = 200;
    play(mgr, &SoundMgr::Bubble);
    char_.spellCD = 20;
}

void Talent::CStrike() {
    CD = maxCD;
    const double amount = std::ceil((char_.strength * 0.08 + char_.intellect * 0.16) * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::SS);
    show("Crusader Strike", amount);
    char_.spellCD = 20;
}

void Talent::HolyShock() {
    const double amount = std::ceil((char_.intellect * 0.12 + char_.strength * 0.06) * level);
    play(mgr, &SoundMgr::HN);
    char_.spellCD = 20;
    CD = maxCD;
    // Heals only if the whole amount fits and hit points are below half; otherwise the same amount
    // strikes the target. With a maximum of 1000 and an amount of 150, 400 hit points lead to a
    // heal and 600 to a blow. The casts keep the share from being cut to a whole number.
    if (char_.hpMax - static_cast<double>(char_.hp) >= amount &&
        static_cast<double>(char_.hp) / char_.hpMax < 0.5) {
        gain(amount);
        show("Heal", amount);
    } else {
        strike(char_.tgt.lock(), amount);
        show("Holy Shock", amount);
    }
}

void Talent::Consecrate() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil((char_.intellect * 0.06 + char_.strength * 0.03) * level);
    strikeAll(amount);
    show("Consecrate", amount);
    play(mgr, &SoundMgr::Bubble);
}

void Talent::HoW() {
    CD = maxCD;
    // Rounded part by part, which matches the "<si>" placeholder in AbilityTip.
    const double amount = std::ceil(char_.strength * 0.2 * level) + std::ceil(char_.intellect * 0.4 * level);
    show("Hammer of Wrath", amount);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::HammerOfWrath);
}

void Talent::Judgement() {
    const double amount = std::ceil((char_.intellect + char_.strength) * 0.06 * level);
    play(mgr, &SoundMgr::HolyFire);
    char_.spellCD = 20;
    CD = maxCD;
    strike(char_.tgt.lock(), amount);
    show("Judgement", amount);
    // Unlike Holy Light, this does not wait until the whole heal fits; gain cuts off the surplus.
    gain(amount);
}

void Talent::HolyLight() {
    const double amount = std::ceil((char_.intellect * 0.1 + char_.strength * 0.05) * level);
    if (char_.hpMax - static_cast<double>(char_.hp) < amount) return;
    CD = maxCD;
    char_.spellCD = 20;
    gain(amount);
    play(mgr, &SoundMgr::Heal);
    show("Heal", amount);
}

// ---- Hunter ----

void Talent::Wolf() {
    CD = maxCD;
    double amount = std::ceil(char_.agility * 0.1 * level);
    // Beast Mastery adds 5% per level, so 40 at level 4 becomes 48. Spirit Bond then heals from
    // this raised amount.
    if (Talent* bm = char_.learnt("Beast Mastery")) amount = std::ceil(amount + amount * 0.05 * bm->level);
    if (Talent* sb = char_.learnt("Spirit Bond")) gain(std::ceil(amount * sb->level * 0.07));
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::Wolf);
    show("Wolf", amount);
}

void Talent::Storm() {
    CD = maxCD;
    double amount = std::ceil(char_.strength * 0.1 * level);
    if (Talent* bm = char_.learnt("Beast Mastery")) amount = std::ceil(amount + amount * 0.07 * bm->level);
    // Counts the enemies struck, because Spirit Bond heals from the total: 30 on three enemies is
    // 90, and level 2 heals 9. The text still shows the amount of one hit.
    double hits = 0;
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) {
        strike(t, amount);
        hits += 1;
    }
    for (std::size_t k = 1; k <= 2; ++k)
        if (char_.enemies[k]) {
            strikeSlot(k, amount);
            hits += 1;
        }
    const double total = amount * hits;
    if (Talent* sb = char_.learnt("Spirit Bond")) gain(std::ceil(total * sb->level * 0.05));
    play(mgr, &SoundMgr::Lightning);
    show("Storm Serpent", amount);
}

void Talent::SerpentSting() {
    // Uses the same SWP counter as the curses, so an enemy already carrying one is passed over.
    if (!layOnFresh(false)) return;
    CD = maxCD;
    play(mgr, &SoundMgr::Poison);
}

void Talent::FrostTrap() {
    CD = maxCD;
    char_.spellCD = 20;
    const int32_t n = layOnAll();
    // Twice the rate of FrostNova: three enemies at level 4 give 240.
    duration = toInt(n * static_cast<double>(level) * 20);
    play(mgr, &SoundMgr::FN);
}

void Talent::Multishot() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.agility * 0.05 * level);
    strikeAll(amount);
    play(mgr, &SoundMgr::Multishot);
    show("Multishot", amount);
}

void Talent::AimedShot() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.strength * 0.2 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::Aimedshot);
    show("Aimed Shot", amount);
}

void Talent::FireTrap() {
    CD = maxCD;
    char_.spellCD = 20;
    // Each enemy burns by its own maximum, at most 1500.
    auto burn = [this](const Unit& u) { return std::min(std::ceil(u.hpMax * 0.015 * level), 1500.0); };
    // Amounts differ per enemy, so the text shows the one struck last. With 20000 maximum hit
    // points at level 6, 1800 is cut to 1500.
    double last = 0;
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) {
        last = burn(*t);
        strike(t, last);
    }
    for (std::size_t k = 1; k <= 2; ++k)
        if (std::shared_ptr<Enemy> e = char_.enemies[k]) {
            last = burn(*e);
            strike(e, last);
        }
    play(mgr, &SoundMgr::FS);
    show("Fire Trap", last);
}

// ---- Warlock ----

void Talent::SiphonLife() {
    CD = maxCD;
    const double amount = std::ceil(char_.hpMax * 0.0008 * level);
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) {
        strike(t, amount);
        // Added once for each enemy struck without going through gain; the maximum is applied
        // once, by capHP at the end.
        char_.hp = toInt(char_.hp + amount);
    }
    for (std::size_t k = 1; k <= 2; ++k)
        if (char_.enemies[k]) {
            strikeSlot(k, amount);
            char_.hp = toInt(char_.hp + amount);
        }
    capHP();
}

void Talent::Hellfire() {
    CD = maxCD;
    const double amount = std::ceil(char_.hpMax * 0.001 * level);
    // Enemies take twice what the Warlock takes: 3000 maximum hit points at level 5 cost the
    // caster 15 and each enemy 30.
    strike(char_.tgt.lock(), 2 * amount);
    // A hit taken: it can kill the Warlock, whose death empties the slots read next.
    char_.Damage(amount);
    strikeSlot(1, 2 * amount);
    strikeSlot(2, 2 * amount);
    capHP();
}

void Talent::Imp() {
    CD = maxCD;
    const double amount = std::ceil(char_.intellect * 0.07 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::FB);
    show("Imp", amount);
}

void Talent::LifeDrain() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.hpMax * 0.01 * level);
    strike(char_.tgt.lock(), amount);
    gain(amount);
    play(mgr, &SoundMgr::HN);
    show("LifeDrain", amount);
}

void Talent::Doom() {
    // Passing true selects the SWP2 counter, so Doom can sit on an enemy that already has
    // Corruption.
    if (!layOnFresh(true)) return;
    CD = maxCD;
    char_.spellCD = 20;
    play(mgr, &SoundMgr::SWP);
}

void Talent::Demonic() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.hpMax * 0.02 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::MB);
    show("Demonic Power", amount);
}

void Talent::SoulBurn() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.hpMax * 0.04 * level);
    strike(char_.tgt.lock(), amount);
    // The price is paid after the blow, so the target is struck even if this kills the caster. At
    // 1000 maximum hit points and level 2, the target takes 80 and the Warlock 30.
    char_.Damage(std::ceil(char_.hpMax * 0.015 * level));
    play(mgr, &SoundMgr::Pyro);
    show("Soul Burn", amount);
}

void Talent::Howl() {
    CD = maxCD;
    char_.spellCD = 20;
    const int32_t n = layOnAll();
    duration = toInt(n * static_cast<double>(level) * 10);
    play(mgr, &SoundMgr::Bear);
}

void Talent::Shadow() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.intellect * 0.08 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::MindSear);
    show("Shadow", amount);
}

void Talent::DeathCoil() {
    CD = maxCD;
    char_.spellCD = 20;
    std::shared_ptr<Unit> t = char_.tgt.lock();
    if (!t) return;
    // The Warlock takes the target's remaining life, then the blow that ends it.
    const double amount = t->hp;
    // The target's life is read into amount before the strike, as the blow changes it.
    char_.hp = toInt(char_.hp + amount);
    strike(t, amount);
    play(mgr, &SoundMgr::MB);
    show("Death Coil", amount);
    capHP();
}

// ---- Shaman ----

void Talent::HealthStream() {
    const double amount = std::ceil(char_.intellect * 0.006 * level);
    CD = maxCD;
    gain(amount);
}

void Talent::Windfury() {
    CD = maxCD;
    // Rounded down, unlike most amounts here: an attack of 25 at level 3 gives 7.5 and strikes for
    // 7.
    const double amount = std::floor(char_.ShamanAttack() * 0.1 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::HammerOfWrath);
    show("Windfury", amount);
}

void Talent::HealingWave() {
    // The largest of three heals that fits into the missing hit points, with a cooldown to match.
    const double big = std::ceil(char_.intellect * 0.15 * level);
    const double middle = std::ceil(char_.intellect * 0.1 * level);
    const double small = std::ceil(char_.intellect * 0.05 * level);
    const double missing = char_.hpMax - static_cast<double>(char_.hp);
    double heal = 0;
    // Tested from largest to smallest, so the first that fits is the best. With intellect 200 and
    // level 5 the heals are 150, 100 and 50; 120 missing chooses 100 and a cooldown of 280.
    if (missing >= big) {
        heal = big;
        // Both fields change together, because Update divides CD by maxCD to draw the shade.
        CD = maxCD = 420;
    } else if (missing >= middle) {
        heal = middle;
        CD = maxCD = 280;
    } else if (missing >= small) {
        heal = small;
        CD = maxCD = 140;
    } else {
        // Nothing has been spent yet, so the talent stays due until the smallest heal fits.
        return;
    }
    char_.spellCD = 20;
    gain(heal);
    play(mgr, &SoundMgr::Heal);
    show("Heal", heal);
}

void Talent::Stormstrike() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil((char_.intellect + char_.agility) * 0.03 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::HammerOfWrath);
    show("Stormstrike", amount);
}

void Talent::Lightning() {
    CD = maxCD;
    char_.spellCD = 20;
    const double share = std::ceil(char_.intellect * 0.03 * level);
    // The blow weakens along the slots: a share of 12 gives 36 to slot 0, 24 to slot 1 and 12 to
    // slot 2.
    strikeSlot(0, 3 * share);
    strikeSlot(2, share);
    strikeSlot(1, 2 * share);
    play(mgr, &SoundMgr::Lightning);
    show("Lightning", 3 * share);
}

void Talent::FShock() {
    CD = maxCD;
    char_.spellCD = 20;
    std::shared_ptr<Unit> t = char_.tgt.lock();
    const double amount = std::ceil(char_.intellect * 0.02 * level);
    strike(t, amount);
    // The slow stops building once the interval is past 40 ticks.
    if (t && t->attackMaxCD <= 40) t->attackMaxCD = toInt(t->attackMaxCD + std::floor(t->attackMaxCD * 0.02 * level));
    play(mgr, &SoundMgr::FN);
    show("Shock", amount);
}

void Talent::LavaBurst() {
    CD = maxCD;
    char_.spellCD = 20;
    std::shared_ptr<Unit> t = char_.tgt.lock();
    // A target already marked takes 12% of intellect per level instead of 7%. The mark is read
    // first and set afterwards, so this cast prepares the next one.
    const double factor = t && t->scorch ? 0.12 : 0.07;
    const double amount = std::ceil(char_.intellect * factor * level);
    if (t) t->scorch = true;
    strike(t, amount);
    play(mgr, &SoundMgr::FB);
    show("Lava", amount);
}

void Talent::Earthquake() {
    CD = maxCD;
    char_.spellCD = 20;
    // The enemies are counted and the buffs laid on before the blows, so one that dies from them
    // still counts towards duration.
    const int32_t n = layOnAll();
    duration = toInt(n * static_cast<double>(level) * 6);
    const double amount = std::ceil(char_.intellect * 0.04 * level);
    strike(char_.tgt.lock(), amount);
    strikeSlot(2, amount);
    strikeSlot(1, amount);
    play(mgr, &SoundMgr::FB);
    show("Quake", amount);
}

// ---- Death Knight ----

void Talent::Ghoul() {
    CD = maxCD;
    const double amount = std::ceil(char_.strength * 0.05 * level);
    strike(char_.tgt.lock(), amount);
    play(mgr, &SoundMgr::Wolf);
    show("Ghoul", amount);
}

namespace {

// The diseases strike faster with Pestilence; the interval it sets stays until it is set again.
void diseaseInterval(Talent& t, const Char& c) {
    // Level 5 shortens the interval to 30 and level 10 to 20. The new maxCD has to be in place
    // before it is copied into CD.
    if (Talent* p = c.learnt("Pestilence")) t.maxCD = 40 - 2 * p->level;
    t.CD = t.maxCD;
}

}  // namespace

void Talent::FF() {
    diseaseInterval(*this, char_);
    // One rounded amount for all enemies: strength 500 at level 3 gives 7.5, so 8 each.
    strikeAll(std::ceil(char_.strength * 0.005 * level));
}

void Talent::BloodPlague() {
    diseaseInterval(*this, char_);
    strikeAll(std::ceil(char_.strength * 0.015 * level));
}

void Talent::CryptFever() {
    diseaseInterval(*this, char_);
    // Measured by each enemy's own maximum and capped at 350, so 40000 at level 5 gives 350
    // instead of 700.
    auto rot = [this](const Unit& u) { return std::min(std::ceil(u.hpMax * 0.0035 * level), 350.0); };
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) strike(t, rot(*t));
    for (std::size_t k = 1; k <= 2; ++k)
        if (std::shared_ptr<Enemy> e = char_.enemies[k]) strike(e, rot(*e));
}

void Talent::Heartstrike() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.strength * 0.07 * level);
    // Addresses the slots directly, slot 0 included, where strikeAll would use the current target.
    strikeSlot(2, amount);
    strikeSlot(1, amount);
    strikeSlot(0, amount);
    play(mgr, &SoundMgr::SS);
    show("Heartstrike", amount);
}

void Talent::Obliterate() {
    CD = maxCD;
    char_.spellCD = 20;
    double amount = std::ceil(char_.strength * 0.06 * level);
    const double bonus = std::ceil(char_.strength * 0.01 * level);
    // The bonus depends on the diseases the Death Knight has learnt, not on what the enemy
    // carries. With strength 200 and level 5 the base is 60 and each disease adds 10, so all three
    // make 90.
    for (NameKey disease : {NameKey("Frost Fever"), NameKey("Blood Plague"), NameKey("Crypt Fever")})
        if (char_.learnt(disease)) amount += bonus;
    strikeSlot(0, amount);
    play(mgr, &SoundMgr::SS);
    show("Obliterate", amount);
}

void Talent::HowlingBlast() {
    CD = maxCD;
    char_.spellCD = 20;
    const double part = std::ceil(char_.strength * 0.02 * level);
    double amount = 6 * part;
    // The same split as in CoC: a part of 15 gives 30 each with slot 2 filled, otherwise 45 each
    // with slot 1 filled, and 90 to a lone enemy.
    if (char_.enemies[2]) {
        amount = 2 * part;
        strikeSlot(2, amount);
        strikeSlot(1, amount);
        strikeSlot(0, amount);
    } else if (char_.enemies[1]) {
        amount = 3 * part;
        strikeSlot(1, amount);
        strikeSlot(0, amount);
    } else {
        strikeSlot(0, amount);
    }
    play(mgr, &SoundMgr::FN);
    show("Blast", amount);
}

void Talent::Strangulate() {
    CD = maxCD;
    char_.spellCD = 20;
    duration = toInt(level * 10.0);
    if (std::shared_ptr<Unit> t = char_.tgt.lock()) t->buffs.push_back(shared_from_this());
    play(mgr, &SoundMgr::SWP);
}

void Talent::HungeringCold() {
    CD = maxCD;
    char_.spellCD = 20;
    const int32_t n = layOnAll();
    // Two enemies at level 5 give 80. The count comes from layOnAll, so this line has to follow
    // it.
    duration = toInt(n * static_cast<double>(level) * 8);
    play(mgr, &SoundMgr::FN);
}

void Talent::RuneTap() {
    const double heal = std::ceil(char_.strength * 0.08 * level);
    // Waits, with no cooldown spent, until the whole heal fits into the missing hit points.
    if (char_.hpMax - static_cast<double>(char_.hp) < heal) return;
    CD = maxCD;
    char_.spellCD = 20;
    gain(heal);
    play(mgr, &SoundMgr::MB);
    show("Rune", heal);
}

void Talent::Deathstrike() {
    CD = maxCD;
    char_.spellCD = 20;
    const double amount = std::ceil(char_.strength * 0.05 * level);
    strikeSlot(0, amount);
    // Heals by the amount aimed at the enemy, even if it had less life left.
    gain(amount);
    play(mgr, &SoundMgr::SS);
    show("Deathstrike", amount);
}

}  // namespace tv
