// The synthesised sounds: one clip of its own for every sound the game names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/SoundBank.h"
#include "shell/SoundMgr.h"

using namespace tv;

namespace {

// IntroSound is added by hand, so the two cue lists must supply the other 47 of the 48 symbols the
// tests expect. A cue added to either list is picked up here without further edits, but the counts
// of 48 must then change too.
std::vector<std::string> gameSymbols() {
    std::vector<std::string> out = {"IntroSound"};
#define TV_SYMBOL(cue, field, vol, sym) out.push_back(sym);
    TV_SOUND_CUES(TV_SYMBOL)
    TV_INTRO_CUES(TV_SYMBOL)
#undef TV_SYMBOL
    return out;
}

// A coarse picture of how a clip sounds: its length, its loudness over time and its brightness.
struct Fingerprint {
    double seconds = 0;
    std::vector<double> envelope;  // RMS of 16 equal parts, the loudest part 1
    std::vector<double> crossings;  // zero crossings per second in 4 equal parts: high for hiss and bright tones
};

// Needs a clip with at least one non-zero sample, because the envelope is divided by its loudest
// part and the crossings by the length.
Fingerprint fingerprint(const SoundClip& c) {
    Fingerprint f;
    f.seconds = c.seconds();
    const std::size_t parts = 16, n = c.samples.size();
    for (std::size_t p = 0; p < parts; ++p) {
        double sum = 0;
        // Multiplying before dividing makes the parts meet without gaps and end exactly at n: for
        // n = 100 they start at 0, 6, 12, 18 and the last one ends at 100.
        std::size_t a = p * n / parts, b = (p + 1) * n / parts;
        for (std::size_t i = a; i < b; ++i) sum += double(c.samples[i]) * c.samples[i];
        // The lower limit of 1 avoids dividing by zero when a clip has fewer than 16 samples and
        // some parts are empty.
        f.envelope.push_back(std::sqrt(sum / double(std::max<std::size_t>(1, b - a))));
    }
    double top = *std::max_element(f.envelope.begin(), f.envelope.end());
    // Dividing by the loudest part removes the overall volume, so two clips that differ only in
    // gain do not count as different.
    for (double& e : f.envelope) e /= top;
    for (std::size_t p = 0; p < 4; ++p) {
        // Starts no earlier than 1 because the loop reads sample i - 1.
        std::size_t a = std::max<std::size_t>(1, p * n / 4), b = (p + 1) * n / 4;
        // Counting from 1 keeps the rate above zero, since distance() takes the logarithm of a
        // ratio of these rates.
        int crossings = 1;
        for (std::size_t i = a; i < b; ++i) crossings += (c.samples[i - 1] < 0) != (c.samples[i] < 0);
        f.crossings.push_back(crossings / (f.seconds / 4));
    }
    return f;
}

// Adds the log ratio of the lengths, the mean envelope difference and the mean log ratio of the
// crossing rates. Logarithms make proportions count: 0.2 s against 0.4 s adds 0.69, just as 1 s
// against 2 s does.
double distance(const Fingerprint& a, const Fingerprint& b) {
    double env = 0;
    for (std::size_t i = 0; i < a.envelope.size(); ++i) env += std::fabs(a.envelope[i] - b.envelope[i]);
    double bright = 0;
    for (std::size_t i = 0; i < a.crossings.size(); ++i) bright += std::fabs(std::log(a.crossings[i] / b.crossings[i]));
    return std::fabs(std::log(a.seconds / b.seconds)) + env / double(a.envelope.size()) +
           bright / double(a.crossings.size());
}

}  // namespace

TEST(SoundBank, EveryGameSoundHasAClipOfSaneLengthAndLevel) {
    const std::vector<std::string> symbols = gameSymbols();
    ASSERT_EQ(symbols.size(), 48u);
    EXPECT_EQ(std::set<std::string>(symbols.begin(), symbols.end()).size(), 48u);
    for (const std::string& s : symbols) {
        SCOPED_TRACE(s);
        SoundClip c = SoundBank::render(s);
        // Stops the test on an empty clip, since front(), back() and the division by the sample
        // count need a sample.
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.rate, SoundBank::kRate);
        if (s == "IntroSound") {
            EXPECT_GE(c.seconds(), 8.0);
            EXPECT_LE(c.seconds(), 16.0);
        } else {
            EXPECT_GE(c.seconds(), 0.1);
            EXPECT_LE(c.seconds(), 2.0);
        }
        int peak = 0;
        double energy = 0;
        for (int16_t v : c.samples) {
            peak = std::max(peak, std::abs(int(v)));
            energy += double(v) * v;
        }
        double rms = std::sqrt(energy / double(c.samples.size()));
        EXPECT_GE(peak, 20000);  // normalised near full scale...
        EXPECT_LE(peak, 32000);  // ...with headroom, never clipped
        EXPECT_GE(rms, 1000);    // and not a near-silent click
        // Faded at both ends: no click when a voice starts or stops.
        EXPECT_LE(std::abs(int(c.samples.front())), 200);
        EXPECT_LE(std::abs(int(c.samples.back())), 200);
    }
    // The jingle plays every 16 frames (about 0.27 s): it must be short enough not to pile up.
    EXPECT_LE(SoundBank::render("YseltSound").seconds(), 0.4);
}

TEST(SoundBank, EverySoundIsItsOwn) {
    const std::vector<std::string> symbols = gameSymbols();
    std::vector<Fingerprint> prints;
    for (const std::string& s : symbols) prints.push_back(fingerprint(SoundBank::render(s)));
    // Compares each pair once. A length ratio of 1.25 is enough by itself to pass, as ln 1.25 is
    // about 0.22.
    for (std::size_t i = 0; i < symbols.size(); ++i)
        for (std::size_t j = i + 1; j < symbols.size(); ++j)
            EXPECT_GT(distance(prints[i], prints[j]), 0.2) << symbols[i] << " sounds like " << symbols[j];
}

TEST(SoundBank, RendersAreRepeatableAndUnknownSymbolsSilent) {
    for (const char* s : {"StabAsset", "FNSound", "YseltSound"}) {
        SoundClip a = SoundBank::render(s), b = SoundBank::render(s);
        EXPECT_EQ(a.samples, b.samples) << s;
    }
    EXPECT_TRUE(SoundBank::render("NoSuchSound").empty());
    EXPECT_TRUE(SoundBank::render("").empty());
    // The bank knows exactly the game's sounds.
    std::vector<std::string> known = SoundBank::symbols(), wanted = gameSymbols();
    // The order of the bank's list does not matter, but comparing sorted vectors rather than sets
    // still catches a duplicate.
    std::sort(known.begin(), known.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(known, wanted);
}

TEST(SoundBank, WritesAReadableWav) {
    SoundClip c = SoundBank::render("CritSound");
    std::string path = ::testing::TempDir() + "tolvaren_crit.wav";
    ASSERT_TRUE(SoundBank::writeWav(c, path));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // Also guards the fixed offsets read below, which would run past the end of a short file.
    ASSERT_EQ(bytes.size(), 44 + 2 * c.samples.size());
    // Reads a little-endian number. The top byte is made unsigned before the shift so that a value
    // of 0x80 or more does not reach the sign bit of an int.
    auto u32 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(24), uint32_t(SoundBank::kRate));
    EXPECT_EQ(u32(40), 2 * c.samples.size());
    // Sample 100 starts at byte 44 + 2 * 100 = 244, low byte first.
    EXPECT_EQ(int16_t(bytes[44 + 200] | bytes[45 + 200] << 8), c.samples[100]);
    EXPECT_FALSE(SoundBank::writeWav(c, "/nonexistent-dir/x.wav"));
}
