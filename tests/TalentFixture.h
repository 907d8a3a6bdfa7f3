#pragma once
// A started game with a character of a class and its real talent trees, enemies put into its slots, and
// the talents' part of the character's tick.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WorldFixture.h"
#include "character/Bar.h"

namespace tvtest {

struct TalentRules : World {
    tv::Char& c() { return *game.player; }
    tv::TalentMgr& tm() { return *game.player->tmgr; }

    // A new character of the class; its stats are the class's at level 1 until a test sets them.
    tv::Char& make(const std::string& mclass) { return newChar(mclass); }

    tv::Talent& t(const std::string& name) {
        tv::Talent* found = tm().CheckTalent(name);
        if (!found) throw std::runtime_error("no talent " + name);
        return *found;
    }
    std::shared_ptr<tv::Talent> ptr(const std::string& name) { return talentPtr(name); }

    // Spends points on a talent through the spending rule, with the tier rule waived as a load does.
    tv::Talent& spend(const std::string& name, int points) {
        tv::Talent& talent = t(name);
        const bool was = game.loading;
        game.loading = true;
        c().tPoints += points;
        for (int i = 0; i < points; ++i) talent.AddTalent();
        game.loading = was;
        return talent;
    }
    // Spends points and sets the stats the abilities read (spending refreshes the stats from the level).
    void stats(double strength, double agility, double intellect) {
        c().strength = strength;
        c().agility = agility;
        c().intellect = intellect;
    }

    // The talents' part of one character tick: the talents, then the spell cooldown's count-down.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            tm().Update();
            c().spellCD -= 1;
        }
    }

    // An enemy with the given hit points in a slot; slot 0 is also the target.
    std::shared_ptr<tv::Enemy> foe(int slot, int hp = 1000000, int level = 20) {
        auto e = enemy(level, slot);
        e->hp = e->hpMax = hp;
        c().enemies[static_cast<std::size_t>(slot)] = e;
        if (slot == 0) c().tgt = e;
        return e;
    }
    int lost(const tv::Enemy& e) const { return e.hpMax - e.hp; }

    // One ability against a lone target: its points, the stats it reads, the target's hit points, and what
    // the ability must do when it is ready with the gate open.
    struct Blow {
        const char* talent;
        int level;
        double strength, agility, intellect;
        int targetMax, targetHp;
        int dealt;          // taken by the target
        int cooldown;       // CD after acting
        const char* text;   // the hit text, or "" for none
        const char* sound;  // the sound played, or "" for none
    };
    void check(const std::string& mclass, const Blow& k) {
        make(mclass);
        tv::Talent& talent = spend(k.talent, k.level);
        stats(k.strength, k.agility, k.intellect);
        auto e = foe(0, k.targetMax);
        e->hp = k.targetHp;
        p.at("mainScreen/overlay/hb/damtb").text.clear();
        const int sounds = *k.sound ? p.sounds.count(k.sound) : 0;
        talent.CD = 1;
        c().spellCD = 0;
        tick();
        EXPECT_EQ(k.targetHp - e->hp, k.dealt) << k.talent;
        EXPECT_EQ(talent.CD, k.cooldown) << k.talent;
        EXPECT_EQ(hitText(), k.text) << k.talent;
        if (*k.sound) {
            EXPECT_EQ(p.sounds.count(k.sound), sounds + 1) << k.talent;
        }
    }

    std::string hitText() { return p.at("mainScreen/overlay/hb/damtb").text; }
    std::string tip() { return p.at("mainScreen/overlay/motb").text; }
    tv::DisplayObject& slot(int n) { return p.at("mainScreen/overlay/talentPanel/t" + std::to_string(n)); }
    bool covered(int n) { return slot(n).obj("cover") != nullptr; }
    bool onBar(tv::Talent& talent) { return talent.ability && talent.ability->parent() == game.overlay.get(); }
};

}  // namespace tvtest
