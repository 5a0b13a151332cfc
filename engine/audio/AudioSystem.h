// AudioSystem: the scene's sound. It owns the backend (the null backend until the program puts the
// mixer in), and in the frame's audio phase moves the backend's clock on and hands the playing
// sources' volume and mute, however they were changed (code, animation tracks), to their voices.
//
//   auto& audio = scene.System<Engine::AudioSystem>();          // created on first use
//   audio.UseBackend(std::move(mixer));                          // before anything plays
//
// Sources register themselves while they play; nothing else needs to call it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/core/FrameSystem.h"

namespace Engine {

class AudioSource;

class AudioSystem : public FrameSystem {
public:
    AudioSystem();
    ~AudioSystem() override;

    // Replaces the backend; voices of the old one end with it.
    void UseBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& Backend() { return *_backend; }
    // Changes with every UseBackend, so a source can tell its voice belongs to a backend gone by.
    std::uint64_t BackendGeneration() const { return _generation; }

    void Audio() override;

    void Register(AudioSource& source);
    void Unregister(AudioSource& source);
    std::size_t PlayingSources() const { return _playing.size(); }

private:
    std::unique_ptr<AudioBackend> _backend;
    std::uint64_t _generation = 1;
    std::vector<AudioSource*> _playing;
};

}  // namespace Engine
