#include "character/Char.h"

#include <cmath>

#include "character/Bar.h"
#include "character/Enemy.h"
#include "character/RaidMgr.h"
#include "character/StateMgr.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"

#include "character/Item.h"
#include "character/ItemMgr.h"

namespace tv {
namespace {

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

const ClassSetup* setupOf(const std::string& mclass) {
    for (const auto& c : classes)
        if (mclass == c.mclass) return &c;
    return nullptr;
}

// A named text of a panel or box, when the drawing has it.
DisplayObject* textOf(const DisplayPtr& box, const char* name) {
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

    stmgr = std::make_unique<StateMgr>(mgr, *this);
    tmgr = std::make_unique<TalentMgr>(mgr, *this);
    imgr = std::make_unique<ItemMgr>(*this);
    rmgr = std::make_unique<RaidMgr>(mgr, *this);

    // A character about to be loaded has no class yet: its load builds the talents and the icon.
    if (const ClassSetup* setup = setupOf(mclass)) {
        (tmgr.get()->*(setup->builder))();
        attack = mgr.platform.make(setup->icon);
        attack->x = 4;
        attack->y = 564;
        attack->on(PointerType::Over, [this](const PointerEvent& e) { AttackOver(e); });
        if (mgr.overlay) mgr.overlay->addChild(attack);
    }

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
    nextlvl = 20;
    baseDmg = toInt(strength);
    varDmg = toInt(agility / 2);
    UpdateStats();

    // The panels the character keeps on the overlay, each hidden at once. Their buttons are answered by the
    // operations of the panels' owners, which wire them.
    struct PanelDef {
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

    // The gift of a player whose slot has ascended: an heirloom of the class, made for the character's level.
    if (!loaded && mgr.asc > 0) {
        if (const ClassSetup* setup = setupOf(mclass)) {
            auto gift = std::make_shared<Item>(mgr);
            gift->Init(setup->heirloom, 0, 1);
            gift->heirloom = true;
            imgr->AddItem(gift);
            gift->Activate(*this);
            imgr->UpdateItemDisplay();
        }
    }
}

Char::~Char() = default;

Talent* Char::learnt(std::string_view name) const {
    if (!tmgr) return nullptr;
    Talent* t = tmgr->CheckTalent(name);
    return t && t->level > 0 ? t : nullptr;
}

void Char::HitText(const std::string& name, double amount) {
    DisplayPtr hb = mgr.overlay ? mgr.overlay->child("hb") : nullptr;
    if (!hb) return;
    setText(hb, "damtb", name + " " + numText(amount) + "!");
    hb->visible = true;
    if (stmgr) stmgr->hitDisplay = 0;
}

double Char::ShamanAttack() {
    double d = baseDmg + std::floor((varDmg + 1.0) * mgr.platform.rnd()) + std::ceil(0.1 * intellect);
    if (Talent* t = learnt("Bloodlust"); t && SWP > 0) {
        d += std::floor(d * 0.1 * t->level);
        HitText("Bloodlust", d);
    }
    if (Talent* t = learnt("Flametongue")) d += std::floor(intellect * 0.01 * t->level);
    return d;
}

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
        attackMaxCD = toInt(70 * (s + 0.25 * agility) / (s + agility));
    }
    if (Talent* t = learnt("Rapidfire")) attackMaxCD = toInt(attackMaxCD - std::ceil(attackMaxCD * 0.017 * t->level));
    if (Talent* t = learnt("Icy Talons")) attackMaxCD = toInt(attackMaxCD - std::ceil(attackMaxCD * 0.017 * t->level));

    baseDmg = mclass == "Death Knight" ? toInt(strength / 2) : toInt(strength);
    varDmg = toInt(agility / 2);

    if (DisplayPtr money = mgr.overlay ? mgr.overlay->child("money") : nullptr) {
        setText(money, "c", numText(cash % 100));
        setText(money, "s", numText((cash / 100) % 100));
        setText(money, "g", numText(cash / 10000));
        setText(money, "b", numText(hBadges));
    }

    if (hpBar) Bar::SetText(*hpBar, "toptb", mname);
    setText(mgr.talentPanel, "ptb", numText(tPoints));
    UpdateHP();
}

void Char::SetCoreStats() {
    const bool dk = mclass == "Death Knight";
    agility = 15;
    strength = dk ? 40 : 15;
    intellect = 15;
    for (int32_t k = 1; k <= level - 1; ++k) {
        const bool even = k % 2 == 0;
        if (mclass == "Rogue") {
            strength += 1;
            if (even && k < 45) strength += 1;
            agility += 2;
        } else if (mclass == "Warrior" || dk) {
            strength += 2;
            if (!even) agility += 1;
        } else if (mclass == "Mage" || mclass == "Priest" || mclass == "Warlock") {
            intellect += 2;
        } else if (mclass == "Druid") {
            strength += 1;
            agility += 1;
            if (even)
                agility += 1;
            else
                strength += 1;
            intellect += 2;
        } else if (mclass == "Paladin") {
            strength += 1;
            if (even)
                intellect += 1;
            else
                strength += 1;
            if (k % 5 != 0) intellect += 1;
        } else if (mclass == "Hunter") {
            strength += 1;
            agility += 1;
            if (k % 3 == 0)
                strength += 1;
            else
                agility += 1;
        } else if (mclass == "Shaman") {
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

    auto levelOf = [this](const char* name) -> double {
        Talent* t = learnt(name);
        return t ? t->level : 0;
    };
    const double m = 0.04 * levelOf("Master Shape Shifter");
    const double a = levelOf("Mental Agility") / 10;
    // Mental Agility turns an item's agility into intellect and back, each only when the item gives it.
    auto agilityShare = [&](const Item& it, double w) {
        if (a <= 0) return;
        if (it.agility * w > 0) intellect += std::floor(it.agility * a);
        if (it.intellect * w > 0) agility += std::floor(it.intellect * a);
    };

    if (const std::shared_ptr<Item>& it = imgr->RE) {
        const double w = it->type == "axe" ? levelOf("Heavy Weapons") / 10 : 1;
        hpMax = toInt(hpMax + it->hp * w);
        agility += it->agility * w;
        strength += it->strength * w;
        intellect += it->intellect * w;
        if (m > 0) {
            if (it->strength * w > 0) {
                agility += it->strength * m;
                intellect += it->strength * m;
            }
            if (it->agility * w > 0) {
                strength += it->agility * m;
                intellect += it->agility * m;
            }
            if (it->intellect * w > 0) {
                agility += it->intellect * m;
                strength += it->intellect * m;
            }
        }
        agilityShare(*it, w);
    }
    if (const std::shared_ptr<Item>& it = imgr->LE) {
        const double w = it->type == "shiv" ? levelOf("Dual Wield") / 10 : 1;
        const double sh = levelOf("Shield Expertise") * 0.01 * it->hp;
        hpMax = toInt(hpMax + it->hp);
        agility += it->agility * w + sh;
        strength += it->strength * w + sh;
        intellect += it->intellect * w + sh;
        if (m > 0) {
            if (it->strength > 0) {
                agility += it->strength * m;
                intellect += it->strength * m;
            }
            if (it->agility * w > 0) {
                strength += it->agility * m;
                intellect += it->agility * m;
            }
            if (it->intellect > 0) {
                agility += it->intellect * m;
                strength += it->intellect * m;
            }
        }
        agilityShare(*it, w);
    }
    if (const std::shared_ptr<Item>& it = imgr->BE) {
        const double w = 1 + 0.015 * levelOf("Armor Expert");
        hpMax = toInt(hpMax + it->hp * w);
        agility += it->agility * w;
        strength += it->strength * w;
        intellect += it->intellect * w;
        if (m > 0) {
            if (it->strength > 0) {
                agility += it->strength * m;
                intellect += it->strength * m;
            }
            if (it->agility > 0) {
                strength += it->agility * m;
                intellect += it->agility * m;
            }
            if (it->intellect > 0) {
                agility += it->intellect * m;
                strength += it->intellect * m;
            }
        }
        agilityShare(*it, w);
    }

    if (powerBuff > 0) {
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

    agility = std::floor(agility);
    strength = std::floor(strength);
    intellect = std::floor(intellect);
    if (hp > hpMax) hp = hpMax;
}

int32_t Char::NextLevel(int32_t newLevel) {
    const double n = newLevel + 1.0;
    const double nn = n * n;
    return toInt((n + std::floor(0.33 * nn - n)) * std::floor(nn / 2 + 10));
}

void Char::levelUp() {
    if (level >= 85) return;
    if (!mgr.loading) {
        mgr.smgr->Level();
        removeFromParent(lvlUp);
        lvlUp = mgr.platform.make("LevelUpAsset");
        lvlUp->alpha = 0.5;
        lvlUp->props["count"] = 0.0;
        if (mgr.mainScreenbg) mgr.mainScreenbg->addChild(lvlUp);
        if (level == 19 && mgr.invitePanel) Main::show(*mgr.invitePanel);
    }
    level += 1;
    imgr->LevelHeirloom();
    if ((level % 10 == 0 && level <= 80) || level == 85) mgr.amgr->AddAch("Reach Level " + numText(level));
    nextlvl = NextLevel(level);
    UpdateStats();
    hp = hpMax;
    UpdateHP();
    if (!mgr.loading && level > 9) tPoints = addSat(tPoints, 1);
}

void Char::ManageFlasks() {
    struct Flask {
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
                if (DisplayObject* cd = textOf(f.icon, "cd")) cd->scaleY = (72000.0 - f.timer) / 72000;
            }
        }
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
        tip += numText(std::ceil(intellect * 0.15 + 45));
    } else if (mclass == "Shaman") {
        tip += numText(baseDmg + 0.1 * intellect) + "-" + numText(baseDmg + varDmg + 0.1 * intellect);
    } else {
        tip += numText(baseDmg) + "-" + numText(static_cast<double>(baseDmg) + varDmg);
    }
    tip += "\nSpeed:" + numText(std::floor(attackMaxCD * 5.0) / 100);
    setText(mgr.overlay, "motb", tip);
}

void Char::FlaskOver(const PointerEvent&) {
    std::string tip;
    if (expBuff > 0)
        tip = "Knowledge\nIncreases experience from kills by 10%\n" + numText(std::floor(expBuff / 1200.0)) +
              " minutes remaining";
    if (powerBuff > 0)
        tip = "Power\nIncreases highest stat by 400\n" + numText(std::floor(powerBuff / 1200.0)) + " minutes remaining";
    if (!tip.empty()) setText(mgr.overlay, "motb", tip);
}

}  // namespace tv
