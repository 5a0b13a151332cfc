/*
 * Plays one clip at a time as a voice of the scene's audio backend. Play resolves the clip, ends
 * the previous voice, starts a new one and registers with the AudioSystem; Stop undoes both. The
 * voice id is kept together with the backend generation it came from, and is used only while the
 * two still match.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"

namespace Engine {
namespace {

[[maybe_unused]] const bool g_registered = (RegisterAudioTypes(), true);

}  // namespace

// The loaded clip is shared, but the voice and registration are not copied, so the copy does not
// take over the other's playback.
AudioSource::AudioSource(const AudioSource& other)
    : Behaviour<AudioSource>(other),
      clip(other.clip),
      volume(other.volume),
      loop(other.loop),
      mute(other.mute),
      playOnAwake(other.playOnAwake),
      _clip(other._clip),
      _loadedPath(other._loadedPath) {}

AudioSource::~AudioSource() {
    if (_registeredWith) _registeredWith->Unregister(*this);
}

AudioSystem* AudioSource::System() const {
    Scene* scene = GetScene();
    return scene ? &scene->System<AudioSystem>() : nullptr;
}

const std::shared_ptr<const AudioClip>& AudioSource::Clip() {
    // Loads again only when the path has changed. The path is remembered even if loading failed,
    // and an empty one keeps whatever SetClip stored.
    if (!clip.empty() && clip != _loadedPath) {
        _clip = AudioClip::Load(clip);
        _loadedPath = clip;
    }
    return _clip;
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> c) {
    Stop();
    _clip = std::move(c);
    // With a path left here, the next Clip() could load it over the clip just set.
    clip.clear();
    _loadedPath.clear();
}

void AudioSource::Play() {
    // A source on a hidden node stays silent, as it would be hidden from the player too.
    if (!IsActive()) return;
    AudioSystem* system = System();
    if (!system) return;
    const auto& c = Clip();
    if (!c) return;
    // Comes after the clip check, so a source whose clip is missing leaves its earlier voice
    // playing.
    Stop();
    _voice = system->Backend().Play(c, loop, Gain());
    if (_voice == kNoVoice) return;
    _generation = system->BackendGeneration();
    _sentGain = Gain();
    system->Register(*this);
}

void AudioSource::Stop() {
    if (_voice == kNoVoice) return;
    if (AudioSystem* system = _registeredWith ? _registeredWith : System()) {
        // An id from a replaced backend means nothing to the present one, so it is dropped without
        // a call.
        if (_generation == system->BackendGeneration()) system->Backend().Stop(_voice);
        system->Unregister(*this);
    }
    _voice = kNoVoice;
}

bool AudioSource::IsPlaying() const {
    if (_voice == kNoVoice) return false;
    AudioSystem* system = _registeredWith ? _registeredWith : System();
    return system && _generation == system->BackendGeneration() && system->Backend().IsPlaying(_voice);
}

void AudioSource::SetMute(bool muted) {
    mute = muted;
    if (_registeredWith) Refresh(_registeredWith->Backend(), _registeredWith->BackendGeneration());
}

void AudioSource::SetVolume(float v) {
    volume = v;
    if (_registeredWith) Refresh(_registeredWith->Backend(), _registeredWith->BackendGeneration());
}

// Returns false once the voice has ended or its backend was replaced, and forgets the id but
// leaves unregistering to others. The gain is sent only when it differs from the last one sent.
bool AudioSource::Refresh(AudioBackend& backend, std::uint64_t generation) {
    if (_voice == kNoVoice || generation != _generation || !backend.IsPlaying(_voice)) {
        _voice = kNoVoice;
        return false;
    }
    if (Gain() != _sentGain) {
        _sentGain = Gain();
        backend.SetGain(_voice, _sentGain);
    }
    return true;
}

void AudioSource::Awake() {
    // Loading and converting now keeps the first Play (often in the middle of a run) cheap.
    if (const auto& c = Clip()) {
        if (AudioSystem* system = System()) system->Backend().Prepare(c);
    }
}

void AudioSource::OnShown() {
    // Despite the field's name this acts on every showing, so a source stopped by hiding starts
    // again from the beginning.
    if (playOnAwake) Play();
}

void AudioSource::OnHidden() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

// Content files and clip events refer to these names as text, so renaming one breaks them.
void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
    t.Field("clip", &AudioSource::clip);
    t.Field("volume", &AudioSource::volume);
    t.Field("loop", &AudioSource::loop);
    t.Field("mute", &AudioSource::mute);
    t.Field("playOnAwake", &AudioSource::playOnAwake);
    t.Operation("Play", &AudioSource::Play);
    t.Operation("Stop", &AudioSource::Stop);
    t.Operation("SetMute", &AudioSource::SetMute);
}

void RegisterAudioTypes() {
    TypeRegistry::RegisterComponent<AudioSource>("AudioSource");
}

}  // namespace Engine
