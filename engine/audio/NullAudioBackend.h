// NullAudioBackend: the backend of headless runs and tests. Nothing is heard; each voice keeps its
// clip's length and the time it has played (advanced by Update, i.e. by each frame's real time), so
// IsPlaying, Stop and mute behave as with a sound card.
//
//   Engine::NullAudioBackend backend;
//   Engine::VoiceId v = backend.Play(clip, false, 1);   // a 0.3 s clip
//   backend.Update(0.2f);   // IsPlaying(v) == true
//   backend.Update(0.2f);   // IsPlaying(v) == false
#pragma once

#include <unordered_map>

#include "engine/audio/AudioBackend.h"

namespace Engine {

class NullAudioBackend : public AudioBackend {
public:
    const char* Name() const override { return "null"; }
    VoiceId Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float gain) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetGain(VoiceId voice, float gain) override;
    void Update(float realDelta) override;

    // What a test may check: the gain a playing voice has now (-1 when it is not playing).
    float Gain(VoiceId voice) const;
    std::size_t PlayingCount() const { return _voices.size(); }
    // How many voices were ever started.
    std::uint64_t Started() const { return _next - 1; }

private:
    struct Voice {
        double length;
        double played = 0;
        bool loop;
        float gain;
    };
    std::unordered_map<VoiceId, Voice> _voices;  // only those still playing
    VoiceId _next = 1;
};

}  // namespace Engine
