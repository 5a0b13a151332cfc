// WavFile: RIFF/WAVE files of 16-bit PCM, mono or stereo - the only kind the game ships (the build
// synthesises them). Files are untrusted: every chunk length is checked against what is really
// there, sizes are bounded, and a broken file gives a sentence saying what is wrong, never a crash.
//
//   std::string error;
//   if (auto wav = Engine::ReadWavFile(path, error)) use(wav->samples);
//   else Engine::Log::Error(path + ": " + error);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine {

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved frames

    std::size_t Frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0; }
};

// A minute of stereo at 48 kHz fits comfortably; anything far larger is not one of our sounds.
constexpr std::uintmax_t kMaxWavBytes = 32u << 20;

std::optional<WavData> DecodeWav(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<WavData> ReadWavFile(const std::filesystem::path& file, std::string& error);
// The canonical 44-byte header and the samples.
std::vector<std::uint8_t> EncodeWav(const WavData& wav);

}  // namespace Engine
