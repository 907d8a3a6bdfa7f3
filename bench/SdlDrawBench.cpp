// One frame of the main screen in play (a zone's scene, a creature beside its bar, the overlay's buttons and
// the open mode panel), drawn by the game's renderer into a 1024 x 768 software surface: with the icon set's
// pictures (their textures made on the first frame and kept) and, for comparison, as labelled boxes alone.
// SDL's software renderer is far slower than a window's; what matters is that the pictures cost no more
// than the boxes they replace. The app fingerprints every frame and draws only a changed one: the
// fingerprint alone is what a frame that shows nothing new costs.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>

#include "character/Char.h"
#include "platform/Headless.h"
#include "platform/IconSet.h"
#include "platform/sdl/SdlRenderer.h"
#include "shell/Main.h"

namespace {

void drawPlay(benchmark::State& state, std::shared_ptr<const tv::IconSet> icons, bool draw = true) {
    tv::HeadlessPlatform p;
    tv::Main game(p);
    p.finishLoading();
    p.frames(130, 1000.0);
    p.release("titleScreen/beginb");
    p.release("loadScreen/c1s");
    p.release("characterScreen/playbutton");
    p.release("mainScreen/overlay/modeb");
    p.release("mainScreen/overlay/modePanel/grindb");
    for (int i = 0; i < 600 && game.player && !game.player->enemies[0]; ++i) p.frames(1, p.clk.ms + 100);
    if (!game.player || !game.player->enemies[0]) {
        state.SkipWithError("no enemy came");
        return;
    }
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    {
        tv::SdlRenderer painter(r, 800, 600, std::move(icons));
        painter.useLibrary(&p.symbols());
        painter.draw(p.stage());  // the first frame makes the textures
        for (auto _ : state) {
            if (draw) {
                painter.draw(p.stage());
                SDL_RenderPresent(r);
            } else {
                benchmark::DoNotOptimize(painter.signature(p.stage()));
            }
        }
        state.counters["icons"] = static_cast<double>(painter.cachedIcons());
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
}

void BM_DrawPlayWithPictures(benchmark::State& state) { drawPlay(state, tv::IconSet::shared()); }
void BM_DrawPlayAsLabelledBoxes(benchmark::State& state) { drawPlay(state, std::make_shared<tv::IconSet>()); }
void BM_FingerprintPlay(benchmark::State& state) { drawPlay(state, tv::IconSet::shared(), false); }

BENCHMARK(BM_DrawPlayWithPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPlayAsLabelledBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintPlay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
