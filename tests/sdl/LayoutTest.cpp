// The layout of every screen and panel a player can open, with the longest texts each can show and each of its
// tips, painted with the real symbol library and the shipped font at the stage's size and in a larger window.
// Each screen fails, naming the controls, where a text, picture or control is covered by anything not listed
// below as meant to cover it (and what is meant to cover must be opaque and cover it whole), where a text does
// not fit its box at its size, is made smaller to fit or is too small to read, and where a control lies partly
// off the stage. With TOLVAREN_SCREENS=DIR set, each screen is also written there as a PNG, to look at.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "character/BossInfo.h"
#include "character/Char.h"
#include "character/Duel.h"
#include "character/Enemy.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/RaidMgr.h"
#include "character/StateMgr.h"
#include "platform/Headless.h"
#include "platform/IconSet.h"
#include "platform/Store.h"
#include "platform/sdl/Paint.h"
#include "platform/sdl/SdlRenderer.h"
#include "shell/Main.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/AchMgr.h"
#include "world/Achievement.h"
#include "world/MobInfo.h"
#include "world/QuestInfo.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;

namespace {

// The longest name a character can have, in wide letters; and another for the opponent of a duel.
const std::string LongName = "WWWWWWWWWWWW", RivalName = "MMMMMMMMMMMM";

template <class T, class F>
std::string longest(const T& all, F text) {
    std::string best;
    for (const auto& x : all)
        if (std::string t = text(x); t.size() > best.size()) best = t;
    return best;
}

// One run of the game, taken to the screen being checked.
struct Game {
    HeadlessPlatform p;
    Main game{p};

    Game() {
        p.finishLoading();
        p.frames(130, 1000.0);
    }
    void slots() { p.release("titleScreen/beginb"); }
    // Saves cannot be written, and never will in this run; start-up found the save file damaged and kept what
    // it could of every store.
    void troubled() {
        StoreStatus& st = p.store.state;
        for (int n = 1; n <= 10; ++n) st.recovered.insert(st.recovered.end(), {"char" + std::to_string(n), "charb" + std::to_string(n)});
        st.recovered.insert(st.recovered.end(), {"names", "mail"});
        st.keptAs = "/home/player/.local/share/Tolvaren/Tolvaren/saves.db.damaged-20240101-120000";
        st.trouble = StoreStatus::Trouble::Unavailable;
    }
    // The slot screen with a character of the longest name and a backup in every slot.
    void fullSlots() {
        troubled();
        auto names = game.names ? game.names : p.store.open("names");  // start-up has it open already
        for (int n = 1; n <= 10; ++n) {
            names->data().set("name" + std::to_string(n), Value(LongName));
            auto backup = p.store.open("charb" + std::to_string(n));
            auto rec = std::make_shared<Record>();
            rec->set("mname", Value(LongName));
            backup->data().set("char", Value(rec));
            backup->flush();
            backup->close();
        }
        names->data().set("ver", Value(7));
        slots();
    }
    // The character screen with the class and race of those steps, named at full length.
    void creation(int classSteps, int raceSteps, bool horde) {
        slots();
        p.release("loadScreen/c1s");
        p.at("characterScreen/nametb").text = LongName;
        if (horde) p.release("characterScreen/rfac");
        for (int i = 0; i < raceSteps; ++i) p.release("characterScreen/rrace");
        for (int i = 0; i < classSteps; ++i) p.release("characterScreen/rclass");
    }
    // A new character of that class and race in play (by default a Troll Death Knight, who has the longest
    // race and class line of all).
    Char& play(int classSteps = 9, int raceSteps = 4, bool horde = true) {
        creation(classSteps, raceSteps, horde);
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
    std::shared_ptr<Item> make(const std::string& type, int level, int rarity, int count = 1) {
        auto it = std::make_shared<Item>(game);
        if (!it->Init(type, level, rarity)) return nullptr;
        it->Activate(hero());
        it->count = count;
        return it;
    }
    std::shared_ptr<Item> carry(const std::string& type, int level, int rarity, int count = 1) {
        auto it = make(type, level, rarity, count);
        if (!it) return nullptr;
        hero().imgr->AddItem(it);
        hero().imgr->UpdateItemDisplay();
        return it;
    }
    // The character at level 85 in Legendary armour, with all the money and badges a purse can hold and its
    // statistics at a lifetime's numbers: the longest numbers the screens show.
    void rich() {
        Char& c = hero();
        game.loading = true;
        while (c.level < 85) c.levelUp();
        game.loading = false;
        for (const char* type : {"staff", "plate armor"})
            if (auto it = carry(type, 85, 5)) it->Equip(true);
        c.cash = 2147483647;
        c.hBadges = 99999;
        c.kills = c.deaths = c.rests = c.dwon = c.dlost = 9999999;
        c.hit = c.taken = 2147483647;
        c.played = 99999 * 3600.0;
        c.UpdateStats();
        settle();
    }
    // Enters the zone of that name.
    Zone& enter(const std::string& name) {
        for (auto& z : game.zmgr->zones)
            if (z->zname == name) {
                hero().SetZone(*z);
                return *z;
            }
        throw std::runtime_error("no zone " + name);
    }
    // The longest name of anything the character fights: creatures, dungeon elites and raid bosses.
    std::string longestFoe() {
        std::string best = longest(hero().rmgr->bosses, [](const BossInfo& b) { return b.name; });
        for (auto& z : game.zmgr->zones)
            for (auto* list : {&z->lowMobs, &z->medMobs, &z->highMobs, &z->instance})
                if (std::string n = longest(*list, [](const auto& m) { return m->name; }); n.size() > best.size()) best = n;
        return best;
    }
    // Three enemies of the longest name at the highest level, engaged, and a hit text of the longest talent's
    // name with a large blow.
    void foes() {
        std::string name = longestFoe();
        for (int slot = 0; slot < 3; ++slot) {
            MobInfo rec{name, "Wolf Pelt", 85};
            auto e = std::make_shared<Enemy>(rec, slot, game);
            e->tgt = game.player;
            hero().enemies[static_cast<std::size_t>(slot)] = e;
            if (slot == 0) hero().tgt = e;
        }
        hero().HitText(longest(hero().tmgr->talents, [](const auto& t) { return t->tname.str(); }), 9999999);
    }
    // In the raid zone, standing idle, the next fight the boss of the longest name.
    RaidMgr& raid() {
        enter("Naxxramas (Raid)");
        st().Idle();
        RaidMgr& rm = *hero().rmgr;
        std::size_t at = 1;
        for (std::size_t i = 1; i < rm.bosses.size(); ++i)
            if (rm.bosses[i].name.size() > rm.bosses[at].name.size()) at = i;
        rm.iraid = static_cast<int32_t>(at);
        return rm;
    }
    // Every object below `from` that answers the pointer's hover, hovered in turn, each checked as it shows.
    void hoverAll(DisplayObject& from, const std::function<void()>& check) {
        for (const DisplayPtr& k : from.children()) {
            if (!k->visible) continue;
            if (k->listens(PointerType::Over)) {
                PointerEvent e;
                e.type = PointerType::Over;
                e.target = e.currentTarget = k.get();
                k->dispatch(e);
                check();
            }
            hoverAll(*k, check);
        }
    }
};

struct Screen {
    std::string name;
    std::function<void(Game&)> open;
    // With it, every control of this part is hovered in turn and the screen checked with each tip.
    std::function<DisplayObject*(Game&)> tips = nullptr;
};

DisplayObject* overlay(Game& r) { return r.game.overlay.get(); }

// Every screen and panel a player can open, each from a fresh run, with the longest texts it can show.
std::vector<Screen> screens() {
    std::vector<Screen> all = {
        {"title", [](Game&) {}},
        {"slots", [](Game& r) { r.fullSlots(); }},
        // Every notice the slot screen can hold at once: saves not written, slots that cannot be read, a
        // damaged file not yet repaired whose recovery gave up early.
        {"slots-unreadable", [](Game& r) {
             r.troubled();
             r.p.store.state.trouble = StoreStatus::Trouble::Failing;  // what keeps a repair from being written
             r.p.store.state.unrepaired = r.p.store.state.salvageCut = true;
             r.p.store.unreadable = {"char2", "char7", "names"};
             r.slots();
         }},
        {"delete", [](Game& r) {
             r.fullSlots();
             r.p.release("loadScreen/c1d");
         }},
        {"restore", [](Game& r) {
             r.fullSlots();
             r.p.release("loadScreen/c1r");
         }},
        {"play", [](Game& r) {
             r.troubled();
             r.play();
             r.rich();
             r.enter("Western Plaguelands");
             r.st().Quest();
             r.foes();
         }, overlay},
        {"quest", [](Game& r) {
             r.play();
             r.rich();
             auto q = std::make_shared<QuestInfo>();
             q->mob = std::make_shared<MobInfo>(MobInfo{r.longestFoe(), "Wolf Pelt", 85});
             q->max = 15;
             q->lvl = 85;
             r.st().quest = q;
             r.st().UpdateQuest();
         }},
        {"play-achievement", [](Game& r) {
             r.play();
             Achievement* a = nullptr;
             for (const auto& x : r.game.amgr->achs)
                 if (!a || x->aname.size() > a->aname.size()) a = x.get();
             r.game.amgr->AddAch(a->desc);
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
        {"trip", [](Game& r) {
             r.play();
             r.game.Market();
             r.p.frames(1, r.p.clk.ms + 50);
         }},
        {"raid-fight", [](Game& r) {
             r.troubled();
             r.play();
             r.rich();
             RaidMgr& rm = r.raid();
             r.game.Raid();
             rm.RaidConfirm();
             r.p.frames(1, r.p.clk.ms + 50);
         }},
        {"modes", [](Game& r) {
             r.play();
             r.rich();
             Zone& z = r.enter("Stranglethorn Vale");
             z.questsComplete = z.questNum;
             r.game.Mode();
             r.st().Instance();
         }, overlay},
        {"items", [](Game& r) {
             r.play();
             r.rich();
             r.hero().extrainventory = 6;
             for (const char* t : {"sword", "axe", "dagger", "bow", "staff", "wand", "cloth armor", "Linen Cloth", "bread"})
                 r.carry(t, 85, 3, 20);
             r.game.Item();
         }, overlay},
        {"more", [](Game& r) {
             r.play();
             r.game.More();
         }, overlay},
        {"market", [](Game& r) {
             r.play();
             r.rich();
             r.game.Market();
             r.st().OpenMarket();
         }, overlay},
        {"market-buy", [](Game& r) {
             r.play();
             r.rich();
             r.hero().mountlevel = 3;  // the dearest offer: the epic flying mount
             r.game.Market();
             r.st().OpenMarket();
             auto* offer = r.game.market->prop<std::shared_ptr<Item>>("item4");
             ASSERT_TRUE(offer && *offer);
             r.hero().imgr->ItemOver(*offer);
             r.hero().imgr->ItemClick(*offer);
         }},
        {"market-sell", [](Game& r) {
             r.play();
             r.rich();
             auto stack = r.carry("Linen Cloth", 85, 0, 20);
             r.game.Market();
             r.st().OpenMarket();
             r.hero().imgr->ItemOver(stack);
             r.hero().imgr->ItemClick(stack);
         }},
        {"bank", [](Game& r) {
             r.play();
             r.hero().extrainventory = 6;
             for (int k = 0; k < 9; ++k)
                 if (auto it = r.make("Linen Cloth", 85, 0, 20)) r.hero().imgr->bankList.push_back(it);
             r.game.Bank();
             r.st().OpenBank();
         }},
        {"armour", [](Game& r) {
             r.play();
             r.rich();
             r.hero().craftLevel = 85;
             r.game.Armor();
         }},
        {"map", [](Game& r) {
             r.play();
             r.game.Map();
         }, [](Game& r) { return r.game.worldMap.get(); }},
        {"map-travel", [](Game& r) {
             r.play();
             r.game.Map();
             r.p.doubleClick("worldMap/b18");
             r.p.frames(1, r.p.clk.ms + 50);
             const std::string tip = longest(r.st().tips, [](const std::string& t) { return t; });
             r.game.worldMap->at("tiptb").text = tip;
         }},
        {"achievements", [](Game& r) {
             r.play();
             r.rich();
             r.st().statref = 100;
             r.game.Achievements();
         }, [](Game& r) { return r.game.achScreen.get(); }},
        {"statistics", [](Game& r) {
             r.play();
             r.game.Stats();
             r.p.release("mainScreen/overlay/StatsPanelAsset/rb");  // the page with the longest title
         }},
        {"settings", [](Game& r) {
             r.play();
             r.st().restval = 1;
             r.st().waitval = 99;
             r.game.Settings();
         }, [](Game& r) { return r.game.setPanel.get(); }},
        {"mail", [](Game& r) {
             auto rec = std::make_shared<Record>();
             rec->set("type", Value("Linen Cloth"));
             rec->set("level", Value(85));
             rec->set("rarity", Value(0));
             rec->set("count", Value(20));
             auto s = r.p.store.open("mail");
             s->data().set("o", Value(rec));
             s->flush();
             s->close();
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
             r.raid().raidLevel = 10;
             r.game.Raid();
         }, [](Game& r) { return r.game.raidPanel.get(); }},
        {"raid-info", [](Game& r) {
             r.play();
             r.raid();
             r.game.Raid();
             r.hero().rmgr->RaidInfo();
         }},
        {"save-notice", [](Game& r) {
             r.play();
             r.game.More();
             r.game.SaveGame();
         }},
        {"save-failed", [](Game& r) {
             r.play();
             r.p.store.unreadable.insert("charb1");  // the backup cannot be written
             r.game.More();
             r.game.SaveGame();
         }},
        {"destroy", [](Game& r) {
             r.play();
             Main::show(*r.game.destroyPanel);
         }},
        {"duel", [](Game& r) {
             r.play();
             r.rich();
             r.game.More();
             r.game.Duel();
             r.game.duel->at("edtb").text = r.hero().CreateDuelID();
             r.st().DuelConfirm();  // its own: refused, and the entry says so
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
    // Every class on the character screen, and its talents with their tips.
    for (int c = 0; c < 10; ++c) {
        all.push_back({"creation-" + std::to_string(c), [c](Game& r) { r.creation(c, c % 6, c % 2 == 1); }});
        all.push_back({"talents-" + std::to_string(c), [c](Game& r) {
                           r.play(c);
                           r.game.Talents();
                       },
                       [](Game& r) { return r.game.talentPanel.get(); }});
    }
    // The save notice of a manual save that the stores keep off the disk, for each reason it can give.
    using T = StoreStatus::Trouble;
    for (T t : {T::Locked, T::ReadOnly, T::Full, T::Failing, T::Unavailable})
        all.push_back({"save-kept-" + std::to_string(static_cast<int>(t)), [t](Game& r) {
                           r.play();
                           r.p.store.state.trouble = t;
                           r.p.store.commitResult = false;
                           r.game.More();
                           r.game.SaveGame();
                       }});
    return all;
}

// ---- The check

constexpr double MinTextSize = 10;  // stage units: a smaller text is hard to read on the stage's 800 x 600
constexpr double Slack = 1;         // stage units by which two things may touch (soft edges, whole pixels)

using Rect = Paint::Rect;
using Kind = Paint::Kind;

double across(double a, double aw, double b, double bw) { return std::min(a + aw, b + bw) - std::max(a, b); }
bool overlaps(const Rect& a, const Rect& b) {
    return across(a.x, a.w, b.x, b.w) > Slack && across(a.y, a.h, b.y, b.h) > Slack;
}
Rect common(const Rect& a, const Rect& b) {
    const double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    return Rect{x, y, std::min(a.x + a.w, b.x + b.w) - x, std::min(a.y + a.h, b.y + b.h) - y};
}
bool within(const Rect& in, const Rect& out, double slack = Slack) {
    return in.x >= out.x - slack && in.y >= out.y - slack && in.x + in.w <= out.x + out.w + slack &&
           in.y + in.h <= out.y + out.h + slack;
}
bool isText(Kind k) { return k == Kind::Label || k == Kind::Field || k == Kind::Count; }
// Where a paint lies. A text's lines hold no ink in the top and bottom tenth of their height, so lines set
// close touch without covering each other; an outline lies only along its band.
Rect ink(const Paint& p, double scale) {
    if (!isText(p.kind)) return p.rect;
    const double pad = 0.1 * p.fontPx / scale;
    return Rect{p.rect.x, p.rect.y + pad, p.rect.w, p.rect.h - 2 * pad};
}
bool lies(const Paint& p, const Rect& r, double scale) {
    if (p.kind != Kind::Outline) return overlaps(ink(p, scale), r);
    const Rect& b = p.rect;
    const double h = p.lineWidth / 2;
    const Rect bands[] = {{b.x - h, b.y - h, b.w + 2 * h, 2 * h}, {b.x - h, b.y + b.h - h, b.w + 2 * h, 2 * h},
                          {b.x - h, b.y - h, 2 * h, b.h + 2 * h}, {b.x + b.w - h, b.y - h, 2 * h, b.h + 2 * h}};
    for (const Rect& band : bands)
        if (overlaps(band, r)) return true;
    return false;
}
bool below(const DisplayObject* o, const DisplayObject* top) {
    for (; o; o = o->parent())
        if (o == top) return true;
    return false;
}
// Below an object of that name or symbol, itself included.
bool under(const DisplayObject* o, const std::string& nameOrSymbol) {
    for (; o; o = o->parent())
        if (o->name == nameOrSymbol || o->symbol == nameOrSymbol) return true;
    return false;
}
bool control(const DisplayObject& o) {
    for (auto t : {PointerType::Press, PointerType::Release, PointerType::Over, PointerType::DoubleClick})
        if (o.listens(t)) return true;
    return false;
}
// What the check guards: every text and picture, and the face of every control.
bool guarded(const Paint& p) {
    return isText(p.kind) || p.kind == Kind::Icon || (p.kind == Kind::Fill && p.from && control(*p.from));
}
std::string what(const Paint& p) {
    static const char* const kinds[] = {"fill", "gradient", "outline", "picture", "label", "text", "caret", "count"};
    std::string s = p.path() + " (" + kinds[static_cast<int>(p.kind)];
    if (!p.text.empty()) s += " \"" + p.text + "\"";
    if (!p.icon.empty()) s += " " + p.icon;
    return s + ")";
}
// The object's scale on the stage.
double heightScale(const DisplayObject& o) {
    double x0, y0, x1, y1;
    o.localToStage(0, 0, x0, y0);
    o.localToStage(0, 1, x1, y1);
    return std::abs(y1 - y0);
}

// Covers the game means: what lies over what, and why.
struct Cover {
    const char* why;
    std::function<bool(const Paint& over, const Paint& under)> applies;
    bool seeThrough = false;  // a highlight, not a cover: what it lies on shows through it
    bool share = false;       // it covers a share of what it lies on, and the share is what it shows
};
const std::vector<Cover>& covers() {
    static const std::vector<Cover> all = {
        {"the More panel takes the tab panels' place until it is closed",
         [](const Paint& o, const Paint& u) {
             return under(o.from, "otherPanel") &&
                    (under(u.from, "actionPanel") || under(u.from, "modePanel") || under(u.from, "itemPanel"));
         }},
        {"an item lies in its slot over the slot's empty picture",
         [](const Paint& o, const Paint& u) {
             return o.from && o.from->props.count("itemPicture") &&
                    (under(u.from, "MainHandSlotAsset") || under(u.from, "OffHandSlotAsset") || under(u.from, "BodySlotAsset"));
         }},
        {"a stack's count sits on its picture's corner",
         [](const Paint& o, const Paint& u) { return o.kind == Kind::Count && o.from == u.from; }},
        {"a cooldown's shade darkens the share of its ability's picture that is still to run",
         [](const Paint& o, const Paint& u) {
             return o.from && o.from->symbol == "CharCooldownCoverAsset" && o.from->parent() == u.from;
         }, true, true},
        {"an achievement not yet earned is veiled", [](const Paint& o, const Paint& u) {
             return o.from && o.from->symbol == "AchCoverAsset" && o.from->parent() == u.from;
         }, true},
        {"the chosen mode is lit", [](const Paint& o, const Paint& u) {
             return o.from && o.from->symbol == "IconOverlayAsset" && under(u.from, "modePanel");
         }, true},
        {"a talent out of reach is tinted", [](const Paint& o, const Paint& u) {
             return o.from && o.from->symbol == "IconOverlayAsset" && o.from->parent() && below(u.from, o.from->parent()) &&
                    o.from->parent()->symbol == "TalentSlotAsset";
         }, true},
    };
    return all;
}

// What is wrong with the layout of the screen as painted, one line each.
std::vector<std::string> faults(const std::vector<Paint>& list, const DisplayObject* scenery, double scale) {
    std::vector<std::string> out;
    auto fault = [&](const std::string& s) {
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    const Rect stage{0, 0, Stage::Width, Stage::Height};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Paint& a = list[i];
        if (!a.from || !guarded(a) || !overlaps(a.rect, stage)) continue;  // off the view: a hidden panel
        if (!within(a.rect, stage, 0.5)) fault(what(a) + " lies partly outside the stage");

        if (isText(a.kind)) {
            const double ts = heightScale(*a.from);
            const double size = a.kind == Kind::Label ? a.from->look.labelSize * ts
                                : a.kind == Kind::Field ? a.from->textSize * ts
                                                        : a.fontPx / scale;
            if (size < MinTextSize) fault(what(a) + " is smaller than a readable size");
            if (a.kind == Kind::Label && a.fontPx < std::lround(size * scale))
                fault(what(a) + " is drawn smaller to fit its place");
            const bool tall = a.kind != Kind::Field || a.from->multiline;
            if (a.textW > a.box.w + 0.5 || (tall && a.textH > a.box.h + 0.5))
                fault(what(a) + " does not fit its box");
        }

        const Rect at = ink(a, scale);
        const bool face = a.kind == Kind::Fill;
        const bool scene = below(a.from, scenery);
        std::vector<Rect> hidden;  // the opaque fills painted over part of it since
        auto hiddenThere = [&](const Rect& r) {
            const Rect cut = common(r, at);
            for (const Rect& h : hidden)
                if (within(cut, h)) return true;
            return false;
        };
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            const Paint& b = list[j];
            if (!b.from || b.kind == Kind::Caret || !lies(b, at, scale) || hiddenThere(b.rect)) continue;
            const bool own = below(b.from, a.from);
            if (own && (face || scene)) continue;  // a control's own face and parts; the scene's own pictures
            const bool opaque = b.kind == Kind::Fill && b.opaque;
            if (scene) {
                // The scene lies under everything; what covers it must hide it.
                if (b.kind == Kind::Fill && !b.opaque) fault(what(a) + " shows through " + what(b));
            } else {
                const Cover* meant = nullptr;
                for (const Cover& c : covers())
                    if (c.applies(b, a)) meant = &c;
                if (!meant) {
                    fault(what(a) + " is covered by " + what(b));
                    break;
                }
                if (b.kind == Kind::Fill) {
                    if (!meant->seeThrough && !b.opaque)
                        fault(what(a) + " shows through " + what(b) + ", which " + meant->why);
                    if (!meant->share && !within(at, b.rect))
                        fault(what(a) + " is covered in part by " + what(b) + ", which " + meant->why);
                }
            }
            if (opaque) {
                if (within(at, b.rect)) break;  // hidden whole from here on
                hidden.push_back(b.rect);
            }
        }
    }
    return out;
}

// The check itself, on small screens each holding one fault (or none).
TEST(LayoutCheck, NamesEachKindOfFault) {
    auto set = std::make_shared<IconSet>();
    set->loadText(R"({"icons": {"dot": {"body": "<circle cx=\"256\" cy=\"256\" r=\"200\" fill=\"currentColor\"/>"}}})", "test");
    SoftwareWindow window(800, 600, set);
    ASSERT_TRUE(window);
    auto named = [](DisplayPtr o, const char* name) {
        o->name = name;
        return o;
    };
    auto button = [&](double x, double y, const char* name) {
        DisplayPtr b = named(box(x, y, 100, 30, 0x334455), name);
        b->look.label = "Go";
        b->on(PointerType::Release, [](const PointerEvent&) {});
        return b;
    };
    auto field = [&](double x, double y, const std::string& text, double size, bool multiline = false) {
        DisplayPtr t = named(std::make_shared<DisplayObject>(), "tb");
        t->isText = true;
        t->text = text;
        t->textSize = size;
        t->multiline = multiline;
        t->x = x;
        t->y = y;
        t->look.w = 120;
        t->look.h = 22;
        return t;
    };
    // The action tab with one of its buttons, which the More panel is meant to cover.
    auto tabs = [&] {
        DisplayPtr t = named(box(560, 36, 236, 300, 0x203040), "actionPanel");
        t->addChild(button(6, 10, "runawayb"));
        return t;
    };
    struct Case {
        const char* what;
        std::function<void(DisplayObject& screen, DisplayObject& scene)> build;
        const char* fault;  // none: the screen is sound
    };
    const Case cases[] = {
        {"a button and a text apart", [&](DisplayObject& s, DisplayObject&) {
             s.addChild(button(100, 100, "ok"));
             s.addChild(field(100, 140, "Fine", 14));
         }, nullptr},
        {"a panel over part of a button", [&](DisplayObject& s, DisplayObject&) {
             s.addChild(button(100, 100, "ok"));
             s.addChild(named(box(150, 90, 200, 100, 0x202020), "panel"));
         }, "screen/ok (fill) is covered by screen/panel (fill)"},
        {"a text over a picture", [&](DisplayObject& s, DisplayObject&) {
             DisplayPtr pic = named(box(100, 100, 40, 40, 0x202020), "pic");
             pic->look.icon = "dot";
             s.addChild(pic);
             s.addChild(field(110, 110, "Over", 14));
         }, "screen/pic (picture dot) is covered by screen/tb (text \"Over\")"},
        {"a see-through panel over the scene's picture", [&](DisplayObject& s, DisplayObject& scene) {
             DisplayPtr pic = box(300, 300, 80, 80, 0x000000);
             pic->look.fillAlpha = 0;
             pic->look.icon = "dot";
             scene.addChild(pic);
             DisplayPtr panel = named(box(320, 320, 200, 200, 0x202020), "panel");
             panel->look.fillAlpha = 0.9;
             s.addChild(panel);
         }, "screen/scene (picture dot) shows through screen/panel (fill)"},
        {"a cover the game means, over part of a button only", [&](DisplayObject& s, DisplayObject&) {
             s.addChild(tabs());
             s.addChild(named(box(560, 30, 236, 25, 0x202020), "otherPanel"));
         }, "is covered in part by screen/otherPanel (fill), which the More panel takes the tab panels' place"},
        {"a cover the game means, see-through", [&](DisplayObject& s, DisplayObject&) {
             s.addChild(tabs());
             DisplayPtr more = named(box(559, 35, 238, 302, 0x202020), "otherPanel");
             more->look.fillAlpha = 0.8;
             s.addChild(more);
         }, "shows through screen/otherPanel (fill), which the More panel takes the tab panels' place"},
        {"a cover the game means, whole and opaque", [&](DisplayObject& s, DisplayObject&) {
             s.addChild(tabs());
             s.addChild(named(box(559, 35, 238, 302, 0x202020), "otherPanel"));
         }, nullptr},
        {"a text wider than its field", [&](DisplayObject& s, DisplayObject&) {
             s.addChild(field(100, 100, "A text far too long for its field", 14));
         }, "does not fit its box"},
        {"a text taller than its field", [&](DisplayObject& s, DisplayObject&) {
             s.addChild(field(100, 100, "One\nTwo\nThree", 14, true));
         }, "does not fit its box"},
        {"a label made smaller to fit beside its picture", [&](DisplayObject& s, DisplayObject&) {
             DisplayPtr b = button(100, 100, "wide");
             b->look.label = "Far too long a word";
             b->look.icon = "dot";
             b->look.iconBox = {2, 2, 26, 26};
             b->look.labelBox = {30, 0, 70, 30};
             s.addChild(b);
         }, "wide (label \"Far too long a word\") is drawn smaller to fit its place"},
        {"a tiny text", [&](DisplayObject& s, DisplayObject&) { s.addChild(field(100, 100, "tiny", 8)); },
         "tb (text \"tiny\") is smaller than a readable size"},
        {"a button half off the stage", [&](DisplayObject& s, DisplayObject&) { s.addChild(button(750, 100, "edge")); },
         "edge (fill) lies partly outside the stage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage stage;
        DisplayPtr screen = named(box(0, 0, 800, 600, 0x101010), "screen"), scene = named(std::make_shared<DisplayObject>(), "scene");
        screen->addChild(scene);
        stage.root().addChild(screen);
        c.build(*screen, *scene);
        std::string all;
        for (const std::string& f : faults(window.painter->paint(stage), scene.get(), 1)) all += f + "\n";
        if (c.fault)
            EXPECT_NE(all.find(c.fault), std::string::npos) << all;
        else
            EXPECT_EQ(all, "");
    }
}

struct Layout : ::testing::TestWithParam<int> {};

TEST_P(Layout, EveryScreenIsLaidOutWhole) {
    const int height = GetParam(), width = height * 4 / 3;
    SoftwareWindow window(width, height);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window.painter->hasFont()) << "the font is missing (scripts/setup.sh installs it)";
    const char* dir = std::getenv("TOLVAREN_SCREENS");
    std::set<std::string> shot;
    auto check = [&](Game& r, const std::string& name) {
        r.p.frames(1, r.p.clk.ms + 50);  // one tick: what the state machine shows of what was opened
        window.painter->useLibrary(&r.p.symbols());
        const std::vector<Paint>& list = window.painter->paint(r.p.stage());
        std::string all;
        for (const std::string& f : faults(list, r.game.mainScreenbg.get(), width / Stage::Width)) all += "\n  " + f;
        EXPECT_TRUE(all.empty()) << name << " at " << width << "x" << height << ":" << all;
        if (dir && *dir && !shot.count(name)) {
            shot.insert(name);
            window.painter->drawPainted();
            SDL_RenderPresent(window.sdl);
            IMG_SavePNG(window.surface, (std::string(dir) + "/" + name + "-" + std::to_string(width) + ".png").c_str());
        }
    };
    for (const Screen& s : screens()) {
        Game r;
        s.open(r);
        check(r, s.name);
        if (DisplayObject* part = s.tips ? s.tips(r) : nullptr) r.hoverAll(*part, [&] { check(r, s.name + " with a tip"); });
    }
    // Play in every zone, each with its own scene.
    for (std::size_t k = 0;; ++k) {
        Game r;
        r.play();
        if (k >= r.game.zmgr->zones.size()) break;
        Zone& z = *r.game.zmgr->zones[k];
        r.hero().SetZone(z);
        check(r, "zone-" + z.zname);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Layout, ::testing::Values(600, 768),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param * 4 / 3); });

}  // namespace
