#pragma once
// The one random source of the game: every draw goes through it, in the order the game's rules make them.

namespace tv {

class Random {
public:
    virtual ~Random() = default;
    virtual double next() = 0;  // uniform in [0, 1)
};

}  // namespace tv
