// The list of what a frame paints, which the frame's fingerprint is made of and which is drawn: every field
// of a look that shows on the window moves the fingerprint; the list tells where each control and text lands,
// in stage units and window pixels; and the textures a render device reset destroys are made again.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "platform/Display.h"
#include "platform/IconSet.h"
#include "platform/SymbolLibrary.h"
#include "platform/sdl/Paint.h"
#include "platform/sdl/SdlRenderer.h"

using namespace tv;

namespace {

// Two icons of our own, so that the pictures do not depend on the fetched set.
std::shared_ptr<const IconSet> twoIcons() {
    auto set = std::make_shared<IconSet>();
    set->loadText(R"({"icons": {
        "dot": {"body": "<circle cx=\"256\" cy=\"256\" r=\"200\" fill=\"currentColor\"/>"},
        "bar": {"body": "<path d=\"M0 180h512v152H0z\" fill=\"currentColor\"/>"}}})",
                  "test");
    return set;
}

// A screen with one object of each kind: a button with every picture field of a look, a landscape, a holder
// whose text picks its icon, and an input field.
struct Painted : ::testing::Test {
    SoftwareWindow win{800, 600, twoIcons()};
    Stage stage;
    SymbolLibrary library;
    DisplayPtr screen, button, land, holder, field;
    std::shared_ptr<int32_t> stack = std::make_shared<int32_t>(5);

    void SetUp() override {
        ASSERT_TRUE(win);
        ASSERT_TRUE(win.painter->hasFont()) << "the font is missing (scripts/setup.sh installs it)";
        ASSERT_TRUE(library.loadText(R"({"symbols": {}, "iconTables": {"creatures": {"Wolf": "dot", "Bear": "bar"}}})", "test"));
        win.painter->useLibrary(&library);

        screen = box(0, 0, 800, 600, 0x203040);
        screen->name = "screen";
        stage.root().addChild(screen);

        button = box(100, 100, 160, 60, 0x224466);
        button->name = "button";
        Look& l = button->look;
        l.line = 0xFFFFFF;
        l.lineWidth = 2;
        l.label = "Go";
        l.labelColor = 0xFFEEDD;
        l.icon = "dot";
        l.iconColor = 0xFFCC00;
        l.iconBox = {8, 10, 40, 40};
        l.labelBox = {50, 0, 60, 60};
        l.decor = {IconPlace{"bar", {120, 10, 30, 30}, 0x88FF88, 1}};
        l.count = stack;
        screen->addChild(button);

        land = box(300, 100, 200, 120, 0);
        land->look.scene = std::make_shared<Scene>(Scene{0x3050A0, 0x80A0E0, 0x306030, 0x204020, 0.6});
        screen->addChild(land);

        holder = box(100, 300, 200, 60, 0x402020);
        auto name = std::make_shared<DisplayObject>();
        name->name = "toptb";
        name->isText = true;
        name->text = "Wolf";
        name->look.w = 100;
        name->look.h = 20;
        name->x = 60;
        holder->addChild(name);
        holder->look.textIcons = {TextIcon{"toptb", "", "", "creatures", "", "", {4, 4, 52, 52}, 0xFFFFFF}};
        screen->addChild(holder);

        field = std::make_shared<DisplayObject>();
        field->name = "entry";
        field->isText = true;
        field->input = true;
        field->text = "abc";
        field->x = 400;
        field->y = 300;
        field->look.w = 200;
        field->look.h = 60;
        screen->addChild(field);
    }

    std::vector<uint32_t> pixels() {
        win.painter->draw(stage);
        return shown();
    }
    std::vector<uint32_t> shown() {
        SDL_RenderFlush(win.sdl);
        std::vector<uint32_t> px(static_cast<std::size_t>(win.surface->w) * win.surface->h);
        for (int y = 0; y < win.surface->h; ++y)
            std::memcpy(&px[static_cast<std::size_t>(y) * win.surface->w],
                        static_cast<const uint8_t*>(win.surface->pixels) + y * win.surface->pitch, win.surface->w * 4u);
        return px;
    }

    const Paint* find(Paint::Kind kind, const DisplayObject& from) {
        for (const Paint& p : win.painter->paint(stage))
            if (p.kind == kind && p.from == &from) return &p;
        return nullptr;
    }
};

TEST_F(Painted, EveryFieldThatShowsMovesTheFingerprint) {
    struct Change {
        const char* what;
        std::function<void(Painted&)> apply;
    };
    const Change changes[] = {
        {"shape", [](Painted& t) { t.button->look.shape = Look::Shape::RoundRect; }},
        {"size", [](Painted& t) { t.button->look.w = 170; }},
        {"fill", [](Painted& t) { t.button->look.fill = 0x446622; }},
        {"fill alpha", [](Painted& t) { t.button->look.fillAlpha = 0.5; }},
        {"line", [](Painted& t) { t.button->look.line = 0x000000; }},
        {"line width", [](Painted& t) { t.button->look.lineWidth = 4; }},
        {"icon", [](Painted& t) { t.button->look.icon = "bar"; }},
        {"tint", [](Painted& t) { t.button->look.iconColor = 0x00FFFF; }},
        {"icon box", [](Painted& t) { t.button->look.iconBox.y = 14; }},
        {"label", [](Painted& t) { t.button->look.label = "Stop"; }},
        {"label size", [](Painted& t) { t.button->look.labelSize = 11; }},
        {"label colour", [](Painted& t) { t.button->look.labelColor = 0x00FF00; }},
        {"label box", [](Painted& t) { t.button->look.labelBox.y = 6; }},
        {"decor", [](Painted& t) { t.button->look.decor[0].icon = "dot"; }},
        {"decor box", [](Painted& t) { t.button->look.decor[0].box.x = 124; }},
        {"decor tint", [](Painted& t) { t.button->look.decor[0].color = 0xFF0000; }},
        {"decor alpha", [](Painted& t) { t.button->look.decor[0].alpha = 0.5; }},
        {"count", [](Painted& t) { *t.stack = 6; }},
        {"count gone", [](Painted& t) { *t.stack = 1; }},
        {"scene", [](Painted& t) { t.land->look.scene = std::make_shared<Scene>(Scene{0xA05030, 0x80A0E0, 0x306030, 0x204020, 0.6}); }},
        {"scene horizon", [](Painted& t) { t.land->look.scene = std::make_shared<Scene>(Scene{0xA05030, 0x80A0E0, 0x306030, 0x204020, 0.4}); }},
        {"text icon", [](Painted& t) { t.holder->find("toptb")->text = "Bear"; }},
        {"text icon box", [](Painted& t) { t.holder->look.textIcons[0].box.x = 10; }},
        {"text icon tint", [](Painted& t) { t.holder->look.textIcons[0].color = 0x8080FF; }},
        {"text", [](Painted& t) { t.field->text = "abcd"; }},
        {"text colour", [](Painted& t) { t.field->textColor = 0xFFFF00; }},
        {"text size", [](Painted& t) { t.field->textSize = 18; }},
        {"centred", [](Painted& t) { t.field->centred = true; }},
        {"multiline", [](Painted& t) {
             t.field->text = "a line long enough to be wrapped in two";
             t.field->multiline = true;
         }},
        {"caret", [](Painted& t) { t.stage.setFocus(t.field); }},
        {"place", [](Painted& t) { t.button->x += 1; }},
        {"scale", [](Painted& t) { t.holder->scaleX = 1.5; }},
        {"fade", [](Painted& t) { t.land->alpha = 0.5; }},
        {"hidden", [](Painted& t) { t.land->visible = false; }},
    };
    for (const Change& c : changes) {
        const std::vector<uint32_t> before = pixels();
        const uint64_t sig = win.painter->signature(stage);
        c.apply(*this);
        EXPECT_NE(pixels(), before) << c.what << " does not show";  // else the case proves nothing
        EXPECT_NE(win.painter->signature(stage), sig) << c.what;
    }
}

TEST_F(Painted, TheListTellsWhereEachControlAndTextLands) {
    field->text = "A text far too long for its field, cut at its edge";
    button->look.fillAlpha = 0.5;
    for (int wide : {0, 1}) {
        // A larger window of the stage's shape, then a wider one with the stage letterboxed in its middle.
        SoftwareWindow big(wide ? 1000 : 1200, wide ? 600 : 900, twoIcons());
        ASSERT_TRUE(big);
        big.painter->useLibrary(&library);
        const double scale = wide ? 1 : 1.5, margin = wide ? 100 : 0;
        const std::vector<Paint>& list = big.painter->paint(stage);
        ASSERT_FALSE(list.empty());
        for (const Paint& p : list) {
            EXPECT_NEAR(p.pixels.x, (p.rect.x + margin / scale) * scale, 1e-9) << p.path();
            EXPECT_NEAR(p.pixels.w, p.rect.w * scale, 1e-9) << p.path();
            EXPECT_NEAR(p.pixels.y, p.rect.y * scale, 1e-9) << p.path();
        }

        // Bottom first: the screen, opaque, then the button's half-transparent fill, its outline, decor,
        // icon, label and count.
        EXPECT_EQ(list.front().from, screen.get());
        EXPECT_TRUE(list.front().opaque);
        EXPECT_EQ(list.front().path(), "screen");
        std::vector<Paint::Kind> kinds;
        for (const Paint& p : list)
            if (p.from == button.get()) kinds.push_back(p.kind);
        using K = Paint::Kind;
        EXPECT_EQ(kinds, (std::vector<K>{K::Fill, K::Outline, K::Icon, K::Icon, K::Label, K::Count}));
        const Paint* fill = nullptr;
        for (const Paint& p : list)
            if (p.from == button.get() && !fill) fill = &p;
        EXPECT_FALSE(fill->opaque);
        EXPECT_EQ(fill->path(), "screen/button");
        EXPECT_EQ(fill->colour, 0x224466u);
        EXPECT_DOUBLE_EQ(fill->alpha, 0.5);

        for (const Paint& p : list) {
            if (p.from == button.get() && p.kind == K::Label) {
                // Centred in its label box, at its size in window pixels, well within its box.
                EXPECT_EQ(p.text, "Go");
                EXPECT_EQ(p.fontPx, static_cast<int>(14 * scale + 0.5));
                EXPECT_DOUBLE_EQ(p.box.x, 150);
                EXPECT_DOUBLE_EQ(p.box.w, 60);
                EXPECT_GT(p.textW, 10);
                EXPECT_LT(p.textW, p.box.w);
                EXPECT_NEAR(p.rect.x + p.rect.w / 2, 180, 1);
            }
            if (p.from == field.get()) {
                // Cut at the field's edge: its text is wider than the room inside the margins.
                ASSERT_EQ(p.kind, K::Field);
                EXPECT_EQ(p.text, field->text);
                EXPECT_DOUBLE_EQ(p.box.w, 196);
                EXPECT_GT(p.textW, p.box.w);
                EXPECT_DOUBLE_EQ(p.rect.w, p.box.w);
                EXPECT_LT(p.cut.w, static_cast<int>(p.textW * scale));
            }
            if (p.kind == K::Icon && p.from == holder.get()) {
                EXPECT_EQ(p.icon, "dot");
            }
        }
    }

    // What the window does not show is not in the list.
    field->x = 900;
    EXPECT_EQ(find(Paint::Kind::Field, *field), nullptr);
}

TEST_F(Painted, TexturesADeviceResetDestroysAreMadeAgain) {
    const std::vector<uint32_t> before = pixels();
    const std::size_t texts = win.painter->cachedTexts(), icons = win.painter->cachedIcons();
    ASSERT_GT(texts, 0u);
    ASSERT_GT(icons, 0u);

    SDL_Event e{};
    e.type = SDL_RENDER_TARGETS_RESET;  // only textures drawn into are lost, and none of ours is one
    win.painter->onRenderEvent(e);
    EXPECT_EQ(win.painter->cachedTexts(), texts);
    EXPECT_EQ(win.painter->cachedIcons(), icons);

    e.type = SDL_RENDER_DEVICE_RESET;
    win.painter->onRenderEvent(e);
    EXPECT_EQ(win.painter->cachedTexts(), 0u);
    EXPECT_EQ(win.painter->cachedIcons(), 0u);
    win.painter->drawPainted();  // the list made before the reset
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(win.painter->cachedTexts(), texts);
    EXPECT_EQ(win.painter->cachedIcons(), icons);
}

}  // namespace
