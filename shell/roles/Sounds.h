// Sounds: playing a named sound ("Cheering", "AudioWebShoot"); the audio module implements it.
// Fallback: silence.
//
// Global sounds are found by name among the audio service's own sounds. An object's sounds (the
// spider's, the mower's, the game world's) are its descendants named after the sound:
//   Services::Get<Sounds>().PlayObjectSound(spiderBody, "AudioWebShoot");
#pragma once

#include <string>

namespace Engine {
class Node;
}

namespace Wispmarsh {

class Sounds {
public:
    virtual ~Sounds() = default;

    virtual void PlaySound(const std::string& name) {}
    // The sound object `name` below owner (owner's own sound when name is empty).
    virtual void PlayObjectSound(Engine::Node& owner, const std::string& name) {}
    virtual void StopObjectSound(Engine::Node& owner, const std::string& name) {}
    // Music obeys the music switch instead of the sound switch ("MenuMusic" is global, the run's
    // "InGame_Music" belongs to the game world).
    virtual void PlayGlobalMusic(const std::string& name) {}
    virtual void StopGlobalMusic(const std::string& name) {}
    virtual void PlayObjectMusic(Engine::Node& owner, const std::string& name) {}
    virtual void StopObjectMusic(Engine::Node& owner, const std::string& name) {}
};

}  // namespace Wispmarsh
