/*
 * Carries a player character from construction through stats, ticks, attacks, kills and death, and
 * rebuilds it from a saved record. UpdateStats is the common point where level, gear, talents and
 * the power flask become stats, attack speed and damage, so levelUp, Kill, Win and Load run it
 * after changing what it reads. Update drives one tick: flasks, state, talents, cooldowns, the
 * character's own blow, then the enemies. A blow can lead to Kill, which pays out and may level
 * up. Load replays the level-ups and expects its caller to have set `loading`, which keeps them
 * silent and without talent points.
 */
#include "character/Char.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "character/Bar.h"
#include "character/Duel.h"
#include "character/Enemy.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/RaidMgr.h"
#include "character/StateMgr.h"
#include "platform/DebugLog.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"
#include "world/QuestInfo.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

namespace tv {
namespace {

// What setup needs to know of a class: the exact name, the TalentMgr method that builds its
// talents, the attack icon's symbol and the item given as an ascension gift.
struct ClassSetup {
    const char* mclass;
    void (TalentMgr::*builder)();
    const char* icon;
    const char* heirloom;
};

const ClassSetup classes[] = {
    {"Rogue", &TalentMgr::InitRogue, "RogueAttackAsset", "dagger"},
    {"Warrior", &TalentMgr::InitWarrior, "RogueAttackAsset", "greatsword"},
    {"Mage", &TalentMgr::InitMage, "MageAttack", "staff"},
    {"Priest", &TalentMgr::InitPriest, "MageAttack", "staff"},
    {"Druid", &TalentMgr::InitDruid, "DruidAttackAsset", "dagger"},
    {"Paladin", &TalentMgr::InitPaladin, "RogueAttackAsset", "hammer"},
    {"Hunter", &TalentMgr::InitHunter, "HunterAttackAsset", "bow"},
    {"Warlock", &TalentMgr::InitWarlock, "MageAttack", "staff"},
    {"Shaman", &TalentMgr::InitShaman, "RogueAttackAsset", "dagger"},
    {"Death Knight", &TalentMgr::InitDK, "RogueAttackAsset", "greatsword"},
};

// Null for an empty or unknown class. InitClass relies on this to do nothing for a character that
// is about to be loaded.
const ClassSetup* setupOf(const std::string& mclass) {
    for (const auto& c : classes)
        if (mclass == c.mclass) return &c;
    return nullptr;
}

// A named text of a panel or box, when the drawing has it.
DisplayObject* textOf(const DisplayPtr& box, const char* name) {
    // A null box is allowed, so callers can pass a panel that may not exist. Only direct children
    // are searched, and the result is a borrowed pointer.
    if (!box) return nullptr;
    for (const auto& k : box->children())
        if (k->name == name) return k.get();
    return nullptr;
}

void setText(const DisplayPtr& box, const char* name, const std::string& text) {
    if (DisplayObject* t = textOf(box, name)) t->text = text;
}

void removeFromParent(const DisplayPtr& o) {
    if (o && o->parent()) o->parent()->removeChild(o.get());
}

}  // namespace

Char::Char(Main& main) : Unit(main) {}

Char::Char(std::string name, std::string r, std::string c, std::string g, Main& main, bool loaded) : Unit(main) {
    level = 1;
    agility = strength = intellect = 15;
    // Only starting values: UpdateStats below works out hpMax afresh and lowers hp to it where hp
    // is higher.
    hp = hpMax = c == "Warrior" ? 150 : 100;
    tPoints = 0;
    mname = std::move(name);
    race = std::move(r);
    mclass = std::move(c);
    gender = std::move(g);
    attackCD = attackMaxCD = 60;
    dead = false;
    xp = 0;
    cash = 0;
    spellCD = 10;
    mountlevel = 0;
    extrainventory = 0;
    ghostTime = 0;
    restTime = 0;
    restMaxTime = 400;

    // The managers have to exist before InitClass and UpdateStats, which go through tmgr and imgr
    // without testing them.
    stmgr = std::make_unique<StateMgr>(mgr, *this);
    tmgr = std::make_unique<TalentMgr>(mgr, *this);
    imgr = std::make_unique<ItemMgr>(*this);
    rmgr = std::make_unique<RaidMgr>(mgr, *this);

    // A character about to be loaded has no class yet: its load builds the talents and the icon.
    InitClass();

    hpBar = Bar::Make(mgr.platform, "BarAsset", "HPBarAsset");
    hpBar->x = 10;
    hpBar->y = 100;
    UpdateHP();
    if (mgr.mainScreen) mgr.mainScreen->addChild(hpBar);

    xpBar = Bar::Make(mgr.platform, "LongBarAsset", "XPBarAsset");
    xpBar->x = 0;
    xpBar->y = 540;
    Bar::SetFill(*xpBar, 0);
    Bar::SetText(*xpBar, "valtb", "0% XP");
    if (mgr.mainScreen) mgr.mainScreen->addChild(xpBar);

    attackCD = attackMaxCD = 60;
    // Level 1 has its own figure, as NextLevel(1) would give 12. From level 2 on, levelUp sets
    // nextlvl by the formula.
    nextlvl = 20;
    baseDmg = toInt(strength);
    varDmg = toInt(agility / 2);
    UpdateStats();

    // The panels the character keeps on the overlay, each hidden at once. Their buttons are answered by the
    // operations of the panels' owners, which wire them.
    struct PanelDef {
        // A pointer to a member of Main, so that one loop can store each panel in its own field.
        DisplayPtr Main::*field;
        const char* symbol;
        double x, y;
    };
    const PanelDef panels[] = {
        {&Main::statPanel, "StatsPanelAsset", 390, 155},   {&Main::mailPanel, "MailPanelAsset", 390, 155},
        {&Main::invitePanel, "InvitePanelAsset", 390, 155}, {&Main::raidPanel, "RaidPanelAsset", 290, 155},
        {&Main::savePanel, "SavePanelAsset", 390, 155},     {&Main::destroyPanel, "DestroyPanelAsset", 390, 155},
        {&Main::armorPanel, "ArmorPanelAsset", 390, 155},
    };
    for (const PanelDef& d : panels) {
        DisplayPtr panel = mgr.platform.make(d.symbol);
        panel->name = d.symbol;
        panel->x = d.x;
        panel->y = d.y;
        if (mgr.overlay) mgr.overlay->addChild(panel);
        Main::hide(*panel);
        mgr.*d.field = panel;
    }
    mgr.statPanel->at("cancelb").on(PointerType::Release, [this](const PointerEvent& e) { stmgr->StatsDone(e); });
    {
        using Button = void (RaidMgr::*)(const PointerEvent&);
        const std::pair<const char*, Button> raidButtons[] = {
            {"trb", &RaidMgr::TRight},         {"tlb", &RaidMgr::TLeft},         {"drb", &RaidMgr::DRight},
            {"dlb", &RaidMgr::DLeft},          {"hrb", &RaidMgr::HRight},        {"hlb", &RaidMgr::HLeft},
            {"cancelb", &RaidMgr::RaidDone},   {"infob", &RaidMgr::RaidInfo},    {"confirmb", &RaidMgr::RaidConfirm},
            {"resetb", &RaidMgr::RaidReset},
        };
        for (const auto& [name, fn] : raidButtons)
            mgr.raidPanel->at(name).on(PointerType::Release, [this, fn = fn](const PointerEvent& e) { (rmgr.get()->*fn)(e); });
        if (DisplayPtr info = mgr.raidInfoPanel)
            info->at("cancelb").on(PointerType::Release, [this](const PointerEvent& e) { rmgr->RaidInfoDone(e); });
    }
    mgr.savePanel->at("cancelb").on(PointerType::Release, [this](const PointerEvent& e) { stmgr->SaveDone(e); });
    mgr.statPanel->at("resetb").on(PointerType::Release, [this](const PointerEvent& e) { stmgr->StatsReset(e); });
    mgr.statPanel->at("rb").on(PointerType::Release, [this](const PointerEvent& e) { stmgr->StatsRight(e); });
    mgr.statPanel->at("lb").on(PointerType::Release, [this](const PointerEvent& e) { stmgr->StatsLeft(e); });
    mgr.mailPanel->at("cancelb").on(PointerType::Release, [this](const PointerEvent& e) { stmgr->MailDone(e); });
    mgr.armorPanel->at("db").on(PointerType::Release, [this](const PointerEvent& e) { stmgr->ArmorDone(e); });
    // The help panel outlives the characters: its close button asks whichever character is in play.
    if (DisplayPtr help = mgr.helpPanel) {
        Main* m = &mgr;
        help->at("cancelb").on(PointerType::Release, [m](const PointerEvent& e) {
            if (m->player && m->player->stmgr) m->player->stmgr->HelpDone(e);
        });
    }
    if (DisplayPtr invite = mgr.invitePanel) {
        Main* m = &mgr;
        invite->at("cb").on(PointerType::Release, [m](const PointerEvent&) { m->InviteDone(); });
        invite->at("ib").on(PointerType::Release, [m](const PointerEvent&) { m->Invite(); });
    }

    // The gift of a player whose slot has ascended: an heirloom of the class, made for the character's level.
    if (!loaded && mgr.asc > 0) {
        // A loaded character is passed over, since its record brings its own items.
        if (const ClassSetup* setup = setupOf(mclass)) {
            auto gift = std::make_shared<Item>(mgr);
            gift->Init(setup->heirloom, 0, 1);
            // Kill reads this flag: an heirloom held in RE adds 5% experience.
            gift->heirloom = true;
            imgr->AddItem(gift);
            gift->Activate(*this);
            imgr->UpdateItemDisplay();
        }
    }
}

Char::~Char() = default;

// Runs the class's talent builder and puts its attack icon on the overlay. Run it once for a
// character with a class, as each further run would add another icon. Load replaces an unknown
// class before calling, so its call finds a setup.
void Char::InitClass() {
    const ClassSetup* setup = setupOf(mclass);
    if (!setup) return;
    (tmgr.get()->*(setup->builder))();
    attack = mgr.platform.make(setup->icon);
    attack->x = 4;
    attack->y = 564;
    attack->on(PointerType::Over, [this](const PointerEvent& e) { AttackOver(e); });
    if (mgr.overlay) mgr.overlay->addChild(attack);
}

// Null when there is no talent manager, no such talent, or one still at level 0. Callers can
// therefore use `level` as at least 1 without a further test. The talent stays owned by its
// manager.
Talent* Char::learnt(NameKey name) const {
    if (!tmgr) return nullptr;
    Talent* t = tmgr->CheckTalent(name);
    return t && t->level > 0 ? t : nullptr;
}

void Char::HitText(const std::string& name, double amount) {
    // Without the `hb` box nothing happens at all; hitDisplay is not reset either.
    DisplayPtr hb = mgr.overlay ? mgr.overlay->child("hb") : nullptr;
    if (!hb) return;
    setText(hb, "damtb", name + " " + numText(amount) + "!");
    hb->visible = true;
    if (stmgr) stmgr->hitDisplay = 0;
}

// Works everything out afresh instead of adjusting old values, so it may be called at any time and
// any number of times. SetCoreStats has to come first, because speed, damage and the texts all
// read its results.
void Char::UpdateStats() {
    SetCoreStats();

    if (DisplayPtr stats = mgr.overlay ? mgr.overlay->child("stats") : nullptr) {
        setText(stats, "rctb", race + ", " + mclass);
        setText(stats, "lvltb", "Level: " + numText(level));
        setText(stats, "agitb", numText(std::ceil(agility)));
        setText(stats, "strtb", numText(std::ceil(strength)));
        setText(stats, "inttb", numText(std::ceil(intellect)));
    }

    if (mclass == "Mage" || mclass == "Priest" || mclass == "Warlock") {
        attackMaxCD = 60;
    } else {
        double s = strength;
        if (mclass == "Shaman") s = s + 0.2 * intellect;
        if (mclass == "Death Knight") s = s / 2;
        // Ticks between blows, shorter the more agility outweighs strength. With 15 of each, 70 *
        // 18.75 / 30 = 43.75 gives 43; strength alone would give 70, agility alone 17. The Death
        // Knight's strength counts half here, which speeds up its attack.
        attackMaxCD = toInt(70 * (s + 0.25 * agility) / (s + agility));
    }
    // Takes off 1.7% per talent level, rounded up, so even level 1 saves a tick: 43 * 0.017 =
    // 0.731 becomes 1 and leaves 42. Icy Talons below works on the value already shortened.
    if (Talent* t = learnt("Rapidfire")) attackMaxCD = toInt(attackMaxCD - std::ceil(attackMaxCD * 0.017 * t->level));
    if (Talent* t = learnt("Icy Talons")) attackMaxCD = toInt(attackMaxCD - std::ceil(attackMaxCD * 0.017 * t->level));

    baseDmg = mclass == "Death Knight" ? toInt(strength / 2) : toInt(strength);
    varDmg = toInt(agility / 2);

    if (DisplayPtr money = mgr.overlay ? mgr.overlay->child("money") : nullptr) {
        // Splits one amount into three figures: 12345 shows 45 in `c`, 23 in `s` and 1 in `g`.
        setText(money, "c", numText(cash % 100));
        setText(money, "s", numText((cash / 100) % 100));
        setText(money, "g", numText(cash / 10000));
        setText(money, "b", numText(hBadges));
    }

    if (hpBar) Bar::SetText(*hpBar, "toptb", mname);
    setText(mgr.talentPanel, "ptb", numText(tPoints));
    UpdateHP();
}

// Rebuilds the stats in a fixed order: base values, level gains, hit points, gear, power flask,
// talents, rounding. calcStats runs before the gear is added, so the stats it can see on the
// character are those without items. The bonuses that depend on strength or intellect come after
// the gear and do count it.
void Char::SetCoreStats() {
    const bool dk = mclass == "Death Knight";
    agility = 15;
    strength = dk ? 40 : 15;
    intellect = 15;
    // The class is told once, not at every level of the walk.
    const bool rogue = mclass == "Rogue", warrior = mclass == "Warrior",
               caster = mclass == "Mage" || mclass == "Priest" || mclass == "Warlock", druid = mclass == "Druid",
               paladin = mclass == "Paladin", hunter = mclass == "Hunter", shaman = mclass == "Shaman";
    // One step for each level gained, so level 1 adds nothing. A level 3 Rogue takes steps 1 and
    // 2: strength 15 + 1 + 2 = 18 and agility 15 + 2 + 2 = 19.
    for (int32_t k = 1; k <= level - 1; ++k) {
        const bool even = k % 2 == 0;
        if (rogue) {
            strength += 1;
            // The extra strength on even steps ends with step 44.
            if (even && k < 45) strength += 1;
            agility += 2;
        } else if (warrior || dk) {
            strength += 2;
            if (!even) agility += 1;
        } else if (caster) {
            intellect += 2;
        } else if (druid) {
            // Odd and even steps differ, but two in a row add 3 strength, 3 agility and 4
            // intellect.
            strength += 1;
            agility += 1;
            if (even)
                agility += 1;
            else
                strength += 1;
            intellect += 2;
        } else if (paladin) {
            strength += 1;
            if (even)
                intellect += 1;
            else
                strength += 1;
            // Each fifth step misses this point: steps 1 to 10 add 15 strength and 13 intellect in
            // all.
            if (k % 5 != 0) intellect += 1;
        } else if (hunter) {
            strength += 1;
            agility += 1;
            // Three steps in a row add 4 strength and 5 agility.
            if (k % 3 == 0)
                strength += 1;
            else
                agility += 1;
        } else if (shaman) {
            agility += 1;
            intellect += 1;
            strength += 1;
            if (even) {
                agility += 1;
                intellect += 1;
            }
        }
    }

    hpMax = toInt(calcStats().first * (mclass == "Warrior" ? 1.5 : 1.0));

    // An unlearnt talent counts as level 0, which makes the weights and shares built on it vanish.
    auto levelOf = [this](NameKey name) -> double {
        Talent* t = learnt(name);
        return t ? t->level : 0;
    };
    const double m = 0.04 * levelOf("Master Shape Shifter");
    const double a = levelOf("Mental Agility") / 10;
    // Mental Agility turns an item's agility into intellect and back, each only when the item gives it.
    // Master Shape Shifter spreads each stat an item gives into the other two; ws, wa and wi say how each slot
    // weighs the strength, agility and intellect when it asks whether the item gives them.
    auto shapeShare = [&](const Item& it, double ws, double wa, double wi) {
        // The weights only decide whether a stat counts as given; the share is taken from the
        // item's full stat. At talent level 1, m is 0.04, and an item with 50 strength adds 2
        // agility and 2 intellect.
        if (m <= 0) return;
        if (it.strength * ws > 0) {
            agility += it.strength * m;
            intellect += it.strength * m;
        }
        if (it.agility * wa > 0) {
            strength += it.agility * m;
            intellect += it.agility * m;
        }
        if (it.intellect * wi > 0) {
            agility += it.intellect * m;
            strength += it.intellect * m;
        }
    };
    // Adds to the other stat and takes nothing from the first. Each share is cut to a whole
    // number: at level 3, 25 agility adds floor(7.5) = 7 intellect.
    auto agilityShare = [&](const Item& it, double w) {
        if (a <= 0) return;
        if (it.agility * w > 0) intellect += std::floor(it.agility * a);
        if (it.intellect * w > 0) agility += std::floor(it.intellect * a);
    };

    if (const std::shared_ptr<Item>& it = imgr->RE) {
        // An axe counts by a tenth for each level of Heavy Weapons: without the talent it gives
        // nothing, at level 5 half. Other types count in full.
        const double w = it->type == "axe" ? levelOf("Heavy Weapons") / 10 : 1;
        hpMax = toInt(hpMax + it->hp * w);
        agility += it->agility * w;
        strength += it->strength * w;
        intellect += it->intellect * w;
        shapeShare(*it, w, w, w);
        agilityShare(*it, w);
    }
    if (const std::shared_ptr<Item>& it = imgr->LE) {
        const double w = it->type == "shiv" ? levelOf("Dual Wield") / 10 : 1;
        // Adds 1% of the item's hit points per talent level to all three stats: level 2 with 100
        // hit points gives 2 each. The item's own hit points below are not weighted, even for a
        // shiv.
        const double sh = levelOf("Shield Expertise") * 0.01 * it->hp;
        hpMax = toInt(hpMax + it->hp);
        agility += it->agility * w + sh;
        strength += it->strength * w + sh;
        intellect += it->intellect * w + sh;
        shapeShare(*it, 1, w, 1);
        agilityShare(*it, w);
    }
    if (const std::shared_ptr<Item>& it = imgr->BE) {
        // Raises all the item's own values by 1.5% per level, so the weight is never below 1.
        const double w = 1 + 0.015 * levelOf("Armor Expert");
        hpMax = toInt(hpMax + it->hp * w);
        agility += it->agility * w;
        strength += it->strength * w;
        intellect += it->intellect * w;
        shapeShare(*it, 1, 1, 1);
        agilityShare(*it, w);
    }

    if (powerBuff > 0) {
        // The highest stat is judged with gear on, so changing an item can move the 400 to another
        // stat. A tie goes to intellect first, then to agility; strength gets it only when it is
        // above both.
        if (intellect >= strength && intellect >= agility)
            intellect += 400;
        else if (agility >= strength && agility >= intellect)
            agility += 400;
        else
            strength += 400;
    }

    // On the unrounded stats; each addition to the whole-number maximum drops its fraction.
    if (Talent* t = learnt("Vitality")) hpMax = toInt(hpMax + std::ceil(hpMax * 0.025 * t->level));
    if (Talent* t = learnt("Blood Presence")) hpMax = toInt(hpMax + std::ceil(hpMax * 0.025 * t->level));
    if (Talent* t = learnt("Thick Hide")) hpMax = toInt(hpMax + std::ceil(strength * 0.1 * t->level));
    if (mclass == "Warlock") hpMax = toInt(hpMax + intellect * 2);
    if (Talent* t = learnt("Fel Armor")) hpMax = toInt(hpMax + std::ceil(intellect * 0.1 * t->level));

    // Rounded down only here, so that fractions from several items can add up first.
    agility = std::floor(agility);
    strength = std::floor(strength);
    intellect = std::floor(intellect);
    // Only ever lowers hp. Taking off gear can cost hit points, while putting it on heals nothing.
    if (hp > hpMax) hp = hpMax;
}

// Experience needed to leave the given level, worked out in doubles from the level after it. For
// 2: n = 3 and nn = 9, so (3 - 1) * floor(14.5) = 28. For 10 it gives 39 * 70 = 2730.
int32_t Char::NextLevel(int32_t newLevel) {
    const double n = newLevel + 1.0;
    const double nn = n * n;
    return toInt((n + std::floor(0.33 * nn - n)) * std::floor(nn / 2 + 10));
}

// Raises the level by one and heals fully; at 85 it does nothing. It replaces nextlvl, so a caller
// paying with experience has to subtract the old value first. While loading, the sound, picture,
// invitation and talent point are left out, but achievements and heirlooms are still dealt with.
void Char::levelUp() {
    if (level >= 85) return;
    if (!mgr.loading) {
        mgr.smgr->Level();
        // lvlUp tracks a single picture, so one still showing has to go first or nothing would
        // remove it later.
        removeFromParent(lvlUp);
        lvlUp = mgr.platform.make("LevelUpAsset");
        lvlUp->alpha = 0.5;
        lvlUp->props["count"] = 0.0;
        if (mgr.mainScreenbg) mgr.mainScreenbg->addChild(lvlUp);
        // The level has not been raised yet, so the invitation appears on reaching 20.
        if (level == 19 && mgr.invitePanel) Main::show(*mgr.invitePanel);
    }
    level += 1;
    imgr->LevelHeirloom();
    if ((level % 10 == 0 && level <= 80) || level == 85) mgr.amgr->AddAch("Reach Level " + numText(level));
    nextlvl = NextLevel(level);
    UpdateStats();
    hp = hpMax;
    UpdateHP();
    // The level is already the new one here, so points start on reaching 10 and come to 76 by
    // level 85. A load gives none because the record carries its own tPoints.
    if (!mgr.loading && level > 9) tPoints = addSat(tPoints, 1);
}

void Char::ManageFlasks() {
    // No flask running: nothing to count, show or take away.
    if (expBuff <= 0 && powerBuff <= 0) return;
    struct Flask {
        // The references let one loop work on the character's own timers and icons.
        int32_t& timer;
        DisplayPtr& icon;
        const char* symbol;
        bool power;
    } flasks[] = {{expBuff, expBuffMC, "ExperienceFlaskAbilityAsset", false},
                  {powerBuff, powerBuffMC, "PowerFlaskAbilityAsset", true}};
    for (Flask& f : flasks) {
        if (f.timer > 0) {
            if (!f.icon) {
                // Shown on the first tick; that tick is not counted.
                f.icon = mgr.platform.make(f.symbol);
                f.icon->x = 564;
                f.icon->y = 564;
                f.icon->on(PointerType::Over, [this](const PointerEvent& e) { FlaskOver(e); });
                if (mgr.overlay) mgr.overlay->addChild(f.icon);
            } else {
                f.timer -= 1;
                // A full flask is 72000 ticks, 60 minutes at 1200 a minute. The cover grows as
                // time runs out: with 36000 left it is at 0.5.
                if (DisplayObject* cd = textOf(f.icon, "cd")) cd->scaleY = (72000.0 - f.timer) / 72000;
            }
        }
        // The flask ends when 1 is left, and the timer is then set to 0. That has to come before
        // UpdateStats, which would otherwise still find powerBuff above 0 and keep the 400.
        if (f.timer == 1 && f.icon) {
            removeFromParent(f.icon);
            f.icon = nullptr;
            f.timer = 0;
            if (f.power) UpdateStats();
        }
    }
}

void Char::AttackOver(const PointerEvent&) {
    std::string tip = "Basic Attack\nDamage: ";
    if (mclass == "Mage" || mclass == "Priest" || mclass == "Warlock") {
        // The same sum as a caster's attackDamage, without the Bolt Mastery share.
        tip += numText(std::ceil(intellect * 0.15 + 45));
    } else if (mclass == "Shaman") {
        tip += numText(baseDmg + 0.1 * intellect) + "-" + numText(baseDmg + varDmg + 0.1 * intellect);
    } else {
        // Widened to double before the addition, so that the sum cannot overflow.
        tip += numText(baseDmg) + "-" + numText(static_cast<double>(baseDmg) + varDmg);
    }
    // Turns ticks into seconds at 20 ticks a second: 43 shows as 2.15.
    tip += "\nSpeed:" + numText(std::floor(attackMaxCD * 5.0) / 100);
    setText(mgr.overlay, "motb", tip);
}

void Char::FlaskOver(const PointerEvent&) {
    std::string tip;
    if (expBuff > 0)
        tip = "Knowledge\nIncreases experience from kills by 10%\n" + numText(std::floor(expBuff / 1200.0)) +
              " minutes remaining";
    // With both flasks running this text replaces the one above. Minutes are rounded down, so the
    // last one shows as 0.
    if (powerBuff > 0)
        tip = "Power\nIncreases highest stat by 400\n" + numText(std::floor(powerBuff / 1200.0)) + " minutes remaining";
    if (!tip.empty()) setText(mgr.overlay, "motb", tip);
}

// ---- The tick, the attack, the kill and the death ----

void Char::Update() {
    // The drawing's parts are looked up by name once, on the first tick, and kept. An icon or
    // panel put in place later would not be noticed.
    if (!looked_) {
        looked_ = true;
        if (attack) cover_ = attack->child("cd");
        if (mgr.overlay) modePanel_ = mgr.overlay->child("modePanel");
        if (modePanel_) dtb_ = modePanel_->child("dtb");
    }

    ManageFlasks();
    if (stmgr) stmgr->Update();
    // The talents do not act against a duel opponent.
    if (tmgr && !targetIsDuel()) tmgr->Update();

    // Counted down before autoAttack runs below, so a cooldown of 1 reaches 0 and the blow falls
    // in this same tick.
    attackCD -= 1;
    // The spell cooldown is not held at 0; it only stops at the bottom of its range.
    if (spellCD > INT32_MIN) spellCD -= 1;
    if (const int32_t* v = ver.asInt(); !v || *v != 2) ver = Value(int32_t{2});
    if (attackCD < 0) attackCD = 0;
    if (cover_) cover_->scaleY = static_cast<double>(attackCD) / attackMaxCD;

    if (dtb_) {
        Zone* z = stmgr ? stmgr->zone : nullptr;
        if (z && z->inPos != 0 && modePanel_->visible) {
            dtb_->visible = true;
            std::string& t = dtb_->text;  // rewritten in place: no allocation once it has grown
            t.clear();
            appendInt(t, z->inPos);
            t += '/';
            appendInt(t, static_cast<int64_t>(z->instance.size()));
        } else {
            dtb_->visible = false;
        }
    }

    // These timers rest at 0. Which effect one of them times depends on the class: SWP2 and SWP3
    // are read for a Paladin's seals, SWP4 for Adrenaline Rush, SWP for Bloodlust, Rejuvinate and
    // `bubble`.
    if (SWP2 != 0) SWP2 -= 1;
    if (SWP3 != 0) SWP3 -= 1;
    if (SWP4 != 0) SWP4 -= 1;
    if (SWP != 0) {
        SWP -= 1;
        if (SWP == 0) bubble = 0;
        // Heals once a second, the last tick included: a timer set to 60 heals at 40, 20 and 0.
        // Each heal is 2% of intellect per level, rounded up, so 120 intellect at level 1 heals 3.
        if (SWP % 20 == 0) {
            if (Talent* t = learnt("Rejuvinate")) {
                const double h = std::ceil(intellect * 0.02 * t->level);
                hp = toInt(hp + h);
                if (hp > hpMax) hp = hpMax;
                UpdateHP();
                HitText("Heal", h);
            }
        }
    }

    if (lvlUp) {
        const double count = lvlUp->num("count") + 1;
        lvlUp->props["count"] = count;
        // The level-up picture stays for 40 ticks, two seconds.
        if (count >= 40) {
            removeFromParent(lvlUp);
            lvlUp = nullptr;
        }
    }
    if (mgr.amgr) mgr.amgr->PopupTick(*this);

    // The character strikes before the enemies act, so an enemy this blow takes out of the slots
    // is not updated this tick.
    autoAttack();

    // Each slot is read afresh: an enemy's attack can kill the character, whose death empties the slots. An
    // enemy holds itself for any tick in which it may lose its slot.
    for (std::size_t k = 0; k < enemies.size(); ++k)
        if (Enemy* e = enemies[k].get()) e->Update();
}

bool Char::targetIsDuel() const {
    // The target is nearly always the enemy in slot 0: known without taking a hold on it.
    const std::shared_ptr<Enemy>& first = enemies[0];
    // When neither pointer orders before the other, both share one control block: the target is
    // the enemy in slot 0, and no lock is needed.
    if (first && !tgt.owner_before(first) && !first.owner_before(tgt) && !tgt.expired()) return first->duel;
    std::shared_ptr<Unit> t = tgt.lock();
    return t && t->duel;
}

void Char::autoAttack() {
    // Nothing to do while the attack cools down, against an opponent of either kind.
    if (attackCD > 0) return;
    // Held for the attack: the blow can kill the target, and its slide or a death can empty the slot.
    std::shared_ptr<Unit> t = tgt.lock();
    // Both a missing target and a dead character leave the cooldown at 0, so the blow is ready as
    // soon as there is something to hit.
    if (!t || dead) return;
    if (t->duel) {
        if (attackCD <= 0) {
            mgr.smgr->Swing();
            // A duel blow ignores attackDamage and its talents. It is GetDPS spread around its
            // mean: 20 with a draw of 0.5 does 20 * 1 = 20, and with a draw of 0 it does 15. The
            // cooldown is a fixed 40 ticks, whatever the attack speed.
            const double r = mgr.platform.rnd();
            t->Damage(std::floor(GetDPS() * (0.75 + r * 0.5)));
            attackCD = 40;
        }
        return;
    }
    // A target already dying gets no blow, and the cooldown is not spent on it.
    if (attackCD > 0 || t->dead) return;
    const double d = attackDamage(*t);
    // Tested before Damage, which changes the target's hit points. The blow has to exceed full
    // health; matching it does not count.
    if (t->hp == t->hpMax && d > t->hp) mgr.amgr->AddAch("Kill something with 1 regular attack");
    t->Damage(d);
    if (SWP4 > 0) {
        // Shortens the wait by 5% per level, rounded up: 43 at level 2 is 38.7, so 39. Without the
        // talent the full cooldown applies even while the timer runs.
        Talent* ar = learnt("Adrenaline Rush");
        const double l = ar ? ar->level : 0;
        attackCD = toInt(std::ceil(attackMaxCD - attackMaxCD * 0.05 * l));
    } else {
        attackCD = attackMaxCD;
    }
}

// Works out one blow and also carries out its side effects: sounds, hit texts, talent cooldowns,
// splash damage and healing. It must therefore be called exactly once per blow, never just to show
// a figure. The common sum comes first, then the class adds to it or replaces it; the target
// itself is not hit here.
double Char::attackDamage(Unit& target) {
    SoundMgr& snd = *mgr.smgr;
    Talent* t = nullptr;

    // The draws: r for every class, even those whose damage replaces this sum; the critical draw r2 only
    // for a Warrior or Rogue who has learnt Critical Strike.
    const double g = (t = learnt("Agile Strikes")) ? std::ceil(agility * 0.005 * t->level) : 0;
    // For a draw from 0 up to but not including 1, the random part is a whole number from 0 to
    // varDmg, which matches the range AttackOver shows.
    double d = baseDmg + g + std::floor((varDmg + 1) * mgr.platform.rnd());
    if ((t = learnt("Courage"))) {
        // The third enemy's bonus builds on the second's. With 100 damage at level 1, the first
        // adds 8 and makes 108, and the second adds ceil(8.1) = 9 for 117.
        if (enemies[1]) d = d + std::ceil(d * 0.075 * t->level);
        if (enemies[2]) d = d + std::ceil(d * 0.075 * t->level);
    }

    if (mclass == "Warrior" || mclass == "Rogue") {
        snd.Swing();
        if ((t = learnt("Critical Strike"))) {
            const double r2 = mgr.platform.rnd();
            // One percent per talent level: at level 5 the draw has to be above 0.95.
            if (r2 > 1 - 0.01 * t->level) {
                snd.Crit();
                d = std::floor(d * 1.5);
                HitText("Crit", d);
            }
        }
        if ((t = learnt("Battle Stance")) && hp > hpMax / 2.0) d = d + std::floor(d * t->level * 0.015);
        Talent* cleave = learnt("Cleave");
        // Cleave goes before Heroic Strike, which is tried only when Cleave does not strike, so
        // one blow never uses both. The splash is a tenth of the blow per level and does not
        // reduce the main hit.
        if (cleave && cleave->CD <= 0 && enemies[1]) {
            cleave->CD = cleave->maxCD;
            const double a = std::ceil(d * cleave->level * 0.1);
            // Held by a copy because Damage can kill this enemy and empty its slot while the call
            // is still running.
            std::shared_ptr<Enemy> second = enemies[1];
            second->Damage(a);
            snd.Cleave();
            HitText("Cleave", a);
        } else if ((t = learnt("Heroic Strike")) && t->CD <= 0) {
            d = std::floor(d + strength * 0.05 * t->level);
            snd.HS();
            HitText("Heroic Strike", d);
            t->CD = t->maxCD;
        }
    } else if (mclass == "Mage" || mclass == "Priest" || mclass == "Warlock") {
        snd.Wand();
        const double b = (t = learnt("Bolt Mastery")) ? std::ceil(intellect * 0.03 * t->level) : 0;
        // Replaces the common sum, so neither the draw nor Agile Strikes or Courage counts for a
        // caster. With 101 intellect and no Bolt Mastery, 15.15 + 45 gives 61.
        d = std::ceil(intellect * 0.15 + 45 + b);
    } else if (mclass == "Druid") {
        // Works only on a target at half health or less. When Maul strikes as well it builds on
        // this damage, and its text replaces this one.
        if ((t = learnt("Blood Frenzy")) && target.hp <= target.hpMax / 2.0) {
            d = std::floor(d + strength * 0.03 * t->level);
            HitText("Blood Frenzy", d);
        }
        if ((t = learnt("Maul")) && t->CD <= 0) {
            d = std::floor(d + strength * 0.07 * t->level);
            snd.HS();
            HitText("Maul", d);
            t->CD = t->maxCD;
            snd.Maul();
        } else {
            snd.Swing();
        }
    } else if (mclass == "Paladin") {
        snd.Swing();
        if ((t = learnt("Blessing of Might"))) d = d + std::floor((intellect * 0.03 + strength * 0.015) * t->level);
        if ((t = learnt("Divine Storm")) && enemies[1]) {
            const double a = std::ceil(d * t->level * 0.075);
            std::shared_ptr<Enemy> second = enemies[1];
            second->Damage(a);
            // Slot 2 is read only after the second enemy was hit, so a slot emptied by that hit is
            // passed over.
            if (std::shared_ptr<Enemy> third = enemies[2]) third->Damage(a);
        }
        if (SWP2 > 0) {
            t = learnt("Seal of Righteousness");
            // The timer may run without the talent being learnt; the level then counts as 0 and
            // adds nothing.
            d = d + std::floor((intellect + strength) * 0.05 * (t ? t->level : 0));
            snd.HS();
            HitText("SoR", d);
        }
        if (SWP3 > 0) {
            t = learnt("Seal of Insight");
            hp = toInt(hp + std::floor((intellect + strength) * 0.07 * (t ? t->level : 0)));
            if (hp > hpMax) hp = hpMax;
            UpdateHP();
        }
    } else if (mclass == "Hunter") {
        if ((t = learnt("Trueshot"))) d = d + std::floor(d * t->level * 0.015);
        snd.Shot();
    } else if (mclass == "Shaman") {
        // Replaces the common sum with one that has its own draw, so a Shaman's blow takes two
        // draws and uses the second.
        d = ShamanAttack();
        snd.Swing();
    } else {
        snd.Swing();
    }
    return d;
}

// Base damage, a draw of its own and a tenth of the intellect, then the two talents. Bloodlust
// works only while SWP runs, which Kill sets to 60 ticks, three seconds. Flametongue is added
// after it and is not multiplied.
double Char::ShamanAttack() {
    double d = baseDmg + std::floor((varDmg + 1) * mgr.platform.rnd()) + std::ceil(0.1 * intellect);
    if (Talent* t = learnt("Bloodlust"); t && SWP > 0) {
        d = d + std::floor(d * 0.1 * t->level);
        HitText("Bloodlust", d);
    }
    if (Talent* t = learnt("Flametongue")) d = d + std::floor(intellect * 0.01 * t->level);
    return d;
}

// An average, without a draw, used for duel blows and the duel ID. Dividing attackMaxCD by 20
// turns ticks into seconds: base 15, spread 7 and 43 ticks give 18.5 / 2.15, about 8.6. The
// talents' weight is then multiplied by the class's main stat. An unknown class gives 0.
double Char::GetDPS() const {
    const double w = tmgr ? tmgr->GetDPS() : 0;
    auto melee = [this](double base) { return (base + varDmg / 2.0) / (attackMaxCD / 20.0); };
    if (mclass == "Rogue" || mclass == "Hunter") return melee(baseDmg) + w * agility;
    if (mclass == "Warrior" || mclass == "Druid" || mclass == "Paladin" || mclass == "Death Knight")
        return melee(baseDmg) + w * strength;
    if (mclass == "Mage" || mclass == "Priest" || mclass == "Warlock") return (intellect * 0.15 + 25) / 2.25 + w * intellect;
    if (mclass == "Shaman") return melee(baseDmg + 0.1 * intellect) + w * intellect;
    return 0;
}

// Pays out a kill in a fixed order: quest, dungeon, raid, experience with a possible level-up,
// loot or money, then stats and a save. The order of the random draws depends on it. The enemy
// must still be in a slot, so the same one cannot pay again once it has left.
void Char::Kill(Enemy& e) {
    // An enemy that has left the slots was dropped from the fight without a reward (the character's death
    // clears them inside an enemy's own attack, whose reflected damage may still finish it): it pays nothing.
    if (enemies[0].get() != &e && enemies[1].get() != &e && enemies[2].get() != &e) return;
    if (!stmgr) return;
    StateMgr& sm = *stmgr;
    Zone* z = sm.zone;
    const int32_t L = e.level;

    kills = addSat(kills, 1);

    if (std::shared_ptr<QuestInfo> q = sm.quest; q && !q->complete && q->mob && q->mob->name == e.type) {
        q->val += 1;
        // Kills past the goal do not count, so the bar and its text stop at the maximum.
        if (q->val > q->max) q->val = q->max;
        if (questBar && questBar->parent()) {
            Bar::SetFill(*questBar, static_cast<double>(q->val) / q->max);
            std::string title = "Kill ";
            appendInt(title, q->max);
            title += ' ';
            title += q->mob->name;
            Bar::SetText(*questBar, "toptb", title);
            std::string value;
            appendInt(value, q->val);
            value += '/';
            appendInt(value, q->max);
            Bar::SetText(*questBar, "valtb", value);
        }
    }

    if (e.elite && z) {
        z->inPos += 1;
        // Uses the position just raised, so later elites pay more: a heroic dungeon of four gives
        // 1 + 2 + 3 + 4 = 10 badges.
        if (z->heroic) hBadges += z->inPos;
        if (z->inPos >= static_cast<int32_t>(z->instance.size())) {
            // Back to the start, so that the dungeon can be run again.
            z->inPos = 0;
            mgr.amgr->AddAch("Complete The " + z->dname + " Dungeon");
            mgr.Save();
        }
        // The elite's money draw comes before every draw of a level-up below.
        cash = addSat(cash, toInt64(20.0 * L + std::floor(mgr.platform.rnd() * 5) * L));
    }

    if (z && z->raid && rmgr) {
        RaidMgr& rm = *rmgr;
        // Stage 0 is the trash before the first boss. Once trashMax kills are counted the raid
        // moves to stage 1; from there each boss beaten moves it on by one.
        if (rm.iraid == 0) {
            rm.trashCount += 1;
            if (rm.trashCount >= rm.trashMax) rm.iraid = 1;
        } else if (rm.infight && enemies[0].get() == &e && e.enrage) {
            // Only the fight's own boss, in slot 0, advances the raid; an add finished by a splash does not.
            mgr.amgr->AddAch("Defeat a raid boss");
            rm.RemoveRaidPanel();
            if (rm.iraid == 10) mgr.amgr->AddAch("Complete The Naxxramas Raid");
            // Called before the stage moves on, so it is given the number of the boss just beaten.
            rm.AddExp(rm.iraid);
            rm.iraid += 1;
        }
        // hPos mirrors the raid stage; Load reads it back from the record into iraid.
        hPos = rm.iraid;
    }

    // The bonuses are each a share of the enemy's experience, summed.
    const double x = e.xp;
    // Every share is taken from the plain x, so the bonuses do not compound. With x = 200, an
    // ascended slot adds 10 and a pullval of 3 adds 20, for 230 in all.
    double b = 0;
    if (Talent* t = learnt("Cunning")) b += std::ceil(x * 0.02 * t->level);
    if (mgr.amgr && mgr.amgr->CheckBonus(level)) b += x * 0.05;
    if (expBuff != 0) b += x * 0.1;
    if (mgr.asc > 0) b += x * 0.05;
    if (sm.pullval > 1) b += x * 0.05 * (sm.pullval - 1);
    if (imgr && imgr->RE && imgr->RE->heirloom) b += x * 0.05;

    // Counts each paid kill, even one too low to give experience.
    sm.kCalc += 1;
    // An enemy ten or more levels below pays no experience: at level 20, one of level 11 still
    // does and one of level 10 does not.
    if (level < L + 10) {
        this->xp = addSat(this->xp, toInt(x + b));
        sm.xpCalc += x + b;
    }
    if (this->xp >= nextlvl) {
        // Subtracted before levelUp, which replaces nextlvl; what is left carries over. A kill
        // gives one level at most. At level 85 levelUp changes nothing, and the bar just starts
        // again.
        this->xp -= nextlvl;
        levelUp();
        mgr.Save(true);
    }
    if (xpBar) {
        Bar::SetFill(*xpBar, static_cast<double>(this->xp) / nextlvl);
        // Cut to five characters and not rounded, so a third shows as 33.33% XP.
        Bar::SetText(*xpBar, "valtb", numText(100.0 * this->xp / nextlvl).substr(0, 5) + "% XP");
    }

    if (std::shared_ptr<Item> drop = e.drop) {
        const bool material = drop->IsMaterial();
        // Only rarities 0 to 4 have a loot flag; 4 and 5 are always taken.
        const bool flagged = drop->rarity >= 0 && drop->rarity <= 4 && sm.lootval[static_cast<std::size_t>(drop->rarity)];
        // The second bracket leaves materials behind while crafting is off, whatever their rarity.
        // With crafting on they are taken even when their rarity's flag is off. A drop left behind
        // is not paid for in money, since only an enemy without a drop pays that.
        if ((flagged || drop->rarity >= 4 || (sm.crafting && material)) && (sm.crafting || !material)) {
            drop->Activate(*this);
            imgr->AddItem(drop);
        }
    } else {
        // The money of an enemy without a drop: the kill's last draw.
        cash = addSat(cash, toInt64(5.0 * L + std::floor(mgr.platform.rnd() * 5) * L));
    }

    if (learnt("Bloodlust")) SWP = 60;
    // Needs strictly more than 30% of the hit points.
    if (Talent* t = learnt("Ghoul"); t && hp > 0.3 * hpMax) t->ghoul = true;

    imgr->UpdateItemDisplay();
    UpdateStats();
    mgr.Save();
}

// Gives two talents the chance to prevent the death before it is carried out. Each returns early
// and starts its cooldown, so a second death soon after gets past it.
void Char::Die() {
    if (Talent* t = learnt("Last Stand")) {
        const double h = std::ceil(hpMax * 0.03) * t->level;
        // The heal is added to whatever hp is, which may be below 0, and saves only if the result
        // is above 0. With 1000 maximum at level 3 it is 90: hp of -50 becomes 40, while -100 is
        // not saved and the talent stays ready.
        if (hp + h > 0 && t->CD <= 0) {
            t->CD = t->maxCD;
            hp = toInt(hp + h);
            UpdateHP();
            mgr.smgr->LastStand();
            return;
        }
    }
    if (Talent* t = learnt("Reincarnation"); t && t->CD <= 0) {
        t->CD = t->maxCD;
        // Sets hp outright, so unlike Last Stand it works however far below 0 the blow went.
        hp = toInt(std::ceil(hpMax * 0.03) * t->level);
        UpdateHP();
        mgr.smgr->LastStand();
        return;
    }
    if (rmgr && rmgr->infight) rmgr->RemoveRaidPanel();
    if (stmgr) stmgr->Die();
}

// An ally is a character whose race is in Main's araces list; any other race counts as the other
// side.
void Char::SetAlly() {
    ally = false;
    for (const std::string& r : mgr.araces)
        if (race == r) ally = true;
}

// Makes z the current zone: quests, picture, texts and dungeon position. SetAlly has to run first,
// since a zone of the opposing faction offers this character no quests.
void Char::SetZone(Zone& z) {
    SetAlly();
    if ((ally && z.faction == "Horde") || (!ally && z.faction == "Ally")) z.questNum = 0;
    if (DisplayPtr bg = mgr.mainScreenbg) {
        // The old picture is found through the holder's `img` entry, so that entry is erased with
        // it and set again only if the new zone has a picture.
        if (DisplayPtr old = bg->obj("img")) bg->removeChild(old);
        bg->props.erase("img");
        // Under the level-up picture, which shares the holder.
        if (z.bgImage) {
            bg->addChildAt(z.bgImage, 0);
            bg->props["img"] = z.bgImage;
        }
    }
    setText(mgr.overlay, "loctb", z.zname);
    if (DisplayPtr mp = mgr.overlay ? mgr.overlay->child("modePanel") : nullptr)
        setText(mp, "qtb", numText(z.questsComplete) + "/" + numText(z.questNum));
    // Kept as a plain pointer, so the zone has to exist for as long as it is the current one.
    if (stmgr) stmgr->zone = &z;
    // Entering a zone starts its dungeon from the beginning.
    z.inPos = 0;
    mgr.amgr->AddAch("Explore " + z.zname);
    hitCount = 0;
    mgr.Save();
}

// Grants the quest achievements of the opposing side's zones, whose quests SetZone takes away from
// this character. It relies on `ally` as SetAlly last set it.
void Char::FactionAch() {
    static const char* const horde[] = {"Mulgore", "Durotar", "Tirisfal Glades", "The Barrens", "Silverpine Forest"};
    static const char* const alliance[] = {"Teldrassil", "Goldshire", "Dun Morough", "Westfall", "Loch Modan",
                                           "Darkshore"};
    if (ally) {
        for (const char* n : horde) mgr.amgr->AddAch(std::string(n) + " Quests Complete");
    } else {
        for (const char* n : alliance) mgr.amgr->AddAch(std::string(n) + " Quests Complete");
    }
}

namespace {

// Reading a saved record. The record is outside input: a value of the wrong type reads as absent (a none
// value too), and a number for a whole-number field loses its fraction.
struct RecordReader {
    const Record& rec;

    const Value* present(const char* key) const {
        const Value* v = rec.find(key);
        return v && !v->isNone() ? v : nullptr;
    }
    std::string text(const char* key) const {
        const Value* v = present(key);
        const std::string* t = v ? v->asText() : nullptr;
        return t ? *t : std::string();
    }
    // Leaves `out` untouched on failure, so a caller's default stands. NaN and infinity count as
    // absent too.
    bool whole(const char* key, int32_t& out) const {
        const Value* v = present(key);
        double d;
        if (!v || !v->number(d) || !std::isfinite(d)) return false;
        out = toInt(d);
        return true;
    }
    int32_t wholeOr0(const char* key) const {
        int32_t v = 0;
        whole(key, v);
        return v;
    }
    bool real(const char* key, double& out) const {
        const Value* v = present(key);
        double d;
        if (!v || !v->number(d) || !std::isfinite(d)) return false;
        out = d;
        return true;
    }
    bool flag(const char* key, bool& out) const {
        const Value* v = present(key);
        const bool* b = v ? v->asBool() : nullptr;
        if (!b) return false;
        out = *b;
        return true;
    }
    Value get(const char* key) const {
        const Value* v = present(key);
        return v ? *v : Value();
    }
};

// Expects lo to be no higher than hi.
int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void logLoadError(const std::string& what) {
    debugLog(what);
    debugLog("LOAD ERROR");
}

}  // namespace

// Rebuilds a character from a record, for one made with an empty class and with `loading` set. The
// order matters: class, then levels, then talents, which the weights of worn items depend on, then
// gear. Only after that do the stats, zone, full health and leaderboard report follow. Fields that
// are missing or of the wrong type fall back to defaults instead of stopping the load.
void Char::Load(const Record& rec) {
    const RecordReader r{rec};

    mname = r.text("mname");
    mclass = r.text("mclass");
    // Done before InitClass, so that there is a setup to build talents and an icon from.
    if (!setupOf(mclass)) mclass = "Rogue";
    race = r.text("race");
    gender = r.text("gender");
    tPoints = r.wholeOr0("tPoints");
    ver = Value(mgr.masterVer);

    deaths = r.wholeOr0("deaths");
    kills = r.wholeOr0("kills");
    rests = r.wholeOr0("rests");
    hit = r.wholeOr0("hit");
    taken = r.wholeOr0("taken");
    dwon = r.wholeOr0("dwon");
    dlost = r.wholeOr0("dlost");
    lastDuel = r.text("lastDuel");
    gold = r.wholeOr0("gold");

    // A record without a usable value counts as 99 days, 8,553,600 seconds.
    played = 99.0 * 24 * 60 * 60;
    r.real("played", played);
    // A crafting level starts at 5 and rises only while below the character's level, at most 85.
    if (int32_t v; r.whole("craftLevel", v)) craftLevel = clampTo(v, 5, 85);
    extrainventory = clampTo(r.wholeOr0("extrainventory"), 0, 6);
    mountlevel = clampTo(r.wholeOr0("mountlevel"), 0, 4);
    cash = r.wholeOr0("cash");
    hReset.reset();
    if (const Value* v = r.present("hReset"); v && v->asDate() && std::isfinite(v->asDate()->ms)) hReset = *v->asDate();
    hPos = clampTo(r.wholeOr0("hPos"), 0, 11);
    rmgr->iraid = hPos;
    if (int32_t v; r.whole("raidLevel", v)) rmgr->raidLevel = clampTo(v, 1, 10);
    // Raid experience stays below the next raid level's need; only at the highest level does it keep growing.
    if (int32_t v; r.whole("raidExp", v)) {
        // Needs raidLevel to have been read first. A level below 10 picks its own entry of
        // expVals, and one less than that need is the most the experience may be.
        const int32_t most =
            rmgr->raidLevel < 10 ? rmgr->expVals[static_cast<std::size_t>(rmgr->raidLevel)] - 1 : INT32_MAX;
        rmgr->raidExp = clampTo(v, 0, most);
    }
    hBadges = 0;
    r.real("hBadges2", hBadges);

    InitClass();

    // The level replay: every level-up of the way, silent, giving no points while the load runs.
    int32_t target = 1;
    // A missing level leaves 1, which replays nothing; level 85 takes 84 level-ups. The replay
    // goes through levelUp so that stats, nextlvl, heirlooms and achievements end up as in play.
    r.whole("level", target);
    target = clampTo(target, 1, 85);
    mgr.smgr->mute = true;
    for (int32_t k = 1; k < target; ++k) levelUp();
    // Sound goes back on first, so a record without a `mute` flag leaves it on.
    mgr.smgr->mute = false;
    r.flag("mute", mgr.smgr->mute);

    // Read after the replay, because the bar divides by the nextlvl that the last level-up set.
    xp = r.wholeOr0("xp");
    if (xpBar) {
        Bar::SetFill(*xpBar, static_cast<double>(xp) / nextlvl);
        Bar::SetText(*xpBar, "valtb", numText(100.0 * xp / nextlvl).substr(0, 5) + "% XP");
    }

    // Talents, each worn item, the bank and the bag each have their own try block, so a damaged
    // part is logged and the rest still loads.
    try {
        tmgr->LoadTalents(r.get("cTalents"), r.get("nTalents"));
    } catch (const std::exception& e) {
        logLoadError(e.what());
    }

    for (const char* key : {"RE", "LE", "BE"}) {
        const Value* v = r.present(key);
        if (!v) continue;
        try {
            // The hands are forced on, so that an axe or a shiv stays worn without its talent.
            imgr->LoadEquipped(*v, std::string(key) != "BE");
        } catch (const std::exception& e) {
            logLoadError(e.what());
        }
    }
    if (const Value* v = r.present("bItems")) {
        try {
            imgr->LoadBank(*v);
        } catch (const std::exception& e) {
            logLoadError(e.what());
        }
    }
    if (const Value* v = r.present("cItems")) {
        try {
            imgr->LoadItems(*v);
        } catch (const std::exception& e) {
            logLoadError(e.what());
        }
    }

    // Has to follow the talents and gear; hp is then filled to the final maximum further down.
    UpdateStats();
    imgr->UpdateItemDisplay();

    int32_t zoneNum = 0;
    // A missing or out-of-range number means zone 0. The list's size is tested as well, so a
    // shorter list sets no zone.
    if (!r.whole("zoneNum", zoneNum) || zoneNum < 0 || zoneNum > 34) zoneNum = 0;
    if (static_cast<std::size_t>(zoneNum) < mgr.zmgr->zones.size()) SetZone(*mgr.zmgr->zones[static_cast<std::size_t>(zoneNum)]);

    hp = hpMax;
    UpdateHP();

    // Sent only now, as the duel ID in it is made from the final damage and hit points.
    LeaderboardReport();

    if (const Value* v = r.present("lootval"); v && v->isArray()) {
        const Array& a = *v->array();
        // A shorter saved list, or an entry that is not a flag, leaves the present setting in that
        // place; extra entries are ignored.
        for (std::size_t i = 0; i < a.size() && i < stmgr->lootval.size(); ++i)
            if (const bool* b = a[i].asBool()) stmgr->lootval[i] = *b;
    }
    if (int32_t v; r.whole("pullval", v)) stmgr->pullval = clampTo(v, 1, 3);
    // The settings sliders' ranges: the rest threshold is a share of the hit points; the wait is half the
    // height of a press on its slider, and no press on the stage lies lower than the stage is high.
    if (double v; r.real("restval", v)) stmgr->restval = std::clamp(v, 0.0, 1.0);
    if (double v; r.real("waitval", v)) stmgr->waitval = std::clamp(v, 0.0, Stage::Height / 2);
}

// Pays for a won duel by the character's own level, not the opponent's: level 10 gives 3 * 60 =
// 180 experience and 2000 cash. As in Kill, the cost of a level is taken off before levelUp.
// Nothing is saved here, so that is left to the caller.
void Char::Win(Unit& beaten) {
    lastDuel = beaten.mname;
    const double L = level;
    xp = addSat(xp, toInt(3 * std::floor(L * L / 2 + 10)));
    cash = addSat(cash, toInt(200 * L));
    dwon = addSat(dwon, 1);
    if (xp >= nextlvl) {
        xp -= nextlvl;
        levelUp();
    }
    if (xpBar) {
        Bar::SetFill(*xpBar, static_cast<double>(xp) / nextlvl);
        Bar::SetText(*xpBar, "valtb", numText(100.0 * xp / nextlvl).substr(0, 5) + "% XP");
    }
    UpdateStats();
}

// Uses the maximum, not the present hit points, so wounds do not show in the ID.
std::string Char::CreateDuelID() { return Duel::MakeID(level, GetDPS(), hpMax, mname); }

void Char::LeaderboardReport() {
    try {
        std::string id = CreateDuelID();
        // An ID holding either character is replaced as a whole by a fixed text; the name itself
        // still goes out in its own field.
        if (id.find_first_of("%=") != std::string::npos) id = "NameHasInvalidCharacters";
        const std::string path = "/Tolvaren/HighScore3.php?" + buildQuery({{"name", mname},
                                                                           {"score", numText(level)},
                                                                           {"race", race},
                                                                           {"class", mclass},
                                                                           {"gender", gender},
                                                                           {"id", id},
                                                                           {"version", "4"}});
        sendOrLog(mgr.platform.http(), mgr.platform.leaderboard, path);
    } catch (const std::exception& e) {
        // Fire and forget: whatever becomes of the report, the load goes on.
        debugLog(std::string("Leaderboard report failed: ") + e.what());
    }
}

}  // namespace tv
