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
    // The escaped form of the name field (marked by 2^32 in the check value) with escapes no writer makes:
    // the field of a plain name whose characters spell the escape, under a check value in the escaped range.
    auto escapedForm = [](const std::string& spelt) {
        const std::string id = Duel::MakeID(20, 10, 900, spelt);
        return std::to_string(Duel::CheckValue(20, 10000, 900, spelt) + (1ULL << 32)) + id.substr(id.find('v'));
    };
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
        "8589934592" + tail,                          // beyond the escaped form's range
        escapedForm("Oriel\\0041"),                   // an escape for a character that needs none
        escapedForm("Oriel\\x41"),                    // a byte that is a character
        escapedForm("Oriel\\xC3\\xBC"),               // bytes that form one
        escapedForm("Oriel\\D800"),                   // half of a surrogate pair
        escapedForm("Oriel\\000a"),                   // lower-case digits
        escapedForm("Oriel\\000"),                    // cut short
        escapedForm("Oriel\\"),
        escapedForm("Oriel"),                         // nothing escaped at all
    };
    for (const auto& t : bad) {
        EXPECT_FALSE(Duel::Parse(t)) << t;  // the form alone fails, whatever the check value
        auto d = read(t);
        EXPECT_FALSE(d->valid) << t;
        EXPECT_EQ(d->error, std::optional<std::string>(Duel::Invalid)) << t;
    }
}

TEST_F(DuelIds, YourOwnNameIsRefusedWheneverItCanBeRead) {
    me->level = 30;
    me->hpMax = 500;
    EXPECT_EQ(read(me->CreateDuelID())->error, std::optional<std::string>(Duel::Self));
    // The same ID with its check text or another field spoilt: the name still reads, so it is still yours.
    auto spoilt = [](std::string id, const std::string& check, const std::string& level = "") {
        const std::size_t v = id.find('v');
        if (!level.empty()) id.replace(v + 1, id.find('r') - v - 1, level);
        return check.empty() ? id : check + id.substr(v);
    };
    for (const std::string name : {"Me", "Me\tToo\\"}) {  // a plain and an escaped name field
        SCOPED_TRACE(name);
        me->mname = name;
        const std::string own = Duel::MakeID(30, 1, 500, name);
        std::string badCheck = own;
        badCheck[0] = badCheck[0] == '1' ? '2' : '1';
        struct Case { const char* what; std::string id; } cases[] = {
            {"good check", own},
            {"bad check", badCheck},
            {"check not a number", spoilt(own, "12x4")},
            {"no check at all", spoilt(own, "")},
            {"check with a leading zero", spoilt(own, "0" + own.substr(0, own.find('v')))},
            {"level 0", spoilt(own, "", "41")},
            {"level 86", spoilt(own, "", "127")},
            {"level not a number", spoilt(own, "", "4x")},
        };
        for (const auto& c : cases) {
            auto d = read(c.id);
            EXPECT_FALSE(d->valid) << c.what;
            EXPECT_EQ(d->error, std::optional<std::string>(Duel::Self)) << c.what;
        }
    }
    me->mname = "Me";
    EXPECT_EQ(read(Duel::MakeID(30, 1, 500, "me"))->error, std::nullopt);  // letter for letter
    // A name that cannot be read (no markers, a field no writer makes) is simply invalid.
    EXPECT_EQ(read("Me")->error, std::optional<std::string>(Duel::Invalid));
    EXPECT_EQ(read("1v71r1000d-117h\x01")->error, std::optional<std::string>(Duel::Invalid));
}

TEST_F(DuelIds, EveryNameComesBackByteForByte) {
    const std::string names[] = {
        "Tab\tbed",
        std::string("Nul\0l", 5),
        "Line\nbreak\r",
        "Del\x7F",
        "Nel\xC2\x85",                 // U+0085
        "Sep\xE2\x80\xA8\xE2\x80\xA9",   // U+2028, U+2029
        "Bad\xFF",                      // bytes that are not UTF-8
        "Cut\xC3",
        "\x80lone",
        "Half\xED\xA0\x80",             // an encoded surrogate
        "Slash\\\t\\",                  // backslashes beside an escape
        "\\0009",                       // a plain name that spells an escape
        "\xEF\xBF\xBD",                  // U+FFFD itself
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        const std::string id = Duel::MakeID(25, 42.5, 1800, name);
        EXPECT_TRUE(validUtf8OnOneLine(id));
        auto d = read(id);
        EXPECT_TRUE(d->valid);
        EXPECT_EQ(d->mname, name);
        // The character named so refuses its own ID, and only that one.
        me->mname = name;
        EXPECT_EQ(read(id)->error, std::optional<std::string>(Duel::Self));
        me->mname = "Me";
    }
    // Two names that differ only in a character the plain form cannot carry are two opponents.
    me->mname = "Oriel\xEF\xBF\xBD";
    auto other = read(Duel::MakeID(25, 42.5, 1800, "Oriel\x01"));
    EXPECT_TRUE(other->valid);
    EXPECT_EQ(other->mname, "Oriel\x01");
}

TEST_F(DuelIds, IdsOfThePlainFormReadAsTheyAlwaysDid) {
    // Written before names could be escaped; they must keep reading the same, and are still written so.
    struct Case { std::string id; int32_t level; int64_t damage; int32_t hp; std::string name; } cases[] = {
        {"2463016758v42r12346d-517hb\xC2\xBB\xC2\xAC\xC2\xAB", 1, 12346, 100, "Aria"},
        {"701052102v126r1234568d98148hh\xC2\xBB\xC4\x9E\xC2\xB8" "C~\xC2\xAA\xC2\xA4", 85, 1234568, 98765,
         "Gr\xC3\xBCn Tee"},
        {"3881711742v48r3000d0h\xF0\x9F\x90\xAAl\xC2\xB5\xC2\xAB\xC2\xAF\xC2\xBA", 7, 3000, 617,
         "\xF0\x9F\x90\x89" "Drako"},
        {"722179295v81r55500d2383hc\xC2\xAA\xC2\xA6\xC2\xB5\xC2\xA0\xC2\xBE\xC2\xB1\xC2\xA0\xC2\xB9\xC2\xA8", 40,
         55500, 3000, "Back\\slash"},
        {"1788901522v61r10000d283hFeH", 20, 10000, 900, "%=&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = Duel::Parse(c.id);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->check, Duel::CheckValue(c.level, c.damage, c.hp, c.name));
        EXPECT_EQ(f->level, c.level);
        EXPECT_EQ(f->damage, c.damage);
        EXPECT_EQ(f->hp, c.hp);
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(Duel::MakeID(c.level, c.damage / 1000.0, c.hp, c.name), c.id);
    }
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
