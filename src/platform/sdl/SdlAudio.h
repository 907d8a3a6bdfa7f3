#pragma once
// Sound over SDL2_mixer. Opening the device may fail (no audio device): the game then plays silently.
// The mixer has a fixed number of voices; a playback asked for while all are busy is dropped.
#include <map>
#include <memory>
#include <string>

#include "platform/Audio.h"

namespace tv {

class SdlAudio : public Audio {
public:
    SdlAudio();   // opens the mixer; failure leaves it silent
    ~SdlAudio() override;
    bool available() const { return open_; }
    std::shared_ptr<Sound> make(const std::string& symbol) override;

private:
    bool open_ = false;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tv
