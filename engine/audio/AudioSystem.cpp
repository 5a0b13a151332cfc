/*
 * Keeps plain pointers to the sources that are playing and, once a frame, moves the backend's
 * clock on and then asks each source to refresh its voice. Source and system point at each other,
 * so both ends of the link are set and cleared together.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Time.h"

namespace Engine {

AudioSystem::AudioSystem() : _backend(std::make_unique<NullAudioBackend>()) {}

AudioSystem::~AudioSystem() {
    for (AudioSource* s : _playing) s->_registeredWith = nullptr;
}

void AudioSystem::UseBackend(std::unique_ptr<AudioBackend> backend) {
    _backend = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
    // An id of the old backend may equal one of the new backend; the raised number tells them
    // apart.
    ++_generation;
}

void AudioSystem::Register(AudioSource& source) {
    if (source._registeredWith == this) return;
    source._registeredWith = this;
    _playing.push_back(&source);
}

void AudioSystem::Unregister(AudioSource& source) {
    if (source._registeredWith != this) return;
    source._registeredWith = nullptr;
    _playing.erase(std::remove(_playing.begin(), _playing.end(), &source), _playing.end());
}

void AudioSystem::Audio() {
    _backend->Update(Time::RealDeltaTime());
    // Sources whose voice has ended drop out; the rest get any change of volume or mute.
    std::erase_if(_playing, [this](AudioSource* s) {
        if (s->Refresh(*_backend, _generation)) return false;
        s->_registeredWith = nullptr;
        return true;
    });
}

}  // namespace Engine
