// The sound cues and the mute switch.
#include <gtest/gtest.h>

#include "platform/Headless.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"

using namespace tv;

namespace {
struct Sounds : ::testing::Test {
    // Must be declared before game, which is constructed from it and destroyed before it.
    HeadlessPlatform p;
    Main game{p};
    SoundMgr& s() { return *game.smgr; }
    void SetUp() override {
        p.finishLoading();
        p.frames(1);  // the intro sounds are made
    }
};
}  // namespace

TEST_F(Sounds, EachCuePlaysItsSymbolAtItsVolume) {
    // Pairs each method with its expected symbol and volume. Volumes are compared exactly, without
    // a tolerance.
    struct Cue { void (SoundMgr::*cue)(); const char* symbol; double volume; } cues[] = {
        {&SoundMgr::Swing, "StabAsset", 0.1},        {&SoundMgr::Level, "LevelSoundAsset", 1},
        {&SoundMgr::Execute, "ExecuteSound", 0.6},   {&SoundMgr::HammerOfWrath, "HammerOfWrathSound", 0.1},
        {&SoundMgr::ManaShield, "ManaShieldSound", 0.1}, {&SoundMgr::Crit, "CritSound", 0.8},
        {&SoundMgr::IL, "ILSound", 0.2},             {&SoundMgr::Pounce, "PounceSound", 0.1},
        {&SoundMgr::Yselt, "YseltSound", 0.5},       {&SoundMgr::Intro, "IntroSound", 1},
    };
    for (auto c : cues) {
        // Drops the previous cue's play, so that entry 0 below belongs to this cue.
        p.sounds.plays.clear();
        (s().*c.cue)();
        ASSERT_EQ(p.sounds.plays.size(), 1u) << c.symbol;
        EXPECT_EQ(p.sounds.plays[0].symbol, c.symbol);
        EXPECT_EQ(p.sounds.plays[0].volume, c.volume) << c.symbol;
    }
    EXPECT_EQ(p.sounds.made.size(), 48u);
}

TEST_F(Sounds, MuteSilencesEveryCueButIntroStopStillStopsMusic) {
    // Played before muting, so that there is music for IntroStop to stop later. The clear below
    // removes this play from the record, leaving only what the muted cues do.
    s().Intro();
    s().mute = true;
    p.sounds.plays.clear();
    s().Swing();
    s().Crit();
    s().Intro();
    s().Level();
    EXPECT_TRUE(p.sounds.plays.empty());
    s().IntroStop();
    ASSERT_EQ(p.sounds.stopped.size(), 1u);
    EXPECT_EQ(p.sounds.stopped[0], "IntroSound");
    EXPECT_TRUE(s().introch);  // stays set after the stop
}

// Without an earlier Intro, the stop must neither reach the platform nor set introch.
TEST_F(Sounds, IntroStopBeforeAnyIntroDoesNothing) {
    s().IntroStop();
    EXPECT_TRUE(p.sounds.stopped.empty());
    EXPECT_FALSE(s().introch);
}

// No frame runs between the calls, so a repeated cue must not be merged with the first: two Crit
// calls give a count of 2.
TEST_F(Sounds, TwoCuesInOneTickBothPlay) {
    s().Crit();
    s().Crit();
    s().SS();
    EXPECT_EQ(p.sounds.count("CritSound"), 2);
    EXPECT_EQ(p.sounds.count("SSSound"), 1);
}
