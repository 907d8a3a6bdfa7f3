#pragma once
// The window's events as the game's lifecycle notices. The game goes to the background when its window leaves
// the screen (minimized or hidden) and comes back when it is shown or restored. The keyboard focus moving to
// another window is neither: an idle game runs beside other work and keeps playing and sounding there.
#include <SDL.h>

#include "platform/Display.h"

namespace tv {

class SdlLifecycle {
public:
    // Passes a window event on to the stage; other events are left alone. Each change reaches the game once,
    // although SDL reports one minimize as both hidden and minimized (and the way back as shown and restored).
    // The pointer leaving the window is a move off the stage.
    void windowEvent(const SDL_Event& e, Stage& stage);
    bool onScreen() const { return onScreen_; }

private:
    bool onScreen_ = true;
};

}  // namespace tv
