#include "platform/Text.h"

namespace tv {
namespace {

// Byte length of the UTF-8 sequence starting with `lead`; a stray byte counts as one unit on its own.
std::size_t seqLen(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

}  // namespace

std::size_t utf16Length(const std::string& s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = seqLen(static_cast<unsigned char>(s[i]));
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

std::string utf16Cut(const std::string& s, std::size_t maxUnits) {
    std::size_t units = 0, i = 0;
    while (i < s.size()) {
        std::size_t len = seqLen(static_cast<unsigned char>(s[i]));
        std::size_t u = len == 4 ? 2 : 1;
        if (units + u > maxUnits || i + len > s.size()) break;
        units += u;
        i += len;
    }
    return s.substr(0, i);
}

}  // namespace tv
