#pragma once
// The body of a libFuzzer target: one check made for the whole run, and a fault it reports ends the run
// as a crash, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzChecks.h"

namespace tv::fuzz {

template <class Check>
int runOne(const char* target, const uint8_t* data, std::size_t size) {
    static Check check;
    const std::string fault = check(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "%s: %s\n", target, fault.c_str());
        std::abort();
    }
    return 0;
}

}  // namespace tv::fuzz
