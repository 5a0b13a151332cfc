// Effects: the generators of the game's short sounds and its looping noises (mower, fly, garden).
// Each returns a finished mono buffer at Sfx::kSampleRate, already at its mixing level; a variant
// number gives the sounds that come in sets (eating, boosts, squeaks) their own pitch and shape.
// Looping sounds are periodic by construction: their last sample runs on into their first.
#pragma once

#include "tools/sfxgen/Synth.h"

namespace Sfx::Effects {

// Interface
Buffer Click();           // a soft round click for buttons
Buffer Tock();            // a lower wooden tock for switches and spider buttons
Buffer Swoosh();          // an air swoosh when a spider is chosen
Buffer BleepXp();         // one tick of the XP count
Buffer BleepFly();        // one tick of the fly count
Buffer LevelUp();         // a rising arpeggio
Buffer Fanfare();         // a small brassy fanfare for milestones and unlocks
Buffer GardenAmbience();  // loop: soft wind, rustling leaves, far birds

// Spider
Buffer WebShoot();              // "thwip"
Buffer WebHit();                // the thread sticks
Buffer WebMiss();               // the thread flies off into nothing
Buffer RopeCreak(int variant);  // the taut thread creaks under the swing (1-2)
Buffer Boost(int variant);      // a powered swing begins (1-4)
Buffer Flyout(int variant);     // a cheerful "whee" on letting go (1-4)
Buffer Gulp(int variant);       // eating a fly (1-3)
Buffer Squeak(int variant);     // scared of the mower (1-3)
Buffer FallWhistle();           // falling off the lawn
Buffer ReviveChime();           // the King comes back

// World
Buffer MowerLayer(int layer);  // loop: 1 low rumble, 2 engine buzz, 3 blade whine
Buffer FlyBuzz();              // loop: a fly's wings

}  // namespace Sfx::Effects
