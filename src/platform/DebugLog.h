#pragma once
// The developer's debug log. Never shown to the player. The platform decides where lines go (stderr and a
// file in the user data folder in the game; a list a test can read in the headless platform).
#include <functional>
#include <string>

namespace tv {

void debugLog(const std::string& line);
void setDebugLogSink(std::function<void(const std::string&)> sink);

}  // namespace tv
