// The window's events as the game's lifecycle notices, fed as SDL would deliver them to a game in play, and
// from a real window on an X display that is hidden and shown again from outside.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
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

// A real window, hidden and mapped again by another program the way a window manager minimizes and restores
// it (without a window manager, minimizing is just that), and the focus moved to another window.
TEST_F(InPlay, RealWindowHiddenAndShownFromOutside) {
    // Only on a display of its own: it moves the focus and hides windows.
    if (!std::getenv("TOLVAREN_XVFB")) GTEST_SKIP() << "runs on a virtual display: ctest runs it under tests/sdl/with-xvfb.sh";
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing (scripts/setup.sh installs it)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::string title = "tolvaren-lifecycle-" + std::to_string(getpid());
    SDL_Window* window = SDL_CreateWindow(title.c_str(), 0, 0, 200, 150, SDL_WINDOW_SHOWN);
    SDL_Window* other = SDL_CreateWindow((title + "-other").c_str(), 300, 0, 200, 150, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(window && other) << SDL_GetError();
    Uint32 id = SDL_GetWindowID(window);
    // Pumps the game window's events into the lifecycle until one of `what` comes, a few seconds at most.
    auto until = [&](std::vector<Uint8> what) {
        for (int i = 0; i < 500; ++i) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type != SDL_WINDOWEVENT || e.window.windowID != id) continue;
                send(e.window.event);
                for (Uint8 w : what)
                    if (e.window.event == w) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    auto xdotool = [&](const std::string& args) {
        return std::system(("timeout 20 xdotool search --sync --name '^" + title + "$' " + args + " >/dev/null").c_str());
    };
    // On screen and focused, then the focus goes to the other window: the sound stays on.
    ASSERT_EQ(xdotool("windowfocus --sync"), 0);
    ASSERT_TRUE(until({SDL_WINDOWEVENT_FOCUS_GAINED}));
    ASSERT_EQ(std::system(("timeout 20 xdotool search --sync --name '^" + title + "-other$' windowfocus --sync").c_str()), 0);
    ASSERT_TRUE(until({SDL_WINDOWEVENT_FOCUS_LOST}));
    EXPECT_FALSE(game.smgr->mute);

    p.frameAt(1100);
    ASSERT_EQ(player->ticks, 2);
    ASSERT_EQ(xdotool("windowunmap --sync"), 0);
    ASSERT_TRUE(until({SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}));
    EXPECT_TRUE(game.smgr->mute);
    EXPECT_FALSE(lifecycle.onScreen());
    // No frame for ten minutes and 30 ms, then the window comes back.
    p.clk.ms = 1100 + 600'030;
    ASSERT_EQ(xdotool("windowmap --sync"), 0);
    ASSERT_TRUE(until({SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED}));
    EXPECT_TRUE(lifecycle.onScreen());
    p.frameAt(p.clk.ms);
    EXPECT_EQ(player->ticks, 2 + 12'000);
    EXPECT_EQ(game.missed, 30);
    EXPECT_TRUE(game.smgr->mute);  // coming back changes nothing

    SDL_DestroyWindow(other);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
}
