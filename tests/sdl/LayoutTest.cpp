// The layout of every screen and panel a player can open, drawn with the real symbol library and the shipped
// font at the stage's size and in a larger window. With TOLVAREN_SCREENS=DIR set, each screen is also written
// there as a PNG, to look at.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "character/Char.h"
#include "character/Duel.h"
#include "character/Enemy.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/RaidMgr.h"
#include "character/StateMgr.h"
#include "platform/Headless.h"
#include "platform/Store.h"
#include "platform/sdl/SdlRenderer.h"
#include "shell/Main.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"
#include "world/MobInfo.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;

namespace {

// The longest name a character can have, in wide letters; and another for the opponent of a duel.
const std::string LongName = "WWWWWWWWWWWW", RivalName = "MMMMMMMMMMMM";

// One run of the game, taken to the screen being checked.
struct Game {
    HeadlessPlatform p;
    Main game{p};

    Game() {
        p.finishLoading();
        p.frames(130, 1000.0);
    }
    void slots() { p.release("titleScreen/beginb"); }
    // The slot screen with a character and a backup in every slot, after start-up found the save file damaged
    // and kept what it could, while saves cannot be written.
    void fullSlots() {
        // Start-up has the names store open already.
        auto names = game.names ? game.names : p.store.open("names");
        for (int n = 1; n <= 10; ++n) {
            const std::string k = std::to_string(n);
            names->data().set("name" + k, Value(LongName));
            auto backup = p.store.open("charb" + k);
            auto rec = std::make_shared<Record>();
            rec->set("mname", Value(LongName));
            backup->data().set("char", Value(rec));
            backup->flush();
            backup->close();
            p.store.state.recovered.push_back("char" + k);
            p.store.state.recovered.push_back("charb" + k);
        }
        names->data().set("ver", Value(7));
        p.store.state.recovered.insert(p.store.state.recovered.end(), {"names", "mail"});
        p.store.state.keptAs = "/home/player/.local/share/Tolvaren/Tolvaren/saves.db.damaged-20240101-120000";
        p.store.state.trouble = StoreStatus::Trouble::Locked;
        slots();
    }
    // A new character made on the character screen, its class and race picked by their steps, in play.
    Char& play(int classSteps = 9, int raceSteps = 3, bool horde = true) {
        slots();
        p.release("loadScreen/c1s");
        p.at("characterScreen/nametb").text = LongName;
        if (horde) p.release("characterScreen/rfac");
        for (int i = 0; i < raceSteps; ++i) p.release("characterScreen/rrace");
        for (int i = 0; i < classSteps; ++i) p.release("characterScreen/rclass");
        p.release("characterScreen/playbutton");
        settle();
        return *game.player;
    }
    Char& hero() { return *game.player; }
    StateMgr& st() { return *game.player->stmgr; }
    // Lets an achievement's popup run out, as it does five seconds after the award.
    void settle() {
        if (!game.player) return;
        for (int i = 0; i < 100 && game.player->ach; ++i) game.amgr->PopupTick(*game.player);
    }
    // The character at level 85 with a rich purse and strong stats, as the longest numbers stand.
    void rich() {
        Char& c = hero();
        game.loading = true;
        while (c.level < 85) c.levelUp();
        game.loading = false;
        c.cash = 2147483647;
        c.hBadges = 9999;
        c.agility = c.strength = c.intellect = 99999;
        c.UpdateStats();
    }
    // Enters the zone of that name.
    void enter(const std::string& name) {
        for (auto& z : game.zmgr->zones)
            if (z->zname == name) hero().SetZone(*z);
    }
    std::shared_ptr<Item> carry(const std::string& type, int level, int rarity, int count = 1) {
        auto it = std::make_shared<Item>(game);
        if (!it->Init(type, level, rarity)) return nullptr;
        it->Activate(hero());
        it->count = count;
        hero().imgr->AddItem(it);
        hero().imgr->UpdateItemDisplay();
        return it;
    }
    // The longest creature name of the world, with the highest level.
    std::string longestCreature() {
        std::string best;
        for (auto& z : game.zmgr->zones)
            for (auto* list : {&z->lowMobs, &z->medMobs, &z->highMobs})
                for (auto& m : *list)
                    if (m->name.size() > best.size()) best = m->name;
        return best;
    }
    // Three enemies of the longest name, engaged.
    void foes() {
        std::string name = longestCreature();
        for (int slot = 0; slot < 3; ++slot) {
            MobInfo rec{name, "Wolf Pelt", 85};
            auto e = std::make_shared<Enemy>(rec, slot, game);
            e->tgt = game.player;
            hero().enemies[static_cast<std::size_t>(slot)] = e;
            if (slot == 0) hero().tgt = e;
        }
    }
};

struct Screen {
    const char* name;
    std::function<void(Game&)> open;
};

// Every screen and panel a player can open, each from a fresh run.
const std::vector<Screen>& screens() {
    static const std::vector<Screen> all = {
        {"title", [](Game&) {}},
        {"slots", [](Game& r) { r.fullSlots(); }},
        {"creation", [](Game& r) {
             r.slots();
             r.p.release("loadScreen/c1s");
             r.p.at("characterScreen/nametb").text = LongName;
             r.p.release("characterScreen/rfac");
             for (int i = 0; i < 9; ++i) r.p.release("characterScreen/rclass");
         }},
        {"delete", [](Game& r) {
             r.slots();
             r.p.release("loadScreen/c1d");
         }},
        {"restore", [](Game& r) {
             r.fullSlots();
             r.game.r1();
         }},
        {"play", [](Game& r) {
             r.play();
             r.rich();
             r.foes();
         }},
        {"play-duel", [](Game& r) {
             r.play();
             r.rich();
             auto d = std::make_shared<Duel>(r.game);
             d->CreateFromDuelID(Duel::MakeID(85, 99999, 999999, RivalName));
             r.hero().enemies[0] = d;
             r.hero().tgt = d;
             d->AddHPBar();
         }},
        {"modes", [](Game& r) {
             r.play();
             r.game.Mode();
         }},
        {"items", [](Game& r) {
             r.play();
             r.rich();
             r.hero().extrainventory = 6;
             for (const char* t : {"sword", "axe", "dagger", "bow", "staff", "wand", "cloth armor", "Linen Cloth"})
                 r.carry(t, 85, 3, 20);
             r.game.Item();
         }},
        {"more", [](Game& r) {
             r.play();
             r.game.More();
         }},
        {"market", [](Game& r) {
             r.play();
             r.rich();
             r.game.Market();
             r.st().OpenMarket();
         }},
        {"market-buy", [](Game& r) {
             r.play();
             r.rich();
             r.game.Market();
             r.st().OpenMarket();
             auto* offer = r.game.market->prop<std::shared_ptr<Item>>("item1");
             ASSERT_TRUE(offer && *offer);
             r.hero().imgr->ItemOver(*offer);
             r.hero().imgr->ItemClick(*offer);
         }},
        {"bank", [](Game& r) {
             r.play();
             r.hero().extrainventory = 6;
             r.game.Bank();
             r.st().OpenBank();
         }},
        {"armour", [](Game& r) {
             r.play();
             r.rich();
             r.game.Armor();
         }},
        {"talents", [](Game& r) {
             r.play();
             r.game.Talents();
         }},
        {"map", [](Game& r) {
             r.play();
             r.game.Map();
         }},
        {"achievements", [](Game& r) {
             r.play();
             r.game.Achievements();
         }},
        {"statistics", [](Game& r) {
             r.play();
             r.game.Stats();
             r.p.release("mainScreen/overlay/StatsPanelAsset/rb");  // the page with the longest title
         }},
        {"settings", [](Game& r) {
             r.play();
             r.game.Settings();
         }},
        {"mail", [](Game& r) {
             r.play();
             r.game.Mail();
         }},
        {"invitation", [](Game& r) {
             r.play();
             Main::show(*r.game.invitePanel);
         }},
        {"help", [](Game& r) {
             r.play();
             r.game.Help();
         }},
        {"raid", [](Game& r) {
             r.play();
             r.enter("Naxxramas (Raid)");
             r.st().Idle();
             r.game.Raid();
         }},
        {"raid-info", [](Game& r) {
             r.play();
             r.enter("Naxxramas (Raid)");
             r.st().Idle();
             r.game.Raid();
             r.hero().rmgr->RaidInfo();
         }},
        {"save-notice", [](Game& r) {
             r.play();
             r.game.More();
             r.game.SaveGame();
         }},
        {"destroy", [](Game& r) {
             r.play();
             Main::show(*r.game.destroyPanel);
         }},
        {"duel", [](Game& r) {
             r.play();
             r.game.More();
             r.game.Duel();
         }},
        {"duel-fair", [](Game& r) {
             r.play();
             r.game.Duel();
             r.game.duel->at("edtb").text = Duel::MakeID(1, 100, 100, RivalName);
             r.st().DuelConfirm();
         }},
        {"duel-unfair", [](Game& r) {
             r.play();
             r.game.Duel();
             r.game.duel->at("edtb").text = Duel::MakeID(85, 100, 100, RivalName);
             r.st().DuelConfirm();
         }},
    };
    return all;
}

// Draws screens with the game's renderer into a software surface (no window).
struct Canvas {
    SDL_Surface* surf = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<SdlRenderer> painter;

    Canvas(int w, int h) {
        surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = surf ? SDL_CreateSoftwareRenderer(surf) : nullptr;
        if (sdl) painter = std::make_unique<SdlRenderer>(sdl);
    }
    ~Canvas() {
        painter.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surf) SDL_FreeSurface(surf);
    }
    void draw(Game& r, const std::string& name) {
        painter->useLibrary(&r.p.symbols());
        painter->draw(r.p.stage());
        SDL_RenderPresent(sdl);
        if (const char* dir = std::getenv("TOLVAREN_SCREENS"); dir && *dir)
            IMG_SavePNG(surf, (std::string(dir) + "/" + name + "-" + std::to_string(surf->w) + ".png").c_str());
    }
};

struct Layout : ::testing::TestWithParam<int> {};

TEST_P(Layout, EveryScreenIsLaidOutWhole) {
    Canvas canvas(GetParam() * 4 / 3, GetParam());
    ASSERT_TRUE(canvas.painter);
    for (const Screen& s : screens()) {
        SCOPED_TRACE(s.name);
        Game r;
        s.open(r);
        r.p.frames(1, r.p.clk.ms + 50);  // one tick: what the state machine shows of what was opened
        r.settle();
        canvas.draw(r, s.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Layout, ::testing::Values(600, 768),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param * 4 / 3); });

}  // namespace
