#include "platform/SoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace tv {

namespace {

// ---- A small synthesiser: buffers of samples in -1..1 at the bank's rate ----

constexpr double kPi = 3.14159265358979323846;
constexpr double R = SoundBank::kRate;
using Buf = std::vector<double>;

std::size_t frames(double sec) { return std::size_t(std::max(0.0, sec) * R); }
double midiHz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

// The one noise source of a recipe: xorshift from a fixed seed, so every render is the same.
class Noise {
public:
    double operator()() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return double(s_) / 2147483648.0 - 1.0;
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * (0.5 + 0.5 * (*this)()); }

private:
    uint32_t s_ = 0x2545F491u;
};

// Sine from a table with linear interpolation (phase in turns): far cheaper than std::sin per sample, and
// exact enough for sound.
constexpr int kSineN = 4096;
const std::vector<double> kSineTable = [] {
    std::vector<double> t(kSineN + 1);
    for (int i = 0; i <= kSineN; ++i) t[i] = std::sin(2 * kPi * i / kSineN);
    return t;
}();
inline double sine(double turns) {  // turns >= 0
    double x = turns * kSineN;
    int64_t whole = int64_t(x);
    double frac = x - double(whole);
    std::size_t i = std::size_t(whole) & (kSineN - 1);
    return kSineTable[i] + frac * (kSineTable[i + 1] - kSineTable[i]);
}

enum class Wave { Sine, Triangle, Saw, Square };

inline double wave(Wave w, double ph) {
    switch (w) {
        case Wave::Sine: return sine(ph);
        case Wave::Triangle: return 4 * std::fabs(ph - 0.5) - 1;
        case Wave::Saw: return 2 * ph - 1;
        case Wave::Square: return ph < 0.5 ? 1.0 : -1.0;
    }
    return 0;
}

// A frequency (or cutoff) gliding exponentially through evenly spaced points, one value per sample.
Buf curve(const std::vector<double>& pts, std::size_t n) {
    Buf out(n, pts.empty() ? 0.0 : pts[0]);
    if (pts.size() < 2 || n == 0) return out;
    std::size_t segs = pts.size() - 1;
    for (std::size_t k = 0; k < segs; ++k) {
        std::size_t a = k * n / segs, b = (k + 1) * n / segs;
        if (b <= a) continue;
        double step = std::pow(pts[k + 1] / pts[k], 1.0 / double(b - a)), f = pts[k];
        for (std::size_t i = a; i < b; ++i, f *= step) out[i] = f;
    }
    return out;
}

// An oscillator whose pitch glides through `hz`, with an optional vibrato (rate in Hz, depth as a fraction).
Buf osc(double sec, Wave w, std::vector<double> hz, double vibHz = 0, double vibDepth = 0) {
    Buf b(frames(sec));
    Buf f = hz.size() > 1 ? curve(hz, b.size()) : Buf();
    double ph = 0, vib = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = wave(w, ph);
        double v = 1;
        if (vibDepth != 0) {
            v += vibDepth * sine(vib);
            vib += vibHz / R;
        }
        ph += (f.empty() ? hz[0] : f[i]) * v / R;
        if (ph >= 1) ph -= double(int64_t(ph));
    }
    return b;
}

Buf noise(Noise& n, double sec) {
    Buf b(frames(sec));
    for (double& s : b) s = n();
    return b;
}

enum class Pass { Low, Band, High };

// A resonant state-variable filter whose cutoff glides through `hz` (q 0.7 gentle, 5 and up ringing).
void filter(Buf& b, Pass p, std::vector<double> hz, double q = 0.707) {
    double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1 / q;
    Buf cut = curve(hz, b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i % 32 == 0) {  // the cutoff moves slowly: new coefficients every 32 samples are plenty
            double f = std::clamp(cut[i], 10.0, 0.45 * R);
            double g = std::tan(kPi * f / R);
            a1 = 1 / (1 + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }
        double v0 = b[i], v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3, v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        b[i] = p == Pass::Low ? v2 : p == Pass::Band ? v1 : v0 - k * v1 - v2;
    }
}

// Envelopes and shaping, in place.
void perc(Buf& b, double attack, double tau) {  // a quick rise, then an exponential decay
    std::size_t rise = frames(attack);
    double env = 1, decay = std::exp(-1 / (tau * R));
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i < rise) {
            b[i] *= double(i) / double(rise);
        } else {
            b[i] *= env;
            env *= decay;
        }
    }
}
void fade(Buf& b, double attack, double release) {  // linear in over `attack`, out over the last `release`
    std::size_t n = b.size(), in = std::min(n, frames(attack)), out = std::min(n, frames(release));
    for (std::size_t i = 0; i < in; ++i) b[i] *= double(i) / double(in);
    for (std::size_t i = 0; i < out; ++i) b[n - 1 - i] *= double(i) / double(out);
}
void swell(Buf& b, double peak) {  // rises smoothly to its loudest at fraction `peak`, then dies away
    for (std::size_t i = 0; i < b.size(); ++i) {
        double u = double(i) / double(b.size());
        double v = u < peak ? u / peak : (1 - u) / (1 - peak);
        double e = sine(0.25 * v);
        b[i] *= e * e;
    }
}
void tremolo(Buf& b, double hz, double depth) {
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] *= 1 - depth * (0.5 + 0.5 * sine(hz * double(i) / R));
}
void drive(Buf& b, double amount) {  // soft saturation: grit for growls and crunches
    for (double& s : b) s = std::tanh(amount * s);
}
void gain(Buf& b, double g) {
    for (double& s : b) s *= g;
}
void mix(Buf& dst, const Buf& src, double at = 0, double g = 1) {
    std::size_t off = frames(at);
    if (dst.size() < off + src.size()) dst.resize(off + src.size(), 0.0);
    for (std::size_t i = 0; i < src.size(); ++i) dst[off + i] += g * src[i];
}
void echo(Buf& b, double delay, double feedback, int repeats) {
    std::size_t d = frames(delay), n = b.size();
    b.resize(n + d * std::size_t(repeats), 0.0);
    for (std::size_t i = d; i < b.size(); ++i) b[i] += feedback * b[i - d];
}

// ---- Sound makers built from those ----

// A blade or claw through the air: noise in a band gliding from f0 to f1.
Buf swish(Noise& n, double sec, double f0, double f1, double q = 1.2, double peak = 0.3) {
    Buf b = noise(n, sec);
    filter(b, Pass::Band, {f0, f1}, q);
    swell(b, peak);
    gain(b, 2.5);
    return b;
}
// A body blow: a low sine dropping in pitch, with a short burst of dull noise on top.
Buf thump(Noise& n, double sec, double f0, double f1) {
    Buf b = osc(sec, Wave::Sine, {f0, f1});
    perc(b, 0.002, sec / 4);
    Buf hit = noise(n, 0.04);
    filter(hit, Pass::Low, {1500}, 0.7);
    perc(hit, 0.001, 0.01);
    mix(b, hit, 0, 1.5);
    return b;
}
// The sharp crack of a hard hit.
Buf crack(Noise& n) {
    Buf b = noise(n, 0.03);
    filter(b, Pass::High, {2500});
    perc(b, 0.0005, 0.006);
    return b;
}
// Struck metal, a bell, wood: sine partials at the given ratios, the higher ones dying sooner.
Buf partials(double sec, double hz, std::initializer_list<double> ratios, double tau) {
    Buf b(frames(sec), 0.0);
    int k = 0;
    for (double r : ratios) {
        double step = hz * r / R, ph = 0, env = 1.0 / (1 + k), decay = std::exp(-(1 + 0.5 * k) / (tau * R));
        for (double& s : b) {
            s += env * sine(ph);
            ph += step;
            env *= decay;
        }
        ++k;
    }
    fade(b, 0.001, 0);
    return b;
}
Buf bell(double sec, double hz) { return partials(sec, hz, {1, 2, 3.01, 4.17, 5.43}, sec / 3); }
Buf metal(double sec, double hz) { return partials(sec, hz, {1, 1.47, 2.09, 2.56, 3.18, 4.1}, sec / 4); }
// Fire: a low roar with random pops of bright noise through it.
Buf crackle(Noise& n, double sec, double pops, double roar) {
    Buf b = noise(n, sec);
    filter(b, Pass::Low, {500, 900, 300});
    gain(b, roar);
    int count = int(pops * sec);
    for (int i = 0; i < count; ++i) {
        Buf pop = noise(n, n.uniform(0.004, 0.02));
        filter(pop, Pass::High, {n.uniform(1500, 5000)});
        perc(pop, 0.0005, 0.003);
        mix(b, pop, n.uniform(0, sec * 0.9), n.uniform(0.3, 1.0));
    }
    swell(b, 0.2);
    return b;
}
// Frost: glassy high tones at random pitches, each ringing and shimmering.
Buf shimmer(Noise& n, double sec, double lo, double hi, int count) {
    Buf b(frames(sec), 0.0);
    for (int i = 0; i < count; ++i) {
        double at = n.uniform(0, sec * 0.5);
        Buf t = osc(sec - at, Wave::Sine, {n.uniform(lo, hi)});
        perc(t, 0.003, (sec - at) / 3);
        tremolo(t, n.uniform(8, 16), 0.6);
        mix(b, t, at, 1.0 / std::sqrt(double(count)));
    }
    return b;
}
// A plucked string (Karplus-Strong): a burst of noise circulating through a damped delay line.
Buf pluck(Noise& n, double sec, double hz, double damp) {
    Buf b(frames(sec));
    std::size_t len = std::max<std::size_t>(2, std::size_t(R / hz));
    Buf line(len);
    for (double& s : line) s = n();
    for (std::size_t i = 0, j = 0; i < b.size(); ++i) {
        std::size_t next = j + 1 == len ? 0 : j + 1;
        double out = line[j];
        line[j] = damp * 0.5 * (out + line[next]);
        b[i] = out;
        j = next;
    }
    return b;
}
// A quick pitched blip, rising or falling: bubbles, drops, sparks.
Buf blip(double sec, double f0, double f1) {
    Buf b = osc(sec, Wave::Sine, {f0, f1});
    perc(b, 0.002, sec / 3);
    return b;
}

// ---- Instruments and a note sequencer for the music ----

using Instrument = Buf (*)(Noise&, double sec, double hz);

Buf flute(Noise& n, double sec, double hz) {
    Buf b = osc(sec, Wave::Sine, {hz}, 5, 0.006);
    mix(b, osc(sec, Wave::Sine, {2 * hz}, 5, 0.006), 0, 0.2);
    Buf breath = noise(n, sec);
    filter(breath, Pass::Band, {2 * hz}, 8);
    mix(b, breath, 0, 0.08);
    fade(b, 0.05, std::min(0.12, sec / 2));
    return b;
}
Buf harp(Noise& n, double sec, double hz) {
    Buf b = pluck(n, sec, hz, 0.996);
    filter(b, Pass::Low, {4000});
    fade(b, 0, 0.05);
    return b;
}
Buf bass(Noise&, double sec, double hz) {
    Buf b = osc(sec, Wave::Triangle, {hz});
    mix(b, osc(sec, Wave::Sine, {hz}), 0, 0.6);
    perc(b, 0.01, 0.6);
    fade(b, 0, 0.05);
    return b;
}
Buf pad(Noise&, double sec, double hz) {
    Buf b = osc(sec, Wave::Saw, {hz * 0.997});
    mix(b, osc(sec, Wave::Saw, {hz * 1.003}));
    filter(b, Pass::Low, {900});
    fade(b, 0.4, 0.5);
    return b;
}
Buf chime(Noise&, double sec, double hz) { return bell(sec, hz); }
Buf brass(Noise&, double sec, double hz) {
    Buf b = osc(sec, Wave::Saw, {hz}, 5, 0.008);
    filter(b, Pass::Low, {3 * hz, 7 * hz, 5 * hz}, 1.2);
    fade(b, 0.03, 0.12);
    return b;
}
Buf chip(Noise&, double sec, double hz) {
    Buf b = osc(sec, Wave::Square, {hz});
    filter(b, Pass::Low, {6 * hz});
    mix(b, osc(sec, Wave::Triangle, {2 * hz}), 0, 0.5);
    perc(b, 0.003, 0.12);
    return b;
}

struct Note {
    double at;     // in beats
    double beats;  // length in beats
    double midi;
    double vol;
};

// Plays the notes on one instrument; each rings on for `ring` seconds past its length.
Buf play(Noise& n, Instrument inst, double beatSec, const std::vector<Note>& notes, double ring = 0) {
    Buf b;
    for (const Note& nt : notes) mix(b, inst(n, nt.beats * beatSec + ring, midiHz(nt.midi)), nt.at * beatSec, nt.vol);
    return b;
}
// A melody line: (note, beats) pairs played one after the other from `start`.
std::vector<Note> line(std::initializer_list<std::pair<double, double>> notes, double vol, double start = 0) {
    std::vector<Note> out;
    for (auto [m, beats] : notes) {
        out.push_back({start, beats, m, vol});
        start += beats;
    }
    return out;
}

// ---- The recipes ----

// The intro music: eight bars of three beats in A minor, a flute over a harp, a bass line and a pad.
Buf introMusic(Noise& n) {
    const double beat = 0.5;
    // Each bar: its bass root and the four chord tones the harp and pad use.
    struct Bar { double root; double tones[4]; };
    const Bar bars[] = {
        {45, {57, 60, 64, 69}},  // Am
        {41, {57, 60, 65, 69}},  // F
        {48, {55, 60, 64, 67}},  // C
        {43, {55, 59, 62, 67}},  // G
        {45, {57, 60, 64, 69}},  // Am
        {41, {57, 60, 65, 69}},  // F
        {40, {56, 59, 64, 68}},  // E
        {45, {57, 60, 64, 69}},  // Am
    };
    std::vector<Note> harpNotes, bassNotes, padNotes;
    const int pattern[] = {0, 1, 2, 3, 2, 1};
    for (int k = 0; k < 8; ++k) {
        double bar = 3.0 * k;
        const Bar& c = bars[k];
        if (k < 7) {
            for (int e = 0; e < 6; ++e) harpNotes.push_back({bar + 0.5 * e, 0.5, c.tones[pattern[e]], e == 0 ? 0.5 : 0.35});
            bassNotes.push_back({bar, 2, c.root, 0.8});
            bassNotes.push_back({bar + 2, 1, c.root + 7, 0.6});
        } else {  // the last bar: a rolled chord over the held root
            for (int e = 0; e < 4; ++e) harpNotes.push_back({bar + 0.12 * e, 3, c.tones[e], 0.45});
            harpNotes.push_back({bar + 0.48, 3, c.tones[3] + 12, 0.3});
            bassNotes.push_back({bar, 3, c.root, 0.8});
        }
        for (int t = 0; t < 3; ++t) padNotes.push_back({bar, 3, c.tones[t] - 12, 0.14});
    }
    std::vector<Note> melody = line({{76, 1}, {81, 1}, {79, 0.5}, {76, 0.5},    // Am
                                     {77, 1.5}, {76, 0.5}, {74, 1},             // F
                                     {76, 1}, {72, 1}, {74, 0.5}, {76, 0.5},    // C
                                     {74, 2}, {71, 1},                          // G
                                     {72, 1}, {76, 1}, {81, 1},                 // Am
                                     {81, 1}, {79, 0.5}, {77, 0.5}, {76, 1},    // F
                                     {74, 1}, {71, 1}, {68, 1},                 // E
                                     {69, 3.5}},                                // Am
                                    0.55);
    Buf b = play(n, harp, beat, harpNotes, 0.8);
    mix(b, play(n, bass, beat, bassNotes, 0.3), 0, 0.9);
    mix(b, play(n, pad, beat, padNotes, 0.6), 0, 1);
    Buf lead = play(n, flute, beat, melody);
    echo(lead, 0.375, 0.25, 3);
    mix(b, lead);
    fade(b, 0, 1.2);
    return b;
}

// Every symbol with its recipe. Each recipe draws its noise from the same fixed seed.
struct Recipe {
    const char* symbol;
    Buf (*make)(Noise&);
};

const Recipe kRecipes[] = {
    // Blades, blows and warriors' strikes.
    {"StabAsset", [](Noise& n) { return swish(n, 0.17, 3500, 900, 1.6); }},
    {"CritSound", [](Noise& n) {
         Buf b = swish(n, 0.12, 4500, 1500, 1.6);
         mix(b, crack(n), 0.06, 1.5);
         mix(b, thump(n, 0.3, 220, 55), 0.06, 1.0);
         mix(b, metal(0.3, 1400), 0.06, 0.25);
         return b;
     }},
    {"AmbushSound", [](Noise& n) {
         Buf b = swish(n, 0.28, 500, 3200, 1.4, 0.85);
         mix(b, crack(n), 0.26, 1.2);
         mix(b, thump(n, 0.22, 160, 50), 0.26, 1.0);
         return b;
     }},
    {"CSSound", [](Noise& n) {  // a low blow that leaves the target seeing stars
         Buf b = thump(n, 0.3, 180, 60);
         Buf stars = osc(0.35, Wave::Sine, {1800, 2100}, 9, 0.03);
         perc(stars, 0.02, 0.12);
         mix(b, stars, 0.05, 0.25);
         return b;
     }},
    {"SapSound", [](Noise& n) {  // a dull knock on the head
         Buf b = partials(0.25, 420, {1, 2.6, 4.1}, 0.05);
         mix(b, thump(n, 0.25, 110, 50), 0, 0.8);
         return b;
     }},
    {"SSSound", [](Noise& n) {  // two quick slashes
         Buf b = swish(n, 0.13, 2800, 1000, 1.6);
         mix(b, swish(n, 0.15, 3600, 1200, 1.6), 0.11);
         mix(b, crack(n), 0.2, 0.8);
         return b;
     }},
    {"VanishSound", [](Noise& n) {  // a puff of smoke and a falling whistle
         Buf b = noise(n, 0.8);
         filter(b, Pass::Low, {2500, 400});
         swell(b, 0.15);
         Buf whistle = osc(0.7, Wave::Sine, {1400, 250});
         fade(whistle, 0.05, 0.3);
         mix(b, whistle, 0, 0.3);
         return b;
     }},
    {"CleaveSound", [](Noise& n) {  // a broad, heavy swing into armour
         Buf b = swish(n, 0.32, 1800, 350, 0.9);
         mix(b, metal(0.5, 520), 0.22, 0.5);
         mix(b, thump(n, 0.3, 140, 50), 0.22);
         return b;
     }},
    {"HSSound", [](Noise& n) {  // a swing that rings on steel
         Buf b = swish(n, 0.18, 3000, 1100);
         mix(b, metal(0.6, 880), 0.12, 0.6);
         mix(b, thump(n, 0.25, 200, 70), 0.12, 0.6);
         return b;
     }},
    {"ExecuteSound", [](Noise& n) {  // a heavy chop with a crunch
         Buf b = swish(n, 0.25, 1500, 400, 1.0);
         mix(b, thump(n, 0.55, 120, 35), 0.2, 1.2);
         Buf crunch = noise(n, 0.12);
         filter(crunch, Pass::Low, {1500});
         drive(crunch, 4);
         perc(crunch, 0.002, 0.03);
         mix(b, crunch, 0.2, 0.5);
         return b;
     }},
    {"BSSound", [](Noise& n) {  // a cut that draws blood: slash, then a wet squelch
         Buf b = swish(n, 0.15, 2500, 800);
         Buf squelch = noise(n, 0.25);
         filter(squelch, Pass::Band, {600, 250}, 4);
         drive(squelch, 3);
         perc(squelch, 0.005, 0.06);
         mix(b, squelch, 0.1, 0.8);
         mix(b, thump(n, 0.25, 150, 60), 0.1, 0.7);
         return b;
     }},
    {"LastStandSound", [](Noise& n) {  // a defiant horn call over a drum
         Buf b = play(n, brass, 0.3, {{0, 1, 55, 0.8}, {1, 2.5, 62, 1}, {1, 2.5, 55, 0.5}});
         mix(b, thump(n, 0.5, 90, 40), 0, 0.8);
         mix(b, thump(n, 0.5, 90, 40), 0.3, 0.8);
         return b;
     }},
    {"WWSound", [](Noise& n) {  // a whirl of blades: swishes turning up and down
         Buf b;
         for (int k = 0; k < 4; ++k)
             mix(b, k % 2 ? swish(n, 0.3, 2600, 600, 1.1, 0.5) : swish(n, 0.3, 600, 2600, 1.1, 0.5), 0.15 * k, 0.8);
         return b;
     }},

    // Spells of fire, frost and the arcane.
    {"WandSound", [](Noise& n) {  // a magic bolt: a falling zing with a sparkle
         Buf b = osc(0.22, Wave::Sine, {1800, 500}, 30, 0.03);
         mix(b, osc(0.22, Wave::Triangle, {3600, 1000}), 0, 0.3);
         perc(b, 0.005, 0.08);
         mix(b, shimmer(n, 0.25, 3000, 6000, 4), 0, 0.4);
         return b;
     }},
    {"PyroSound", [](Noise& n) {  // a great fireball: whoosh, roar and boom
         Buf b = crackle(n, 1.2, 60, 1.0);
         Buf whoosh = noise(n, 0.35);
         filter(whoosh, Pass::Band, {300, 1500}, 1.0);
         swell(whoosh, 0.8);
         mix(b, whoosh, 0, 1.5);
         mix(b, thump(n, 0.8, 90, 30), 0.25, 0.9);
         return b;
     }},
    {"ILSound", [](Noise& n) {  // a shard of ice: a glassy ping
         Buf b = partials(0.4, 2093, {1, 2.32, 3.7}, 0.1);
         mix(b, shimmer(n, 0.45, 2500, 5000, 6), 0, 0.6);
         mix(b, swish(n, 0.1, 6000, 3000, 2), 0, 0.3);
         return b;
     }},
    {"FNSound", [](Noise& n) {  // a burst of frost spreading out
         Buf b = noise(n, 0.5);
         filter(b, Pass::High, {3000});
         perc(b, 0.005, 0.12);
         mix(b, shimmer(n, 0.9, 1500, 6000, 16), 0, 1.2);
         mix(b, thump(n, 0.3, 100, 50), 0, 0.4);
         return b;
     }},
    {"FSSound", [](Noise& n) {  // a pillar of flame rising
         Buf b = noise(n, 0.5);
         filter(b, Pass::Band, {300, 2000}, 1.0);
         swell(b, 0.6);
         mix(b, crackle(n, 0.8, 50, 0.8), 0.1);
         return b;
     }},
    {"FBSound", [](Noise& n) {  // a quick blast of fire
         Buf b = thump(n, 0.35, 140, 45);
         Buf blast = noise(n, 0.3);
         filter(blast, Pass::Low, {3000, 500});
         perc(blast, 0.003, 0.08);
         mix(b, blast, 0, 1.2);
         mix(b, crackle(n, 0.45, 70, 0.5), 0.03, 0.6);
         return b;
     }},
    {"AESound", [](Noise& n) {  // arcane power bursting outward
         Buf b = osc(0.8, Wave::Saw, {220});
         mix(b, osc(0.8, Wave::Saw, {330.8}));
         mix(b, osc(0.8, Wave::Saw, {277.9}));
         filter(b, Pass::Band, {400, 3000, 800}, 3);
         tremolo(b, 9, 0.5);
         swell(b, 0.3);
         mix(b, thump(n, 0.5, 90, 40), 0.2, 0.8);
         return b;
     }},
    {"ManaShieldSound", [](Noise&) {  // a humming ward
         Buf b = osc(0.7, Wave::Sine, {330});
         mix(b, osc(0.7, Wave::Sine, {495}), 0, 0.6);
         mix(b, osc(0.7, Wave::Sine, {660}), 0, 0.4);
         tremolo(b, 6, 0.4);
         fade(b, 0.15, 0.3);
         mix(b, partials(0.4, 1320, {1, 2.7}, 0.1), 0, 0.5);
         return b;
     }},
    {"ScorchSound", [](Noise& n) {  // a short sizzle
         Buf b = noise(n, 0.35);
         filter(b, Pass::High, {2500});
         perc(b, 0.01, 0.12);
         tremolo(b, 45, 0.5);
         mix(b, crackle(n, 0.4, 80, 0.3), 0, 0.8);
         return b;
     }},

    // Holy and shadow.
    {"BubbleSound", [](Noise& n) {  // a shield closing: rising bubbles under a soft shimmer
         Buf b;
         const double at[] = {0, 0.07, 0.13, 0.2, 0.26};
         for (double t : at) {
             double f = n.uniform(400, 900);
             mix(b, blip(0.06, f, 1.8 * f), t, 0.8);
         }
         mix(b, shimmer(n, 0.5, 1500, 2500, 3), 0, 0.3);
         return b;
     }},
    {"SmiteSound", [](Noise& n) {  // holy light striking: a bell on a blow
         Buf b = bell(0.6, 1046.5);
         mix(b, thump(n, 0.2, 260, 90), 0, 0.8);
         mix(b, crack(n), 0, 0.6);
         return b;
     }},
    {"HealSound", [](Noise&) {  // soft bells rising
         Buf b = bell(1.0, 1046.5);
         mix(b, bell(0.9, 1318.5), 0.12, 0.8);
         mix(b, bell(0.8, 1568.0), 0.24, 0.7);
         fade(b, 0.01, 0.2);
         return b;
     }},
    {"HNSound", [](Noise& n) {  // a nova of holy light: a bell chord bursting out
         Buf b;
         for (double m : {72.0, 76.0, 79.0, 84.0}) mix(b, bell(1.1, midiHz(m)), 0, 0.5);
         Buf rush = noise(n, 0.4);
         filter(rush, Pass::High, {2000, 6000});
         perc(rush, 0.01, 0.1);
         mix(b, rush, 0, 0.5);
         mix(b, shimmer(n, 1.0, 3000, 7000, 8), 0.05, 0.5);
         return b;
     }},
    {"SWPSound", [](Noise& n) {  // a dark, sinking tritone and a whisper
         Buf b = osc(0.7, Wave::Saw, {110, 99});
         mix(b, osc(0.7, Wave::Saw, {155.6, 140}));
         filter(b, Pass::Low, {1200, 300});
         tremolo(b, 5, 0.5);
         swell(b, 0.3);
         Buf whisper = noise(n, 0.6);
         filter(whisper, Pass::Band, {800}, 5);
         swell(whisper, 0.5);
         mix(b, whisper, 0.05, 0.6);
         return b;
     }},
    {"MBSound", [](Noise& n) {  // a blow to the mind: a thud and a warped, falling wobble
         Buf b = thump(n, 0.4, 90, 40);
         Buf wobble = osc(0.6, Wave::Saw, {200, 60});
         filter(wobble, Pass::Low, {1500, 200});
         drive(wobble, 3);
         tremolo(wobble, 18, 0.7);
         perc(wobble, 0.01, 0.2);
         mix(b, wobble, 0, 0.6);
         return b;
     }},
    {"MindSearSound", [](Noise&) {  // a searing, buzzing cluster
         Buf b;
         for (double f : {400.0, 424.0, 566.0, 600.0}) mix(b, osc(0.8, Wave::Sine, {f}), 0, 0.5);
         tremolo(b, 30, 0.8);
         swell(b, 0.35);
         return b;
     }},
    {"HolyFireSound", [](Noise& n) {  // a bell in the flames
         Buf b = bell(0.8, 784);
         mix(b, crackle(n, 0.8, 40, 0.6), 0, 0.8);
         return b;
     }},

    // Bows.
    {"ShotSound", [](Noise& n) {  // a bowstring and the arrow's whoosh
         Buf b = pluck(n, 0.35, 110, 0.993);
         mix(b, pluck(n, 0.25, 220, 0.99), 0, 0.3);
         fade(b, 0, 0.05);
         mix(b, swish(n, 0.25, 1500, 4000, 1.5, 0.2), 0.03, 0.5);
         return b;
     }},
    {"MultishotSound", [](Noise& n) {  // three arrows loosed at once
         Buf b;
         const double hz[] = {110, 123, 98};
         for (int k = 0; k < 3; ++k) {
             Buf s = pluck(n, 0.3, hz[k], 0.993);
             fade(s, 0, 0.05);
             mix(b, s, 0.06 * k, 0.7);
             mix(b, swish(n, 0.22, 1500 + 500 * k, 4500, 1.5, 0.2), 0.06 * k + 0.02, 0.4);
         }
         return b;
     }},
    {"AimedshotSound", [](Noise& n) {  // the bow drawn creaking, then a strong shot
         Buf b = osc(0.3, Wave::Saw, {60, 90});
         filter(b, Pass::Band, {800}, 8);
         tremolo(b, 25, 0.8);
         swell(b, 0.7);
         Buf s = pluck(n, 0.4, 98, 0.995);
         fade(s, 0, 0.05);
         mix(b, s, 0.3, 1.2);
         mix(b, swish(n, 0.4, 1000, 5000, 1.5, 0.15), 0.32, 0.6);
         return b;
     }},

    // Beasts and nature.
    {"BearSound", [](Noise& n) {  // a low growl
         Buf b = osc(0.8, Wave::Saw, {75, 58}, 7, 0.05);
         Buf rough = noise(n, 0.8);
         filter(rough, Pass::Low, {40});
         for (std::size_t i = 0; i < b.size(); ++i) b[i] *= 0.6 + 6 * std::fabs(rough[i]);
         filter(b, Pass::Low, {600});
         drive(b, 2);
         swell(b, 0.3);
         return b;
     }},
    {"WolfSound", [](Noise& n) {  // a short howl
         Buf b = osc(1.3, Wave::Triangle, {330, 600, 560, 430}, 5, 0.015);
         mix(b, osc(1.3, Wave::Sine, {660, 1200, 1120, 860}, 5, 0.015), 0, 0.3);
         filter(b, Pass::Band, {900}, 1);
         Buf breath = noise(n, 1.3);
         filter(breath, Pass::Band, {1200}, 3);
         mix(b, breath, 0, 0.15);
         fade(b, 0.25, 0.45);
         return b;
     }},
    {"LightningSound", [](Noise& n) {  // a zap: a jittering electric buzz and a rumble
         std::vector<double> jitter;
         for (int k = 0; k < 40; ++k) jitter.push_back(n.uniform(80, 400));
         Buf b = osc(0.5, Wave::Saw, jitter);
         drive(b, 3);
         filter(b, Pass::High, {400});
         perc(b, 0.002, 0.15);
         mix(b, crackle(n, 0.3, 120, 0.2), 0, 0.8);
         Buf rumble = noise(n, 0.7);
         filter(rumble, Pass::Low, {200});
         perc(rumble, 0.02, 0.2);
         mix(b, rumble, 0.05, 2.0);
         return b;
     }},
    {"PoisonSound", [](Noise& n) {  // a hiss and sinking drops
         Buf b = noise(n, 0.6);
         filter(b, Pass::Band, {3000}, 2);
         swell(b, 0.2);
         gain(b, 0.6);
         for (int k = 0; k < 4; ++k) mix(b, blip(0.08, 700 - 90 * k, 350 - 40 * k), 0.1 + 0.11 * k, 0.7);
         return b;
     }},
    {"HammerOfWrathSound", [](Noise& n) {  // a hammer of light on an anvil
         Buf b = swish(n, 0.2, 800, 2500, 1.2, 0.7);
         mix(b, metal(0.9, 330), 0.18, 0.8);
         mix(b, bell(0.9, 660), 0.18, 0.4);
         mix(b, thump(n, 0.5, 110, 40), 0.18);
         return b;
     }},
    {"DRSound", [](Noise& n) {  // a demoralising roar
         Buf b = noise(n, 0.9);
         filter(b, Pass::Band, {250, 500, 300}, 1.5);
         gain(b, 3);
         Buf voice = osc(0.9, Wave::Saw, {110, 120, 80}, 9, 0.04);
         drive(voice, 2);
         filter(voice, Pass::Low, {900});
         mix(b, voice, 0, 0.8);
         swell(b, 0.25);
         return b;
     }},
    {"MaulSound", [](Noise& n) {  // a crunching bite
         Buf b = thump(n, 0.3, 130, 50);
         for (double at : {0.0, 0.08}) {
             Buf crunch = noise(n, 0.1);
             filter(crunch, Pass::Low, {2000});
             drive(crunch, 5);
             perc(crunch, 0.002, 0.025);
             mix(b, crunch, at, 0.6);
         }
         return b;
     }},
    {"MFSound", [](Noise& n) {  // moonlight falling: a sinking, shimmering tone
         Buf b = osc(0.8, Wave::Sine, {2400, 800}, 7, 0.01);
         fade(b, 0.02, 0.4);
         mix(b, shimmer(n, 0.8, 2000, 4000, 8), 0, 0.6);
         Buf air = noise(n, 0.8);
         filter(air, Pass::Band, {3000, 800}, 2);
         swell(air, 0.3);
         mix(b, air, 0, 0.4);
         return b;
     }},
    {"SwipeSound", [](Noise& n) {  // three raking claws
         Buf b;
         for (int k = 0; k < 3; ++k) mix(b, swish(n, 0.12, 4000, 1800, 2.5), 0.07 * k, 0.9);
         return b;
     }},
    {"PounceSound", [](Noise& n) {  // a leap and a landing
         Buf b = swish(n, 0.25, 500, 2000, 1.2, 0.8);
         mix(b, thump(n, 0.3, 120, 45), 0.25, 1.2);
         return b;
     }},

    // Rewards.
    {"LevelSoundAsset", [](Noise& n) {  // a rising arpeggio into a held chord
         Buf b = play(n, chip, 0.09, {{0, 1, 72, 0.6}, {1, 1, 76, 0.6}, {2, 1, 79, 0.6}, {3, 1, 84, 0.6}, {4, 1, 88, 0.6},
                                      {5, 1, 91, 0.6}});
         for (double m : {84.0, 88.0, 91.0}) mix(b, bell(0.8, midiHz(m)), 0.54, 0.4);
         mix(b, shimmer(n, 0.7, 4000, 8000, 6), 0.54, 0.3);
         return b;
     }},
    {"AchSoundAsset", [](Noise& n) {  // a bright chime
         Buf b = play(n, chime, 0.12, {{0, 4, 79, 0.6}, {1, 4, 86, 0.6}, {2, 6, 91, 0.7}});
         mix(b, shimmer(n, 0.8, 5000, 9000, 8), 0.2, 0.3);
         echo(b, 0.15, 0.3, 2);
         return b;
     }},

    // The intro.
    {"IntroSound", introMusic},
    {"YseltSound", [](Noise& n) {  // a short, bright two-note jingle
         Buf b = play(n, chime, 0.07, {{0, 1.5, 88, 0.7}, {1, 3, 95, 0.8}});
         mix(b, play(n, harp, 0.07, {{0, 1, 76, 0.4}, {1, 2, 83, 0.4}}));
         return b;
     }},
    {"GameSound", [](Noise& n) {  // the game's mark: a boom, a harp sweep and a ringing chord
         Buf b = thump(n, 1.0, 70, 35);
         std::vector<Note> sweep;
         const double scale[] = {57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81};
         for (int k = 0; k < 15; ++k) sweep.push_back({double(k), 1, scale[k], 0.35});
         mix(b, play(n, harp, 0.035, sweep, 0.5), 0.05);
         for (double m : {69.0, 73.0, 76.0, 81.0}) mix(b, bell(1.1, midiHz(m)), 0.55, 0.35);
         mix(b, shimmer(n, 1.0, 3000, 6000, 6), 0.6, 0.3);
         return b;
     }},
};

// Ready for playback: no clicks at either end, the loudest sample at about -1 dBFS.
SoundClip finish(Buf b) {
    fade(b, 0.002, 0.015);
    double peak = 0;
    for (double s : b) peak = std::max(peak, std::fabs(s));
    SoundClip clip;
    clip.rate = SoundBank::kRate;
    if (peak <= 0) return clip;
    double scale = 0.89 * 32767 / peak;
    clip.samples.reserve(b.size());
    for (double s : b) clip.samples.push_back(int16_t(std::lround(s * scale)));
    return clip;
}

void put16(std::FILE* f, uint32_t v) {
    unsigned char c[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(c, 1, 2, f);
}
void put32(std::FILE* f, uint32_t v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

}  // namespace

SoundClip SoundBank::render(const std::string& symbol) {
    for (const Recipe& r : kRecipes) {
        if (symbol == r.symbol) {
            Noise n;
            return finish(r.make(n));
        }
    }
    return {};
}

std::vector<std::string> SoundBank::symbols() {
    std::vector<std::string> out;
    for (const Recipe& r : kRecipes) out.emplace_back(r.symbol);
    return out;
}

bool SoundBank::writeWav(const SoundClip& clip, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint32_t bytes = uint32_t(clip.samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, uint32_t(clip.rate));
    put32(f, uint32_t(clip.rate) * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (int16_t s : clip.samples) put16(f, uint16_t(s));
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

}  // namespace tv
