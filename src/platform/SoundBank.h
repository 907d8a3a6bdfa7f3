#pragma once
// The game's sounds, synthesised: every sound symbol has a recipe that renders a short mono clip of 16-bit
// samples. Rendering needs no audio device, so the clips can be made and checked anywhere; the same symbol
// always renders the same clip.
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

struct SoundClip {
    int rate = 0;                  // samples per second
    std::vector<int16_t> samples;  // mono
    bool empty() const { return samples.empty(); }
    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0.0; }
};

class SoundBank {
public:
    static constexpr int kRate = 44100;

    // The clip of a sound symbol (`StabAsset`, `IntroSound`...); an unknown symbol gives an empty clip.
    static SoundClip render(const std::string& symbol);
    // Every symbol that has a recipe, in the bank's order.
    static std::vector<std::string> symbols();
    // Writes a clip as a 16-bit mono WAV file; false when the file cannot be written.
    static bool writeWav(const SoundClip& clip, const std::string& path);
};

}  // namespace tv
