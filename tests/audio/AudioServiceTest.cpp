// The audio service on the null backend: its slots, its two switches and the Sounds role.
#include <gtest/gtest.h>

#include "audio/AudioRegistration.h"
#include "audio/AudioService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Sounds.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using Wispmarsh::AudioService;

// Plays sounds through AudioService's static calls and checks three things: the slot arrays, the
// mute flag on the sources and the gain that reaches the null backend. SetUp puts the service on
// one root, with a music source and a click below it, and leaves a second root for sounds that
// belong to an object. Slots and switches are static, so they outlive a scene, and the tests
// depend on a newly added service putting them back to their starting values.
class AudioServiceTest : public AudioTest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        service = &scene.CreateRoot("Audio");
        service->AddComponent<AudioService>();
        menuMusic = &AddSource(*service, "MenuMusic", 30, true, 0.7f);
        click = &AddSource(*service, "ClickAudio1", 0.05);
        world = &scene.CreateRoot("InGame");
    }
    // The null backend numbers voices from 1, so the count of started voices is also the id of the
    // newest. Read it right after the play call it is meant for.
    Engine::VoiceId LastVoice() { return Backend().Started(); }

    Engine::Node* service = nullptr;
    Engine::Node* world = nullptr;
    Engine::AudioSource* menuMusic = nullptr;
    Engine::AudioSource* click = nullptr;
};

TEST_F(AudioServiceTest, StartsWithBothSwitchesOnAndTheInitialSlots) {
    AudioService::OnSetSoundOnOff();
    AudioService::OnSetMusicOnOff();
    AudioService::Mute();
    // The switches are not stored: the next start of the game has them on again.
    scene.Clear();
    // The fixture's pointers belong to the cleared scene, so from here on the test goes through
    // the static members.
    scene.CreateRoot("Audio").AddComponent<AudioService>();
    EXPECT_TRUE(AudioService::GetSoundOnOffStatus());
    EXPECT_TRUE(AudioService::GetMusicOnOffStatus());
    EXPECT_FALSE(AudioService::IsMute());
    EXPECT_EQ(AudioService::soundEffectArray.size(), 10u);
    EXPECT_EQ(AudioService::musicArray.size(), 3u);
    EXPECT_EQ(AudioService::numberOfSoundEffectsInArray, 0);
}

TEST_F(AudioServiceTest, ElevenOverlappingEffectsGrowTheSlotsByOneAndAFreedSlotIsReused) {
    // Fx3 lasts 0.15 s and the others 5 s, so after two frames of 0.1 s slot 3 is the one that has
    // become free.
    std::vector<Engine::AudioSource*> effects;
    for (int i = 0; i < 12; ++i)
        effects.push_back(&AddSource(*world, "Fx" + std::to_string(i), i == 3 ? 0.15 : 5));
    for (int i = 0; i < 10; ++i) AudioService::PlaySound(world, "Fx" + std::to_string(i));
    EXPECT_EQ(AudioService::soundEffectArray.size(), 10u);
    EXPECT_EQ(AudioService::numberOfSoundEffectsInArray, 10);

    // The ten initial slots are all playing, so this one is appended at index 10 instead of
    // cutting off an older effect.
    AudioService::PlaySound(world, "Fx10");
    EXPECT_EQ(AudioService::soundEffectArray.size(), 11u);
    EXPECT_EQ(AudioService::soundEffectArray[10].Get(), effects[10]);
    EXPECT_EQ(AudioService::numberOfSoundEffectsInArray, 11);

    Frames(2);  // "Fx3" has ended
    AudioService::PlaySound(world, "Fx11");
    EXPECT_EQ(AudioService::soundEffectArray.size(), 11u);
    EXPECT_EQ(AudioService::soundEffectArray[3].Get(), effects[11]);
    EXPECT_EQ(AudioService::numberOfSoundEffectsInArray, 11);
    // Fx0, Fx10 and Fx11 stand for an original slot, the added slot and the reused one. None of
    // them was stopped by the later calls.
    for (int i : {0, 10, 11}) EXPECT_TRUE(effects[static_cast<std::size_t>(i)]->IsPlaying()) << i;
}

// The switch works through mute: the gain drops to 0 and returns to the source's 0.7 while the
// same voice keeps running. Stopping and replaying would give a new voice id.
TEST_F(AudioServiceTest, SwitchingMusicOffAndOnMutesAndUnmutesWithoutRestarting) {
    AudioService::PlayGlobalMusic("MenuMusic");
    const Engine::VoiceId voice = LastVoice();
    EXPECT_FLOAT_EQ(Backend().Gain(voice), 0.7f);

    AudioService::OnSetMusicOnOff();
    EXPECT_FALSE(AudioService::GetMusicOnOffStatus());
    EXPECT_TRUE(menuMusic->IsPlaying());
    EXPECT_EQ(Backend().Gain(voice), 0.0f);
    Frames(5);
    AudioService::OnSetMusicOnOff();
    EXPECT_TRUE(menuMusic->IsPlaying());
    EXPECT_FLOAT_EQ(Backend().Gain(voice), 0.7f);
    EXPECT_EQ(LastVoice(), voice);  // no new voice: the same playing went on
}

// An effect played with sound off still starts and takes a voice, just at gain 0. The click lasts
// 0.05 s, but no frame runs in this test, so it is still playing at each check.
TEST_F(AudioServiceTest, WithSoundOffAnEffectStartsMutedAndStaysMutedWhenMusicIsSwitched) {
    AudioService::PlayGlobalMusic("MenuMusic");
    AudioService::OnSetSoundOnOff();
    AudioService::PlayGlobalSound("ClickAudio1");
    const Engine::VoiceId clickVoice = LastVoice();
    EXPECT_TRUE(click->IsPlaying());
    EXPECT_EQ(Backend().Gain(clickVoice), 0.0f);

    // Off and on again: switching music back on must unmute music sources alone, not the click.
    AudioService::OnSetMusicOnOff();
    AudioService::OnSetMusicOnOff();
    EXPECT_EQ(Backend().Gain(clickVoice), 0.0f);
    // Unmuting asks nothing of a switch that is off; music is unaffected by the sound switch.
    AudioService::UnMuteSound();
    AudioService::UnMute();
    EXPECT_EQ(Backend().Gain(clickVoice), 0.0f);
    EXPECT_TRUE(click->mute);
    EXPECT_FALSE(menuMusic->mute);
}

// Mute lies on top of the two switches without replacing them. The music switch turned off in
// between is remembered, so UnMute brings back the click and leaves the music muted.
TEST_F(AudioServiceTest, MuteSilencesBothKindsAndUnMuteRespectsEachSwitch) {
    AudioService::PlayGlobalMusic("MenuMusic");
    AudioService::PlayGlobalSound("ClickAudio1");
    AudioService::Mute();
    EXPECT_TRUE(AudioService::IsMute());
    EXPECT_TRUE(menuMusic->mute);
    EXPECT_TRUE(click->mute);

    AudioService::OnSetMusicOnOff();  // music off while muted
    AudioService::UnMute();
    EXPECT_FALSE(AudioService::IsMute());
    EXPECT_FALSE(click->mute);
    EXPECT_TRUE(menuMusic->mute);
}

TEST_F(AudioServiceTest, ObjectSoundsAndStopsFindTheirSourceByName) {
    auto body = Engine::Node::Create("Body");
    world->AddChild(body);
    Engine::AudioSource& rope = AddSource(*body, "AudioRope1", 2, true);
    // The source sits below Body, two levels under the object passed in, so a search of direct
    // children would miss it.
    AudioService::PlaySound(world, "AudioRope1");  // any depth below the object
    EXPECT_TRUE(rope.IsPlaying());
    AudioService::StopSound(world, "AudioRope1");
    EXPECT_FALSE(rope.IsPlaying());

    // An empty name means the object's own source.
    AudioService::PlaySound(&rope.GetNode(), "");
    EXPECT_TRUE(rope.IsPlaying());
    AudioService::StopSound(&rope.GetNode(), "");
    EXPECT_FALSE(rope.IsPlaying());

    // Music below an object obeys the music switch.
    Engine::AudioSource& run = AddSource(*world, "InGame_Music", 30, true);
    // With the switch off, PlayMusic still finds the source but starts it muted.
    AudioService::OnSetMusicOnOff();
    AudioService::PlayMusic(world, "InGame_Music");
    EXPECT_TRUE(run.mute);
    AudioService::StopMusic(world, "InGame_Music");
    EXPECT_FALSE(run.IsPlaying());
}

// A repeated request for the same missing name adds no second warning, and neither it nor a null
// object starts a voice.
TEST_F(AudioServiceTest, AMissingSoundIsWarnedOnceAndTakesNoSlot) {
    TestSupport::LogCatcher log;
    AudioService::PlayGlobalSound("NoSuchSound");
    AudioService::PlayGlobalSound("NoSuchSound");
    AudioService::PlaySound(nullptr, "AudioFall");
    EXPECT_EQ(log.Count("NoSuchSound"), 1u);
    EXPECT_EQ(AudioService::numberOfSoundEffectsInArray, 0);
    EXPECT_EQ(Backend().Started(), 0u);
}

TEST_F(AudioServiceTest, TheSoundsRoleGoesThroughTheService) {
    Wispmarsh::RegisterAudioTypes();
    auto& sounds = Wispmarsh::Services::Get<Wispmarsh::Sounds>();
    sounds.PlaySound("ClickAudio1");
    EXPECT_TRUE(click->IsPlaying());
    // Finding the click in slot 0 shows that the role went through the service and did not play
    // the source directly.
    EXPECT_EQ(AudioService::soundEffectArray[0].Get(), click);

    sounds.PlayGlobalMusic("MenuMusic");
    EXPECT_EQ(AudioService::musicArray[0].Get(), menuMusic);
    sounds.StopGlobalMusic("MenuMusic");
    EXPECT_FALSE(menuMusic->IsPlaying());

    Engine::AudioSource& mower = AddSource(*world, "MowerAudio1", 2, true);
    sounds.PlayObjectSound(*world, "MowerAudio1");
    EXPECT_TRUE(mower.IsPlaying());
    sounds.StopObjectSound(*world, "MowerAudio1");
    EXPECT_FALSE(mower.IsPlaying());
}

}  // namespace
