/*
 * Turns window events into stage calls, using onScreen_ to drop repeats. It starts true, so the
 * shown event of a new window passes no notice on.
 */
#include "platform/sdl/SdlLifecycle.h"

namespace tv {

void SdlLifecycle::windowEvent(const SDL_Event& e, Stage& stage) {
    if (e.type != SDL_WINDOWEVENT) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:  // straight from minimized to maximized gives no restore
            if (onScreen_) return;
            // Changed before the stage is told, so onScreen() already gives the new state during
            // the call.
            onScreen_ = true;
            stage.activate();
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!onScreen_) return;
            onScreen_ = false;
            stage.deactivate();
            break;
        case SDL_WINDOWEVENT_LEAVE: stage.pointerMove(-1e6, -1e6); break;
        default: break;
    }
}

}  // namespace tv
