// A scripted day of play for each class, on a fixed seed and clock, whose outcome is pinned: the bytes of
// the last save record, the number of random draws, the cues played and the screen as it stands at the end.
// Work on the speed of the tick or the save must leave every one of them as it is. A change of behaviour
// made on purpose updates the figures here in its own commit, saying why.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "character/Char.h"
#include "character/StateMgr.h"
#include "platform/Headless.h"
#include "platform/SqliteStore.h"
#include "shell/Main.h"
#include "talents/Talent.h"
#include "talents/TalentMgr.h"
#include "world/Zone.h"
#include "world/ZoneMgr.h"

using namespace tv;

namespace {

// FNV-1a, 64 bits.
struct Hash {
    uint64_t h = 1469598103934665603ULL;
    void bytes(std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ULL;
        }
        h ^= 0xFF;  // an end mark, so that "ab","c" and "a","bc" differ
        h *= 1099511628211ULL;
    }
    void num(double v) { bytes(std::string_view(reinterpret_cast<const char*>(&v), sizeof v)); }
};

// What the screen shows: every object's name, place, scale, alpha, visibility and text, depth first.
void hashTree(const DisplayObject& o, Hash& h) {
    h.bytes(o.name);
    h.bytes(o.symbol);
    for (double v : {o.x, o.y, o.scaleX, o.scaleY, o.alpha}) h.num(v);
    h.num(o.visible ? 1 : 0);
    h.bytes(o.text);
    h.num(static_cast<double>(o.children().size()));
    for (const DisplayPtr& k : o.children()) hashTree(*k, h);
}

// Spends the character's points one at a time, round the talents in their order, until none goes in.
void spendPoints(Char& c) {
    for (bool spent = true; spent && c.tPoints > 0;) {
        spent = false;
        for (const auto& t : c.tmgr->talents) {
            const int32_t before = c.tPoints;
            t->AddTalent();
            spent = spent || c.tPoints != before;
        }
    }
}

struct Outcome {
    uint64_t record, cues, screen;
    long draws;
    int32_t kills, deaths, level;
};

// A level-30 character made on the character screen, its points spent, questing in Duskwood for six hours,
// then grinding two at a time in Stranglethorn Vale with its new points spent; one frame a minute, and a frame that
// makes up two hours at once.
Outcome playDay(int classIndex) {
    HeadlessPlatform p;
    Main game(p);
    p.finishLoading();
    p.frames(120, 0);
    p.release("titleScreen/beginb");
    p.release("loadScreen/c1s");
    for (int i = 0; i < classIndex; ++i) p.release("characterScreen/rclass");
    p.release("characterScreen/playbutton");
    Char& c = *game.player;
    while (c.level < 30) c.levelUp();
    spendPoints(c);
    auto enter = [&](const char* name) {
        for (auto& z : game.zmgr->zones)
            if (z->zname == name) c.SetZone(*z);
    };
    enter("Duskwood");
    c.stmgr->Quest();

    Hash cues;
    double now = p.clk.ms;
    auto frame = [&](double ms) {
        now += ms;
        p.frameAt(now);
        for (const auto& play : p.sounds.plays) cues.bytes(play.symbol);
        p.sounds.plays.clear();
    };
    for (int minute = 0; minute < 6 * 60; ++minute) frame(60000);
    enter("Stranglethorn Vale");
    c.stmgr->pullval = 2;
    c.stmgr->restval = 0.1;
    c.stmgr->Grind();
    spendPoints(c);
    for (int minute = 0; minute < 16 * 60; ++minute) frame(60000);
    frame(2 * 60 * 60000.0);

    Outcome o{};
    const auto rec = p.store.flushed("char1");
    EXPECT_TRUE(rec);
    Hash r;
    if (rec) r.bytes(encodeStoreBlob(*rec));
    o.record = r.h;
    o.cues = cues.h;
    Hash s;
    hashTree(p.stage().root(), s);
    o.screen = s.h;
    o.draws = p.rnd.draws;
    o.kills = c.kills;
    o.deaths = c.deaths;
    o.level = c.level;
    return o;
}

std::string hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llxULL", static_cast<unsigned long long>(v));
    return buf;
}

struct Pinned {
    const char* mclass;
    Outcome want;
};

const Pinned pinned[] = {
    {"Rogue", {0xd854ee19bac3f22cULL, 0x20794c4ba1907a58ULL, 0x94e20761b2458336ULL, 34028, 923, 1092, 32}},
    {"Warrior", {0x1243aa41224d2ae6ULL, 0xe56299bddf2f7c26ULL, 0x31b355ae49868358ULL, 39893, 1315, 937, 33}},
    {"Mage", {0x5ab1e1082d3914c9ULL, 0xcd0de7cdddfff59dULL, 0xd120c3ffeab3977fULL, 26899, 462, 1105, 31}},
    {"Priest", {0xbaa484d1d7f8fc77ULL, 0x02133cd0e6579641ULL, 0x671287b907e44ed2ULL, 33007, 398, 1343, 31}},
    {"Druid", {0x3ca7efb667586b2aULL, 0xf326a163c8d4d3aeULL, 0x6ff1d74ccab6c7ccULL, 34646, 945, 1050, 32}},
    {"Paladin", {0x70639346393ed800ULL, 0xf614d2ca3e6d30d6ULL, 0x10e1cd474b6b40b6ULL, 32826, 546, 1010, 31}},
    {"Hunter", {0xf1ffdb70831bed8fULL, 0xa6f29a819b9cdea1ULL, 0x2c76e92d78800559ULL, 35294, 1321, 1031, 33}},
    {"Warlock", {0xab6b2e4389f968e0ULL, 0x679b1a82160e4d1aULL, 0xaa44aa561e3066d6ULL, 33785, 743, 1013, 31}},
    {"Shaman", {0x0c3197a769fa7fd0ULL, 0x55804ca6c8480263ULL, 0x7d7e71be39e977a1ULL, 35846, 390, 1161, 31}},
    {"Death Knight", {0xd12e48a27748de84ULL, 0x2f3068bfdd0d665dULL, 0xab72bd517079198dULL, 32626, 605, 1071, 31}},
};

struct GuardDay : ::testing::TestWithParam<int> {};

TEST_P(GuardDay, ADayOfPlayEndsAsItAlwaysHas) {
    const Pinned& pin = pinned[GetParam()];
    SCOPED_TRACE(pin.mclass);
    const Outcome got = playDay(GetParam());
    // The line of the table that this build gives, for a deliberate change.
    const std::string line = "{\"" + std::string(pin.mclass) + "\", {" + hex(got.record) + ", " + hex(got.cues) + ", " +
                             hex(got.screen) + ", " + std::to_string(got.draws) + ", " + std::to_string(got.kills) +
                             ", " + std::to_string(got.deaths) + ", " + std::to_string(got.level) + "}},";
    SCOPED_TRACE(line);
    EXPECT_EQ(got.record, pin.want.record);
    EXPECT_EQ(got.draws, pin.want.draws);
    EXPECT_EQ(got.cues, pin.want.cues);
    EXPECT_EQ(got.screen, pin.want.screen);
    EXPECT_EQ(got.kills, pin.want.kills);
    EXPECT_EQ(got.deaths, pin.want.deaths);
    EXPECT_EQ(got.level, pin.want.level);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, GuardDay, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int>& i) {
                             std::string n = pinned[i.param].mclass;
                             std::erase(n, ' ');
                             return n;
                         });

}  // namespace
