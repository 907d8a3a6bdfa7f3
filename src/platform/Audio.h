#pragma once
// Sound playback: a sound is made once by its symbol name and played from the start, once, at a volume.
// A machine without an audio device plays nothing and never fails.
#include <memory>
#include <string>

namespace tv {

// One playback that can be stopped; stopping a playback that already ended does nothing.
class SoundChannel {
public:
    virtual ~SoundChannel() = default;
    virtual void stop() = 0;
};

class Sound {
public:
    virtual ~Sound() = default;
    // Starts a playback at `volume` (0 to 1). Returns none when no voice is free or there is no device.
    virtual std::shared_ptr<SoundChannel> play(double volume) = 0;
};

class Audio {
public:
    virtual ~Audio() = default;
    // The sound of a symbol (`StabAsset`, `IntroSound`...). Never none: an unknown symbol is a silent sound.
    virtual std::shared_ptr<Sound> make(const std::string& symbol) = 0;
};

}  // namespace tv
