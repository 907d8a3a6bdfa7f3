#pragma once
// A started game with the achievement catalogue built and a character standing in a zone, with helpers to
// engage enemies and to script one attack.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "WorldFixture.h"
#include "character/Bar.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/RaidMgr.h"
#include "world/AchMgr.h"
#include "world/QuestInfo.h"

namespace tvtest {

struct Play : World {
    void SetUp() override {
        World::SetUp();
        game.amgr->Init();
        // Display frame 1: no extra-enemy roll unless a test asks for a frame that rolls.
        game.frames = 1;
    }

    // A new character of a class that has entered a zone.
    tv::Char& hero(const std::string& mclass, const std::string& zoneName = "Goldshire",
                   const std::string& race = "Human") {
        tv::Char& c = newChar(mclass, false, race);
        c.SetZone(zone(zoneName));
        return c;
    }

    // Levels a character up as a load would: silently, without talent points.
    void raise(tv::Char& c, int level) {
        const bool was = game.loading;
        game.loading = true;
        while (c.level < level) c.levelUp();
        game.loading = was;
    }

    // An enemy engaged in a slot (slot 0 becomes the target), without a drop, with the hit points given and
    // an attack that does not come during the test.
    std::shared_ptr<tv::Enemy> foe(int level, int slot = 0, int hp = 100000, const std::string& name = "Wolf") {
        tv::Char& c = player();
        auto e = enemy(level, slot, name);
        e->drop = nullptr;
        if (hp > 0) e->hp = e->hpMax = hp;
        e->attackCD = e->attackMaxCD = 1000000;
        c.enemies[static_cast<std::size_t>(slot)] = e;
        if (slot == 0) c.tgt = e;
        return e;
    }

    // One tick with the character's attack due and the draws scripted; every draw is used. Returns the
    // damage the target took.
    int strike(tv::Char& c, std::initializer_list<double> draws) {
        std::shared_ptr<tv::Enemy> t = c.enemies[0];
        const int before = t->hp;
        c.attackCD = 1;
        p.rnd.script(draws);
        c.Update();
        EXPECT_EQ(p.rnd.pending(), 0u) << "draws left over";
        return before - t->hp;
    }

    bool got(const std::string& key) {
        tv::Achievement* a = game.amgr->Find(key);
        return a && a->done;
    }

    std::string hitText() { return p.at("mainScreen/overlay/hb/damtb").text; }
    bool hitShown() { return p.at("mainScreen/overlay/hb").visible; }

    // The bars on the main screen made from a fill symbol.
    int barsOf(const std::string& fill) {
        int n = 0;
        for (const auto& k : game.mainScreen->children())
            if (auto f = k->obj("val"); f && f->symbol == fill) ++n;
        return n;
    }

    std::shared_ptr<tv::Item> trash(const std::string& name, int level) { return item(name, level, 0); }

    // An item of the catalogue (trash or a material at rarity 0), made before any scripted draw.
    std::shared_ptr<tv::Item> item(const std::string& type, int level, int rarity) {
        auto it = std::make_shared<tv::Item>(game);
        it->Init(type, level, rarity);
        return it;
    }

    // The same, owned and carried in the inventory.
    std::shared_ptr<tv::Item> carry(const std::string& type, int level, int rarity, int count = 1) {
        tv::Char& c = player();
        auto it = item(type, level, rarity);
        it->Activate(c);
        it->count = count;
        c.imgr->AddItem(it);
        c.imgr->UpdateItemDisplay();
        return it;
    }

    bool carried(const std::shared_ptr<tv::Item>& it) {
        for (const auto& k : player().imgr->itemList)
            if (k == it) return true;
        return false;
    }
};

}  // namespace tvtest
