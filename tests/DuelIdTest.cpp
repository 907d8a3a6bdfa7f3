// The duel ID: what the writer makes, and a reader that accepts exactly that and nothing else.
#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"
#include "character/Duel.h"

using namespace tv;
using namespace tv::testing;

namespace {

struct DuelIds : ::testing::Test {
    HeadlessPlatform p;
    Main game{p};
    std::shared_ptr<Char> me;
    void SetUp() override {
        p.finishLoading();
        me = std::make_shared<Char>(game);
        me->mname = "Me";
        game.player = me;
    }
    std::shared_ptr<Duel> read(const std::string& id) {
        auto d = std::make_shared<Duel>(game);
        d->CreateFromDuelID(id);
        return d;
    }
};

bool validUtf8OnOneLine(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b == '\n' || b == '\r') return false;
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (!len || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += len;
    }
    return true;
}

}  // namespace

TEST_F(DuelIds, WhatTheWriterMakesTheReaderGivesBack) {
    struct Case { int32_t level; double dps; int32_t hp; std::string name; int32_t baseDmg; } cases[] = {
        {1, 12.3456, 100, "Aria", 12},
        {85, 1234.5678, 98765, "Gr\xC3\xBCn Tee", 1234},
        {40, 0, 1, "", 0},                                   // no name, no damage, hit points below the offset
        {7, 3.0004, 617, "\xF0\x9F\x90\x89" "Drako", 3},       // a pair of 16-bit units
        {9, 5, 2000, "\xF4\x8F\xBF\xBF\x7E~", 5},             // the last code point comes round
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = Duel::MakeID(c.level, c.dps, c.hp, c.name);
        EXPECT_TRUE(validUtf8OnOneLine(id));
        auto f = Duel::Parse(id);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->level, c.level);
        EXPECT_EQ(f->hp, c.hp);
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->damage, std::llround(c.dps * 1000));
        auto d = read(id);
        EXPECT_TRUE(d->valid);
        EXPECT_FALSE(d->error);
        EXPECT_EQ(d->mname, c.name);
        EXPECT_EQ(d->level, c.level);
        EXPECT_EQ(d->hp, c.hp);
        EXPECT_EQ(d->hpMax, c.hp);
        EXPECT_EQ(d->baseDmg, c.baseDmg);
        EXPECT_EQ(d->attackCD, 40);
        EXPECT_EQ(d->attackMaxCD, 40);
        EXPECT_TRUE(d->duel);
    }
    // The fields stand in the order and form the format gives.
    EXPECT_EQ(Duel::MakeID(10, 2.5, 700, "A").substr(0, 1).find_first_not_of("0123456789"), std::string::npos);
    const std::string id = Duel::MakeID(10, 2.5, 700, "A");
    EXPECT_NE(id.find("v51r2500d83h"), std::string::npos);
    EXPECT_NE(Duel::MakeID(10, 2.5, 600, "A").find("d-17h"), std::string::npos);
}

TEST_F(DuelIds, AnyChangedCharacterIsCaught) {
    const std::string id = Duel::MakeID(33, 87.125, 4321, "Tamsin");
    ASSERT_TRUE(read(id)->valid);
    int tried = 0;
    for (std::size_t i = 0; i < id.size(); ++i) {
        for (char to : std::string("0123456789vrdh-aZ ")) {
            if (to == id[i]) continue;
            std::string t = id;
            t[i] = to;
            auto d = read(t);
            EXPECT_FALSE(d->valid) << t;
            EXPECT_EQ(d->error, std::optional<std::string>(Duel::Invalid)) << t;
            ++tried;
        }
        std::string dropped = id;
        dropped.erase(i, 1);
        EXPECT_FALSE(read(dropped)->valid) << dropped;
    }
    EXPECT_GT(tried, 300);
    // A made-up ID with a fitting form but no real check value.
    EXPECT_FALSE(read("123v51r2500d83hB")->valid);
}

TEST_F(DuelIds, OnlyTheWritersExactFormIsAccepted) {
    const std::string good = Duel::MakeID(20, 10, 900, "Oriel");
    const std::string tail = good.substr(good.find('v'));
    const std::string check = good.substr(0, good.find('v'));
    // A control character in a name is written as U+FFFD, which reads back.
    auto odd = Duel::Parse(Duel::MakeID(20, 10, 900, "Oriel\x01"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name, "Oriel\xEF\xBF\xBD");
    const std::string bad[] = {
        "",
        "hello",
        "vrdh",
        good + "\n",
        " " + good,
        "0" + good,                                   // a leading zero on the check value
        "+" + good,
        check + "v" + "0" + tail.substr(1),           // a leading zero on the level field
        check + "v41r10000d283hOriel",                // level 0
        check + "v127r10000d283hOriel",               // level 86
        check + "v61r10000d-617hOriel",               // no hit points
        check + "v61r10000d-0hOriel",
        check + "v61r-1d283hOriel",
        check + "v61r1e4d283hOriel",
        check + "v61r10000d283h\xC3",                 // not UTF-8
        check + "v61r10000d283h\xC0\xAF",             // an overlong form
        check + "v61r10000d283h\x01",                 // a character no writer makes
        "99999999999" + tail,                         // beyond 32 bits
    };
    for (const auto& t : bad) {
        EXPECT_FALSE(Duel::Parse(t)) << t;  // the form alone fails, whatever the check value
        auto d = read(t);
        EXPECT_FALSE(d->valid) << t;
        EXPECT_EQ(d->error, std::optional<std::string>(Duel::Invalid)) << t;
    }
}

TEST_F(DuelIds, YourOwnNameIsRefusedEvenWithABadCheck) {
    me->level = 30;
    me->hpMax = 500;
    auto own = read(me->CreateDuelID());
    EXPECT_FALSE(own->valid);
    EXPECT_EQ(own->error, std::optional<std::string>(Duel::Self));
    std::string forged = Duel::MakeID(30, 1, 500, "Me");
    forged[0] = forged[0] == '1' ? '2' : '1';
    EXPECT_EQ(read(forged)->error, std::optional<std::string>(Duel::Self));
    EXPECT_EQ(read(Duel::MakeID(30, 1, 500, "me"))->error, std::nullopt);  // letter for letter
}

TEST_F(DuelIds, TheCharactersIdFollowsItsLevelHitPointsAndDamage) {
    me->mclass = "Mage";
    me->level = 12;
    me->intellect = 40;
    me->hpMax = 321;
    auto f = Duel::Parse(me->CreateDuelID());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->level, 12);
    EXPECT_EQ(f->hp, 321);
    EXPECT_EQ(f->damage, std::llround((40 * 0.15 + 25) / 2.25 * 1000));
    EXPECT_EQ(f->name, "Me");
    // A damage estimate that is not a number writes 0.
    EXPECT_EQ(Duel::Parse(Duel::MakeID(5, std::nan(""), 100, "X"))->damage, 0);
    EXPECT_EQ(Duel::Parse(Duel::MakeID(5, -3, 100, "X"))->damage, 0);
}
