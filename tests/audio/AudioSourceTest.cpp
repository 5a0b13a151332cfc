// Sources on the null backend: playing lasts exactly as long as the clip, and mute, stop, hiding
// and copying behave as the game relies on.
#include <gtest/gtest.h>

#include "tests/audio/AudioTestSupport.h"

namespace {

using AudioTest::SceneFixture;

// Plays sources in a scene stepped by 0.1 s frames and compares what each source reports with the
// voices the null backend holds. The fixture supplies one root, and the tests add sources with
// clips of a chosen length. Calls such as Stop, SetMute and hiding are checked at once, while the
// end of a clip and directly changed fields need a frame to take effect.
class AudioSourceTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        root = &scene.CreateRoot("Root");
    }
    Engine::Node* root = nullptr;
};

TEST_F(AudioSourceTest, AOneShotPlaysForItsClipsLengthAndALoopUntilStopped) {
    Engine::AudioSource& shot = AddSource(*root, "Shot", 0.25);
    Engine::AudioSource& loop = AddSource(*root, "Loop", 0.25, true);
    shot.Play();
    loop.Play();
    EXPECT_TRUE(shot.IsPlaying());
    Frames(2);  // 0.2 s
    EXPECT_TRUE(shot.IsPlaying());
    Frames(1);  // 0.3 s
    EXPECT_FALSE(shot.IsPlaying());
    // Brings the total to 1.3 s, more than five passes of the 0.25 s loop.
    Frames(10);
    EXPECT_TRUE(loop.IsPlaying());
    loop.Stop();
    EXPECT_FALSE(loop.IsPlaying());
    // Both the clip that ran out and the loop that was stopped must be gone from the backend and
    // from the system.
    EXPECT_EQ(Backend().PlayingCount(), 0u);
    EXPECT_EQ(scene.System<Engine::AudioSystem>().PlayingSources(), 0u);
}

// Without the restart the clip would have ended at 0.25 s. The single playing voice shows that the
// second Play replaces the first and does not overlap it.
TEST_F(AudioSourceTest, PlayingAgainRestartsFromTheBeginning) {
    Engine::AudioSource& shot = AddSource(*root, "Shot", 0.25);
    shot.Play();
    Frames(2);
    shot.Play();
    Frames(2);  // 0.4 s after the first start, 0.2 s after the second
    EXPECT_TRUE(shot.IsPlaying());
    EXPECT_EQ(Backend().PlayingCount(), 1u);
}

TEST_F(AudioSourceTest, MuteWhilePlayingSilencesWithoutRestarting) {
    Engine::AudioSource& music = AddSource(*root, "Music", 1, true, 0.8f);
    music.Play();
    const std::uint64_t started = Backend().Started();
    const Engine::VoiceId voice = started;  // the null backend numbers voices from 1

    music.SetMute(true);
    EXPECT_EQ(Backend().Gain(voice), 0.0f);
    Frames(3);
    music.SetMute(false);
    EXPECT_FLOAT_EQ(Backend().Gain(voice), 0.8f);
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_EQ(Backend().Started(), started);

    // Fields changed directly (content, animation tracks) reach the voice in the frame's audio phase.
    music.mute = true;
    Frames(1);
    EXPECT_EQ(Backend().Gain(voice), 0.0f);
    music.mute = false;
    // Changed together with mute, so the next frame has to pass on both: the gain goes straight to
    // 0.25, not back to 0.8.
    music.volume = 0.25f;
    Frames(1);
    EXPECT_FLOAT_EQ(Backend().Gain(voice), 0.25f);
}

TEST_F(AudioSourceTest, AMutedStartIsSilentFromItsFirstSample) {
    Engine::AudioSource& shot = AddSource(*root, "Shot", 1);
    shot.mute = true;
    shot.Play();
    // No frame has run since Play, so the mute flag must be applied when the voice starts, not in
    // the next audio phase.
    EXPECT_EQ(Backend().Gain(Backend().Started()), 0.0f);
    EXPECT_TRUE(shot.IsPlaying());
}

TEST_F(AudioSourceTest, HidingOrDestroyingTheNodeStopsItAndAHiddenSourceDoesNotStart) {
    Engine::AudioSource& a = AddSource(*root, "A", 1, true);
    Engine::AudioSource& b = AddSource(*root, "B", 1, true);
    a.Play();
    b.Play();
    a.GetNode().SetShown(false);
    EXPECT_FALSE(a.IsPlaying());
    a.Play();
    EXPECT_FALSE(a.IsPlaying());
    // Checked after a frame; the backend must then hold no voice, although b was never stopped
    // explicitly.
    scene.Destroy(b.GetNode());
    Frames(1);
    EXPECT_EQ(Backend().PlayingCount(), 0u);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsEachTimeTheNodeIsShown) {
    auto node = Engine::Node::Create("Ambient");
    // Hidden before it joins the scene, so that adding it does not count as being shown and clip
    // and flag are in place first.
    node->SetShown(false);
    auto* source = node->AddComponent<Engine::AudioSource>();
    source->SetClip(AudioTest::MakeClip(0.2));
    source->playOnAwake = true;
    root->AddChild(node);
    EXPECT_FALSE(source->IsPlaying());
    node->SetShown(true);
    EXPECT_TRUE(source->IsPlaying());
    // Lets the 0.2 s clip run out, so the sound after the next show is a new start.
    Frames(3);
    EXPECT_FALSE(source->IsPlaying());
    node->SetShown(false);
    node->SetShown(true);
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioSourceTest, ACopyHasTheSettingsButDoesNotPlay) {
    Engine::AudioSource& original = AddSource(*root, "Original", 1, true, 0.5f);
    original.Play();
    // Copied while the original plays: loop and volume come along, the voice does not. Stopping
    // the copy later must not touch the original's voice.
    Engine::Node& copy = scene.Instantiate(original.GetNode(), root);
    auto* copied = copy.GetComponent<Engine::AudioSource>();
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->IsPlaying());
    EXPECT_TRUE(copied->loop);
    EXPECT_EQ(copied->volume, 0.5f);
    copied->Play();
    copied->Stop();
    EXPECT_TRUE(original.IsPlaying());
}

}  // namespace
