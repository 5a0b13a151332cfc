/*
 * Holds one table that ties each sound name to a generator function and a loop flag. The table
 * stores functions rather than samples, so asking for it renders nothing; a sound is synthesised
 * when a caller invokes its make. Callers walk the rows in the order written here, so that is also
 * the order of the names they list.
 */
#include "tools/sfxgen/Sounds.h"

#include "tools/sfxgen/Effects.h"
#include "tools/sfxgen/Music.h"

namespace Sfx {

const std::vector<SoundDef>& AllSounds() {
    using namespace Effects;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Names must be unique, since two rows with one name would write the same file. A
    // generator that needs a variant number is wrapped in a lambda without captures, because only
    // that kind converts to the plain function pointer in make.
    static const std::vector<SoundDef> sounds = {
        // Interface and menus (children of the audio service)
        {"ClickAudio1", Click, false},
        {"ClickAudio2", Tock, false},
        {"Swoosh", Swoosh, false},
        {"Bleep_XP", BleepXp, false},
        {"Bleep_Fly", BleepFly, false},
        {"LevelUpSound", LevelUp, false},
        {"Cheering", Fanfare, false},
        {"Audio_Ambient", GardenAmbience, true},
        {"MenuMusic", Music::MenuLoop, true},
        // The run
        {"InGame_Music", Music::RunLoop, true},
        {"MowerAudio1", [] { return MowerLayer(1); }, true},
        {"MowerAudio2", [] { return MowerLayer(2); }, true},
        {"MowerAudio3", [] { return MowerLayer(3); }, true},
        {"AudioFlyBuzz", FlyBuzz, true},
        // The spider
        {"AudioWebShoot", WebShoot, false},
        {"AudioWebHit", WebHit, false},
        {"AudioWebMiss", WebMiss, false},
        {"AudioRope1", [] { return RopeCreak(1); }, false},
        {"AudioRope2", [] { return RopeCreak(2); }, false},
        {"AudioBoost1", [] { return Boost(1); }, false},
        {"AudioBoost2", [] { return Boost(2); }, false},
        {"AudioBoost3", [] { return Boost(3); }, false},
        {"AudioBoost4", [] { return Boost(4); }, false},
        {"AudioFlyout1", [] { return Flyout(1); }, false},
        {"AudioFlyout2", [] { return Flyout(2); }, false},
        {"AudioFlyout3", [] { return Flyout(3); }, false},
        {"AudioFlyout4", [] { return Flyout(4); }, false},
        {"AudioEat1", [] { return Gulp(1); }, false},
        {"AudioEat2", [] { return Gulp(2); }, false},
        {"AudioEat3", [] { return Gulp(3); }, false},
        {"AudioScared1", [] { return Squeak(1); }, false},
        {"AudioScared2", [] { return Squeak(2); }, false},
        {"AudioScared3", [] { return Squeak(3); }, false},
        {"AudioFall", FallWhistle, false},
        {"AudioKingReturn", ReviveChime, false},
    };
    return sounds;
}

}  // namespace Sfx
