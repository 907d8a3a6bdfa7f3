#pragma once
// The machine's wall clock and local time, and the seeded random source of the real game.
#include <cstdint>

#include "platform/Clock.h"
#include "platform/Random.h"

namespace tv {

class SystemClock : public Clock {
public:
    double nowMs() override;
    LocalDateTime localNow() override;
};

// Uniform doubles in [0, 1) from a 64-bit generator with 53 random bits each.
class SeededRandom : public Random {
public:
    explicit SeededRandom(uint64_t seed);
    double next() override;

private:
    uint64_t s_[4];
};

}  // namespace tv
