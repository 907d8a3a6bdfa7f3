/*
 * Turns doubles into whole numbers and text by fixed rules and keeps no state, so a result depends
 * only on its arguments. The converters test NaN and both limits before the cast, because casting
 * an out-of-range double to an integer is undefined behaviour. numChars takes the shortest digits
 * and the exponent from std::to_chars and sets them out itself; numText wraps the result in a
 * string.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tv {

int32_t toInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int64_t toInt64(double v) {
    if (std::isnan(v)) return 0;
    // The literal rounds to 2^63, one past the largest int64_t, so >= is needed: with > the value
    // 2^63 itself would reach the cast.
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int32_t addSat(int32_t a, int64_t b) {
    int64_t s = static_cast<int64_t>(a) + b;
    if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(s);
}

// No terminating zero is written; the returned length is the only end mark.
std::size_t numChars(double v, char (&out)[64]) {
    auto word = [&](const char* w) {
        std::size_t n = 0;
        for (; w[n]; ++n) out[n] = w[n];
        return n;
    };
    if (std::isnan(v)) return word("NaN");
    if (std::isinf(v)) return word(v > 0 ? "Infinity" : "-Infinity");
    if (v == 0) return word("0");
    // Shortest round-trip digits in scientific form, then laid out the way the game shows numbers. Built in
    // buffers: the shown statistics call this every second, even during a day-long catch-up.
    char sci[64];
    const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* p = sci;
    const bool neg = *p == '-';
    if (neg) ++p;
    char digits[32];
    int k = 0;
    while (p < res.ptr && *p != 'e') {
        if (*p != '.') digits[k++] = *p;
        ++p;
    }
    int exp = 0;
    if (p < res.ptr) {
        const char* from = p + 1;
        // from_chars takes a minus sign but no plus, so without this skip e+21 would leave exp at
        // 0.
        if (from < res.ptr && *from == '+') ++from;
        std::from_chars(from, res.ptr, exp);
    }
    const int n = exp + 1;  // position of the decimal point relative to the digits
    int o = 0;
    if (neg) out[o++] = '-';
    auto put = [&](const char* from, int count) {
        for (int i = 0; i < count; ++i) out[o++] = from[i];
    };
    auto zeros = [&](int count) {
        for (int i = 0; i < count; ++i) out[o++] = '0';
    };
    // 1500 has the digits 15 and n = 4, so two zeros follow. 1e20 has n = 21 and is still written
    // out; 1e21 has n = 22 and gets an exponent.
    if (k <= n && n <= 21) {
        put(digits, k);
        zeros(n - k);
    } else if (0 < n && n <= 21) {
        put(digits, n);
        out[o++] = '.';
        put(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        // 0.05 has the digit 5 and n = -1, so one zero goes between the point and the digit.
        out[o++] = '0';
        out[o++] = '.';
        zeros(-n);
        put(digits, k);
    } else {
        out[o++] = digits[0];
        if (k > 1) {
            out[o++] = '.';
            put(digits + 1, k - 1);
        }
        out[o++] = 'e';
        out[o++] = n - 1 >= 0 ? '+' : '-';
        const auto r = std::to_chars(out + o, out + sizeof out, std::abs(n - 1));
        o = static_cast<int>(r.ptr - out);
    }
    return static_cast<std::size_t>(o);
}

std::string numText(double v) {
    char out[64];
    return std::string(out, numChars(v, out));
}

}  // namespace tv
