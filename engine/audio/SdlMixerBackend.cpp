#include "engine/audio/SdlMixerBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "engine/core/Log.h"

namespace Engine {
namespace {

// A voice id carries its channel in the low bits and a serial above them, so an id of a voice that
// ended is never mistaken for the voice that took its channel over.
constexpr int kChannelBits = 16;

int ToVolume(float gain) {
    const float g = gain < 0 ? 0 : (gain > 1 ? 1 : gain);
    return static_cast<int>(std::lround(g * MIX_MAX_VOLUME));
}

}  // namespace

SdlMixerBackend::~SdlMixerBackend() {
    Close();
}

bool SdlMixerBackend::Open(std::string& error) {
    if (_open) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("cannot start SDL audio: ") + SDL_GetError();
        return false;
    }
    // A short buffer keeps the web shot's "thwip" on the press that caused it.
    if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, 2, 1024) != 0) {
        error = std::string("cannot open the mixer: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    _owners.assign(static_cast<std::size_t>(Mix_AllocateChannels(32)), kNoVoice);
    _open = true;
    return true;
}

void SdlMixerBackend::Close() {
    if (!_open) return;
    Mix_HaltChannel(-1);
    for (auto& [key, converted] : _chunks) Mix_FreeChunk(converted.chunk);
    _chunks.clear();
    _owners.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _open = false;
}

const char* SdlMixerBackend::DriverName() const {
    const char* name = _open ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "none";
}

Mix_Chunk* SdlMixerBackend::ChunkFor(const std::shared_ptr<const AudioClip>& clip) {
    if (!_open || !clip) return nullptr;
    if (auto it = _chunks.find(clip.get()); it != _chunks.end()) return it->second.chunk;
    // The clip was checked when it was read; handing SDL a canonical file of it lets the mixer do the
    // rate and channel conversion to the device.
    const std::vector<std::uint8_t> wav = EncodeWav(clip->Data());
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        Log::Error("Cannot prepare sound " + clip->Name() + " for the mixer: " + Mix_GetError());
        return nullptr;
    }
    _chunks.emplace(clip.get(), Converted{clip, chunk});
    return chunk;
}

void SdlMixerBackend::Prepare(const std::shared_ptr<const AudioClip>& clip) {
    ChunkFor(clip);
}

int SdlMixerBackend::FreeChannel() {
    const int count = static_cast<int>(_owners.size());
    for (int ch = 0; ch < count; ++ch)
        if (!Mix_Playing(ch)) return ch;
    if (count >= kMaxChannels) return -1;
    const int grown = Mix_AllocateChannels(count * 2 > kMaxChannels ? kMaxChannels : count * 2);
    _owners.resize(static_cast<std::size_t>(grown), kNoVoice);
    return grown > count ? count : -1;
}

VoiceId SdlMixerBackend::Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float gain) {
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return kNoVoice;
    const int ch = FreeChannel();
    if (ch < 0) {
        Log::Warning("Sound " + clip->Name() + " not played: all " + std::to_string(kMaxChannels) +
                     " mixer channels are busy");
        return kNoVoice;
    }
    // The volume is set before the start, so a muted sound never sounds for a buffer.
    Mix_Volume(ch, ToVolume(gain));
    if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0) {
        Log::Error("Cannot play sound " + clip->Name() + ": " + Mix_GetError());
        return kNoVoice;
    }
    const VoiceId id = (++_serial << kChannelBits) | static_cast<VoiceId>(ch);
    _owners[static_cast<std::size_t>(ch)] = id;
    return id;
}

int SdlMixerBackend::ChannelOf(VoiceId voice) const {
    if (voice == kNoVoice) return -1;
    const auto ch = static_cast<std::size_t>(voice & ((VoiceId{1} << kChannelBits) - 1));
    return ch < _owners.size() && _owners[ch] == voice ? static_cast<int>(ch) : -1;
}

void SdlMixerBackend::Stop(VoiceId voice) {
    if (int ch = ChannelOf(voice); ch >= 0) {
        Mix_HaltChannel(ch);
        _owners[static_cast<std::size_t>(ch)] = kNoVoice;
    }
}

bool SdlMixerBackend::IsPlaying(VoiceId voice) const {
    const int ch = ChannelOf(voice);
    return ch >= 0 && Mix_Playing(ch) != 0;
}

void SdlMixerBackend::SetGain(VoiceId voice, float gain) {
    if (int ch = ChannelOf(voice); ch >= 0) Mix_Volume(ch, ToVolume(gain));
}

}  // namespace Engine
