// AudioClip: one sound's samples in memory, loaded by content path ("Audio/AudioWebShoot" reads
// "Audio/AudioWebShoot.wav" from the first content root that has it, the generated one included).
//
//   std::shared_ptr<const Engine::AudioClip> clip = Engine::AudioClip::Load("Audio/MenuMusic");
//   if (clip) Engine::Log::Info(clip->Name() + " lasts " + std::to_string(clip->Length()) + " s");
//
// Clips are loaded once and shared; a clip that cannot be loaded is logged once and stays missing
// until the content cache is cleared (Content::ClearCache).
#pragma once

#include <memory>
#include <string>

#include "engine/audio/WavFile.h"

namespace Engine {

class AudioClip {
public:
    AudioClip(std::string name, WavData data) : _name(std::move(name)), _data(std::move(data)) {}

    const std::string& Name() const { return _name; }
    int SampleRate() const { return _data.sampleRate; }
    int Channels() const { return _data.channels; }
    std::size_t Frames() const { return _data.Frames(); }
    double Length() const { return _data.Seconds(); }
    const WavData& Data() const { return _data; }

    // Cached; nullptr when the file is missing or broken (the reason is logged once).
    static std::shared_ptr<const AudioClip> Load(const std::string& path);
    // Uncached, for tools and tests: nullptr with the reason in error.
    static std::shared_ptr<const AudioClip> LoadUncached(const std::string& path, std::string& error);

private:
    std::string _name;
    WavData _data;
};

}  // namespace Engine
