// Sounds: playing a named sound ("Cheering", "AudioWebShoot"); the audio module implements it.
// Fallback: silence.
#pragma once

#include <string>

namespace Wispmarsh {

class Sounds {
public:
    virtual ~Sounds() = default;

    virtual void PlaySound(const std::string& name) {}
};

}  // namespace Wispmarsh
