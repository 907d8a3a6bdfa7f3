// The window's renderer on a software surface: the fingerprint that tells a frame showing nothing new (the
// app then neither draws nor presents it), and the objects left undrawn under an opaque cover of the view.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Display.h"
#include "platform/sdl/SdlRenderer.h"
#include "DrawFixture.h"

using namespace tv;

namespace {

DisplayPtr label(double x, double y, const std::string& text) {
    auto t = box(x, y, 200, 30, 0);
    t->look.shape = Look::Shape::None;
    t->isText = true;
    t->text = text;
    return t;
}

struct Canvas : ::testing::Test {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<SdlRenderer> r;
    Stage stage;

    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(surface);
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_TRUE(sdl);
        r = std::make_unique<SdlRenderer>(sdl);
    }
    void TearDown() override {
        r.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }

    // Where two drawings differ first, or -1. The last column and row are left out: there a shape's soft
    // edge half a pixel wide lets what lies under it (here the cleared window) show faintly.
    static long firstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (i % 800 < 799 && i / 800 < 599 && a[i] != b[i]) return static_cast<long>(i);
        return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
    }

    std::vector<uint32_t> pixels() {
        r->draw(stage);
        SDL_RenderFlush(sdl);
        std::vector<uint32_t> px(800 * 600);
        for (int y = 0; y < 600; ++y)
            std::memcpy(&px[static_cast<std::size_t>(y) * 800], static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch,
                        800 * 4);
        return px;
    }
};

TEST_F(Canvas, TheFingerprintChangesWithWhatIsShownAndOnlyWithThat) {
    DisplayObject& root = stage.root();
    auto screen = box(0, 0, 800, 600, 0x336699);
    root.addChild(screen);
    auto bar = box(60, 150, 200, 20, 0xAA0000);
    screen->addChild(bar);
    auto hp = label(60, 170, "12/105");
    screen->addChild(hp);
    auto away = label(1060, 170, "hidden");  // a panel hidden off the stage
    screen->addChild(away);

    const uint64_t first = r->signature(stage);
    EXPECT_EQ(r->signature(stage), first);  // nothing changed: the frame is not drawn

    struct Change {
        const char* what;
        void (*apply)(DisplayObject& bar, DisplayObject& hp);
    };
    const Change shown[] = {
        {"a text", [](DisplayObject&, DisplayObject& t) { t.text = "11/105"; }},
        {"a fill's scale", [](DisplayObject& b, DisplayObject&) { b.scaleX = 0.5; }},
        {"a place", [](DisplayObject& b, DisplayObject&) { b.y += 1; }},
        {"a colour", [](DisplayObject& b, DisplayObject&) { b.look.fill = 0x00AA00; }},
        {"a hidden object", [](DisplayObject& b, DisplayObject&) { b.visible = false; }},
        {"a fade", [](DisplayObject&, DisplayObject& t) { t.alpha = 0.5; }},
    };
    for (const Change& c : shown) {
        const uint64_t before = r->signature(stage);
        c.apply(*bar, *hp);
        EXPECT_NE(r->signature(stage), before) << c.what;
    }

    // What cannot show leaves it as it is: a text off the stage, an invisible object's text.
    const uint64_t now = r->signature(stage);
    away->text = "changed";
    bar->look.label = "hidden";
    EXPECT_EQ(r->signature(stage), now);
}

TEST_F(Canvas, WhatLiesUnderAnOpaqueCoverOfTheViewIsNeitherDrawnNorFingerprinted) {
    DisplayObject& root = stage.root();
    auto screen = box(0, 0, 800, 600, 0x336699);
    root.addChild(screen);
    auto under = label(100, 100, "under");
    screen->addChild(under);
    auto holder = std::make_shared<DisplayObject>();
    screen->addChild(holder);
    auto picture = box(0, 0, 800, 600, 0x224422);  // the zone picture over the whole view
    holder->addChild(picture);
    auto over = box(300, 300, 100, 50, 0xFFFF00);
    holder->addChild(over);

    const std::vector<uint32_t> drawn = pixels();
    const uint64_t sig = r->signature(stage);
    under->text = "changed";
    screen->look.fill = 0x000000;
    EXPECT_EQ(r->signature(stage), sig);
    EXPECT_EQ(firstDifference(pixels(), drawn), -1);

    // The same picture without anything under the cover: the very same pixels.
    screen->removeChild(under);
    screen->look.shape = Look::Shape::None;
    EXPECT_EQ(firstDifference(pixels(), drawn), -1);

    // A cover that leaves a strip of the view free hides nothing.
    picture->x = 1;
    EXPECT_NE(r->signature(stage), sig);
    EXPECT_NE(firstDifference(pixels(), drawn), -1);
}

}  // namespace
