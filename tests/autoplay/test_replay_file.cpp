// Replay files: a replay survives the trip through bytes and a file whole, and every way a file
// can be cut short, damaged or made up is a clear error, never a crash or a run played wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "gameplay/autoplay/Replay.h"
#include "gameplay/autoplay/RunSpread.h"

namespace {

using Wispmarsh::Replay;

// A run that passes every check of DecodeReplay: the presses rise in frame, lie inside 1080 x 1920
// and come before endFrame. The impossible-value cases each spoil this run, so it needs three
// presses, the first at frame 6 and the last at frame 71.
Replay Sample() {
    Replay r;
    r.seed = 0x1234'5678'9abc'def0ULL;
    r.fixedStepPhase = 0.0133404;
    r.frameTime = 1.0f / 60.0f;
    r.screenWidth = 1080;
    r.screenHeight = 1920;
    r.spider = Wispmarsh::SpiderType::King;
    r.levels = {1, 2, 3, 4, 10};
    r.unlockedSpiders = 1 | 8 | 16;
    r.presses = {{6, {804.3f, 1055.6f}}, {40, {10.0f, 1919.5f}}, {71, {540.0f, 960.0f}}};
    r.endFrame = 5267;
    r.distance = 984.7f;
    r.flies = 35;
    r.end = Wispmarsh::RunEnd::Mowed;
    r.finalPosition = {997.1f, -3.77f, 0.0f};
    return r;
}

// Floats are compared exactly, without tolerance, because the bytes must hold the very value that
// was recorded. A field left out of this list could be lost in the file without a failure here.
void ExpectSame(const Replay& a, const Replay& b) {
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.fixedStepPhase, b.fixedStepPhase);
    EXPECT_EQ(a.frameTime, b.frameTime);
    EXPECT_EQ(a.screenWidth, b.screenWidth);
    EXPECT_EQ(a.screenHeight, b.screenHeight);
    EXPECT_EQ(a.spider, b.spider);
    EXPECT_EQ(a.levels, b.levels);
    EXPECT_EQ(a.unlockedSpiders, b.unlockedSpiders);
    EXPECT_EQ(a.presses, b.presses);
    EXPECT_EQ(a.endFrame, b.endFrame);
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.flies, b.flies);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.finalPosition, b.finalPosition);
}

// A file changed on purpose, sealed again with the checksum a writer would have given it.
void Reseal(std::vector<std::uint8_t>& bytes) {
    // The checksum covers all but the last four bytes, which hold it. With fewer than four bytes,
    // size() - 4 would wrap round.
    const std::uint32_t crc = Wispmarsh::ReplayChecksum(std::span(bytes).first(bytes.size() - 4));
    // Low byte first: 0x11223344 is stored as 44 33 22 11.
    for (std::size_t i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

TEST(ReplayFile, ARunSurvivesBytesAndAFileWhole) {
    const Replay r = Sample();
    std::string error;
    std::optional<Replay> back = Wispmarsh::DecodeReplay(Wispmarsh::EncodeReplay(r), error);
    ASSERT_TRUE(back) << error;
    ExpectSame(r, *back);
    EXPECT_EQ(Wispmarsh::EncodeReplay(r).size(),
              Replay::kHeaderBytes + 3 * Replay::kPressBytes + Replay::kEndBytes + 4);

    const auto file =
        std::filesystem::temp_directory_path() / ("replay-test-" + std::to_string(::getpid()) + ".wmr");
    ASSERT_TRUE(Wispmarsh::WriteReplayFile(r, file, error)) << error;
    back = Wispmarsh::ReadReplayFile(file, error);
    // Removed before the result is asserted, so a failed read leaves no file behind.
    std::filesystem::remove(file);
    ASSERT_TRUE(back) << error;
    ExpectSame(r, *back);
}

struct BadFile {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;  // applied to a valid file's bytes
    const char* error;                                       // a part of the message expected
};

// None of these cases mends the checksum, yet the version, flags and count cases expect their own
// messages, so DecodeReplay must look at those fields before it compares the checksum.
TEST(ReplayFile, DamagedOrTruncatedFilesAreClearErrors) {
    // The press count is the last four bytes of the header; the presses follow at once.
    const std::size_t countAt = Replay::kHeaderBytes - 4;
    const std::size_t firstPressAt = Replay::kHeaderBytes;
    const BadFile cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "not a replay file"},
        {"another format", [](auto& b) { std::memcpy(b.data(), "PK\3\4", 4); }, "not a replay file"},
        {"only the magic", [](auto& b) { b.resize(4); }, "truncated"},
        {"cut in the header", [](auto& b) { b.resize(30); }, "truncated"},
        {"cut in the presses", [&](auto& b) { b.resize(firstPressAt + 20); }, "truncated"},
        {"cut before the checksum", [](auto& b) { b.pop_back(); }, "truncated"},
        {"a byte too many", [](auto& b) { b.push_back(0); }, "stray bytes"},
        {"a newer version", [](auto& b) { b[4] = 2; }, "version 2"},
        {"unknown flags", [](auto& b) { b[6] = 1; }, "flags"},
        {"a flipped bit in a press", [&](auto& b) { b[firstPressAt + 5] ^= 0x10; }, "checksum"},
        {"a flipped bit in the end", [](auto& b) { b[b.size() - 10] ^= 1; }, "checksum"},
        {"a press count past the limit",
         [&](auto& b) {
             // Read low byte first, as the version is, these bytes are 0x400000, a count of
             // 4,194,304 presses.
             b[countAt] = 0;
             b[countAt + 1] = 0;
             b[countAt + 2] = 0x40;
             b[countAt + 3] = 0;
         },
         "more than a replay can hold"},
        {"a press count of 2^32 - 1", [&](auto& b) { std::memset(&b[countAt], 0xFF, 4); },
         "more than a replay can hold"},
        {"larger than any replay", [](auto& b) { b.resize(Replay::kMaxFileBytes + 1); },
         "more than a replay can hold"},
    };
    const std::vector<std::uint8_t> valid = Wispmarsh::EncodeReplay(Sample());
    for (const BadFile& c : cases) {
        std::vector<std::uint8_t> bytes = valid;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(Wispmarsh::DecodeReplay(bytes, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

struct BadRun {
    const char* name;
    std::function<void(Replay&)> change;  // a consistent file with one value no run can have
    const char* error;
};

// EncodeReplay seals each bad value with a matching checksum, so only the checks on the values
// themselves can refuse it. This needs EncodeReplay to write what it is given without complaint.
TEST(ReplayFile, WellSealedFilesWithImpossibleValuesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Some cases sit right at a limit: x 1081 on a screen 1080 wide, a second press at frame 6
    // like the first, an end at frame 71 where the last press is. NaN makes every ordered
    // comparison false, so a check written as x < 0 || x > width would let it through. The run of
    // no frames drops its presses, or they could be refused first as lying after the end.
    const BadRun cases[] = {
        {"no such spider type", [](Replay& r) { r.spider = static_cast<Wispmarsh::SpiderType>(3); },
         "spider type"},
        {"a level past any upgrade", [](Replay& r) { r.levels.swingPower = 200; }, "upgrade level"},
        {"a tiny screen", [](Replay& r) { r.screenWidth = 10; }, "screen size"},
        {"no frame time", [](Replay& r) { r.frameTime = 0; }, "frame time"},
        {"a phase beyond a step", [](Replay& r) { r.fixedStepPhase = 2.5; }, "phase"},
        {"unlocked spiders beyond the types", [](Replay& r) { r.unlockedSpiders = 64; }, "unlocked spider"},
        {"presses out of order", [](Replay& r) { r.presses[1].frame = 6; }, "not after"},
        {"a press off the screen", [](Replay& r) { r.presses[0].point.x = 1081; }, "off the screen"},
        {"a press at NaN", [nan](Replay& r) { r.presses[2].point.y = nan; }, "off the screen"},
        {"a press after the end", [](Replay& r) { r.endFrame = 71; }, "after the end"},
        {"a run of no frames", [](Replay& r) { r.presses.clear(), r.endFrame = 0; }, "out of range"},
        {"a distance that is no number", [nan](Replay& r) { r.distance = nan; }, "not a number"},
        {"a negative distance", [](Replay& r) { r.distance = -1; }, "not a number"},
        {"an unknown end", [](Replay& r) { r.end = static_cast<Wispmarsh::RunEnd>(7); }, "unknown end"},
    };
    for (const BadRun& c : cases) {
        Replay r = Sample();
        c.change(r);
        std::string error;
        EXPECT_FALSE(Wispmarsh::DecodeReplay(Wispmarsh::EncodeReplay(r), error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    // A tutorial run is not replayed: its presses depend on pages the file does not hold.
    std::vector<std::uint8_t> tutorial = Wispmarsh::EncodeReplay(Sample());
    // The terms are the widths of the header fields before the tutorial byte, with the version at
    // 4 and the flags at 6; they add up to 36. A field added or widened ahead of that byte moves
    // it, and this sum must follow.
    tutorial[4 + 2 + 2 + 8 + 8 + 4 + 2 + 2 + 4] = 1;
    // Without this the file could be refused for its checksum and the tutorial check not be
    // reached.
    Reseal(tutorial);
    std::string error;
    EXPECT_FALSE(Wispmarsh::DecodeReplay(tutorial, error));
    EXPECT_NE(error.find("tutorial"), std::string::npos) << error;
}

TEST(ReplayFile, AMissingOrOversizedFileIsAnErrorNamingIt) {
    std::string error;
    EXPECT_FALSE(Wispmarsh::ReadReplayFile("/nonexistent/worst-01.wmr", error));
    EXPECT_NE(error.find("/nonexistent/worst-01.wmr"), std::string::npos) << error;

    const auto file =
        std::filesystem::temp_directory_path() / ("replay-big-" + std::to_string(::getpid()) + ".wmr");
    {
        // The block closes the stream, and so flushes it, before the file is read.
        std::ofstream out(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes = Wispmarsh::EncodeReplay(Sample());
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Writing one byte past the end stretches the file to kMaxFileBytes + 101 bytes without
        // writing the data in between. The front is a valid replay, so the size is what has to be
        // refused.
        out.seekp(static_cast<std::streamoff>(Replay::kMaxFileBytes) + 100);
        out.put('x');
    }
    EXPECT_FALSE(Wispmarsh::ReadReplayFile(file, error));
    std::filesystem::remove(file);
    EXPECT_NE(error.find("more than a replay can hold"), std::string::npos) << error;
}

// Nearest rank takes the value at position ceil(p * n) of the sorted list and does not average.
// Ten values give the 5th and 9th, 50 and 90, where an averaging median would give 55; the four
// values 1 7 7 9 give the 2nd and 4th, 7 and 9. An empty list gives zeros.
TEST(RunSpread, NearestRankPercentilesOfTheRuns) {
    struct Case {
        std::vector<float> values;
        float min, median, p90, max;
    };
    const Case cases[] = {
        {{}, 0, 0, 0, 0},
        {{42}, 42, 42, 42, 42},
        {{5, 1, 4, 2, 3}, 1, 3, 5, 5},
        {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 10, 50, 90, 100},
        {{7, 7, 1, 9}, 1, 7, 9, 9},
    };
    for (const Case& c : cases) {
        const Wispmarsh::RunSpread s = Wispmarsh::RunSpread::Of(c.values);
        EXPECT_EQ(s.count, c.values.size());
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.median, c.median);
        EXPECT_EQ(s.p90, c.p90);
        EXPECT_EQ(s.max, c.max);
    }
    EXPECT_EQ(Wispmarsh::RunSpread::Of({3, 1, 2}).Describe(), "min 1  median 2  p90 3  max 3");
}

}  // namespace
