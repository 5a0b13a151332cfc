// AudioBackend: where the sources' sounds are really played. The SDL_mixer backend drives the sound
// card; the null backend (headless runs and tests) plays nothing but keeps time, so a voice reports
// playing for exactly its clip's length (forever when looping).
//
// A voice is one playing of one clip. Its id stays valid after it ends: IsPlaying then says false,
// and Stop and SetGain do nothing. Ids are never reused. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/AudioClip.h"

namespace Engine {

using VoiceId = std::uint64_t;
constexpr VoiceId kNoVoice = 0;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual const char* Name() const = 0;
    // Readies a clip ahead of its first Play (conversion to the device format), so starting it later
    // costs nothing.
    virtual void Prepare(const std::shared_ptr<const AudioClip>& clip) {}
    // Starts the clip from its beginning at gain 0..1; kNoVoice if it cannot be played (logged).
    virtual VoiceId Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float gain) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    // Changes the gain of a playing voice without restarting it (0 mutes it).
    virtual void SetGain(VoiceId voice, float gain) = 0;
    // Once per frame, in the frame's audio phase, with the real seconds the frame took.
    virtual void Update(float realDelta) {}
};

}  // namespace Engine
