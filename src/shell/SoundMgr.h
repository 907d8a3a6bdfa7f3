/*
 * Two macro tables generate most of the class: a row becomes a method and a shared_ptr field here,
 * while the source file turns it into the method's body and, for the larger table, a make call in
 * the constructor. Adding a cue to the larger table therefore takes one new row. The intro group
 * stays null, and so silent, until Init has run, and Intro stores the channel that IntroStop later
 * stops.
 */
#pragma once
// The game's sound cues: one operation per sound, each playing its sound once from the start at its own
// volume unless `mute` is set. Only the intro music keeps its channel, so that it can be stopped.
#include <memory>

#include "platform/Audio.h"

namespace tv {

class Main;

// cue, field, volume, sound symbol: the 45 sounds the constructor makes.
#define TV_SOUND_CUES(X)                                    \
    X(Swing, swing, 0.1, "StabAsset")                       \
    X(Level, level, 1, "LevelSoundAsset")                   \
    X(Ach, ach, 0.5, "AchSoundAsset")                       \
    X(Ambush, ambush, 0.7, "AmbushSound")                   \
    X(Crit, crit, 0.8, "CritSound")                         \
    X(CS, cs, 0.6, "CSSound")                               \
    X(Sap, sap, 0.6, "SapSound")                            \
    X(SS, ss, 0.7, "SSSound")                               \
    X(Vanish, vanish, 1, "VanishSound")                     \
    X(Cleave, cleave, 0.7, "CleaveSound")                   \
    X(HS, hs, 0.5, "HSSound")                               \
    X(Execute, exec, 0.6, "ExecuteSound")                   \
    X(BS, bs, 1, "BSSound")                                 \
    X(LastStand, laststand, 1, "LastStandSound")            \
    X(WW, ww, 0.1, "WWSound")                               \
    X(Wand, wand, 0.1, "WandSound")                         \
    X(Pyro, pyro, 1, "PyroSound")                           \
    X(IL, il, 0.2, "ILSound")                               \
    X(FN, fn, 0.5, "FNSound")                               \
    X(FS, fs, 0.5, "FSSound")                               \
    X(FB, fb, 0.5, "FBSound")                               \
    X(AE, ae, 0.5, "AESound")                               \
    X(ManaShield, mshield, 0.1, "ManaShieldSound")          \
    X(Scorch, scorch, 0.1, "ScorchSound")                   \
    X(Bubble, bubble, 0.1, "BubbleSound")                   \
    X(Smite, smite, 0.1, "SmiteSound")                      \
    X(Heal, heal, 0.1, "HealSound")                         \
    X(HN, hn, 0.1, "HNSound")                               \
    X(SWP, swp, 0.1, "SWPSound")                            \
    X(MB, mb, 0.1, "MBSound")                               \
    X(MindSear, mindsear, 0.1, "MindSearSound")             \
    X(HolyFire, holyfire, 0.1, "HolyFireSound")             \
    X(Shot, shot, 0.6, "ShotSound")                         \
    X(Multishot, multishot, 0.1, "MultishotSound")          \
    X(Aimedshot, aimedshot, 0.1, "AimedshotSound")          \
    X(Bear, bear, 0.1, "BearSound")                         \
    X(Wolf, wolf, 0.1, "WolfSound")                         \
    X(Lightning, lightning, 0.1, "LightningSound")          \
    X(Poison, poison, 0.1, "PoisonSound")                   \
    X(HammerOfWrath, how, 0.1, "HammerOfWrathSound")        \
    X(DR, dr, 0.1, "DRSound")                               \
    X(Maul, maul, 0.1, "MaulSound")                         \
    X(MF, mf, 0.1, "MFSound")                               \
    X(Swipe, swipe, 0.1, "SwipeSound")                      \
    X(Pounce, pounce, 0.1, "PounceSound")

// The three intro sounds that Init makes at display frame 1.
#define TV_INTRO_CUES(X)                                    \
    X(Yselt, yselt, 0.5, "YseltSound")                      \
    X(Game, game, 0.5, "GameSound")

class SoundMgr {
public:
    // Construction already calls mgr.platform.audio(), so the platform has to be ready in Main
    // before this object is built.
    explicit SoundMgr(Main& main);

    // Held by reference, so the Main object must outlive this one.
    Main& mgr;
    // Read when a sound is about to start; setting it does not stop one already playing.
    bool mute = false;
    // Empty until Intro has played, so an earlier IntroStop does nothing. A second Intro replaces
    // it.
    std::shared_ptr<SoundChannel> introch;

    // Spells out the three sound symbols itself, so the symbol column of TV_INTRO_CUES and the
    // strings in Init have to be kept in step.
    void Init();
    void Intro();
    void IntroStop();

#define TV_CUE_DECL(cue, field, vol, sym) void cue();
    TV_SOUND_CUES(TV_CUE_DECL)
    TV_INTRO_CUES(TV_CUE_DECL)
#undef TV_CUE_DECL

    std::shared_ptr<Sound> intro;
// Within a row the cue and the field need different names, because both become members of this
// class.
#define TV_CUE_FIELD(cue, field, vol, sym) std::shared_ptr<Sound> field;
    TV_SOUND_CUES(TV_CUE_FIELD)
    TV_INTRO_CUES(TV_CUE_FIELD)
#undef TV_CUE_FIELD

private:
    void play(const std::shared_ptr<Sound>& s, double volume);
};

}  // namespace tv
