// SdlMixerBackend: plays voices on the sound card through SDL2_mixer, one mixer channel per voice.
// Clips are converted to the device's format once (on Prepare or first Play) and kept while the
// backend lives. The channel count grows when every channel is busy, up to kMaxChannels.
//
//   auto mixer = std::make_unique<Engine::SdlMixerBackend>();
//   std::string error;
//   if (mixer->Open(error)) scene.System<Engine::AudioSystem>().UseBackend(std::move(mixer));
//
// SDL_AUDIODRIVER chooses the driver as usual ("dummy" and "disk" play without a sound card).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioBackend.h"

struct Mix_Chunk;

namespace Engine {

class SdlMixerBackend : public AudioBackend {
public:
    static constexpr int kFrequency = 44100;
    static constexpr int kMaxChannels = 256;

    SdlMixerBackend() = default;
    ~SdlMixerBackend() override;
    SdlMixerBackend(const SdlMixerBackend&) = delete;
    SdlMixerBackend& operator=(const SdlMixerBackend&) = delete;

    // Starts SDL's audio and opens the mixer; false with the reason when there is no usable device.
    bool Open(std::string& error);
    void Close();
    bool IsOpen() const { return _open; }
    const char* DriverName() const;

    const char* Name() const override { return "SDL_mixer"; }
    void Prepare(const std::shared_ptr<const AudioClip>& clip) override;
    VoiceId Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float gain) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetGain(VoiceId voice, float gain) override;

private:
    struct Converted {
        std::shared_ptr<const AudioClip> clip;  // keeps the key alive
        Mix_Chunk* chunk;
    };
    Mix_Chunk* ChunkFor(const std::shared_ptr<const AudioClip>& clip);
    int FreeChannel();
    // A voice's channel if the voice still owns it, else -1.
    int ChannelOf(VoiceId voice) const;

    bool _open = false;
    std::unordered_map<const AudioClip*, Converted> _chunks;
    std::vector<VoiceId> _owners;  // per channel: the voice last started on it
    std::uint64_t _serial = 0;
};

}  // namespace Engine
