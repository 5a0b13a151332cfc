/*
 * Simulates playback by bookkeeping: a voice stays in the map exactly as long as it plays, so
 * stopping it or reaching its end means erasing its entry.
 */
#include "engine/audio/NullAudioBackend.h"

namespace Engine {

VoiceId NullAudioBackend::Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float gain) {
    if (!clip || clip->Frames() == 0) return kNoVoice;
    // Ids count up and are not handed out again, so an ended voice's id finds nothing.
    VoiceId id = _next++;
    _voices.emplace(id, Voice{clip->Length(), 0, loop, gain});
    return id;
}

void NullAudioBackend::Stop(VoiceId voice) {
    _voices.erase(voice);
}

bool NullAudioBackend::IsPlaying(VoiceId voice) const {
    return _voices.count(voice) != 0;
}

void NullAudioBackend::SetGain(VoiceId voice, float gain) {
    if (auto it = _voices.find(voice); it != _voices.end()) it->second.gain = gain;
}

float NullAudioBackend::Gain(VoiceId voice) const {
    auto it = _voices.find(voice);
    return it == _voices.end() ? -1.0f : it->second.gain;
}

void NullAudioBackend::Update(float realDelta) {
    for (auto it = _voices.begin(); it != _voices.end();) {
        Voice& v = it->second;
        v.played += realDelta;
        // A looping voice does not end here; it leaves through Stop.
        if (!v.loop && v.played >= v.length)
            it = _voices.erase(it);
        else
            ++it;
    }
}

}  // namespace Engine
