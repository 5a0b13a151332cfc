// AudioSource: a component that plays one clip on its node - the game's sounds are nodes named
// after them ("AudioWebShoot" below the spider, "MenuMusic" below the audio service).
//
//   { "type": "AudioSource", "clip": "Audio/MenuMusic", "loop": true, "volume": 0.8,
//     "playOnAwake": false }
//
//   source->Play();            // from the start (again, if it was playing)
//   source->SetMute(true);     // silent at once, but keeps playing and keeps its place
//   source->IsPlaying();       // false once a one-shot has ended, or after Stop
//
// A source only plays while its node is shown in a scene; hiding or destroying the node stops it.
// With playOnAwake it starts each time its node is shown. The clip is loaded when the source first
// wakes (a missing clip is logged once, and Play then does nothing). Copies do not play.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

class AudioSystem;

class AudioSource : public Behaviour<AudioSource> {
public:
    std::string clip;  // content path without ".wav"
    float volume = 1;  // 0..1
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;

    AudioSource() = default;
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    void Play();
    void Stop();
    bool IsPlaying() const;
    void SetMute(bool muted);
    void SetVolume(float v);

    // A clip already in memory instead of the content path (tools and tests).
    void SetClip(std::shared_ptr<const AudioClip> c);
    // The clip, loaded from `clip` on first use; nullptr when there is none.
    const std::shared_ptr<const AudioClip>& Clip();

    void Awake() override;
    void OnShown() override;
    void OnHidden() override;
    void OnDestroy() override;

    static void Describe(TypeBuilder<AudioSource>& t);

private:
    friend class AudioSystem;
    float Gain() const { return mute ? 0.0f : (volume < 0 ? 0.0f : (volume > 1 ? 1.0f : volume)); }
    AudioSystem* System() const;
    // Called by the system each frame while registered; false once the voice has ended.
    bool Refresh(AudioBackend& backend, std::uint64_t generation);

    std::shared_ptr<const AudioClip> _clip;
    std::string _loadedPath;
    VoiceId _voice = kNoVoice;
    std::uint64_t _generation = 0;  // of the backend the voice plays on
    float _sentGain = -1;
    AudioSystem* _registeredWith = nullptr;
};

// Makes AudioSource known to content files (also done at start-up).
void RegisterAudioTypes();

}  // namespace Engine
