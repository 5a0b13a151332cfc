// Real playback through SDL_mixer on SDL's dummy driver (no sound card needed): a generated clip
// plays, reports playing, and ends by itself; voices keep apart when channels are reused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/SdlMixerBackend.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

class MixerPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        ASSERT_TRUE(mixer.Open(error)) << error;
        ASSERT_STREQ(mixer.DriverName(), "dummy");
    }
    // Seconds until the voice stops playing, or a negative value if it still plays after `limit`.
    double WaitForEnd(Engine::VoiceId voice, double limit) {
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < limit) {
            if (!mixer.IsPlaying(voice)) return std::chrono::duration<double>(Clock::now() - start).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    Engine::SdlMixerBackend mixer;
};

TEST_F(MixerPlayback, AGeneratedClipPlaysThenStopsByItself) {
    auto clip = Engine::AudioClip::Load("Audio/AudioWebShoot");
    ASSERT_TRUE(clip) << "the generated sounds are missing";
    const Engine::VoiceId voice = mixer.Play(clip, false, 1);
    ASSERT_NE(voice, Engine::kNoVoice);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    const double took = WaitForEnd(voice, 5);
    ASSERT_GE(took, 0) << "still playing after 5 s";
    EXPECT_GT(took, 0.5 * clip->Length()) << "ended before the device could have played it";
}

TEST_F(MixerPlayback, ALoopPlaysOnMutedUntilStoppedAndAnEndedVoiceNeverStopsItsSuccessor) {
    auto shortClip = AudioTest::MakeClip(0.05);
    auto loopClip = AudioTest::MakeClip(0.05);
    const Engine::VoiceId loop = mixer.Play(loopClip, true, 1);
    mixer.SetGain(loop, 0);
    const Engine::VoiceId first = mixer.Play(shortClip, false, 1);
    ASSERT_GE(WaitForEnd(first, 5), 0);
    EXPECT_TRUE(mixer.IsPlaying(loop));

    // The next voice takes the ended voice's channel; the old id must not reach it.
    const Engine::VoiceId second = mixer.Play(shortClip, false, 1);
    EXPECT_NE(second, first);
    mixer.Stop(first);
    mixer.SetGain(first, 0);
    EXPECT_TRUE(mixer.IsPlaying(second));
    EXPECT_FALSE(mixer.IsPlaying(first));

    mixer.Stop(loop);
    EXPECT_FALSE(mixer.IsPlaying(loop));
}

TEST_F(MixerPlayback, ASourceOnTheMixerEndsWithItsClip) {
    Engine::Scene scene;
    auto& audio = scene.System<Engine::AudioSystem>();
    audio.UseBackend(std::make_unique<Engine::SdlMixerBackend>());
    auto& backend = dynamic_cast<Engine::SdlMixerBackend&>(audio.Backend());
    mixer.Close();  // one mixer at a time
    std::string error;
    ASSERT_TRUE(backend.Open(error)) << error;

    auto node = Engine::Node::Create("ClickAudio1");
    auto* source = node->AddComponent<Engine::AudioSource>();
    source->clip = "Audio/ClickAudio1";
    scene.AddRoot(node);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    const auto start = Clock::now();
    while (source->IsPlaying() && Clock::now() - start < std::chrono::seconds(5)) {
        scene.RunFrame(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(source->IsPlaying());
    scene.RunFrame(0.01f);  // the audio phase lets go of ended sources
    EXPECT_EQ(audio.PlayingSources(), 0u);
    scene.Clear();
}

}  // namespace
