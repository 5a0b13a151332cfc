// The generated sounds: the generator writes the same bytes every time, every sound the game names
// is there in the format the game reads, loops join seamlessly, and every sound the content files
// name can be loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "audio/AudioRegistration.h"
#include "audio/AudioService.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/WavFile.h"
#include "engine/content/Content.h"
#include "engine/core/Lookup.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
    const char* name;
    double minSeconds, maxSeconds;
    bool loop;
};

// Every sound the game plays by name, and how long it should be.
const std::vector<Expected> kGameSounds = {
    {"ClickAudio1", 0.02, 0.2, false},   {"ClickAudio2", 0.02, 0.2, false},
    {"Swoosh", 0.1, 1, false},           {"Bleep_XP", 0.03, 0.3, false},
    {"Bleep_Fly", 0.03, 0.3, false},     {"LevelUpSound", 0.3, 2.5, false},
    {"Cheering", 0.5, 3, false},         {"Audio_Ambient", 5, 60, true},
    {"MenuMusic", 30, 60, true},         {"InGame_Music", 30, 60, true},
    {"MowerAudio1", 0.5, 10, true},      {"MowerAudio2", 0.5, 10, true},
    {"MowerAudio3", 0.5, 10, true},      {"AudioFlyBuzz", 0.2, 5, true},
    {"AudioWebShoot", 0.05, 0.5, false}, {"AudioWebHit", 0.05, 0.5, false},
    {"AudioWebMiss", 0.05, 0.8, false},  {"AudioRope1", 0.2, 2, false},
    {"AudioRope2", 0.2, 2, false},       {"AudioBoost1", 0.1, 1, false},
    {"AudioBoost2", 0.1, 1, false},      {"AudioBoost3", 0.1, 1, false},
    {"AudioBoost4", 0.1, 1, false},      {"AudioFlyout1", 0.1, 1, false},
    {"AudioFlyout2", 0.1, 1, false},     {"AudioFlyout3", 0.1, 1, false},
    {"AudioFlyout4", 0.1, 1, false},     {"AudioEat1", 0.1, 0.8, false},
    {"AudioEat2", 0.1, 0.8, false},      {"AudioEat3", 0.1, 0.8, false},
    {"AudioScared1", 0.1, 1, false},     {"AudioScared2", 0.1, 1, false},
    {"AudioScared3", 0.1, 1, false},     {"AudioFall", 0.5, 3, false},
    {"AudioKingReturn", 0.5, 3, false},
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int RunGenerator(const fs::path& out) {
    const std::string command = std::string("'") + WISPMARSH_SFXGEN + "' --out '" + out.string() + "'";
    return std::system(command.c_str());
}

TEST(SoundGenerator, TwoRunsWriteTheSameBytes) {
    const fs::path base = fs::temp_directory_path() / ("wispmarsh-sfxgen-test-" + std::to_string(getpid()));
    fs::remove_all(base);
    ASSERT_EQ(RunGenerator(base / "a"), 0);
    ASSERT_EQ(RunGenerator(base / "b"), 0);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(base / "a")) {
        ++files;
        const fs::path other = base / "b" / entry.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(other)) << entry.path().filename();
    }
    EXPECT_EQ(files, kGameSounds.size() + 1);  // and the list of names
    // An unknown name is an error, not an empty success.
    const std::string command = std::string("'") + WISPMARSH_SFXGEN + "' --out '" + (base / "c").string() +
                                "' --only NoSuchSound 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    fs::remove_all(base);
}

// The build's own generated folder, reached the way the game reaches it: as a further content root.
TEST(GeneratedSounds, EverySoundTheGameNamesIsThereInTheGamesFormat) {
    for (const Expected& e : kGameSounds) {
        SCOPED_TRACE(e.name);
        auto file = Engine::Content::Locate(std::string("Audio/") + e.name, ".wav");
        ASSERT_TRUE(file) << "not generated";
        std::string error;
        auto wav = Engine::ReadWavFile(*file, error);
        ASSERT_TRUE(wav) << error;
        EXPECT_EQ(wav->sampleRate, 44100);
        EXPECT_EQ(wav->channels, 1);
        EXPECT_GE(wav->Seconds(), e.minSeconds);
        EXPECT_LE(wav->Seconds(), e.maxSeconds);

        const auto& s = wav->samples;
        const auto loudest =
            *std::max_element(s.begin(), s.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
        EXPECT_GT(std::abs(loudest), 3000) << "nearly silent";
        EXPECT_LT(std::abs(loudest), 32767) << "clipped";
        if (e.loop) {
            // Seamless: the step from the last sample back to the first is no larger than the steps
            // the sound takes anyway.
            std::vector<int> steps;
            for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
            const int typical = steps[steps.size() * 99 / 100];
            EXPECT_LE(std::abs(s.front() - s.back()), typical) << "the loop has a seam";
        } else {
            // One-shots begin and end in silence, so they never click.
            EXPECT_LT(std::abs(s.front()), 200);
            EXPECT_LT(std::abs(s.back()), 200);
        }
    }
}

// Every source in the audio prefabs names a clip that loads, and its node is named after it.
TEST(GeneratedSounds, EveryClipTheContentNamesLoads) {
    Wispmarsh::RegisterAudioTypes();
    std::size_t sources = 0;
    for (const char* prefab :
         {"Prefabs/Audio/GlobalSounds", "Prefabs/Audio/SpiderSounds", "Prefabs/Audio/MowerSounds",
          "Prefabs/Audio/RunMusic", "Prefabs/Audio/FlyBuzz"}) {
        SCOPED_TRACE(prefab);
        auto root = Engine::Content::LoadPrefab(prefab);
        ASSERT_TRUE(root);
        std::vector<Engine::Node*> pending = {root.get()};
        while (!pending.empty()) {
            Engine::Node* n = pending.back();
            pending.pop_back();
            for (const auto& child : n->Children()) pending.push_back(child.get());
            for (auto* source : n->GetComponents<Engine::AudioSource>()) {
                ++sources;
                EXPECT_EQ(source->clip, "Audio/" + n->Name()) << "a sound node is named after its sound";
                EXPECT_TRUE(Engine::AudioClip::Load(source->clip)) << source->clip;
            }
        }
    }
    EXPECT_EQ(sources, kGameSounds.size());
}

// The program's audio service: its node joins the scene, and the global sounds play by name.
TEST(GeneratedSounds, TheAddedAudioServicePlaysTheGlobalSounds) {
    Wispmarsh::RegisterAudioTypes();
    Engine::Scene scene;
    ASSERT_TRUE(Wispmarsh::AddAudioService(scene));
    ASSERT_NE(Wispmarsh::AudioService::Instance(), nullptr);
    Wispmarsh::AudioService::PlayGlobalMusic("MenuMusic");
    Wispmarsh::AudioService::PlayGlobalSound("ClickAudio1");
    Engine::Node* audio = scene.FindRoot("Audio");
    ASSERT_NE(audio, nullptr);
    for (const char* name : {"MenuMusic", "ClickAudio1"}) {
        Engine::Node* node = Engine::FindNode(*audio, name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_TRUE(node->GetComponent<Engine::AudioSource>()->IsPlaying()) << name;
    }
    scene.Clear();
    EXPECT_EQ(Wispmarsh::AudioService::Instance(), nullptr);
}

}  // namespace
