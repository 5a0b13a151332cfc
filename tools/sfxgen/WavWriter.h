// WavWriter: a mono buffer as a RIFF/WAVE file of 16-bit PCM at Sfx::kSampleRate - the 44-byte
// canonical header and the samples, little-endian, nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sfxgen/Synth.h"

namespace Sfx {

std::vector<std::uint8_t> EncodeWav(const Buffer& samples);
// Writes through a temporary file and a rename, so an interrupted run never leaves half a file.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace Sfx
