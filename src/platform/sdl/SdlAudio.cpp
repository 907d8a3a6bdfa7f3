#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/SoundBank.h"

namespace tv {

namespace {
constexpr int kVoices = 32;

// A clip in the mixer's own format. The mixer only borrows the samples (the chunk is not its to free): the
// mixer state keeps every chunk it made until it has been closed, so no voice ever plays freed memory.
struct Chunk {
    std::vector<Uint8> pcm;
    Mix_Chunk chunk{};
};
}  // namespace

struct SdlMixer {
    bool open = false;  // once false, nothing is called on the mixer again
    bool sdlAudio = false;
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    uint64_t serial = 0;
    // The millisecond in which every voice was last found busy: voices free up only as the device plays
    // on, so within that millisecond (unless a playback is stopped) further requests are dropped at once.
    bool full = false;
    Uint64 fullAt = 0;
    std::vector<uint64_t> started;  // per voice: the serial of the playback last started on it
    std::map<std::string, std::shared_ptr<Chunk>> chunks;
};

namespace {

class SilentSound : public Sound {
public:
    std::shared_ptr<SoundChannel> play(double) override { return nullptr; }
};

// One playback on one voice. Voices are reused, so it stops its voice only while that voice still plays
// this very playback.
class MixerChannel : public SoundChannel {
public:
    MixerChannel(std::shared_ptr<SdlMixer> m, int voice, uint64_t serial)
        : mixer_(std::move(m)), voice_(voice), serial_(serial) {}
    void stop() override {
        if (mixer_->open && mixer_->started[std::size_t(voice_)] == serial_ && Mix_Playing(voice_)) {
            Mix_HaltChannel(voice_);
            mixer_->full = false;
        }
    }

private:
    std::shared_ptr<SdlMixer> mixer_;
    int voice_;
    uint64_t serial_;
};

class MixerSound : public Sound {
public:
    MixerSound(std::shared_ptr<SdlMixer> m, std::shared_ptr<Chunk> c) : mixer_(std::move(m)), chunk_(std::move(c)) {}
    std::shared_ptr<SoundChannel> play(double volume) override {
        SdlMixer& m = *mixer_;
        if (!m.open) return nullptr;
        // When every voice is busy the request is dropped here, before anything is allocated: a catch-up
        // burst may ask for tens of thousands in one frame. Only this thread starts playbacks, so a voice
        // found free stays free until we start it.
        if (m.full && SDL_GetTicks64() == m.fullAt) return nullptr;
        int voice = Mix_GroupAvailable(-1);
        if (voice < 0) {
            m.full = true;
            m.fullAt = SDL_GetTicks64();
            return nullptr;
        }
        m.full = false;
        double v = volume > 0 ? std::min(volume, 1.0) : 0.0;  // NaN reads as 0
        Mix_Volume(voice, int(std::lround(v * MIX_MAX_VOLUME)));
        if (Mix_PlayChannel(voice, &chunk_->chunk, 0) < 0) return nullptr;
        uint64_t serial = ++m.serial;
        m.started[std::size_t(voice)] = serial;
        return std::make_shared<MixerChannel>(mixer_, voice, serial);
    }

private:
    std::shared_ptr<SdlMixer> mixer_;
    std::shared_ptr<Chunk> chunk_;
};

// The clip converted to the format the device gave us; none when it cannot be converted.
std::shared_ptr<Chunk> convert(const SoundClip& clip, const SdlMixer& m) {
    SDL_AudioCVT cvt;
    int need = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, clip.rate, m.format, Uint8(m.channels), m.rate);
    if (need < 0) return nullptr;
    auto c = std::make_shared<Chunk>();
    std::size_t bytes = clip.samples.size() * sizeof(int16_t);
    c->pcm.resize(bytes * std::size_t(std::max(1, cvt.len_mult)));
    std::memcpy(c->pcm.data(), clip.samples.data(), bytes);
    if (need == 1) {
        cvt.buf = c->pcm.data();
        cvt.len = int(bytes);
        if (SDL_ConvertAudio(&cvt) != 0) return nullptr;
        c->pcm.resize(std::size_t(cvt.len_cvt));
    } else {
        c->pcm.resize(bytes);
    }
    c->chunk.allocated = 0;
    c->chunk.abuf = c->pcm.data();
    c->chunk.alen = Uint32(c->pcm.size());
    c->chunk.volume = MIX_MAX_VOLUME;
    return c;
}

}  // namespace

SdlAudio::SdlAudio() : mixer_(std::make_shared<SdlMixer>()) {
    SdlMixer& m = *mixer_;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        debugLog(std::string("Sound off, no audio: ") + SDL_GetError());
        return;
    }
    m.sdlAudio = true;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        debugLog(std::string("Sound off, the mixer did not open: ") + Mix_GetError());
        return;
    }
    if (Mix_QuerySpec(&m.rate, &m.format, &m.channels) == 0) {
        debugLog(std::string("Sound off, the mixer gave no format: ") + Mix_GetError());
        Mix_CloseAudio();
        return;
    }
    int voices = Mix_AllocateChannels(kVoices);
    m.started.assign(std::size_t(std::max(0, voices)), 0);
    m.open = open_ = voices > 0;
    if (!open_) Mix_CloseAudio();
}

SdlAudio::~SdlAudio() {
    SdlMixer& m = *mixer_;
    if (m.open) {
        m.open = false;
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
    }
    // The device is closed: the chunks are free to go with the last sound that holds them.
    m.chunks.clear();
    if (m.sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m.sdlAudio = false;
}

std::shared_ptr<Sound> SdlAudio::make(const std::string& symbol) {
    SdlMixer& m = *mixer_;
    if (!m.open) return std::make_shared<SilentSound>();
    auto it = m.chunks.find(symbol);
    if (it == m.chunks.end()) {
        SoundClip clip = SoundBank::render(symbol);
        std::shared_ptr<Chunk> c;
        if (clip.empty())
            debugLog("No sound for the symbol " + symbol);
        else if (!(c = convert(clip, m)))
            debugLog("Sound " + symbol + " could not be converted: " + SDL_GetError());
        it = m.chunks.emplace(symbol, c).first;
    }
    if (!it->second) return std::make_shared<SilentSound>();
    return std::make_shared<MixerSound>(mixer_, it->second);
}

}  // namespace tv
