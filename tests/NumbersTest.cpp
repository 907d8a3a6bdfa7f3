// Whole-number stores, shown numbers and 16-bit text cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Numbers.h"
#include "platform/Text.h"

using namespace tv;

// Digits are added until the text names one double: 7.666666666666667 and 7.666666666666666 are
// different values, while 2.35 stops early. Plain digits run up to 123456789012345680000 and down
// to 0.000001; 1e21 and 1e-7 switch to an exponent. Minus zero loses its sign.
TEST(Numbers, ShownNumberIsShortestRoundTrip) {
    struct Case { double v; const char* text; } cases[] = {
        {0, "0"}, {-0.0, "0"}, {3, "3"}, {-42, "-42"}, {2.35, "2.35"}, {0.1, "0.1"},
        {7 + 2.0 / 3.0 * 1, "7.666666666666667"}, {7.666666666666666, "7.666666666666666"},
        {1e21, "1e+21"}, {123456789012345680000.0, "123456789012345680000"}, {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"}, {1e-7, "1e-7"}, {2147483647, "2147483647"}, {0.30000000000000004, "0.30000000000000004"},
        {std::numeric_limits<double>::infinity(), "Infinity"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::nan(""), "NaN"}, {1.7976931348623157e308, "1.7976931348623157e+308"}, {100, "100"}, {0.5, "0.5"},
    };
    for (auto c : cases) EXPECT_EQ(numText(c.v), c.text) << c.text;
}

// Fractions are cut toward zero, values out of range stop at the 32-bit ends, and NaN becomes 0.
// The lowest value is written -2147483647 - 1 because 2147483648 does not fit a 32-bit int
// literal.
TEST(Numbers, WholeNumberStoreTruncatesAndSaturates) {
    struct Case { double v; int32_t i; } cases[] = {
        {2.9, 2}, {-2.9, -2}, {0.0, 0}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 2147483647}, {2147483647.5, 2147483647},
    };
    for (auto c : cases) EXPECT_EQ(toInt(c.v), c.i) << c.v;
    EXPECT_EQ(addSat(2147483000, 1000), 2147483647);
    EXPECT_EQ(addSat(-2147483000, -1000), -2147483647 - 1);
    EXPECT_EQ(addSat(5, -7), -2);
    EXPECT_EQ(drawIndex(3, 0.0), 0);
    // 3 times 0.9999999 is 2.9999997, cut to 2, so a draw just below one stays on the last index.
    EXPECT_EQ(drawIndex(3, 0.9999999), 2);
    EXPECT_EQ(drawIndex(3, 1.0 / 3.0), 1);
}

TEST(Text, Utf16LengthAndCutKeepSurrogatePairsWhole) {
    EXPECT_EQ(utf16Length("Hero"), 4u);
    EXPECT_EQ(utf16Length("Zoë"), 3u);
    EXPECT_EQ(utf16Length("\xF0\x9F\x90\xBA"), 2u);  // one wolf face: a surrogate pair
    EXPECT_EQ(utf16Cut("Abcdefghijklmno", 12), "Abcdefghijkl");
    EXPECT_EQ(utf16Cut("short", 12), "short");
    // Eleven letters then a pair: the pair would straddle unit 12, so it is dropped whole.
    EXPECT_EQ(utf16Cut("Abcdefghijk\xF0\x9F\x90\xBA", 12), "Abcdefghijk");
    // Ten letters and the pair fill exactly 12 units, so the pair stays and the x goes.
    EXPECT_EQ(utf16Cut("Abcdefghij\xF0\x9F\x90\xBAx", 12), "Abcdefghij\xF0\x9F\x90\xBA");
    // Each two-byte letter counts as one unit, so a cut at 2 keeps three bytes.
    EXPECT_EQ(utf16Cut("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
}
