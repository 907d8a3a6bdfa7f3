#pragma once
// Text lengths and cuts counted in 16-bit text units, as the name limit counts them. Strings are UTF-8.
#include <cstddef>
#include <string>

namespace tv {

// Number of UTF-16 units the UTF-8 text would take (a code point above U+FFFF counts 2).
std::size_t utf16Length(const std::string& utf8);

// The longest prefix of at most `units` UTF-16 units that does not split a surrogate pair.
std::string utf16Cut(const std::string& utf8, std::size_t units);

}  // namespace tv
