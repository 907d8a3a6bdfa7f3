/*
 * Sends each debug line to the installed sink, or to stderr when none is set.
 */
#include "platform/DebugLog.h"

#include <cstdio>

namespace tv {
namespace {
std::function<void(const std::string&)>& sink() {
    // Built on first use, so logging during static initialisation finds it ready.
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void debugLog(const std::string& line) {
    if (sink()) {
        sink()(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void setDebugLogSink(std::function<void(const std::string&)> s) { sink() = std::move(s); }

}  // namespace tv
