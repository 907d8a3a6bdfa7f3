#pragma once
// Number helpers shared by all game code: whole-number stores and shown numbers must come out the same on
// every machine, so there is exactly one way to do each.
#include <cmath>
#include <cstdint>
#include <string>

namespace tv {

// A value stored into a whole-number field: fraction dropped towards zero, saturated at the 32-bit limits,
// NaN reads as 0.
int32_t toInt(double v);

// The same rule for 64-bit amounts (prices, sale values) before they are stored.
int64_t toInt64(double v);

// Saturating 32-bit add for counters that must never overflow (money, kills, experience, damage).
int32_t addSat(int32_t a, int64_t b);

// The shortest decimal text that reads back as the same double: "3", "7.666666666666666", "1e+21",
// "1.5e-7", "Infinity", "-Infinity", "NaN", and "0" for -0.
std::string numText(double v);
// The same text written into a buffer, for texts refreshed often; gives its length.
std::size_t numChars(double v, char (&out)[64]);

// floor(k * r) for a uniform r in [0, 1): a whole number from 0 to k - 1.
inline int32_t drawIndex(double k, double r) { return toInt(std::floor(k * r)); }

}  // namespace tv
