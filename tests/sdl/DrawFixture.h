// Small display trees for the drawing tests, and a window's renderer without a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/Display.h"
#include "platform/IconSet.h"
#include "platform/sdl/SdlRenderer.h"

namespace tv {

// A filled rectangle at (x, y).
inline DisplayPtr box(double x, double y, double w, double h, uint32_t fill) {
    auto o = std::make_shared<DisplayObject>();
    o->x = x;
    o->y = y;
    o->look.shape = Look::Shape::Rect;
    o->look.w = w;
    o->look.h = h;
    o->look.fill = fill;
    return o;
}

// The game's renderer drawing the stage into a software surface of w x h pixels, as into a window of that
// size: `painter.paint(stage)` gives what a frame paints there, `painter.draw(stage)` draws it into `surface`.
struct SoftwareWindow {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<SdlRenderer> painter;

    explicit SoftwareWindow(int w = 800, int h = 600, std::shared_ptr<const IconSet> icons = nullptr) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface) sdl = SDL_CreateSoftwareRenderer(surface);
        if (sdl) painter = std::make_unique<SdlRenderer>(sdl, static_cast<int>(Stage::Width), static_cast<int>(Stage::Height), std::move(icons));
    }
    ~SoftwareWindow() {
        painter.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }
    SoftwareWindow(const SoftwareWindow&) = delete;
    SoftwareWindow& operator=(const SoftwareWindow&) = delete;
    explicit operator bool() const { return painter != nullptr; }
};

}  // namespace tv
