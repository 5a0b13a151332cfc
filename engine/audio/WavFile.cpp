/*
 * Turns WAV bytes into samples and samples back into WAV bytes. ReadWavFile bounds and loads a
 * file, then hands its bytes to DecodeWav, which walks the chunks, lets ParseFormat check the
 * format and copies the samples of the first data chunk. EncodeWav goes the other way and writes a
 * header that DecodeWav's format checks also understand. A failed read returns nullopt with a
 * reason in error; on success error is left as it was.
 */
#include "engine/audio/WavFile.h"

#include <fstream>

namespace Engine {
namespace {

// Low byte first: the bytes 44 AC (hex) give 0xAC44, which is 44100. The caller must have made
// sure that both bytes exist.
std::uint32_t Read16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t Read32(std::span<const std::uint8_t> b, std::size_t at) {
    return Read16(b, at) | Read16(b, at + 2) << 16;
}
bool TagIs(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
    for (std::size_t i = 0; i < 4; ++i)
        if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    return true;
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

constexpr std::uint32_t kFormatPcm = 1;
constexpr std::uint32_t kFormatExtensible = 0xFFFE;

struct Format {
    std::uint32_t channels = 0, sampleRate = 0, blockAlign = 0, bits = 0;
};

// The "fmt " chunk; an empty string when it describes 16-bit PCM we can play.
std::string ParseFormat(std::span<const std::uint8_t> body, Format& f) {
    // The fields read below end at byte 15, so 16 bytes cover them all.
    if (body.size() < 16)
        return "the format chunk is " + std::to_string(body.size()) + " bytes, at least 16 expected";
    std::uint32_t tag = Read16(body, 0);
    if (tag == kFormatExtensible) {
        // The sub-format's first two bytes carry the real format code.
        if (body.size() < 40) return "the extensible format chunk is shorter than 40 bytes";
        tag = Read16(body, 24);
    }
    if (tag != kFormatPcm) return "format code " + std::to_string(tag) + " is not PCM";
    f.channels = Read16(body, 2);
    f.sampleRate = Read32(body, 4);
    f.blockAlign = Read16(body, 12);
    f.bits = Read16(body, 14);
    if (f.bits != 16) return std::to_string(f.bits) + "-bit samples; only 16-bit PCM is read";
    if (f.channels < 1 || f.channels > 2)
        return std::to_string(f.channels) + " channels; mono or stereo expected";
    if (f.sampleRate < 8000 || f.sampleRate > 192000)
        return "a sample rate of " + std::to_string(f.sampleRate) + " Hz";
    // Mono needs 2 and stereo 4 bytes a frame. Passing this check also means blockAlign is not
    // zero, which the remainder in DecodeWav relies on.
    if (f.blockAlign != f.channels * 2)
        return "a frame size of " + std::to_string(f.blockAlign) + " bytes for " +
               std::to_string(f.channels) + " channel(s) of 16 bits";
    return {};
}

}  // namespace

std::optional<WavData> DecodeWav(std::span<const std::uint8_t> bytes, std::string& error) {
    auto fail = [&error](std::string why) -> std::optional<WavData> {
        error = std::move(why);
        return std::nullopt;
    };
    if (bytes.size() > kMaxWavBytes)
        return fail("the file is " + std::to_string(bytes.size()) + " bytes, at most " +
                    std::to_string(kMaxWavBytes) + " are read");
    if (bytes.size() < 12 || !TagIs(bytes, 0, "RIFF") || !TagIs(bytes, 8, "WAVE"))
        return fail("not a RIFF/WAVE file");

    std::optional<Format> format;
    // The walk starts behind "RIFF", a length and "WAVE". That length is not used; the real size
    // of the buffer sets the limit.
    std::size_t at = 12;
    // Each step moves on by at least the 8-byte chunk header, so the walk ends within the file.
    while (at + 8 <= bytes.size()) {
        const std::size_t size = Read32(bytes, at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps this subtraction from going below zero. Comparing the claimed
        // size with what is left, before adding it to any offset, keeps the later reads inside the
        // buffer.
        const std::size_t available = bytes.size() - body;
        const bool isData = TagIs(bytes, at, "data");
        if (size > available) {
            std::string name(reinterpret_cast<const char*>(bytes.data() + at), 4);
            return fail("truncated: the \"" + name + "\" chunk claims " + std::to_string(size) +
                        " bytes but " + std::to_string(available) + " follow");
        }
        if (TagIs(bytes, at, "fmt ")) {
            Format f;
            if (std::string why = ParseFormat(bytes.subspan(body, size), f); !why.empty()) return fail(why);
            format = f;
        } else if (isData) {
            // The frame size is needed to check the data, so the format chunk has to come first.
            // Chunks of other kinds are stepped over wherever they stand before the data.
            if (!format) return fail("the data chunk comes before any format chunk");
            if (size % format->blockAlign != 0)
                return fail("the data chunk holds " + std::to_string(size) +
                            " bytes, not a whole number of " + std::to_string(format->blockAlign) +
                            "-byte frames");
            if (size == 0) return fail("the data chunk holds no samples");
            WavData wav;
            wav.sampleRate = static_cast<int>(format->sampleRate);
            wav.channels = static_cast<int>(format->channels);
            wav.samples.resize(size / 2);
            for (std::size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<std::int16_t>(Read16(bytes, body + 2 * i));
            // Decoding ends at the first data chunk; whatever follows it is not looked at.
            return wav;
        }
        // A body of 5 bytes is followed by one pad byte, so the next header starts 6 bytes after
        // the body's start. If the pad is missing at the very end, the offset passes the end and
        // the loop stops.
        at = body + size + (size & 1);  // chunks are padded to even lengths
    }
    return fail(format ? "no data chunk" : "no format chunk");
}

std::optional<WavData> ReadWavFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "the file is missing or unreadable";
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxWavBytes) {
        error = "the file is " + std::to_string(size) + " bytes, at most " + std::to_string(kMaxWavBytes) +
                " are read";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a file that did not open as well as one that gave fewer bytes than its size
    // promised.
    if (!in) {
        error = "the file could not be read";
        return std::nullopt;
    }
    return DecodeWav(bytes, error);
}

std::vector<std::uint8_t> EncodeWav(const WavData& wav) {
    const auto channels = static_cast<std::uint32_t>(wav.channels);
    const auto rate = static_cast<std::uint32_t>(wav.sampleRate);
    const auto dataBytes = static_cast<std::uint32_t>(wav.samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF length leaves out its own first 8 bytes: 44 header bytes minus 8 is 36, plus the
    // samples.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, kFormatPcm);
    Put16(out, channels);
    Put32(out, rate);
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
    Put32(out, rate * channels * 2);
    Put16(out, channels * 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    // The cast keeps the bit pattern, so -1 is written as FF FF and DecodeWav reads it back as -1.
    for (std::int16_t s : wav.samples) Put16(out, static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace Engine
