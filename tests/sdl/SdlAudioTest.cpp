// Sound over SDL2_mixer, on SDL's dummy and disk audio drivers: no sound device needed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/sdl/SdlAudio.h"

using namespace tv;

namespace {

// Chooses SDL's audio driver for the audio made while it lives.
struct Driver {
    explicit Driver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    ~Driver() { unsetenv("SDL_AUDIODRIVER"); }
};

// Waits (at most a few seconds) until no voice plays.
bool waitSilent() {
    for (int i = 0; i < 500 && Mix_Playing(-1) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Mix_Playing(-1) == 0;
}

// The loudest sample of a sound played at `volume` through the disk driver, which writes what the device
// would have played into a file.
int loudestHeard(const char* symbol, double volume) {
    std::string path = ::testing::TempDir() + "tolvaren_disk_audio_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    Driver d("disk");
    int peak = -1;
    {
        SdlAudio audio;
        if (!audio.available()) return -1;
        int rate = 0, channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&rate, &format, &channels);
        if (format != AUDIO_S16SYS) return -2;
        if (!audio.make(symbol)->play(volume)) return -3;
        if (!waitSilent()) return -4;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    unsetenv("SDL_DISKAUDIOFILE");
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, &bytes[i], 2);
        peak = std::max(peak, std::abs(int(s)));
    }
    return peak;
}

}  // namespace

TEST(SdlAudio, PlaysAndStopsOnTheDummyDriver) {
    Driver d("dummy");
    SdlAudio audio;
    ASSERT_TRUE(audio.available());
    auto level = audio.make("LevelSoundAsset");
    auto ch = level->play(1);
    ASSERT_TRUE(ch);
    EXPECT_EQ(Mix_Playing(-1), 1);
    ch->stop();
    EXPECT_EQ(Mix_Playing(-1), 0);
    ch->stop();  // an ended playback: nothing
    // The same symbol made twice plays the same way; an unknown symbol is a silent sound, never none.
    EXPECT_TRUE(audio.make("LevelSoundAsset")->play(0.5));
    auto unknown = audio.make("NoSuchSound");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->play(1));
}

TEST(SdlAudio, PlaysBeyondTheVoicesAreDroppedAndStopTouchesOnlyItsOwn) {
    Driver d("dummy");
    SdlAudio audio;
    ASSERT_TRUE(audio.available());
    auto intro = audio.make("IntroSound");  // long enough to keep every voice busy
    std::vector<std::shared_ptr<SoundChannel>> voices;
    for (int i = 0; i < 32; ++i) voices.push_back(intro->play(0.1));
    for (auto& v : voices) ASSERT_TRUE(v);
    EXPECT_EQ(Mix_Playing(-1), 32);
    // A catch-up burst: every start beyond the voices is dropped, none fails.
    int dropped = 0;
    for (int i = 0; i < 20000; ++i) dropped += intro->play(0.1) ? 0 : 1;
    EXPECT_EQ(dropped, 20000);
    EXPECT_EQ(Mix_Playing(-1), 32);

    // A stopped playback frees its voice; the voice's next playback is not the old channel's to stop.
    voices[5]->stop();
    EXPECT_EQ(Mix_Playing(-1), 31);
    auto again = intro->play(1);
    ASSERT_TRUE(again);
    voices[5]->stop();
    EXPECT_EQ(Mix_Playing(-1), 32);
    EXPECT_FALSE(intro->play(1));
    again->stop();
    EXPECT_EQ(Mix_Playing(-1), 31);
}

TEST(SdlAudio, PlaybacksEndByThemselves) {
    Driver d("dummy");
    SdlAudio audio;
    ASSERT_TRUE(audio.available());
    auto stab = audio.make("StabAsset");
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(stab->play(0.1));
    EXPECT_FALSE(stab->play(0.1));
    EXPECT_TRUE(waitSilent());
    EXPECT_TRUE(stab->play(0.1));
}

TEST(SdlAudio, SoundsAndChannelsOutliveTheMixerSilently) {
    Driver d("dummy");
    std::shared_ptr<Sound> sound;
    std::shared_ptr<SoundChannel> ch;
    {
        SdlAudio audio;
        ASSERT_TRUE(audio.available());
        sound = audio.make("IntroSound");
        ch = sound->play(1);
        ASSERT_TRUE(ch);
    }
    EXPECT_FALSE(sound->play(1));
    ch->stop();
}

TEST(SdlAudio, WithoutADeviceEverySoundIsSilent) {
    Driver d("no-such-driver");
    SdlAudio audio;
    EXPECT_FALSE(audio.available());
    for (const char* s : {"StabAsset", "IntroSound", "NoSuchSound"}) {
        auto sound = audio.make(s);
        ASSERT_TRUE(sound) << s;
        EXPECT_FALSE(sound->play(1)) << s;
    }
}

TEST(SdlAudio, TheDeviceHearsTheSoundAtItsVolume) {
    int full = loudestHeard("CritSound", 1.0);
    int quarter = loudestHeard("CritSound", 0.25);
    // The clip peaks at about -1 dBFS; the mixer scales it by the volume.
    EXPECT_GT(full, 25000);
    EXPECT_LT(full, 32767);
    EXPECT_NEAR(quarter, full / 4, full / 20);
}
