// The window's events as the game's lifecycle notices, fed as SDL would deliver them to a game in play.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "character/Char.h"
#include "platform/Headless.h"
#include "platform/sdl/SdlLifecycle.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"

using namespace tv;

namespace {

struct CountingChar : Char {
    using Char::Char;
    long ticks = 0;
    void Update() override { ++ticks; }
};

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// A game in play with the sound on, its window's events going through the lifecycle.
struct InPlay : ::testing::Test {
    HeadlessPlatform p;
    Main game{p};
    SdlLifecycle lifecycle;
    std::shared_ptr<CountingChar> player;
    void SetUp() override {
        p.finishLoading();
        player = std::make_shared<CountingChar>(game);
        game.player = player;
        p.clk.ms = 1000;
        game.Init();
        game.smgr->mute = false;
    }
    void send(Uint8 what) { lifecycle.windowEvent(windowEvent(what), p.stage()); }
};

}  // namespace

TEST_F(InPlay, OnlyLeavingTheScreenMutes) {
    // Plus 0: the player turns the sound on again with the sound button.
    struct Case {
        const char* what;
        std::vector<Uint8> events;
        bool muted;
    } cases[] = {
        {"focus lost", {SDL_WINDOWEVENT_FOCUS_LOST}, false},
        {"focus gained", {SDL_WINDOWEVENT_FOCUS_GAINED}, false},
        {"focus lost and back", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, false},
        {"minimized", {SDL_WINDOWEVENT_MINIMIZED}, true},
        {"hidden", {SDL_WINDOWEVENT_HIDDEN}, true},
        {"restored while on screen", {SDL_WINDOWEVENT_RESTORED}, false},
        {"shown while on screen", {SDL_WINDOWEVENT_SHOWN}, false},
        {"minimized then restored: stays muted", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, true},
        {"hidden then shown: stays muted", {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}, true},
        {"back, sound on, minimized again",
         {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED, 0,
          SDL_WINDOWEVENT_MINIMIZED},
         true},
        {"back maximized, sound on, hidden again",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MAXIMIZED, 0, SDL_WINDOWEVENT_HIDDEN}, true},
        {"back, sound on, then focus changes",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, 0, SDL_WINDOWEVENT_FOCUS_LOST,
          SDL_WINDOWEVENT_FOCUS_GAINED},
         false},
    };
    for (const auto& c : cases) {
        lifecycle = SdlLifecycle{};
        game.smgr->mute = false;
        for (Uint8 e : c.events) {
            if (e == 0)
                game.smgr->mute = false;
            else
                send(e);
        }
        EXPECT_EQ(game.smgr->mute, c.muted) << c.what;
    }
}

TEST_F(InPlay, OtherEventsAreLeftAlone) {
    // A key or a quit request shares SDL's event union with the window event; only the type tells them apart.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.window.event = SDL_WINDOWEVENT_MINIMIZED;
    lifecycle.windowEvent(key, p.stage());
    for (Uint8 e : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_ENTER,
                    SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_TAKE_FOCUS})
        send(e);
    EXPECT_FALSE(game.smgr->mute);
    EXPECT_TRUE(lifecycle.onScreen());
}

TEST_F(InPlay, TimeMinimizedIsMadeUpOnTheFirstFrameBack) {
    p.frameAt(1100);
    EXPECT_EQ(player->ticks, 2);
    send(SDL_WINDOWEVENT_HIDDEN);
    send(SDL_WINDOWEVENT_MINIMIZED);
    // No frame comes for ten minutes and 30 ms.
    p.clk.ms = 1100 + 600'030;
    send(SDL_WINDOWEVENT_SHOWN);
    send(SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(player->ticks, 2);
    p.frameAt(p.clk.ms);
    EXPECT_EQ(player->ticks, 2 + 12'000);
    EXPECT_EQ(game.missed, 30);
    EXPECT_TRUE(game.smgr->mute);
}
