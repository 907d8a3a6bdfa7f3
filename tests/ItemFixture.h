#pragma once
// A character in play on the overlay, with helpers to make its items and a shop or bank dialog.
#include <gtest/gtest.h>

#include <algorithm>

#include "character/Char.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "platform/Headless.h"
#include "shell/Main.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"

namespace tv::testing {

struct Owner : ::testing::Test {
    HeadlessPlatform p;
    Main game{p};
    std::shared_ptr<Char> c;

    void SetUp() override {
        p.finishLoading();
        game.amgr->Init();
        game.amgr->LoadAchs(Value());
        // What starting a game puts on the main screen before the character is made.
        game.mainScreenbg = p.make("GoldshireAsset");
        game.mainScreen->addChild(game.mainScreenbg);
        game.overlay = p.make("OverlayAsset");
        game.overlay->name = "overlay";
        game.mainScreen->addChild(game.overlay);
        Main::show(*game.mainScreen);
        c = std::make_shared<Char>("Tess", "Human", "Warrior", "Female", game);
        game.player = c;
        c->level = 85;
    }
    ItemMgr& im() { return *c->imgr; }

    // A new item of the catalogue (or trash for rarity 0), activated for the character.
    std::shared_ptr<Item> make(const std::string& type, int32_t level, int32_t rarity) {
        auto it = std::make_shared<Item>(game);
        it->Init(type, level, rarity);
        it->Activate(*c);
        return it;
    }
    // The same, taken into the inventory and laid out.
    std::shared_ptr<Item> carry(const std::string& type, int32_t level = 10, int32_t rarity = 1) {
        auto it = make(type, level, rarity);
        im().AddItem(it);
        im().UpdateItemDisplay();
        return it;
    }
    std::shared_ptr<Item> stackOf(const std::string& name, int32_t count, int32_t level = 20) {
        auto it = make(name, level, 0);
        it->count = count;
        im().AddItem(it);
        im().UpdateItemDisplay();
        return it;
    }
    // Puts points into a talent of the character, making it when the class has none of that name.
    void learn(const std::string& talent, Char* who = nullptr, int32_t points = 1) {
        Char& ch = who ? *who : *c;
        Talent* t = ch.tmgr->CheckTalent(talent);
        if (!t) {
            auto made = std::make_shared<Talent>(game, ch);
            made->tname = talent;
            ch.tmgr->talents.push_back(made);
            t = made.get();
        }
        t->level = points;
    }
    // An item on its way out of the inventory, planted at the end of the list: the next layout takes it away,
    // which tells that the inventory was refreshed.
    std::shared_ptr<Item> plant(ItemMgr* on = nullptr) {
        auto s = make("Marker", 1, 0);
        s->remove = true;
        (on ? *on : im()).itemList.push_back(s);
        return s;
    }
    bool laidOut(const std::shared_ptr<Item>& marker, ItemMgr* on = nullptr) {
        auto& l = (on ? *on : im()).itemList;
        return std::find(l.begin(), l.end(), marker) == l.end();
    }
    // A dialog like the shop's (with its money field) or the bank's (with its places), put on the overlay.
    DisplayPtr dialog(bool shop) {
        auto d = std::make_shared<DisplayObject>();
        d->name = "market";
        d->x = 390, d->y = 155;
        if (shop) {
            auto cash = std::make_shared<DisplayObject>();
            cash->name = "cash";
            for (const char* n : {"c", "s", "g", "b"}) {
                auto t = std::make_shared<DisplayObject>();
                t->name = n;
                t->isText = true;
                cash->addChild(t);
            }
            d->addChild(cash);
        } else {
            for (int n = 1; n <= 9; ++n) {
                auto s = std::make_shared<DisplayObject>();
                s->name = "s" + std::to_string(n);
                s->x = 10 + 52 * (n - 1);
                s->y = 40;
                d->addChild(s);
            }
        }
        game.market = d;
        game.overlay->addChild(d);
        return d;
    }
    // The path of a picture or place on the item panel.
    static std::string onPanel(const std::string& name) { return "mainScreen/overlay/itemPanel/" + name; }
    bool earned(const std::string& key) {
        Achievement* a = game.amgr->Find(key);
        return a && a->done;
    }
    std::string tip() { return game.overlay->at("motb").text; }
    uint32_t tipColour() { return game.overlay->at("motb").textColor; }
};

}  // namespace tv::testing
