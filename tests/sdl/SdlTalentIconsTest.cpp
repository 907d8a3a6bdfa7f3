// Every talent's picture, on the talent panel and on the ability bar, drawn by the game's renderer at the
// stage's size: it must stand out from its own tile, or the player sees an empty tile.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/IconSet.h"
#include "platform/SymbolLibrary.h"
#include "platform/sdl/SdlRenderer.h"
#include "talents/TalentTrees.h"

using namespace tv;

namespace {

// The relative luminance of an sRGB colour, and the contrast of two colours (1 to 21).
double luminance(uint32_t c) {
    auto channel = [](uint32_t v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((c >> 16) & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) + 0.0722 * channel(c & 0xFF);
}
double contrast(uint32_t a, uint32_t b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST(TalentIcons, EveryTalentsPictureStandsOutFromItsTile) {
    ASSERT_FALSE(IconSet::shared()->empty()) << "run scripts/setup.sh";
    SymbolLibrary lib;
    ASSERT_TRUE(lib.loadFolder(assetFolder() + "/symbols"));
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    ASSERT_TRUE(surface);
    SDL_Surface* surf = surface.get();
    std::unique_ptr<SDL_Renderer, void (*)(SDL_Renderer*)> sdl(SDL_CreateSoftwareRenderer(surf), SDL_DestroyRenderer);
    ASSERT_TRUE(sdl) << SDL_GetError();
    {
        SdlRenderer painter(sdl.get());
        for (const char* mclass : {"Rogue", "Warrior", "Mage", "Priest", "Druid", "Paladin", "Hunter", "Warlock",
                                   "Shaman", "Death Knight"}) {
            const ClassTree* tree = ClassTreeOf(mclass);
            ASSERT_TRUE(tree) << mclass;
            // The class's pictures in a row, its bar icons in the row below.
            Stage stage;
            struct Shown {
                std::string what;
                DisplayPtr o;
            };
            std::vector<Shown> shown;
            for (std::size_t i = 0; i < tree->rows.size(); ++i) {
                const TalentRow& row = tree->rows[i];
                for (const char* symbol : {row.picture, row.icon}) {
                    if (!symbol) continue;
                    DisplayPtr o = lib.make(symbol);
                    if (DisplayPtr shade = o->child("cd")) shade->scaleY = 0;  // a ready ability
                    o->x = 10 + 50.0 * static_cast<double>(i);
                    o->y = symbol == row.picture ? 10 : 60;
                    stage.root().addChild(o);
                    const std::string what = std::string(mclass) + " talent " + row.name;
                    shown.push_back({what + " (" + symbol + ", " + o->look.icon + ")", o});
                }
            }
            painter.draw(stage);
            SDL_RenderFlush(sdl.get());
            for (const Shown& s : shown) {
                const Look& l = s.o->look;
                ASSERT_FALSE(l.icon.empty()) << s.what;
                ASSERT_TRUE(l.iconBox.given()) << s.what;
                // The icon is drawn square in the middle of its box; a pixel is drawn ink when it stands
                // out from the tile as a text would have to.
                const double side = std::min(l.iconBox.w, l.iconBox.h);
                const int x0 = static_cast<int>(std::lround(s.o->x + l.iconBox.x + (l.iconBox.w - side) / 2));
                const int y0 = static_cast<int>(std::lround(s.o->y + l.iconBox.y + (l.iconBox.h - side) / 2));
                const int n = static_cast<int>(side);
                long ink = 0;
                for (int y = y0; y < y0 + n; ++y)
                    for (int x = x0; x < x0 + n; ++x) {
                        uint32_t px;
                        std::memcpy(&px, static_cast<const uint8_t*>(surf->pixels) + y * surf->pitch + x * 4, 4);
                        ink += contrast(px & 0xFFFFFF, l.fill) >= 3;
                    }
                const double share = static_cast<double>(ink) / (n * n);
                EXPECT_GE(contrast(l.iconColor, l.fill), 4.5) << s.what << ": its tint hardly differs from its tile";
                EXPECT_GE(share, 0.12) << s.what << ": only " << share << " of its place shows the picture";
            }
        }
    }
}
