// Reading WAV files: what the game's own files look like comes through whole, and broken or hostile
// files are refused with a reason, never a crash or a huge allocation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "engine/audio/AudioClip.h"
#include "engine/audio/WavFile.h"
#include "engine/content/Content.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills the clip with a fixed ramp that wraps, so any run gives the same samples. Sample 0 is
// -32768 and sample 1 is 977 - 32768 = -31791. Because 977 is odd, no value repeats within 65536
// samples, so a shifted, swapped or dropped sample shows up when the vectors are compared.
Engine::WavData Sample(int channels, std::size_t frames) {
    Engine::WavData wav;
    wav.sampleRate = 44100;
    wav.channels = channels;
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i)
        wav.samples.push_back(static_cast<std::int16_t>(i * 977 % 65536 - 32768));
    return wav;
}

// Writes the low byte first, as WAV stores its numbers, and drops anything above 16 bits. There is
// no bounds check: at + 1 must lie inside b.
void Set16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The low half goes first, so 199 (0xC7) becomes the bytes C7 00 00 00.
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    Set16(b, at, v & 0xFFFF);
    Set16(b, at + 2, v >> 16);
}

// Offsets in the canonical header.
constexpr std::size_t kFormatCode = 20, kChannels = 22, kRate = 24, kBits = 34, kDataSize = 40;

TEST(WavFile, RoundTripsMonoAndStereoAndSkipsForeignChunks) {
    for (int channels : {1, 2}) {
        const Engine::WavData original = Sample(channels, 1001);
        Bytes bytes = Engine::EncodeWav(original);
        // A "LIST" chunk of odd length (padded) before the data, as editors write them.
        const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
        // Offset 36 is where the data chunk starts: 12 bytes of RIFF header, 8 of format chunk
        // header and 16 of format fields. The stored length 3 leaves out the pad byte, so a reader
        // that skips only 3 bytes would look for the next chunk one byte too early.
        bytes.insert(bytes.begin() + 36, list.begin(), list.end());
        std::string error;
        auto decoded = Engine::DecodeWav(bytes, error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->channels, channels);
        EXPECT_EQ(decoded->sampleRate, 44100);
        EXPECT_EQ(decoded->samples, original.samples);
        EXPECT_EQ(decoded->Frames(), 1001u);
    }
}

TEST(WavFile, BrokenFilesAreRefusedWithTheReason) {
    // 100 mono frames make 200 bytes of samples, and the data lengths in the cases below are
    // chosen against that number.
    const Bytes good = Engine::EncodeWav(Sample(1, 100));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> breakIt;
        const char* reason;  // part of the error
    };
    // Each case damages one thing, so that a single check is the one to answer. Cutting 51 bytes
    // leaves 149 of the 200 promised. 0xFFFFFFF0 plus the data offset 44 would wrap to 28 in
    // 32-bit arithmetic and seem to fit. 199 does fit in the file but ends in half a sample.
    // Changing byte 12 renames the format chunk, so it passes as a foreign one and the data comes
    // first.
    const std::vector<Case> cases = {
        {"empty", [](Bytes& b) { b.clear(); }, "not a RIFF/WAVE"},
        {"other container", [](Bytes& b) { b[8] = 'A'; }, "not a RIFF/WAVE"},
        {"cut in the samples", [](Bytes& b) { b.resize(b.size() - 51); }, "truncated"},
        {"cut in the header", [](Bytes& b) { b.resize(40); }, "no data chunk"},
        {"data length near 4 GB", [](Bytes& b) { Set32(b, kDataSize, 0xFFFFFFF0u); }, "truncated"},
        {"odd data length", [](Bytes& b) { Set32(b, kDataSize, 199); }, "whole number"},
        {"no samples", [](Bytes& b) { Set32(b, kDataSize, 0); }, "no samples"},
        {"8-bit", [](Bytes& b) { Set16(b, kBits, 8); }, "only 16-bit"},
        {"float samples", [](Bytes& b) { Set16(b, kFormatCode, 3); }, "not PCM"},
        {"six channels", [](Bytes& b) { Set16(b, kChannels, 6); }, "channels"},
        {"sample rate 0", [](Bytes& b) { Set32(b, kRate, 0); }, "sample rate"},
        {"data before format", [](Bytes& b) { b[12] = 'x'; }, "before any format"},
        {"format chunk too short", [](Bytes& b) { Set32(b, 16, 8); }, "at least 16"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damage never adds up.
        Bytes bytes = good;
        c.breakIt(bytes);
        std::string error;
        EXPECT_FALSE(Engine::DecodeWav(bytes, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(WavFile, ATooLargeInputIsRefusedBeforeDecoding) {
    // The buffer is all zeros and so has no RIFF header either; getting the size message shows
    // that the length is checked first.
    Bytes huge(static_cast<std::size_t>(Engine::kMaxWavBytes) + 1);
    std::string error;
    EXPECT_FALSE(Engine::DecodeWav(huge, error));
    EXPECT_NE(error.find("at most"), std::string::npos) << error;
}

// A clip read through the content roots: a truncated file is logged once with its path and reason,
// and the source that names it stays silent.
TEST(AudioClipLoad, ATruncatedFileIsAClearErrorAndPlaysNothing) {
    const auto root =
        std::filesystem::temp_directory_path() / ("wispmarsh-audio-clip-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Audio");
    Bytes bytes = Engine::EncodeWav(Sample(1, 4410));
    // 44 + 8820 bytes are halved to 4432: the header stays whole, but only 4388 bytes of samples
    // remain.
    bytes.resize(bytes.size() / 2);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything loads it.
    std::ofstream(root / "Audio" / "Broken.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The content root is shared by the whole process, so it is put back at the end for later
    // tests.
    const auto previousRoot = Engine::Content::Root();
    Engine::Content::SetRoot(root);

    TestSupport::LogCatcher log;
    std::string error;
    EXPECT_FALSE(Engine::AudioClip::LoadUncached("Audio/Broken", error));
    EXPECT_NE(error.find("Broken.wav"), std::string::npos) << error;
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    EXPECT_FALSE(Engine::AudioClip::LoadUncached("Audio/Missing", error));
    EXPECT_NE(error.find("no file"), std::string::npos) << error;
    // A name that climbs out of the content root must fail too; the error text is not checked
    // here.
    EXPECT_FALSE(Engine::AudioClip::LoadUncached("../Audio/Broken", error));

    {
        Engine::Scene scene;
        auto node = Engine::Node::Create("Broken");
        auto* source = node->AddComponent<Engine::AudioSource>();
        source->clip = "Audio/Broken";
        scene.AddRoot(node);
        source->Play();
        // The second Play meets the same broken clip and must not log it again, which the count
        // below checks.
        source->Play();
        EXPECT_FALSE(source->IsPlaying());
        scene.Clear();
    }
    EXPECT_EQ(log.Count("Broken.wav"), 1u);

    Engine::Content::SetRoot(previousRoot);
    std::filesystem::remove_all(root);
}

// Generated sounds live in a further content root; a file of the same name in the main content
// folder comes first, so a hand-made sound can replace a generated one.
TEST(AudioClipLoad, TheMainContentFolderComesBeforeTheGeneratedOne) {
    const auto base =
        std::filesystem::temp_directory_path() / ("wispmarsh-audio-roots-test-" + std::to_string(getpid()));
    // The frame count marks which file was loaded: 100 for the main copy of Both, 200 for the
    // generated one.
    auto write = [](const std::filesystem::path& file, std::size_t frames) {
        std::filesystem::create_directories(file.parent_path());
        const Bytes bytes = Engine::EncodeWav(Sample(1, frames));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(base / "main" / "Audio" / "Both.wav", 100);
    write(base / "generated" / "Audio" / "Both.wav", 200);
    write(base / "generated" / "Audio" / "OnlyGenerated.wav", 300);
    const auto previousRoot = Engine::Content::Root();
    const auto previousExtra = Engine::Content::ExtraRoots();
    Engine::Content::SetRoot(base / "main");
    Engine::Content::SetExtraRoots({base / "generated"});

    std::string error;
    auto both = Engine::AudioClip::LoadUncached("Audio/Both", error);
    auto generated = Engine::AudioClip::LoadUncached("Audio/OnlyGenerated", error);
    ASSERT_TRUE(both && generated) << error;
    EXPECT_EQ(both->Frames(), 100u);
    EXPECT_EQ(generated->Frames(), 300u);
    // The clip's name is the last part of its path, without the folder or the extension.
    EXPECT_EQ(generated->Name(), "OnlyGenerated");

    Engine::Content::SetRoot(previousRoot);
    Engine::Content::SetExtraRoots(previousExtra);
    std::filesystem::remove_all(base);
}

}  // namespace
