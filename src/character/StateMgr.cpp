/*
 * Runs the character's life tick by tick and answers the player's buttons. Update advances the
 * clocks and then picks handlers by two values: gameMode, what the player asked for, and mstate,
 * what the character is doing at the moment. The handlers pass control to one another by writing
 * mstate, and they share the three enemy slots and the weak target held by the character; a fight
 * is over when that target has expired. Dialogs that hold the character still set mstate to
 * "market" and modeLock to true, and whatever closes them has to undo both. Progress bars live on
 * the character, where a null pointer means that the bar has still to be made.
 */
#include "character/StateMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <algorithm>

#include "character/Bar.h"
#include "character/Char.h"
#include "character/Duel.h"
#include "character/Enemy.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/RaidMgr.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"
#include "world/MobInfo.h"
#include "world/QuestInfo.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

namespace tv {
namespace {

// fmod(t, 20) == 0, in whole numbers while t is one (below 2^53 every such count is exact).
bool everyTwenty(double t) {
    // The range test comes before the cast, because converting a double that does not fit an
    // int64_t is undefined. NaN fails the comparisons and goes to fmod, whose NaN result is not 0.
    // For example 40 passes as whole and gives true, while 40.5 truncates to 40, differs from it
    // and is left to fmod, which gives 0.5 and so false.
    if (t >= 0 && t < 9007199254740992.0) {
        const int64_t whole = static_cast<int64_t>(t);
        if (static_cast<double>(whole) == t) return whole % 20 == 0;
    }
    return std::fmod(t, 20) == 0;
}

void setText(const DisplayPtr& box, const char* name, const std::string& text) {
    if (!box) return;
    if (DisplayPtr t = box->child(name)) t->text = text;
}

// Appends a shown number; a whole one is written without a temporary, since the raid's bars are written
// every tick.
void appendNum(std::string& out, double v) {
    // The bound of 1e15 keeps infinities and huge values away from the cast, and NaN fails the
    // comparison with its own floor. Negative zero goes to numText, since the cast would lose its
    // sign.
    if (v == std::floor(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v)))
        appendInt(out, static_cast<int64_t>(v));
    else
        out += numText(v);
}

// Writes a text only when it changed; an equal text is left alone, and a changed one reuses the field's room.
void putText(DisplayObject* field, const std::string& text) {
    if (field && field->text != text) field->text = text;
}

}  // namespace

// The character must be usable by now: its class is read here, and Idle at the end writes its rage
// and hit count.
StateMgr::StateMgr(Main& main, Char& character) : mgr(main), char_(character) {
    gameMode = "grind";
    mstate = "combat";
    // The shop's item family follows the class the character has at this moment; a character about to be
    // loaded has none yet.
    if (char_.mclass == "Rogue")
        mtype = 1;
    else if (char_.mclass == "Mage" || char_.mclass == "Priest")
        mtype = 2;
    else
        mtype = 0;

    // These children are looked up once and kept, so the overlay has to contain them before this
    // object is made. Without an overlay they stay null, and the code that uses them tests for
    // that.
    if (mgr.overlay) {
        hb_ = mgr.overlay->child("hb");
        if (hb_) damtb_ = hb_->child("damtb");
        modePanel_ = mgr.overlay->child("modePanel");
    }
    modeOverlay = mgr.platform.make("IconOverlayAsset");
    modeOverlay->scaleX = modeOverlay->scaleY = 2;
    if (modePanel_) modePanel_->addChild(modeOverlay);
    moveMode("grindb");
    // With the modes unlocked this makes "idle" the starting mode, in place of the "grind" set
    // above, and moves the marker to the idle button. It needs modeOverlay to exist already, or
    // the marker would stay where it was.
    Idle();

    // restval is a share of full health: at 0.25 a character with 2000 health rests once it is
    // below 500. waitval is shown as seconds, and pullval is the number of enemies engaged at
    // once, 1 to 3.
    restval = 0.25;
    waitval = 0;
    pullval = 1;
    lootval = {true, true, true, true, true};
}

StateMgr::~StateMgr() = default;

// The new bar is empty and already on the main screen if there is one. The caller has to store the
// returned pointer and give it to removeBar later, since dropping the pointer alone does not take
// the bar off the screen.
DisplayPtr StateMgr::makeBar(const char* fill, double x, double y) {
    DisplayPtr b = Bar::Make(mgr.platform, "BarAsset", fill);
    b->x = x;
    b->y = y;
    Bar::SetFill(*b, 0);
    if (mgr.mainScreen) mgr.mainScreen->addChild(b);
    return b;
}

// Takes the pointer by reference so that the owner's copy becomes null too. UpdateQuest,
// UpdateRaid and UpdateMarket read null as the sign to build a new bar. A null bar or one without
// a parent is accepted, so callers need not check first.
void StateMgr::removeBar(DisplayPtr& bar) {
    if (bar && bar->parent()) bar->parent()->removeChild(bar.get());
    bar = nullptr;
}

// ---- The tick ----

void StateMgr::Update() {
    // Time is counted in ticks, 20 to a second: played rises once in 20 ticks and is divided by 60
    // twice to show hours. The counters go up before anything else, so the handlers below see the
    // number of the current tick.
    statref += 1;
    totalTime += 1;
    if (everyTwenty(totalTime)) {
        StatPanelUpdate();
        char_.played += 1;
    }

    // The hit box hides on the 41st tick after its latest text.
    if (hb_ && hb_->visible) {
        hitDisplay += 1;
        if (hitDisplay > 40) {
            if (damtb_) damtb_->text.clear();
            hb_->visible = false;
            hitDisplay = 0;
        }
    }

    // The totals on the achievement screen are rewritten once in 100 ticks, which is every five
    // seconds, and not at each change. The hours are cut to six characters, and the min keeps the
    // copy within what numChars wrote.
    if (statref >= 100) {
        statref = 0;
        if (DisplayPtr s = mgr.achScreen) {
            setText(s, "deathstb", numText(char_.deaths));
            setText(s, "killstb", numText(char_.kills));
            setText(s, "reststb", numText(char_.rests));
            setText(s, "hittb", numText(char_.hit));
            setText(s, "takentb", numText(char_.taken));
            setText(s, "duelstb", numText(char_.dwon) + ":" + numText(char_.dlost));
            char hours[64];
            const std::size_t len = numChars(char_.played / 60 / 60, hours);
            setText(s, "hourstb", std::string(hours, std::min<std::size_t>(len, 6)));
        }
    }

    // Runs before the mode branches: a revival clears dead and sets "combat", so the living
    // character's mode is handled in this same tick.
    if (mstate.is("dead")) ghostTick();

    // Each branch is tested against the mode as it is by then: a branch that sets another mode lets that
    // mode's branch run in the same tick.
    if (!char_.dead && gameMode.is("grind")) {
        // checkRest comes first, so a character low on health with no enemy left goes to "rest"
        // before StateCombat could pull another. StateRest then makes its first step in this tick.
        // When a rest ends, StateCombat has already been passed over, so fighting resumes on the
        // next tick.
        checkRest();
        if (mstate.is("combat")) StateCombat();
        if (mstate.is("rest")) StateRest();
    }
    if (!char_.dead && gameMode.is("idle")) {
        // Idle mode calls checkRest only from "combat", because it would otherwise overwrite
        // "market" or "travel" with "rest" and break off the trip. StateCombat is not called here,
        // so an idle character pulls no enemies.
        if (mstate.is("combat")) checkRest();
        if (mstate.is("rest")) StateRest();
        if (mstate.is("market")) UpdateMarket();
        if (mstate.is("travel")) UpdateTravel();
    }
    // UpdateQuest comes after the fight, so a quest taken by getNewTgt gets its bar in the same
    // tick. It also runs in the state "retquest", where neither StateCombat nor StateRest does,
    // and counts the walk back there.
    if (!char_.dead && gameMode.is("quest")) {
        checkRest();
        if (mstate.is("combat")) StateCombat();
        if (mstate.is("rest")) StateRest();
        UpdateQuest();
    }
    if (!char_.dead && gameMode.is("instance")) {
        checkRest();
        if (mstate.is("combat")) StateCombat();
        if (mstate.is("rest")) StateRest();
    }

    // Stands outside the mode branches, so it works in every mode and for a ghost as well. That
    // matters on death: Die drops the target, and RaidMgr::Update then finds it expired and ends
    // the boss fight.
    if (zone && zone->raid) {
        UpdateRaid();
        if (char_.rmgr && char_.rmgr->iraid > 0) char_.rmgr->Update();
    }
}

void StateMgr::ghostTick() {
    char_.ghostTime += 1;
    idleDur += 1;
    // A ghost waits 1200 ticks, one minute, or 20 ticks when Resurrection is ready. Each level of
    // Ghost Wolf takes 7 % off whichever limit applies: at level 2, 1200 becomes 1032 and 20
    // becomes 17.2, which is reached at the count of 18.
    double limit = 1200;
    Talent* res = char_.learnt("Resurrection");
    // Read once, before the cooldown is written below. Testing CD again at the revival would find
    // the cooldown set on this very tick and miss that Resurrection had been ready.
    const bool resurrection = res && res->CD <= 0;
    if (resurrection) {
        limit = 20;
        if (char_.ghostTime == 20) res->CD = res->maxCD = 5400 - 360 * res->level;
    }
    if (Talent* wolf = char_.learnt("Ghost Wolf")) limit -= limit * wolf->level * 0.07;
    if (char_.restBar) Bar::SetFill(*char_.restBar, char_.ghostTime / limit);
    // Reaching or passing the limit revives: Ghost Wolf makes the limit a real number that the count may
    // never equal.
    if (char_.ghostTime >= limit) {
        // A revival under Resurrection's limit always starts its cooldown, also when Ghost Wolf brought the
        // limit below 20 ticks or Resurrection came off its cooldown after the 20th tick.
        if (resurrection) res->CD = res->maxCD = 5400 - 360 * res->level;
        // The count has to go back to 0 here, or the next death would start with this one's time
        // already served. The ghost's bar uses the same pointer as the resting bar, so it is
        // removed before a rest can need it.
        char_.ghostTime = 0;
        char_.hp = char_.hpMax;
        char_.UpdateHP();
        removeBar(char_.restBar);
        mstate = "combat";
        char_.dead = false;
    }
}

void StateMgr::checkRest() {
    const auto& e = char_.enemies;
    // All three slots must be empty, and a dead enemy still sliding away fills its slot, so the
    // rest waits until it is gone. The comparison is strict: health exactly at the threshold does
    // not start a rest.
    if (!e[0] && !e[1] && !e[2] && char_.hp < restval * char_.hpMax) mstate = "rest";
}

void StateMgr::StateRest() {
    // Resting means that no boss fight is on. The call repeats on every tick of the rest, and
    // after the first it finds the allies' bar without a parent and only sets infight to false
    // again.
    if (char_.rmgr) char_.rmgr->RemoveRaidPanel();
    idleDur += 1;
    // A count of 0 marks the first tick of a rest, the one place where the bar is made, the length
    // is set and food is used, so one rest takes at most one call to UseFood. The length starts at
    // 400 ticks, 20 seconds, and each level of Conjure takes 9 % off. Food then shortens the
    // result: without Conjure a 2 gives 200 ticks and a 1 gives 300.
    if (char_.restTime == 0) {
        if (char_.hp <= std::ceil(char_.hpMax * 0.01)) mgr.amgr->AddAch("Rest with only 1% hp remaining");
        removeBar(char_.restBar);
        char_.restBar = makeBar("RestBarAsset", 300, 100);
        Bar::SetText(*char_.restBar, "valtb", "Resting");
        char_.restMaxTime = 400;
        if (Talent* c = char_.learnt("Conjure")) char_.restMaxTime = toInt(400 * (1 - 0.09 * c->level));
        const int32_t food = char_.imgr->UseFood();
        if (food == 2) char_.restMaxTime = toInt(char_.restMaxTime * 0.5);
        if (food == 1) char_.restMaxTime = toInt(char_.restMaxTime * 0.75);
    }
    char_.restTime += 1;
    if (char_.restBar) Bar::SetFill(*char_.restBar, static_cast<double>(char_.restTime) / char_.restMaxTime);
    if (char_.restTime >= char_.restMaxTime) {
        char_.hitCount = 0;
        char_.rage = 0;
        // Back to 0, so that the next rest is set up as a new one. Die resets it for the same
        // reason.
        char_.restTime = 0;
        char_.hp = char_.hpMax;
        char_.UpdateHP();
        removeBar(char_.restBar);
        mstate = "combat";
        char_.rests = addSat(char_.rests, 1);
    }
}

void StateMgr::StateCombat() {
    auto& s = char_.enemies;
    // The target is a weak pointer, so it expires once nothing owns the enemy any more. getNextTgt
    // may leave slot 0 empty, because nothing was pulled or because an opener killed the enemy,
    // hence the test before the target is set. The return keeps the roll for joining enemies out
    // of this tick.
    if (char_.tgt.expired()) {
        getNextTgt();
        if (s[0]) char_.tgt = s[0];
        return;
    }
    // More enemies join only on every 400th display frame: during a burst, every tick of it rolls or none does.
    if ((!s[1] || !s[2]) && !gameMode.is("instance") && mgr.frames % 400 == 0) {
        // Each point of the zone's minimum level gives 0.8 % and each talent level takes off 4
        // points; with both talents learnt, Cower's value replaces Subtlety's. For example a
        // minimum level of 50 with Subtlety at level 3 gives 0.4 - 0.12 = 0.28.
        double reduction = 0;
        if (Talent* t = char_.learnt("Subtlety")) reduction = 0.04 * t->level;
        if (Talent* t = char_.learnt("Cower")) reduction = 0.04 * t->level;
        double p = zone ? zone->minLvl * 0.008 - reduction : 0;
        if (p < 0) p = 0;
        // The roll's draw is made whatever p is.
        if (!s[1]) {
            // Slot 2 is rolled for only while slot 1 is filled, so enemies join in order. The 0.2
            // added to its draw makes the third enemy rarer: with p at 0.28 the second joins on a
            // draw below 0.28 and the third on one below 0.08, and with p at 0.2 or less no draw
            // from 0 upwards brings a third.
            if (mgr.platform.rnd() < p) getNewTgt(1);
        } else {
            if (mgr.platform.rnd() + 0.2 < p) getNewTgt(2);
        }
    }
}

// The slot moved from must be filled, and whatever the other slot owned is let go. The enemy's own
// pos and the height of its bar have to follow the slot, 150, 200 and 250 for slots 0 to 2, or
// bars would overlap after the next pull.
void StateMgr::shift(int32_t from, int32_t to) {
    auto& s = char_.enemies;
    std::shared_ptr<Enemy> e = std::move(s[static_cast<std::size_t>(from)]);
    e->pos = to;
    if (e->hpBar) e->hpBar->y = 150 + 50 * to;
    s[static_cast<std::size_t>(to)] = std::move(e);
}

// Enemies already engaged are moved up before new ones are pulled, and their order is kept: slot 1
// goes to 0, then 2 to 1. Both of these paths return early, so the openers below strike only after
// a fresh pull.
void StateMgr::getNextTgt() {
    auto& s = char_.enemies;
    // A dead enemy still sliding away keeps its place.
    if (s[1] && !s[1]->dead) {
        shift(1, 0);
        if (s[2] && !s[2]->dead) shift(2, 1);
        return;
    }
    if (s[2] && !s[2]->dead) {
        shift(2, 0);
        return;
    }

    // A pull setting of 3 can fill all the slots at once. Slots 1 and 2 are filled only when
    // empty, so an enemy still sliding out of one is not replaced. Slot 0 may stay empty, for
    // example when the quest's kills are complete.
    getNewTgt(0);
    if (pullval >= 2 && !gameMode.is("instance") && !s[1]) getNewTgt(1);
    if (pullval >= 3 && !gameMode.is("instance") && !s[2]) getNewTgt(2);

    // The openers; the slot is read again before each, since the first may kill.
    if (!s[0]) return;
    if (Talent* t = char_.learnt("Ambush")) {
        // A tenth of the agility for each talent level, rounded down: 500 agility at level 3 gives
        // 150.
        const double a = std::floor(char_.agility * 0.1 * t->level);
        // The local copy keeps the enemy alive through its own Damage call, which may kill it and
        // empty the slot.
        std::shared_ptr<Enemy> e = s[0];
        e->Damage(a);
        char_.HitText("Ambush", a);
        mgr.smgr->Ambush();
    }
    if (Talent* t = char_.learnt("Ravage"); t && s[0]) {
        const double a = std::floor(char_.agility * 0.1 * t->level);
        std::shared_ptr<Enemy> e = s[0];
        e->Damage(a);
        char_.HitText("Ravage", a);
        mgr.smgr->Ambush();
    }
}

// Needs a quest with its mob set. The enemy takes its level from the quest, not from the
// character, and it refers to the character only weakly, so the two do not keep each other alive.
void StateMgr::questEnemy(int32_t slot) {
    MobInfo rec{quest->mob->name, quest->mob->drnm, quest->lvl};
    auto e = std::make_shared<Enemy>(rec, slot, mgr);
    e->tgt = char_.weak_from_this();
    char_.enemies[static_cast<std::size_t>(slot)] = std::move(e);
}

void StateMgr::getNewTgt(int32_t slot) {
    // Either puts a new enemy into the slot or leaves the slot as it was, so callers test the slot
    // afterwards. What comes depends on the mode; the talent manager's Ready gates every new
    // enemy, and grinding also waits while a boss fight is on.
    if (!zone) return;
    auto& into = char_.enemies[static_cast<std::size_t>(slot)];
    if (gameMode.is("grind")) {
        if (char_.tmgr->Ready() && !char_.rmgr->infight) {
            std::shared_ptr<MobInfo> rec = zone->GetMob(char_.level);
            auto e = std::make_shared<Enemy>(*rec, slot, mgr);
            e->tgt = char_.weak_from_this();
            into = std::move(e);
        }
    } else if (gameMode.is("instance")) {
        if (char_.tmgr->Ready()) {
            std::shared_ptr<Enemy> e = zone->GetInstance(char_.level);
            if (e) {
                e->tgt = char_.weak_from_this();
                into = std::move(e);
            } else {
                // The instance has no enemy left to give, so the character falls back to idle
                // mode.
                Idle();
            }
        }
    } else if (gameMode.is("quest")) {
        if (quest) {
            if (quest->val >= quest->max && !quest->complete) {
                // The kills are done: the walk back begins, faster with every mount.
                mstate = "retquest";
                // From here val and max change their meaning from kills to ticks of the walk back:
                // 400 without a mount, 100 at mount level 2. While complete is set, no branch here
                // pulls an enemy, until UpdateQuest has paid the reward and dropped the quest.
                quest->complete = true;
                quest->val = 0;
                quest->max = toInt(400 * std::pow(0.5, char_.mountlevel));
            } else if (!quest->complete && char_.tmgr->Ready()) {
                questEnemy(slot);
            }
        } else {
            quest = zone->GetQuest();
            if (quest) {
                if (char_.tmgr->Ready()) questEnemy(slot);
            } else {
                // The zone's quests are used up.
                Idle();
                // Idle has cleared rage and hit count before this, and Grind below sets the mode
                // that stays. Without that change the next tick in quest mode would ask the zone
                // again and repeat the achievement and the save.
                char_.FactionAch();
                mgr.amgr->AddAch(zone->zname + " Quests Complete");
                mgr.Save();
                Grind();
            }
        }
    }
}

void StateMgr::UpdateQuest() {
    // Makes the bar before the parts below dereference it. The pointer is the one UpdateRaid uses
    // for its own bars, so the two must not leave a bar behind for each other.
    if (quest && !char_.questBar) {
        char_.questBar = makeBar("QuestBarAsset", 300, 70);
        std::string title = "Kill ";
        appendInt(title, quest->max);
        title += ' ';
        title += quest->mob->name;
        Bar::SetText(*char_.questBar, "toptb", title);
    }
    if (quest && !quest->complete) {
        DisplayObject& bar = *char_.questBar;
        Bar::SetFill(bar, static_cast<double>(quest->val) / quest->max);
        // text_ is a scratch string shared by the quest, raid and statistics displays. Each of
        // them empties or assigns it before building a text and hands it to putText before the
        // next one, so nothing may rely on its content between calls.
        text_ = "Kill ";
        appendInt(text_, quest->max);
        text_ += ' ';
        text_ += quest->mob->name;
        putText(Bar::Text(bar, "toptb"), text_);
        text_.clear();
        appendInt(text_, quest->val);
        text_ += '/';
        appendInt(text_, quest->max);
        putText(Bar::Text(bar, "valtb"), text_);
    } else if (quest) {
        DisplayObject& bar = *char_.questBar;
        // One step of the walk back per tick, until val reaches the max that getNewTgt set.
        quest->val += 1;
        Bar::SetFill(bar, static_cast<double>(quest->val) / quest->max);
        if (DisplayObject* v = Bar::Text(bar, "valtb"); v && v->text != "Returning Quest") v->text = "Returning Quest";
        if (quest->val >= quest->max) {
            zone->questsComplete += 1;
            if (modePanel_) setText(modePanel_, "qtb", numText(zone->questsComplete) + "/" + numText(zone->questNum));
            mstate = "combat";
            // The reward grows with the square of the quest's level: level 10 gives 15 * 60 = 900
            // and level 11 gives 15 * 70 = 1050, the half being dropped by the floor.
            const double r = 15 * std::floor(quest->lvl * quest->lvl / 2 + 10);
            char_.xp = toInt(char_.xp + r);
            xpCalc += r;
            // The old level's requirement is taken off before levelUp runs, and the rest of the
            // experience carries over. At most one level is gained here, however large the reward.
            if (char_.xp >= char_.nextlvl) {
                char_.xp -= char_.nextlvl;
                char_.levelUp();
            }
            if (char_.xpBar) {
                Bar::SetFill(*char_.xpBar, static_cast<double>(char_.xp) / char_.nextlvl);
                // The percentage is cut to four characters, not rounded: 1000 of 3000 shows as
                // "33.3% XP".
                Bar::SetText(*char_.xpBar, "valtb",
                             numText(static_cast<double>(char_.xp) / char_.nextlvl * 100).substr(0, 4) + "% XP");
            }
            // Dropping the quest comes before the save and before the last line of this method,
            // which then removes the bar in the same tick. With the state back at "combat", the
            // next pull asks the zone for another quest.
            quest = nullptr;
            mgr.Save();
        }
    }
    if (!quest && char_.questBar) removeBar(char_.questBar);
}

void StateMgr::Die() {
    // A rest under way ends here, its bar with it, also one left on screen by a trip to the market: the
    // escape starts a rest of its own, and the ghost takes the bar's place.
    removeBar(char_.restBar);
    char_.restTime = 0;

    // Vanish is tried first, so when both are ready Feign Death is kept for the next time. An
    // escape leaves the character at 1 health and resting, and counts as no death. The cooldown
    // falls by 420 ticks per talent level: at level 2 it is 4560 ticks, 228 seconds.
    Talent* vanish = char_.learnt("Vanish");
    Talent* feign = char_.learnt("Feign Death");
    if (vanish && vanish->CD <= 0) {
        vanish->CD = vanish->maxCD = 5400 - 420 * vanish->level;
        char_.hp = 1;
        mstate = "rest";
        mgr.smgr->Vanish();
    } else if (feign && feign->CD <= 0) {
        feign->CD = feign->maxCD = 5400 - 420 * feign->level;
        char_.hp = 1;
        mstate = "rest";
    } else {
        char_.hitCount = 0;
        char_.rage = 0;
        char_.hp = 0;
        char_.restBar = makeBar("RestBarAsset", 300, 100);
        Bar::SetText(*char_.restBar, "valtb", "Ghost");
        char_.deaths = addSat(char_.deaths, 1);
        // Both marks belong together: dead stops the mode branches of Update, and the state "dead"
        // is what runs ghostTick. With only the first set, nothing would count towards the
        // revival.
        mstate = "dead";
        char_.dead = true;
    }
    ClearEnemies();
}

// Slot 0 is emptied only while there is a live target, so a dead enemy sliding away after its
// target was let go is left to finish. Dropping a duel's opponent this way counts as a lost duel.
// The health bar has to be taken off its parent by hand, because the parent would go on showing it
// after the enemy is gone.
void StateMgr::ClearEnemies() {
    auto& s = char_.enemies;
    auto drop = [](std::shared_ptr<Enemy>& e) {
        if (e->hpBar && e->hpBar->parent()) e->hpBar->parent()->removeChild(e->hpBar.get());
        e = nullptr;
    };
    if (!char_.tgt.expired()) {
        char_.tgt.reset();
        if (s[0]) {
            if (s[0]->duel) char_.dlost = addSat(char_.dlost, 1);
            drop(s[0]);
        }
    }
    if (s[1]) drop(s[1]);
    if (s[2]) drop(s[2]);
}

void StateMgr::StatPanelUpdate() {
    DisplayPtr panel = mgr.statPanel;
    if (!panel) return;
    // The divisors turn ticks into units: 20 for seconds, 1200 for minutes and 72000 for hours.
    // For example 9000 damage in 600 ticks is 9000 / 30 = 300 per second.
    const double t = totalTime;
    const char* title = nullptr;
    // The value is built in the reused text, so that a refresh of a short number allocates nothing.
    auto cut = [this](double v, std::size_t from, std::size_t count) {
        char n[64];
        const std::size_t len = numChars(v, n);
        if (from < len) text_.append(n + from, std::min(count, len - from));
    };
    text_.clear();
    switch (statsPos) {
        case 0:
            title = "Damage Per Second";
            cut(dmgCalc / (t / 20), 0, 6);
            break;
        case 1: {
            title = "Experience Per Second";
            const double v = xpCalc / (t / 20) / char_.nextlvl * 100;
            // Below 1 % the leading zero is dropped.
            text_ += '%';
            // Starting at the second character turns 0.53217 into "%.5321". A value written as a
            // lone 0 has nothing after its first character, and the length test in cut then
            // appends nothing.
            cut(v, v < 1 ? 1 : 0, 5);
            break;
        }
        case 2:
            title = "Hours Until Levelup";
            // Experience still needed divided by experience per hour: with 1000 gained in 7200
            // ticks the rate is 10000 an hour, and a missing 3000 shows as 0.3.
            cut((char_.nextlvl - char_.xp) / (xpCalc / (t / 72000)), 0, 6);
            break;
        case 3:
            title = "Kills Per Minute";
            cut(kCalc / (t / 1200), 0, 6);
            break;
        case 4:
            title = "Time Spent Inactive";
            text_ += '%';
            cut(100 * idleDur / t, 0, 5);
            break;
        default: return;
    }
    if (DisplayPtr f = panel->child("ttb"); f && f->text != title) f->text = title;
    if (DisplayPtr f = panel->child("valtb")) putText(f.get(), text_);
}

void StateMgr::UpdateRaid() {
    // The one questBar pointer serves two phases: the trash count while iraid is 0 and the Rage
    // bar during a fight. The last branch clears it between them, and the fight's bars are built
    // only when it is null, so that clearing tick is what lets the Rage bar replace the trash bar.
    // Each bar is made on one tick and first filled on the next.
    RaidMgr& rm = *char_.rmgr;
    if (!char_.questBar && rm.iraid == 0) {
        char_.questBar = makeBar("QuestBarAsset", 300, 70);
        std::string title = "Clear ";
        appendInt(title, rm.trashMax);
        title += " enemies";
        Bar::SetText(*char_.questBar, "toptb", title);
    } else if (rm.iraid == 0) {
        Bar::SetFill(*char_.questBar, static_cast<double>(rm.trashCount) / rm.trashMax);
        text_.clear();
        appendInt(text_, rm.trashCount);
        text_ += '/';
        appendInt(text_, rm.trashMax);
        putText(Bar::Text(*char_.questBar, "valtb"), text_);
    } else if (rm.infight) {
        if (!char_.questBar) {
            char_.questBar = makeBar("RageBarAsset", 300, 70);
            Bar::SetText(*char_.questBar, "toptb", "Rage");
            removeBar(char_.timerBar);
            char_.timerBar = Bar::Make(mgr.platform, "ThinBarAsset", "TimerBarAsset");
            char_.timerBar->x = 300;
            char_.timerBar->y = 475;
            Bar::SetFill(*char_.timerBar, 0);
            Bar::SetText(*char_.timerBar, "toptb", "Enrage Timer");
            if (mgr.mainScreen) mgr.mainScreen->addChild(char_.timerBar);
        } else if (std::shared_ptr<Unit> boss = char_.tgt.lock(); boss && boss->enrage) {
            Bar::SetFill(*char_.questBar, boss->aggro / boss->aggroMax);
            text_.clear();
            appendNum(text_, boss->aggro);
            text_ += '/';
            appendNum(text_, boss->aggroMax);
            putText(Bar::Text(*char_.questBar, "valtb"), text_);
            // enrage and time are ticks, and the display is in whole seconds left out of the
            // total. With an enrage of 6000 and a time of 1210 the text is "239/300", since 4790 /
            // 20 = 239.5 is rounded down. A fight past its enrage shows 0.
            const double t = *boss->enrage / 20;
            double s = std::floor((*boss->enrage - boss->time) / 20);
            if (s < 0) s = 0;
            if (char_.timerBar) {
                Bar::SetFill(*char_.timerBar, s / t);
                text_.clear();
                appendNum(text_, s);
                text_ += '/';
                appendNum(text_, t);
                putText(Bar::Text(*char_.timerBar, "valtb"), text_);
            }
        }
    } else {
        removeBar(char_.questBar);
        removeBar(char_.timerBar);
    }
}

void StateMgr::Raid() {
    // The dialog opens only for an idle character with no target that is not resting, dead,
    // shopping or travelling.
    if (!gameMode.is("idle") || !char_.tgt.expired() || !mstate.is("combat")) return;
    if (!zone || zone->zname != "Naxxramas (Raid)") return;
    DisplayPtr dialog = mgr.raidPanel;
    if (!dialog) return;
    ClearWindows();
    // The character stands still and the other panels stay shut while the dialog is open; the modes are
    // locked too, since a mode other than Idle would rest, fight and pull in any state.
    mstate = "market";
    // RaidMgr::standFree undoes the state and the lock, both when the dialog is dismissed and when
    // a boss fight begins. Until then Update calls UpdateMarket on each idle tick, which returns
    // at once while mgr.market is null.
    modeLock = true;
    if (dialog->x > 800) Main::show(*dialog);
    RaidMgr& rm = *char_.rmgr;
    if (DisplayPtr bar = dialog->child("raidBar")) {
        Bar::SetText(*bar, "toptb", "Raid Allies Level: " + numText(rm.raidLevel));
        if (!bar->obj("val")) {
            // The drawn fill is the long experience bar: its holder fits it into this bar.
            DisplayPtr f = mgr.platform.make("XPBarAsset");
            f->name = "val";
            DisplayPtr holder = bar->child("bar");
            if (holder) {
                // The holder is scaled by the ratio of the sizes: a fill 400 wide in a bar 200
                // wide gives 0.5. A missing size leaves that axis alone and so avoids a division
                // by zero. The "val" property set below marks the fill as made, so reopening the
                // dialog does not add a second one.
                if (f->look.w > 0 && bar->look.w > 0) holder->scaleX = bar->look.w / f->look.w;
                if (f->look.h > 0 && bar->look.h > 0) holder->scaleY = bar->look.h / f->look.h;
                holder->addChild(f);
            } else {
                bar->addChild(f);
            }
            bar->props["val"] = f;
        }
        // Only levels 1 to 9 have a next level and a nonzero entry in expVals: at level 3 with 9
        // experience the bar is half full, 9/18. Any other level is shown as a full bar.
        if (rm.raidLevel >= 1 && rm.raidLevel <= 9) {
            const int32_t need = rm.expVals[static_cast<std::size_t>(rm.raidLevel)];
            Bar::SetFill(*bar, static_cast<double>(rm.raidExp) / need);
            Bar::SetText(*bar, "valtb", numText(rm.raidExp) + "/" + numText(need));
        } else {
            Bar::SetFill(*bar, 1);
            Bar::SetText(*bar, "valtb", "Max");
        }
    }
    const BossInfo* next = rm.NextFight();
    setText(dialog, "btb", next ? "Next Fight: " + next->name : "Raid Clear!");
}

void StateMgr::moveMode(const char* button) {
    if (!modePanel_ || !modeOverlay) return;
    if (DisplayPtr b = modePanel_->child(button)) {
        modeOverlay->x = b->x;
        modeOverlay->y = b->y;
    }
}

// ---- What the player asks of the character from the overlay.

namespace {

void removeFromParent(const DisplayPtr& o) {
    if (o && o->parent()) o->parent()->removeChild(o.get());
}

// Panels that stay made: shown only from off the stage, hidden only from on it, so a second press never
// pushes a panel further away.
void showPanel(const DisplayPtr& panel) {
    // From above 800 to below 1000 this test and the one in hidePanel both hold, so a panel
    // standing there can be sent either way.
    if (panel && panel->x > 800) Main::show(*panel);
}
void hidePanel(const DisplayPtr& panel) {
    if (panel && panel->x < 1000) Main::hide(*panel);
}

}  // namespace

// Each mount level halves the time: 10 ticks become 2.5 at level 2. The result need not be whole,
// so trips have to end on reaching or passing it, not on equality; this one ends at the count of
// 3.
double StateMgr::byMount(double ticks) const { return ticks * std::pow(0.5, char_.mountlevel); }

void StateMgr::setMode(const char* mode, const char* button) {
    // A locked mode is refused without any sign to the caller. Code that wants another mode
    // together with the lock, as Market does, has to change the mode first.
    if (modeLock) return;
    gameMode = mode;
    if (!modeOverlay) return;
    DisplayPtr panel = mgr.overlay ? mgr.overlay->child("modePanel") : nullptr;
    if (DisplayPtr b = panel ? panel->child(button) : nullptr) {
        modeOverlay->x = b->x;
        modeOverlay->y = b->y;
    }
}

void StateMgr::Idle() {
    // Tested here as well as in setMode, so that a refused change does not still cost the
    // character its rage and hit count.
    if (modeLock) return;
    setMode("idle", "idleb");
    char_.rage = 0;
    char_.hitCount = 0;
}

void StateMgr::Grind() { setMode("grind", "grindb"); }
void StateMgr::Quest() { setMode("quest", "questb"); }
void StateMgr::Instance() { setMode("instance", "instanceb"); }

void StateMgr::RunAway() {
    if (char_.dead || !mstate.is("combat")) return;
    // Idle mode keeps new enemies from being pulled after the rest. Running away from a duel
    // counts as losing it, through ClearEnemies.
    Idle();
    mstate = "rest";
    ClearEnemies();
}

void StateMgr::Market() {
    if (char_.dead || mstate.is("market")) return;
    ClearWindows();
    mstate = "market";
    Idle();
    modeLock = true;
    ClearEnemies();
    DisplayPtr panel = mgr.platform.make(bank ? "BankPanelAsset" : "MarketPanelAsset");
    panel->name = bank ? "bankPanel" : "marketPanel";
    panel->x = 390;
    panel->y = 155;
    if (!bank) panel->at("ctab").visible = false;
    // The panel is kept without a parent for now, and that is how UpdateMarket knows the trip is
    // still under way. OpenMarket or OpenBank puts it on the overlay on arrival.
    mgr.market = panel;
}

void StateMgr::UpdateMarket() {
    if (!mgr.market || mgr.market->parent()) return;
    // A reference to the character's own pointer, so that removeBar below clears it and the next
    // trip starts with a new bar. The first tick only makes the bar and counting begins on the
    // second; without a mount the trip takes 10 counted ticks.
    DisplayPtr& bar = char_.travelBar;
    if (!bar) {
        bar = makeBar("QuestBarAsset", 300, 130);
        bar->name = "travelBar";
        Bar::SetText(*bar, "valtb", bank ? "Travel To Bank" : "Travel To Market");
        bar->props["time"] = 0.0;
        bar->props["timeMax"] = byMount(10);
        return;
    }
    const double time = bar->num("time") + 1;
    const double timeMax = bar->num("timeMax");
    bar->props["time"] = time;
    Bar::SetFill(*bar, time / timeMax);
    if (time < timeMax) return;
    removeBar(bar);
    if (bank)
        OpenBank();
    else
        OpenMarket();
}

void StateMgr::Travel() {
    // A ghost that set off would never revive (the ghost timer runs only while dead), and a trip under way
    // would lose its panel.
    if (char_.dead || mstate.is("market")) return;
    // UpdateTravel runs only in idle mode, which Map has set when it opened the world map.
    mstate = "travel";
}

void StateMgr::Map() {
    if (mstate.is("market") || mstate.is("dead") || mstate.is("rest")) return;
    DisplayPtr wm = mgr.worldMap;
    if (!wm) return;
    wm->at("nextb").visible = false;
    showPanel(wm);
    if (mgr.zmgr) mgr.zmgr->SetQ();
    Idle();
    ClearEnemies();
}

void StateMgr::MapDone() {
    // Clears all that a trip left on the map. Erasing "newZone" makes UpdateTravel wait for a new
    // choice, and erasing "travelBar" makes it work out a new travel time.
    if (DisplayPtr wm = mgr.worldMap) {
        Main::hide(*wm);
        removeFromParent(wm->obj("travelBar"));
        wm->props.erase("travelBar");
        wm->props.erase("newZone");
    }
    mstate = "combat";
}

void StateMgr::MapNext() {
    tipnum = (tipnum + 1) % 16;
    if (mgr.worldMap) mgr.worldMap->at("tiptb").text = tips[static_cast<std::size_t>(tipnum)];
}

void StateMgr::UpdateTravel() {
    DisplayPtr wm = mgr.worldMap;
    Zone** chosen = wm ? wm->prop<Zone*>("newZone") : nullptr;
    if (!chosen || !*chosen) return;
    // Refers to the zone itself and not to the map's property, so it does not depend on the entry
    // that MapDone erases.
    Zone& to = **chosen;
    DisplayPtr bar = wm->obj("travelBar");
    if (!bar) {
        bar = Bar::Make(mgr.platform, "BarAsset", "QuestBarAsset");
        bar->name = "travelBar";
        bar->x = 495;
        bar->y = 15;
        Bar::SetText(*bar, "valtb", "Traveling");
        bar->props["time"] = 0.0;
        wm->addChild(bar);
        wm->props["travelBar"] = bar;
        if (char_.mountlevel > 0) mgr.amgr->AddAch("Purchase a mount");
        const Zone& from = zone ? *zone : to;
        const double dx = std::abs(to.zx - from.zx);
        const double dy = std::abs(to.zy - from.zy);
        // The trip takes 300 ticks plus 10 for each unit across and 20 for each unit down:
        // distances of 30 and 15 give 900 ticks, 45 seconds, and one mount level halves that. A
        // character with no zone yet is measured from the destination itself and pays only the
        // 300.
        bar->props["timeMax"] = byMount(300 + dx * 10 + dy * 20);
        Bar::SetFill(*bar, 0);
        tipnum = drawIndex(16, mgr.platform.rnd());
        wm->at("tiptb").text = tips[static_cast<std::size_t>(tipnum)];
        wm->at("nextb").visible = true;
        return;
    }
    const double time = bar->num("time") + 1;
    const double timeMax = bar->num("timeMax");
    bar->props["time"] = time;
    Bar::SetFill(*bar, time / timeMax);
    if (time < timeMax) return;
    // The old quest and its bar go with the old zone. MapDone then sets "combat" and Quest the
    // mode, so the next pull asks the new zone for a quest.
    char_.SetZone(to);
    quest = nullptr;
    removeBar(char_.questBar);
    MapDone();
    Quest();
}

void StateMgr::OpenMarket() {
    DisplayPtr panel = mgr.market;
    if (!panel) return;
    SettingsDone();
    if (mgr.overlay) mgr.overlay->addChild(panel);
    panel->at("db").on(PointerType::Release, [this](const PointerEvent& e) { MarketDone(e); });
    panel->at("mb").on(PointerType::Release, [this](const PointerEvent& e) { MarketMore(e); });
    panel->at("mb").on(PointerType::Over, [this](const PointerEvent& e) { MarketMoreOver(e); });
    DisplayObject& tab = panel->at("ctab");
    tab.at("conb").on(PointerType::Release, [this](const PointerEvent&) {
        if (char_.imgr) char_.imgr->MarketConfirm();
    });
    tab.at("canb").on(PointerType::Release, [this](const PointerEvent&) {
        if (char_.imgr) char_.imgr->MarketCancel();
    });

    static const char* const families[3][3] = {
        {"sword", "axe", "plate armor"}, {"dagger", "bow", "leather armor"}, {"wand", "staff", "cloth armor"}};
    static const char* const mounts[4] = {"mount", "epic mount", "flying mount", "epic flying mount"};
    const int32_t L = char_.level;
    // Equipment rarity follows the character's level: 4 from 85 on, 2 from 80 to 84 and 1 below
    // that.
    const int32_t r = L >= 85 ? 4 : L > 79 ? 2 : 1;
    // The second remainder keeps the index within 0 to 2 for a negative mtype too: -1 gives -1,
    // then 2, then 2.
    const int32_t fam = ((mtype % 3) + 3) % 3;
    struct Offer {
        const char* type;
        int32_t rarity;
    };
    const Offer offers[9] = {
        {families[fam][0], r},
        {families[fam][1], r},
        {families[fam][2], r},
        {char_.mountlevel >= 4 ? "heroic badge" : mounts[std::max(0, char_.mountlevel)], 0},
        {"bag", 0},
        {"respec", 0},
        {"bread", 1},
        {"meat", 1},
        {L >= 85 ? "pFlask" : "eFlask", 1},
    };
    for (int n = 1; n <= 9; ++n) {
        const std::string key = "item" + std::to_string(n);
        panel->props.erase(key);
        // The bag's place stays empty at 6 extra inventory. An offer that cannot be made or
        // activated is left out in the same way, so "item1" to "item9" need not all exist and
        // readers have to test for them.
        if (n == 5 && char_.extrainventory >= 6) continue;
        auto item = std::make_shared<Item>(mgr);
        if (!item->InitEquipment(offers[n - 1].type, L, offers[n - 1].rarity) || !item->Activate(char_)) continue;
        item->sale = true;
        // The three pieces of equipment are priced by level: at level 50 they cost 10100, 15150
        // and 20200. The other offers keep the value they were made with.
        if (n <= 3) item->sellVal = toInt((n == 1 ? 202.0 : n == 2 ? 303.0 : 404.0) * L);
        if (DisplayPtr place = panel->child("i" + std::to_string(n))) {
            // The pictures are added to the overlay and not to the panel, so the panel's position
            // is added to the place's. For the same reason MarketDone has to remove each picture
            // itself.
            item->img->x = panel->x + place->x;
            item->img->y = panel->y + place->y;
        }
        item->img->scaleX = item->img->scaleY = 1.5;
        if (mgr.overlay) mgr.overlay->addChild(item->img);
        panel->props[key] = item;
    }
}

void StateMgr::OpenBank() {
    if (!mgr.market) return;
    SettingsDone();
    if (mgr.overlay) mgr.overlay->addChild(mgr.market);
    mgr.market->at("db").on(PointerType::Release, [this](const PointerEvent& e) { BankDone(e); });
    if (char_.imgr) char_.imgr->UpdateBankDisplay();
}

void StateMgr::MarketDone(const PointerEvent&) {
    if (!mgr.market) return;
    DisplayPtr panel = mgr.market;  // held: the handler that runs this may belong to the panel
    // An open confirmation is cancelled first, while the panel and its offers still exist.
    if (DisplayPtr tab = panel->child("ctab"); tab && tab->visible && char_.imgr) char_.imgr->MarketCancel();
    for (int n = 1; n <= 9; ++n)
        if (auto* offer = panel->prop<std::shared_ptr<Item>>("item" + std::to_string(n)); offer && *offer)
            removeFromParent((*offer)->img);
    removeFromParent(panel);
    mgr.market = nullptr;
    mstate = "combat";
    modeLock = false;
}

void StateMgr::MarketMoreOver(const PointerEvent&) {
    if (mgr.overlay)
        if (DisplayPtr tip = mgr.overlay->child("motb")) tip->text = "More Items\nDisplay items with other core stats.";
}

void StateMgr::MarketMore(const PointerEvent&) {
    DisplayPtr old = mgr.market;  // the button that runs this belongs to it
    mtype = (mtype + 1) % 3;
    // Closing has to come first, because Market refuses to run while the state is "market".
    // OpenMarket is then called directly, so the next item family appears without a second trip.
    MarketDone();
    Market();
    OpenMarket();
}

void StateMgr::BankDone(const PointerEvent&) {
    if (!mgr.market) return;
    DisplayPtr panel = mgr.market;
    removeFromParent(panel);
    mgr.market = nullptr;
    mstate = "combat";
    // Reset so that the next trip goes to the market again, since Market and UpdateMarket choose
    // the destination by this flag.
    bank = false;
    modeLock = false;
}

// Each of these calls has no effect on a window that is already closed, so this can run before any
// dialog opens.
void StateMgr::ClearWindows() {
    SettingsDone();
    TalentsDone();
    SaveDone();
    DuelCancel();
    StatsDone();
    ArmorDone();
    MoreDone();
}

void StateMgr::SettingsDone(const PointerEvent&) {
    removeFromParent(mgr.setPanel);
    mgr.setPanel = nullptr;
}

void StateMgr::Talents() {
    if (mstate.is("market")) return;
    ClearWindows();
    showPanel(mgr.talentPanel);
}

void StateMgr::TalentsDone() { hidePanel(mgr.talentPanel); }

void StateMgr::SaveDone(const PointerEvent&) { hidePanel(mgr.savePanel); }

void StateMgr::DuelCancel(const PointerEvent&) {
    removeFromParent(mgr.duel);
    mgr.duel = nullptr;
}

void StateMgr::StartDuel() {
    if (modeLock || mstate.is("rest") || mstate.is("market") || mstate.is("travel") || char_.dead || mgr.duel) return;
    Idle();
    ClearEnemies();
    DisplayPtr d = mgr.platform.make("DuelPanelAsset");
    d->name = "duelPanel";
    d->x = 220;
    d->y = 155;
    setText(d, "dtb", char_.CreateDuelID());
    d->at("dtb").on(PointerType::Release, [this](const PointerEvent& e) { DuelCopy(e); });
    d->at("conb").on(PointerType::Release, [this](const PointerEvent& e) { DuelConfirm(e); });
    d->at("canb").on(PointerType::Release, [this](const PointerEvent& e) { DuelCancel(e); });
    if (mgr.overlay) mgr.overlay->addChild(d);
    mgr.duel = d;
}

void StateMgr::DuelCopy(const PointerEvent&) {
    DisplayPtr own = mgr.duel ? mgr.duel->child("dtb") : nullptr;
    if (!own) return;  // no duel dialog, or its confirmation
    // A copy that failed is not reported as made; the platform logs why.
    if (mgr.platform.clipboard().setText(own->text)) mgr.Tip(DuelCopied);
}

void StateMgr::DuelConfirm(const PointerEvent&) {
    DisplayPtr panel = mgr.duel;
    if (!panel) return;
    DisplayPtr entry = panel->child("edtb");
    dueler = std::make_shared<Duel>(mgr);
    dueler->CreateFromDuelID(entry ? entry->text : std::string());
    // An ID that gives no valid opponent leaves the dialog open with the error written into the
    // entry field. The rejected opponent stays in dueler, which is why DuelBegin tests valid
    // again.
    if (!dueler->valid) {
        if (entry) entry->text = dueler->error.value_or(Duel::Invalid);
        return;
    }
    removeFromParent(panel);
    DisplayPtr d = mgr.platform.make("DuelConfirmAsset");
    d->name = "duelConfirm";
    d->x = 220;
    d->y = 155;
    d->at("conb").on(PointerType::Release, [this](const PointerEvent& e) { DuelBegin(e); });
    d->at("canb").on(PointerType::Release, [this](const PointerEvent& e) { DuelCancel(e); });
    if (mgr.overlay) mgr.overlay->addChild(d);
    mgr.duel = d;
    dueler->fair = true;
    // The subtraction is done in 64 bits, so an extreme level in an entered ID cannot overflow it.
    // A gap of 5 is still fair: 60 against 65 passes and 60 against 66 does not.
    if (std::abs(static_cast<int64_t>(dueler->level) - char_.level) > 5) {
        dueler->fair = false;
        setText(d, "dwtb",
                "One competitor is favored, this is not a fair duel and will not be awarded xp or gold for winning.");
    } else if (DisplayPtr warning = d->child("dwtb")) {
        // A fair duel has no warning: the dialog closes up over the warning's room.
        DisplayObject& con = d->at("conb");
        DisplayObject& can = d->at("canb");
        // The distance from the warning to the buttons: with the warning at 40 and the button at
        // 100, both buttons move up by 60 and the dialog gets 60 shorter.
        const double room = con.y - warning->y;
        con.y -= room;
        can.y -= room;
        d->look.h -= room;
    }
}

void StateMgr::DuelBegin(const PointerEvent&) {
    if (!mgr.duel || !dueler || !dueler->valid) return;
    // Enemies that joined while the dialogs were open are dropped, so that none is left behind unseen
    // under the opponent.
    auto& s = char_.enemies;
    if (s[0] || s[1] || s[2]) ClearEnemies();
    // The slot takes shared ownership before the weak target is set. DuelCancel below only closes
    // the dialog and does not touch the opponent.
    std::shared_ptr<Duel> o = dueler;
    s[0] = o;
    o->tgt = char_.weak_from_this();
    char_.tgt = o;
    DuelCancel();
    o->AddHPBar();
}

void StateMgr::Stats() {
    if (mstate.is("market")) return;
    ClearWindows();
    showPanel(mgr.statPanel);
}

void StateMgr::StatsDone(const PointerEvent&) { hidePanel(mgr.statPanel); }


void StateMgr::More() {
    if (mstate.is("market")) return;
    ClearWindows();
    showPanel(mgr.overlay ? mgr.overlay->child("otherPanel") : nullptr);
}

void StateMgr::MoreDone() { hidePanel(mgr.overlay ? mgr.overlay->child("otherPanel") : nullptr); }

void StateMgr::StatsLeft(const PointerEvent&) {
    statsPos = statsPos <= 0 ? 4 : statsPos - 1;
    StatPanelUpdate();
}

void StateMgr::StatsRight(const PointerEvent&) {
    statsPos = statsPos >= 4 ? 0 : statsPos + 1;
    StatPanelUpdate();
}

void StateMgr::StatsReset(const PointerEvent&) {
    // Set to 1 and not 0, because StatPanelUpdate divides by this count and may be called by the
    // arrow buttons before the next tick.
    totalTime = 1;
    dmgCalc = 0;
    xpCalc = 0;
    idleDur = 0;
    kCalc = 0;
}

void StateMgr::Help() {
    if (mstate.is("market")) return;
    ClearWindows();
    showPanel(mgr.helpPanel);
}

void StateMgr::HelpDone(const PointerEvent&) { hidePanel(mgr.helpPanel); }

// ---- The settings dialog

namespace {

const char* const PullTip =
    "Setting: Pull\nDetermines the number of enemies you will purposefully engage, +5% xp for each additional "
    "enemy.";
const char* const LootTip = "Setting: Loot\nToggle picking up loot of the selected type.";

std::string restText(double restval) { return numText(std::floor(restval * 100)) + "%"; }
std::string waitText(double waitval) { return numText(std::floor(waitval)) + " sec"; }

// A press handed to a control, as opposed to a call without one.
bool pressed(const PointerEvent& e) { return e.currentTarget != nullptr; }

}  // namespace

void StateMgr::Settings() {
    if (mstate.is("market")) return;
    ClearWindows();
    DisplayPtr d = mgr.platform.make("SettingsPanelAsset");
    d->name = "setPanel";
    d->x = 290;
    d->y = 155;
    if (mgr.overlay) mgr.overlay->addChild(d);
    mgr.setPanel = d;

    using H = void (StateMgr::*)(const PointerEvent&);
    // The handler stored on the control captures only this object and the member pointer. The
    // panel is captured by reference in wire itself, which is used only during this call.
    auto wire = [this, &d](const char* name, PointerType type, H h) {
        d->at(name).on(type, [this, h](const PointerEvent& e) { (this->*h)(e); });
    };
    wire("db", PointerType::Release, &StateMgr::SettingsDone);
    wire("p1", PointerType::Release, &StateMgr::PClick1);
    wire("p2", PointerType::Release, &StateMgr::PClick2);
    wire("p3", PointerType::Release, &StateMgr::PClick3);
    wire("l1", PointerType::Release, &StateMgr::LClick1);
    wire("l2", PointerType::Release, &StateMgr::LClick2);
    wire("l3", PointerType::Release, &StateMgr::LClick3);
    wire("l4", PointerType::Release, &StateMgr::LClick4);
    for (const char* n : {"p1", "p2", "p3"}) wire(n, PointerType::Over, &StateMgr::POver);
    for (const char* n : {"l1", "l2", "l3", "l4"}) wire(n, PointerType::Over, &StateMgr::LOver);
    wire("s1", PointerType::Press, &StateMgr::SDown);
    wire("s2", PointerType::Press, &StateMgr::S2Down);

    // The panel is built anew at each opening, so its controls are set from the stored values
    // here: the marker moves to the chosen pull button, and the loot marks are hidden for whatever
    // is switched off.
    DisplayObject& po = d->at("po");
    po.x = d->at("p1").x;
    po.y = d->at("p1").y;
    if (pullval == 2) po.y = d->at("p2").y;
    if (pullval == 3) po.y = d->at("p3").y;
    // The reverse of what the sliders store: SDown divides the height by 200, so 0.25 is drawn at
    // 50, and S2Down halves it, so 15 seconds are drawn at 30.
    d->at("s1").at("bar").y = restval * 200;
    d->at("s2").at("bar").y = waitval * 2;
    d->at("t1").text = restText(restval);
    d->at("t2").text = waitText(waitval);
    if (!lootval[0]) d->at("lo0").visible = false;
    if (!lootval[1]) d->at("lo1").visible = false;
    if (!lootval[2]) d->at("lo2").visible = false;
    if (!crafting) d->at("lo3").visible = false;
}

void StateMgr::pullTo(int32_t n, const char* button) {
    pullval = n;
    if (DisplayPtr d = mgr.setPanel) d->at("po").y = d->at(button).y;
}

void StateMgr::PClick1(const PointerEvent&) { pullTo(1, "p1"); }
void StateMgr::PClick2(const PointerEvent&) { pullTo(2, "p2"); }
void StateMgr::PClick3(const PointerEvent&) { pullTo(3, "p3"); }

// Takes the flag itself by reference, so one method serves the rarities and the crafting flag. The
// setting changes even when the dialog is not open; only the mark needs the panel.
void StateMgr::lootFlip(bool& flag, const char* mark) {
    flag = !flag;
    if (DisplayPtr d = mgr.setPanel) d->at(mark).visible = flag;
}

void StateMgr::LClick1(const PointerEvent&) { lootFlip(lootval[0], "lo0"); }
void StateMgr::LClick2(const PointerEvent&) { lootFlip(lootval[1], "lo1"); }
void StateMgr::LClick3(const PointerEvent&) { lootFlip(lootval[2], "lo2"); }
// The fourth toggle is the crafting materials' own flag, not a rarity.
void StateMgr::LClick4(const PointerEvent&) { lootFlip(crafting, "lo3"); }

void StateMgr::POver(const PointerEvent&) { mgr.Tip(PullTip); }
void StateMgr::LOver(const PointerEvent&) { mgr.Tip(LootTip); }

void StateMgr::SDown(const PointerEvent& e) {
    if (!pressed(e)) return;
    const double h = e.localY;
    // The height of the press within the control is the setting: 50 gives 0.25, shown as "25%",
    // and anything from 200 down the control gives 1, resting after any loss of health.
    restval = std::min(h / 200, 1.0);
    if (DisplayPtr d = mgr.setPanel) {
        d->at("s1").at("bar").y = h;
        d->at("t1").text = restText(restval);
    }
}

void StateMgr::S2Down(const PointerEvent& e) {
    if (!pressed(e)) return;
    const double h = e.localY;
    // Two units of height make one second, and halves are dropped: a press at 31 stores 15. The
    // bar is drawn at 31 now and at 30 when the dialog is opened again.
    waitval = std::floor(h / 2);
    if (DisplayPtr d = mgr.setPanel) {
        d->at("s2").at("bar").y = h;
        d->at("t2").text = waitText(waitval);
    }
}

// ---- The mailbox

namespace {

using ItemPtr = std::shared_ptr<Item>;

// A whole number of a stored record, or none when absent or not a number.
bool wholeOf(const Record& r, const char* key, int32_t& out) {
    // On failure the output is left untouched, so a caller has to heed the returned false before
    // using it.
    double v = 0;
    if (!r.get(key).number(v)) return false;
    out = toInt(v);
    return true;
}

}  // namespace

void StateMgr::Mail() {
    if (mstate.is("market")) return;
    ClearWindows();
    DisplayPtr panel = mgr.mailPanel;
    showPanel(panel);
    std::shared_ptr<Store> store = mgr.platform.stores().open("mail");
    mail = true;
    if (panel) {
        // A mailbox still shown from an earlier opening is rebuilt, not stacked.
        if (ItemPtr* old = panel->prop<ItemPtr>("mail"); old && *old) removeFromParent((*old)->img);
        panel->props.erase("mail");
    }
    // The record comes from the device and may have been written by anything: it is used only when every
    // field has its type and a usable value, and makes an item the catalogue knows.
    const Value o = store->data().get("o");
    if (panel && o.isRecord()) {
        const Record& r = *o.record();
        // Kept in a named variable because the text pointer on the next line points into it.
        const Value typeValue = r.get("type");
        const std::string* type = typeValue.asText();
        int32_t level = 0, rarity = 0, count = 1;
        if (type && wholeOf(r, "level", level) && wholeOf(r, "rarity", rarity) && wholeOf(r, "count", count) &&
            level >= 0 && rarity >= 0 && rarity <= 5) {
            auto it = std::make_shared<Item>(mgr);
            if (it->Init(*type, level, rarity)) {
                it->heirloom = false;
                if (it->Activate(char_) && it->img) {
                    it->count = std::max<int32_t>(count, 1);
                    DisplayObject& mb = panel->at("mb");
                    it->img->x = mb.x;
                    it->img->y = mb.y;
                    panel->addChild(it->img);
                    it->ismail = true;
                    panel->props["mail"] = it;
                }
            }
        }
    }
    // Something there that made no item, or bytes the store could not decode: kept for a send to replace.
    mailKept_ = store->damaged() || (!o.isNone() && !(panel && panel->prop<ItemPtr>("mail")));
    // A damaged store is closed without a flush, so that opening the mailbox does not write over
    // the bytes it could not decode.
    if (!store->damaged()) store->flush();
    store->close();
}

void StateMgr::MailDone(const PointerEvent&) {
    mail = false;
    DisplayPtr panel = mgr.mailPanel;
    hidePanel(panel);
    std::shared_ptr<Store> store = mgr.platform.stores().open("mail");
    ItemPtr held;
    if (panel)
        if (ItemPtr* it = panel->prop<ItemPtr>("mail")) held = *it;
    // There are three outcomes. An item in the mailbox replaces whatever was stored, even an
    // unreadable entry. With no item, a readable entry is erased, since its item has been taken
    // out. An unreadable entry stays, and the store is not flushed.
    if (held) {
        removeFromParent(held->img);
        auto rec = std::make_shared<Record>();
        rec->set("type", held->type);
        rec->set("level", held->level);
        rec->set("rarity", held->rarity);
        rec->set("count", held->count);
        store->data().set("o", Value(rec));
        mailKept_ = false;
    } else if (!mailKept_) {
        store->data().erase("o");
    }
    // Mail that could not be read is written over by a send only.
    if (!mailKept_) store->flush();
    store->close();
    mgr.Save();
}

bool StateMgr::CheckMailExists() {
    std::shared_ptr<Store> store = mgr.platform.stores().open("mail");
    // Any record counts as mail, whether or not its fields would make an item. Without one, the
    // item still held by the mailbox panel is dropped as well, so the panel does not show mail
    // that the store no longer has.
    if (store->data().get("o").isRecord()) {
        store->flush();
        store->close();
        return true;
    }
    if (DisplayPtr panel = mgr.mailPanel) {
        if (ItemPtr* it = panel->prop<ItemPtr>("mail"); it && *it) removeFromParent((*it)->img);
        panel->props.erase("mail");
    }
    // Only an empty entry goes: a value the mailbox cannot read stays for a send to replace.
    if (store->data().get("o").isNone()) store->data().erase("o");
    if (!store->damaged()) store->flush();
    store->close();
    mgr.Save();
    return false;
}

// ---- Armour crafting

void StateMgr::Armor() {
    if (mstate.is("market")) return;
    ClearWindows();
    DisplayPtr panel = mgr.armorPanel;
    if (!panel) return;
    showPanel(panel);
    // Crafting makes items one level above the crafting level, but not above the character's own
    // level, where the label gains "(MAX)": crafting level 24 at character level 40 gives 25. The
    // saturating add keeps the highest possible value from overflowing.
    int32_t n = addSat(char_.craftLevel, 1);
    std::string suffix;
    if (char_.craftLevel >= char_.level) {
        n = char_.level;
        suffix = "(MAX)";
    }
    // The minimum of 5 also keeps the material count below positive: level 5 needs 5 - 4 = 1
    // piece, and level 4 would need none.
    n = std::max<int32_t>(n, 5);
    panel->at("lvl").text = "Crafting Level " + numText(char_.craftLevel) + suffix;
    // Eight pieces for each full ten levels and one for each level beyond, less four: level 25
    // needs 16 + 5 - 4 = 13.
    const int32_t m = n / 10 * 8 + n % 10 - 4;
    const char* kinds[] = {"cloth", "leather", "ore"};
    const char* mats[] = {"mat1", "mat2", "mat3"};
    for (int k = 0; k < 3; ++k)
        panel->at(mats[k]).text = numText(m) + "x " + Item::Material(n, kinds[k]).value_or("");
    // Rarity depends on the crafting level itself, not on the item level n: 20 still gives 1, 21
    // gives 2 and 71 gives 3.
    int32_t rarity = 1;
    if (char_.craftLevel > 20) rarity = 2;
    if (char_.craftLevel > 70) rarity = 3;
    const char* types[] = {"cloth armor", "leather armor", "plate armor"};
    const char* places[] = {"i1", "i2", "i3"};
    const char* keys[] = {"item1", "item2", "item3"};
    for (int k = 0; k < 3; ++k) {
        auto it = std::make_shared<Item>(mgr);
        it->InitEquipment(types[k], n, rarity);
        if (!it->Activate(char_) || !it->img) continue;
        it->craft = true;
        DisplayObject& at = panel->at(places[k]);
        // As in the market, the pictures lie on the overlay in stage positions, and the panel's
        // properties keep the items so that ArmorDone can find the pictures and remove them.
        it->img->x = panel->x + at.x;
        it->img->y = panel->y + at.y;
        if (mgr.overlay) mgr.overlay->addChild(it->img);
        panel->props[keys[k]] = it;
    }
}

void StateMgr::ArmorDone(const PointerEvent&) {
    DisplayPtr panel = mgr.armorPanel;
    if (!panel) return;
    // Erasing the properties lets the items go and makes a second call harmless, which is needed
    // because ClearWindows calls this whether or not the panel is open.
    for (const char* key : {"item1", "item2", "item3"}) {
        if (ItemPtr* it = panel->prop<ItemPtr>(key); it && *it) removeFromParent((*it)->img);
        panel->props.erase(key);
    }
    hidePanel(panel);
}

// ---- end of the player's requests

}  // namespace tv
