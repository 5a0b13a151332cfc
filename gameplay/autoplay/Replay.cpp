/*
 * Turns the record of a run into bytes and back, and stores those bytes in files. Encoding appends
 * the fields in a fixed order and closes with a checksum; decoding walks the same order, so a
 * change on one side needs the same change on the other and in the size constants. Decoding
 * settles size, version and checksum first, then the values, and hands out a replay only when all
 * of it has passed. A failure travels as an empty optional, with the reason in the caller's error
 * string.
 */
#include "gameplay/autoplay/Replay.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

namespace Wispmarsh {

// CRC-32 (IEEE 802.3, reflected), so a flipped bit anywhere is caught before the run is played.
std::uint32_t ReplayChecksum(std::span<const std::uint8_t> bytes) {
    // Built on the first call and kept. Each entry is what eight single-bit steps make of one byte
    // value, so the loop below needs one lookup per byte.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones lets leading zero bytes change the result; with the final inversion
    // an empty span gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

namespace {

// Appends to one growing buffer, so the order of the calls is the file layout. Floating values go
// out as their raw bits, which keeps them exact for the comparison at the end of a replayed run.
class Writer {
public:
    void U8(std::uint8_t v) { _bytes.push_back(v); }
    void U16(std::uint16_t v) { Unsigned(v, 2); }
    void U32(std::uint32_t v) { Unsigned(v, 4); }
    void U64(std::uint64_t v) { Unsigned(v, 8); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }
    std::vector<std::uint8_t>& Bytes() { return _bytes; }

private:
    // Emits the low n bytes, lowest first, whatever the byte order of the machine: 0x0102 with n =
    // 2 becomes 02 01.
    void Unsigned(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) _bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> _bytes;
};

// Every read checks the remaining length first; the first short read fails the whole decode.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

    bool Has(std::size_t n) const { return _bytes.size() - _at >= n; }
    std::size_t Remaining() const { return _bytes.size() - _at; }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Unsigned(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    std::uint64_t U64() { return Unsigned(8); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(U64()); }

private:
    // Rebuilds a value from its n bytes, lowest first, and moves _at past them. The caller must
    // know that the bytes are there; DecodeReplay compares the input size with the layout before
    // it reads.
    std::uint64_t Unsigned(int n) {
        std::uint64_t v = 0;
        // The cast has to come before the shift: a byte would be promoted to int, too narrow for
        // the shifts of up to 56 bits in U64.
        for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(_bytes[_at++]) << (8 * i);
        return v;
    }
    std::span<const std::uint8_t> _bytes;
    std::size_t _at = 0;
};

// Lets a check in the decoder set its reason and return in one statement.
std::optional<Replay> Fail(std::string& error, std::string why) {
    error = std::move(why);
    return std::nullopt;
}

bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::string_view RunEndName(RunEnd end) {
    switch (end) {
        case RunEnd::Fell:
            return "fell";
        case RunEnd::Mowed:
            return "mowed";
        case RunEnd::TimeUp:
            return "time up";
    }
    return "?";
}

// Goes by the enumerators instead of a range, so a gap in the numbering is refused. A new spider
// type has to be added here too, or its replays do not decode.
bool IsSpiderType(std::int32_t value) {
    switch (static_cast<SpiderType>(value)) {
        case SpiderType::Vanilla:
        case SpiderType::Friendly:
        case SpiderType::Catchy:
        case SpiderType::Challenge:
        case SpiderType::King:
        case SpiderType::Zombie:
            return true;
    }
    return false;
}

// Compares the whole name after lowering its case: "CATCHY" gives Catchy, while an empty name or
// one with a stray space matches nothing.
std::optional<SpiderType> SpiderTypeFromName(std::string_view name) {
    static constexpr std::pair<std::string_view, SpiderType> kTypes[] = {
        {"vanilla", SpiderType::Vanilla}, {"friendly", SpiderType::Friendly},
        {"catchy", SpiderType::Catchy},   {"challenge", SpiderType::Challenge},
        {"king", SpiderType::King},       {"zombie", SpiderType::Zombie},
    };
    std::string lower(name);
    // tolower is undefined for most negative values, which a plain char can hold, hence the
    // unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [typeName, type] : kTypes)
        if (lower == typeName) return type;
    return std::nullopt;
}

// Checks no values itself: a replay outside the ranges DecodeReplay accepts still gets encoded,
// but cannot be read back.
std::vector<std::uint8_t> EncodeReplay(const Replay& r) {
    Writer w;
    for (char c : Replay::kMagic) w.U8(static_cast<std::uint8_t>(c));
    w.U16(Replay::kVersion);
    // The flags here and the tutorial byte further down are fixed at 0; the decoder refuses
    // anything else in either.
    w.U16(0);
    w.U64(r.seed);
    w.F64(r.fixedStepPhase);
    w.F32(r.frameTime);
    w.U16(r.screenWidth);
    w.U16(r.screenHeight);
    w.I32(static_cast<std::int32_t>(r.spider));
    w.U8(0);
    for (std::uint8_t level : {r.levels.autoTarget, r.levels.swingPower, r.levels.maximumEnergy,
                               r.levels.restorationRate, r.levels.flyEnergyBoost})
        w.U8(level);
    w.I32(r.unlockedSpiders);
    w.U32(static_cast<std::uint32_t>(r.presses.size()));
    for (const ReplayPress& p : r.presses) {
        w.U32(p.frame);
        w.F32(p.point.x);
        w.F32(p.point.y);
    }
    w.U32(r.endFrame);
    w.F32(r.distance);
    w.U32(r.flies);
    w.U8(static_cast<std::uint8_t>(r.end));
    w.F32(r.finalPosition.x);
    w.F32(r.finalPosition.y);
    w.F32(r.finalPosition.z);
    // The argument is computed before U32 appends it, so the checksum covers everything except its
    // own four bytes.
    w.U32(ReplayChecksum(w.Bytes()));
    // Bytes() gives a reference, so without the move the buffer would be copied.
    return std::move(w.Bytes());
}

std::optional<Replay> DecodeReplay(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() > Replay::kMaxFileBytes)
        return Fail(error,
                    "replay: " + std::to_string(bytes.size()) + " bytes is more than a replay can hold");
    // The size test must come first, since memcmp reads four bytes regardless.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), Replay::kMagic.data(), 4) != 0)
        return Fail(error, "replay: not a replay file (no \"WMRP\" at its start)");
    // The smallest replay has no presses: 50 header bytes, 25 for the end and 4 for the checksum,
    // 79 in all. Past this check the whole header can be read.
    if (bytes.size() < Replay::kHeaderBytes + Replay::kEndBytes + 4)
        return Fail(error, "replay: truncated (" + std::to_string(bytes.size()) + " bytes)");

    Reader in(bytes);
    in.U32();  // the magic, checked above
    const std::uint16_t version = in.U16();
    if (version != Replay::kVersion)
        return Fail(error, "replay: version " + std::to_string(version) +
                               " is not supported (this build reads " + std::to_string(Replay::kVersion) +
                               ")");
    if (in.U16() != 0) return Fail(error, "replay: unknown flags");

    Replay r;
    r.seed = in.U64();
    r.fixedStepPhase = in.F64();
    r.frameTime = in.F32();
    r.screenWidth = in.U16();
    r.screenHeight = in.U16();
    const std::int32_t spider = in.I32();
    const std::uint8_t tutorial = in.U8();
    r.levels.autoTarget = in.U8();
    r.levels.swingPower = in.U8();
    r.levels.maximumEnergy = in.U8();
    r.levels.restorationRate = in.U8();
    r.levels.flyEnergyBoost = in.U8();
    r.unlockedSpiders = in.I32();
    const std::uint32_t count = in.U32();

    // The length is known once the count is: check it (and the checksum) before reading presses.
    if (count > Replay::kMaxPresses)
        return Fail(error, "replay: " + std::to_string(count) + " presses is more than a replay can hold");
    // Two presses make 50 + 2 * 12 + 25 + 4 = 103 bytes; one byte less is truncated, one more is
    // stray.
    const std::size_t expected = Replay::kHeaderBytes + count * Replay::kPressBytes + Replay::kEndBytes + 4;
    if (bytes.size() < expected)
        return Fail(error, "replay: truncated (" + std::to_string(bytes.size()) + " of " +
                               std::to_string(expected) + " bytes)");
    if (bytes.size() > expected)
        return Fail(error, "replay: " + std::to_string(bytes.size() - expected) +
                               " stray bytes after the end of the run");
    const std::size_t body = expected - 4;
    std::uint32_t stored = 0;
    // Taken straight from the last four bytes, because the reader still stands at the first press.
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<std::uint32_t>(bytes[body + static_cast<std::size_t>(i)]) << (8 * i);
    if (stored != ReplayChecksum(bytes.first(body)))
        return Fail(error, "replay: corrupt (checksum mismatch)");

    // A matching checksum does not show that the values make sense, so they are still held to
    // their ranges. The phase may be 0 but not 1.
    if (!std::isfinite(r.fixedStepPhase) || r.fixedStepPhase < 0 || r.fixedStepPhase >= 1)
        return Fail(error, "replay: the fixed-step phase is out of range");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(r.frameTime > 0 && r.frameTime <= 1)) return Fail(error, "replay: the frame time is out of range");
    if (r.screenWidth < 64 || r.screenHeight < 64 || r.screenWidth > 8192 || r.screenHeight > 8192)
        return Fail(error, "replay: the screen size " + std::to_string(r.screenWidth) + "x" +
                               std::to_string(r.screenHeight) + " is out of range");
    if (!IsSpiderType(spider)) return Fail(error, "replay: unknown spider type " + std::to_string(spider));
    r.spider = static_cast<SpiderType>(spider);
    if (tutorial != 0) return Fail(error, "replay: tutorial runs are not replayed");
    for (std::uint8_t level : {r.levels.autoTarget, r.levels.swingPower, r.levels.maximumEnergy,
                               r.levels.restorationRate, r.levels.flyEnergyBoost})
        if (level > Replay::kMaxLevel)
            return Fail(error, "replay: upgrade level " + std::to_string(level) + " is out of range");
    // Passes any combination of the five lowest bits, including none.
    if (r.unlockedSpiders < 0 || r.unlockedSpiders > 31)
        return Fail(error,
                    "replay: the unlocked spider set " + std::to_string(r.unlockedSpiders) + " is not valid");

    // Allocates only now that the input is known to hold this many presses.
    r.presses.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ReplayPress& p = r.presses[i];
        p.frame = in.U32();
        p.point.x = in.F32();
        p.point.y = in.F32();
        // Strictly rising frames let playback walk the list with one index, and let the check
        // after the loop look at the last press alone.
        if (i > 0 && p.frame <= r.presses[i - 1].frame)
            return Fail(error, "replay: press " + std::to_string(i) + " is not after the one before it");
        // Both edges are allowed: on a screen 1280 pixels wide, x may be anything from 0 to 1280.
        if (!std::isfinite(p.point.x) || !std::isfinite(p.point.y) || p.point.x < 0 || p.point.y < 0 ||
            p.point.x > r.screenWidth || p.point.y > r.screenHeight)
            return Fail(error, "replay: press " + std::to_string(i) + " is off the screen");
    }
    r.endFrame = in.U32();
    r.distance = in.F32();
    r.flies = in.U32();
    const std::uint8_t end = in.U8();
    r.finalPosition.x = in.F32();
    r.finalPosition.y = in.F32();
    r.finalPosition.z = in.F32();
    if (r.endFrame == 0 || r.endFrame > Replay::kMaxFrames)
        return Fail(error,
                    "replay: the run's length of " + std::to_string(r.endFrame) + " frames is out of range");
    if (!r.presses.empty() && r.presses.back().frame >= r.endFrame)
        return Fail(error, "replay: a press comes after the end of the run");
    // TimeUp is the highest cause; one added after it has to move this bound.
    if (end > static_cast<std::uint8_t>(RunEnd::TimeUp))
        return Fail(error, "replay: unknown end of run " + std::to_string(end));
    r.end = static_cast<RunEnd>(end);
    if (!std::isfinite(r.distance) || r.distance < 0 || !Finite(r.finalPosition))
        return Fail(error, "replay: the recorded end is not a number");
    return r;
}

// Replaces a file already at that path. A failed open leaves the stream in a failed state, so it
// skips the write and ends in the same error.
bool WriteReplayFile(const Replay& replay, const std::filesystem::path& file, std::string& error) {
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = "cannot write the replay " + file.string();
        return false;
    }
    return true;
}

std::optional<Replay> ReadReplayFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    // On failure file_size returns a huge value and sets ec, so ec has to be looked at before size
    // is used.
    if (ec || !in) return Fail(error, "cannot open the replay " + file.string());
    if (size > Replay::kMaxFileBytes)
        return Fail(error, file.string() + ": replay: " + std::to_string(size) +
                               " bytes is more than a replay can hold");
    // One byte more than the size told, so a file that grew meanwhile is not taken as whole.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    // Asking for one byte too many normally hits the end of the file and sets the fail bit, so
    // gcount, not the stream state, tells what arrived. A 103-byte file fills 103 of 104 bytes;
    // had it grown, all 104 would reach DecodeReplay and fail on the length.
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::optional<Replay> replay = DecodeReplay(bytes, error);
    // DecodeReplay knows nothing of files, so the path is put before its reason here.
    if (!replay) error = file.string() + ": " + error;
    return replay;
}

}  // namespace Wispmarsh
