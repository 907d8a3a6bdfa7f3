// Every main screen drawn as the player sees it, with the game's renderer into a software surface (no window):
// each shows its pictures from the pinned icon set where the symbol library places them, at the stage's size
// and at a larger window's, and without the set each place falls back on its labelled box.
// With TOLVAREN_SCREENS=DIR set, each drawn screen is also written there as a PNG, to look at.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "character/Char.h"
#include "character/Duel.h"
#include "character/Enemy.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/StateMgr.h"
#include "platform/DebugLog.h"
#include "platform/Headless.h"
#include "platform/IconSet.h"
#include "platform/sdl/SdlRenderer.h"
#include "shell/Main.h"

using namespace tv;

namespace {

// The game driven through its screens on the headless platform, drawn by the SDL renderer.
struct Screens : ::testing::Test {
    HeadlessPlatform p;
    Main game{p};
    SDL_Surface* surf = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<SdlRenderer> painter;
    double scale = 1;

    void canvas(int w, int h, std::shared_ptr<const IconSet> icons = nullptr) {
        painter.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surf) SDL_FreeSurface(surf);
        surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(surf);
        sdl = SDL_CreateSoftwareRenderer(surf);
        ASSERT_TRUE(sdl) << SDL_GetError();
        painter = std::make_unique<SdlRenderer>(sdl, 800, 600, std::move(icons));
        painter->useLibrary(&p.symbols());
        scale = w / 800.0;
    }
    void SetUp() override {
        canvas(800, 600);
        p.finishLoading();
        p.frames(130, 1000.0);
    }
    void TearDown() override {
        painter.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surf) SDL_FreeSurface(surf);
    }

    void shot(const std::string& name) {
        painter->draw(p.stage());
        SDL_RenderPresent(sdl);
        if (const char* dir = std::getenv("TOLVAREN_SCREENS"); dir && *dir)
            IMG_SavePNG(surf, (std::string(dir) + "/" + name + "-" + std::to_string(surf->w) + ".png").c_str());
    }

    uint32_t pixel(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(surf->pixels) + y * surf->pitch + x * 4, 4);
        return v & 0xFFFFFF;
    }
    static bool near(uint32_t a, uint32_t b, int tol) {
        for (int s : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tol) return false;
        return true;
    }

    // How the drawn icon's place matches the icon's own mask: the share of the mask's solid pixels drawn in
    // the tint, and the share of its empty pixels drawn in it. A drawn icon has the first high, the second low.
    struct Match {
        double on = 0, off = 0;
        bool shows() const { return on > 0.8 && off < 0.3; }
    };
    Match match(const DisplayObject& o, const PicBox& b, const std::string& icon, uint32_t tint) {
        double x0, y0, x1, y1;
        o.localToStage(b.x, b.y, x0, y0);
        o.localToStage(b.x + b.w, b.y + b.h, x1, y1);
        double side = std::min(x1 - x0, y1 - y0);
        x0 += (x1 - x0 - side) / 2;
        y0 += (y1 - y0 - side) / 2;
        int px = static_cast<int>(std::lround(side * scale));
        std::string svg = IconSet::shared()->svg(icon);
        SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
        SDL_Surface* raw = rw ? IMG_LoadSizedSVG_RW(rw, px, px) : nullptr;
        if (rw) SDL_RWclose(rw);
        Match m;
        if (!raw) return m;
        SDL_Surface* mask = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
        long on = 0, onHit = 0, off = 0, offHit = 0;
        int ox = static_cast<int>(std::lround(x0 * scale)), oy = static_cast<int>(std::lround(y0 * scale));
        auto alpha = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= mask->w || y >= mask->h) return 0u;
            uint32_t a;
            std::memcpy(&a, static_cast<const uint8_t*>(mask->pixels) + y * mask->pitch + x * 4, 4);
            return a >> 24;
        };
        // The drawing may sit a fraction of a pixel off the mask: a solid pixel counts when it or a neighbour
        // is tinted, an empty one only when its neighbours are empty too.
        auto all = [&](int x, int y, uint32_t want) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (alpha(x + dx, y + dy) != want) return false;
            return true;
        };
        for (int y = 0; y < mask->h; ++y)
            for (int x = 0; x < mask->w; ++x) {
                int sx = ox + x, sy = oy + y;
                if (sx < 0 || sy < 0 || sx >= surf->w || sy >= surf->h) continue;
                bool tinted = near(pixel(sx, sy), tint, 14);
                if (alpha(x, y) == 255) {
                    bool close = false;  // drawn here or beside
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            int nx = std::clamp(sx + dx, 0, surf->w - 1), ny = std::clamp(sy + dy, 0, surf->h - 1);
                            close = close || near(pixel(nx, ny), tint, 14);
                        }
                    ++on;
                    onHit += close;
                } else if (all(x, y, 0)) {
                    ++off;
                    offHit += tinted;
                }
            }
        SDL_FreeSurface(mask);
        m.on = on ? static_cast<double>(onHit) / static_cast<double>(on) : 0;
        m.off = off ? static_cast<double>(offHit) / static_cast<double>(off) : 1;
        return m;
    }
    // The symbol's own icon, where its look puts it.
    Match iconOf(const DisplayObject& o) {
        PicBox b = o.look.iconBox;
        if (!b.given()) {
            double inset = std::min(o.look.w, o.look.h) / 6;
            b = PicBox{inset, inset, o.look.w - 2 * inset, o.look.h - 2 * inset};
        }
        return match(o, b, o.look.icon, o.look.iconColor);
    }
    // The icon a text picks through the library's tables.
    Match textIconOf(const DisplayObject& o, std::size_t i, const std::string& key) {
        const TextIcon& ti = o.look.textIcons.at(i);
        const std::string* icon = p.symbols().iconFor(ti.table, key);
        if (!icon && !ti.otherwise.empty()) icon = &ti.otherwise;
        return icon ? match(o, ti.box, *icon, ti.color) : Match{};
    }
    // The first object below `from` shown on the stage with an icon of its own.
    DisplayObject* pictured(DisplayObject& from, const std::function<bool(const DisplayObject&)>& which = nullptr) {
        for (const auto& k : from.children()) {
            if (!k->visible) continue;
            if (!k->look.icon.empty() && k->shownOnStage() && (!which || which(*k))) return k.get();
            if (DisplayObject* d = pictured(*k, which)) return d;
        }
        return nullptr;
    }

    void walk();
};

#define EXPECT_SHOWS(m, what) \
    EXPECT_TRUE((m).shows()) << what << ": " << (m).on << " of the icon drawn, " << (m).off << " of its empty place tinted"

}  // namespace

// Title, slots, creation, play with an enemy, items, world map, talents, shop and achievements in turn.
void Screens::walk() {
    {
        shot("title");
        DisplayObject& title = p.at("titleScreen");
        EXPECT_SHOWS(match(title, title.look.decor.at(1).box, title.look.decor.at(1).icon, title.look.decor.at(1).color), "title castle");
        EXPECT_SHOWS(iconOf(p.at("titleScreen/beginb")), "Begin button");

        p.release("titleScreen/beginb");
        shot("slots");
        EXPECT_SHOWS(iconOf(p.at("loadScreen/c1s")), "slot's Play button");

        p.release("loadScreen/c1s");
        shot("creation");
        DisplayObject& cs = p.at("characterScreen");
        EXPECT_SHOWS(textIconOf(cs, 0, p.at("characterScreen/classtb").text), "class on the creation screen");
        EXPECT_SHOWS(textIconOf(cs, 1, p.at("characterScreen/racetb").text), "race on the creation screen");

        p.release("characterScreen/playbutton");
        ASSERT_TRUE(game.player);
        p.release("mainScreen/overlay/modeb");
        p.release("mainScreen/overlay/modePanel/grindb");
        for (int i = 0; i < 600 && !game.player->enemies[0]; ++i) p.frames(1, p.clk.ms + 100);
        ASSERT_TRUE(game.player->enemies[0]) << "no enemy came";
        shot("play");
        auto foe = game.player->enemies[0];
        EXPECT_SHOWS(textIconOf(*foe->hpBar, 0, foe->type), "the creature beside its bar");
        ASSERT_TRUE(game.mainScreenbg->obj("img"));
        EXPECT_SHOWS(iconOf(*game.mainScreenbg->obj("img")), "the zone's landmark");
        DisplayObject& stats = p.at("mainScreen/overlay/stats");
        EXPECT_SHOWS(textIconOf(stats, 1, game.player->mclass), "class in the stats box");
        EXPECT_SHOWS(iconOf(p.at("mainScreen/overlay/actb")), "Actions tab");
        {
            Duel rival(game);  // a duel opponent is no creature: its bar shows the duel's own picture
            rival.mname = "Rival";
            rival.AddHPBar();
            rival.hpBar->y = 250;
            shot("play-duel");
            EXPECT_SHOWS(textIconOf(*rival.hpBar, 0, "Rival"), "the duel opponent beside its bar");
            EXPECT_EQ(p.symbols().iconFor("creatures", "Rival"), nullptr);
            game.mainScreen->removeChild(rival.hpBar);
        }

        // A green sword and a stack of cloth in the inventory.
        auto sword = std::make_shared<Item>(game), cloth = std::make_shared<Item>(game);
        ASSERT_TRUE(sword->Init("sword", 5, 1));
        ASSERT_TRUE(cloth->Init("Linen Cloth", 5, 0));
        for (const auto& it : {sword, cloth}) {
            it->Activate(*game.player);
            game.player->imgr->AddItem(it);
        }
        cloth->count = 7;
        game.Item();
        game.player->imgr->UpdateItemDisplay();
        shot("items");
        ASSERT_TRUE(sword->img && sword->img->shownOnStage());
        EXPECT_SHOWS(iconOf(*sword->img), "the sword in the inventory");
        EXPECT_EQ(sword->img->look.line, 0x00FF00u);  // in its rarity's frame
        EXPECT_SHOWS(iconOf(*cloth->img), "the cloth in the inventory");
        // The stack's count in the picture's lower right corner, gone when one is left.
        auto countLight = [&] {
            double x, y;
            cloth->img->localToStage(cloth->img->look.w - 16, cloth->img->look.h - 16, x, y);
            long lit = 0;
            for (int py = static_cast<int>(y * scale); py < static_cast<int>((y + 14) * scale); ++py)
                for (int px = static_cast<int>(x * scale); px < static_cast<int>((x + 14) * scale); ++px)
                    lit += near(pixel(px, py), 0xFFFFFF, 30);
            return lit;
        };
        long seven = countLight();
        cloth->count = 1;
        shot("items-one-cloth");
        EXPECT_GT(seven, 10 * scale * scale);
        EXPECT_LT(countLight(), seven / 4);
        EXPECT_SHOWS(iconOf(p.at("mainScreen/overlay/itemPanel/RE")), "the main hand's empty place");

        game.Map();
        shot("map");
        EXPECT_SHOWS(iconOf(p.at("worldMap/b0")), "Goldshire on the map");
        game.MapDone();

        game.Talents();
        shot("talents");
        ASSERT_TRUE(game.talentPanel);
        DisplayObject* talent = pictured(*game.talentPanel);
        ASSERT_TRUE(talent);
        EXPECT_SHOWS(iconOf(*talent), "talent " + talent->symbol);
        game.TalentsDone();

        game.Market();
        game.player->stmgr->OpenMarket();  // as at the trip's end
        ASSERT_TRUE(game.market && game.market->shownOnStage());
        DisplayObject& bag = p.at("mainScreen/overlay/itemPanel");
        DisplayObject* offer = pictured(p.stage().root(), [&](const DisplayObject& o) {
            return o.props.count("itemPicture") != 0 && !bag.contains(&o);
        });
        shot("shop");
        ASSERT_TRUE(offer) << "no offer pictured";
        shot("shop");
        EXPECT_SHOWS(iconOf(*offer), "offer " + offer->name);

        game.Achievements();
        DisplayObject* ach = pictured(p.at("achScreen"), [](const DisplayObject& o) { return o.symbol.rfind("AchIcon", 0) == 0; });
        ASSERT_TRUE(ach);
        if (DisplayPtr cover = ach->child("cover")) cover->visible = false;  // as when it is earned
        shot("achievements");
        EXPECT_SHOWS(iconOf(*ach), "achievement " + ach->symbol);
    }
}

TEST_F(Screens, EachMainScreenShowsItsPicturesAtTheStageSize) { walk(); }

TEST_F(Screens, EachMainScreenShowsItsPicturesInALargerWindow) {
    canvas(1200, 900);
    walk();
}

TEST_F(Screens, WithoutTheSetEachPictureFallsBackOnItsLabelledBox) {
    canvas(800, 600, std::make_shared<IconSet>());  // the set missing, or lacking every name
    p.release("titleScreen/beginb");
    shot("slots-without-icons");
    DisplayObject& play = p.at("loadScreen/c1s");
    EXPECT_FALSE(iconOf(play).shows());
    // The word is back in the middle of the button, in its own colour.
    double x, y;
    play.localToStage(0, 0, x, y);
    long lit = 0;
    for (int py = static_cast<int>(y) + 8; py < static_cast<int>(y + play.look.h) - 8; ++py)
        for (int px = static_cast<int>(x + play.look.w / 2) - 20; px < static_cast<int>(x + play.look.w / 2) + 20; ++px)
            lit += near(pixel(px, py), play.look.labelColor, 40);
    EXPECT_GT(lit, 20);
    bool logged = false;
    for (const auto& line : p.log) logged = logged || line.find("no icon crossed-swords in the icon set") != std::string::npos;
    EXPECT_TRUE(logged);
}
