#pragma once
// A game in play, steered from the overlay: the zone table and the achievements built, a character in Goldshire, the overlay wired.
#include <gtest/gtest.h>

#include <string>

#include "WorldFixture.h"
#include "platform/Value.h"
#include "world/AchMgr.h"

namespace tvtest {

struct Steer : World {
    static constexpr const char* Overlay = "mainScreen/overlay/";

    void SetUp() override {
        World::SetUp();
        game.amgr->Init();
        game.amgr->LoadAchs(tv::Value());
        game.slot = 1;
        player().SetZone(zone("Goldshire"));
        p.clk.ms = 1000;
        game.Init();
    }

    tv::StateMgr& st() { return *player().stmgr; }
    tv::DisplayObject& ov(const std::string& path) { return p.at(std::string(Overlay) + path); }
    std::string tip() { return ov("motb").text; }
    bool press(const std::string& path) { return p.release(std::string(Overlay) + path); }
    bool hover(const std::string& path) { return p.hover(std::string(Overlay) + path); }

    // The state machine's steps that run in Idle mode in a trip or a journey, n times.
    void tripTicks(int n) {
        for (int i = 0; i < n; ++i) st().UpdateMarket();
    }
    void travelTicks(int n) {
        for (int i = 0; i < n; ++i) st().UpdateTravel();
    }
    // A character lying dead as a ghost.
    void die() {
        player().dead = true;
        player().hp = 0;
        st().mstate = "dead";
    }
};

}  // namespace tvtest
