/*
 * Creates sounds through the platform's audio and starts them on request, with a null pointer or a
 * set mute making a request do nothing.
 */
#include "shell/SoundMgr.h"

#include "shell/Main.h"

namespace tv {

SoundMgr::SoundMgr(Main& main) : mgr(main) {
#define TV_CUE_MAKE(cue, field, vol, sym) field = mgr.platform.audio().make(sym);
    TV_SOUND_CUES(TV_CUE_MAKE)
#undef TV_CUE_MAKE
}

void SoundMgr::Init() {
    intro = mgr.platform.audio().make("IntroSound");
    yselt = mgr.platform.audio().make("YseltSound");
    game = mgr.platform.audio().make("GameSound");
}

void SoundMgr::play(const std::shared_ptr<Sound>& s, double volume) {
    if (!mute && s) s->play(volume);
}

void SoundMgr::Intro() {
    if (!mute && intro) introch = intro->play(1);
}

// Works while muted too, since mute only keeps new sounds from starting.
void SoundMgr::IntroStop() {
    if (introch) introch->stop();
}

#define TV_CUE_DEF(cue, field, vol, sym) \
    void SoundMgr::cue() { play(field, vol); }
TV_SOUND_CUES(TV_CUE_DEF)
TV_INTRO_CUES(TV_CUE_DEF)
#undef TV_CUE_DEF

}  // namespace tv
