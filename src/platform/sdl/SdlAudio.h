#pragma once
// Sound over SDL2_mixer. Opening the device may fail (no audio device): the game then plays silently.
// The mixer has a fixed number of voices; a playback asked for while all are busy is dropped. The sounds are
// the sound bank's clips, rendered once per symbol when first made. One SdlAudio at a time.
#include <memory>
#include <string>

#include "platform/Audio.h"

namespace tv {

struct SdlMixer;  // the open mixer, shared with the sounds and channels made from it, which may outlive it

class SdlAudio : public Audio {
public:
    SdlAudio();   // opens the mixer; failure leaves it silent
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    bool available() const { return open_; }
    std::shared_ptr<Sound> make(const std::string& symbol) override;

private:
    bool open_ = false;
    std::shared_ptr<SdlMixer> mixer_;
};

}  // namespace tv
