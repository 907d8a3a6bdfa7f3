#pragma once
// A started game with the zone table built, and a player character with its managers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "character/Char.h"
#include "character/Enemy.h"
#include "character/StateMgr.h"
#include "platform/Headless.h"
#include "shell/Main.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/MobInfo.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

namespace tvtest {

struct World : ::testing::Test {
    tv::HeadlessPlatform p;
    tv::Main game{p};

    void SetUp() override {
        p.finishLoading();
        game.zmgr->InitZones();
        // What starting a game puts on the main screen before the character is made.
        game.mainScreenbg = p.make("GoldshireAsset");
        game.mainScreen->addChild(game.mainScreenbg);
        game.overlay = p.make("OverlayAsset");
        game.overlay->name = "overlay";
        game.mainScreen->addChild(game.overlay);
        tv::Main::show(*game.mainScreen);
    }

    // A new character of a class, put in play.
    tv::Char& newChar(const std::string& mclass, bool loaded = false, const std::string& race = "Human") {
        game.player = std::make_shared<tv::Char>("Aria", race, mclass, "Female", game, loaded);
        return *game.player;
    }

    tv::Zone& zone(const std::string& name) {
        for (auto& z : game.zmgr->zones)
            if (z->zname == name) return *z;
        throw std::runtime_error("no zone " + name);
    }

    // The player in play: a new Rogue unless another was made.
    tv::Char& player() {
        if (!game.player) newChar("Rogue");
        return *game.player;
    }

    // Gives the player a talent at a level (a level of 0 leaves it unlearnt).
    tv::Talent& learn(const std::string& name, int level) {
        tv::Char& c = player();
        if (tv::Talent* t = c.tmgr->CheckTalent(name)) {
            t->level = level;
            return *t;
        }
        auto t = std::make_shared<tv::Talent>(game, c);
        t->tname = name;
        t->level = level;
        c.tmgr->talents.push_back(t);
        return *t;
    }

    std::shared_ptr<tv::Talent> talentPtr(const std::string& name) {
        for (auto& t : player().tmgr->talents)
            if (t->tname == name) return t;
        return nullptr;
    }

    // An enemy of a level in a slot, its target the player.
    std::shared_ptr<tv::Enemy> enemy(int level, int slot = 0, const std::string& name = "Wolf") {
        tv::MobInfo rec{name, "Wolf Pelt", static_cast<double>(level)};
        auto e = std::make_shared<tv::Enemy>(rec, slot, game);
        e->tgt = game.player;
        return e;
    }

    // Scripts d / 10 so that floor(10 * r) is d.
    static double pick(int index, int of) { return (index + 0.5) / of; }
};

}  // namespace tvtest
