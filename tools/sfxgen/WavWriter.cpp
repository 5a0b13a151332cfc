/*
 * Turns a buffer of floats into the bytes of a WAV file in memory, then puts finished bytes on
 * disk as a separate step. The encoder builds on the small Put helpers, which append to one
 * growing vector, so the order of the calls is the layout of the file. WriteFile knows nothing of
 * the format and serves any bytes, reporting failure through its result and the error text.
 */
#include "tools/sfxgen/WavWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace Sfx {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> EncodeWav(const Buffer& samples) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // This size leaves out the tag and the size field itself, 8 of the 44 header bytes: 3 samples
    // give 6 data bytes, 42 here and a file of 50.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kSampleRate);
    Put32(out, kSampleRate * 2);  // bytes per second
    Put16(out, 2);                // bytes per frame
    Put16(out, 16);               // bits per sample
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float s : samples) {
        const float clamped = s > 1 ? 1 : (s < -1 ? -1 : s);
        // Scaling by 32767 on both sides keeps the range symmetric: -1 becomes -32767, and -32768
        // is not produced.
        const auto v = static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
        Put16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes what is still buffered, so a full disk may show only here; it runs even
    // after a short write, which releases the handle.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = "cannot write " + temporary;
        std::remove(temporary.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "cannot rename " + temporary + " to " + path + ": " + ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace Sfx
