// Sounds: the catalogue of every sound the game plays, by the name its scenes use ("AudioWebShoot",
// "MenuMusic"), with the generator that makes it. The file written for a name is "<name>.wav".
//
//   for (const Sfx::SoundDef& s : Sfx::AllSounds()) Write(s.name, s.make());
#pragma once

#include <vector>

#include "tools/sfxgen/Synth.h"

namespace Sfx {

struct SoundDef {
    const char* name;
    Buffer (*make)();
    bool loop;  // meant to be played looping: its end joins its start
};

const std::vector<SoundDef>& AllSounds();

}  // namespace Sfx
