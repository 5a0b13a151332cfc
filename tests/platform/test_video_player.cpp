// The video player: its clip ends after the clip's length of real time, paused game or not.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/VideoPlayer.h"

namespace {

// Ten frames make up the 1 s clip. The tests look after 9 and after 11 or 12 frames, so rounding
// in the sum cannot decide a result.
constexpr float kFrame = 0.1f;

class VideoPlayerTest : public ::testing::Test {
protected:
    // The node is hidden before the player is added, so playback waits until a test shows it and
    // settings such as isLooping can be changed first.
    void SetUp() override {
        Engine::Time::Reset();
        Engine::VideoPlayback::SetFactory(nullptr);
        Engine::Scene::SetCurrent(&scene);
        node = &scene.CreateRoot("Video");
        node->SetShown(false);
        player = node->AddComponent<Engine::VideoPlayer>();
        player->clipLength = 1.0f;
        player->loopPointReached.Add([this](Engine::VideoPlayer& p) {
            ends.push_back(Engine::Time::RealTime());
            EXPECT_EQ(&p, player);
        });
    }
    void TearDown() override {
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
        Engine::Time::Reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.RunFrame(kFrame);
    }

    Engine::Scene scene;
    Engine::Node* node = nullptr;
    Engine::VideoPlayer* player = nullptr;
    std::vector<double> ends;
};

TEST_F(VideoPlayerTest, ClipEndsOnceAfterItsLengthEvenWhileTheGameIsPaused) {
    // Game time stands still at scale 0, so only real time can end the clip.
    Engine::Time::SetTimeScale(0);
    node->SetShown(true);  // playOnShown
    EXPECT_TRUE(player->IsPlaying());
    Frames(9);
    EXPECT_TRUE(ends.empty());
    Frames(3);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(player->IsPlaying());
    // Twelve frames are 1.2 s, yet the position stays at the clip's length.
    EXPECT_DOUBLE_EQ(player->Time(), 1.0);
    Frames(20);
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(VideoPlayerTest, HidingStopsTheClipAndShowingPlaysItFromTheStart) {
    node->SetShown(true);
    Frames(6);
    node->SetShown(false);
    EXPECT_FALSE(player->IsPlaying());
    node->SetShown(true);
    // Without the rewind, the 0.6 s already played plus nine more frames would pass the clip's
    // end.
    EXPECT_DOUBLE_EQ(player->Time(), 0.0);
    Frames(9);
    EXPECT_TRUE(ends.empty());
    Frames(2);
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(VideoPlayerTest, LoopingClipReportsEveryPass) {
    player->isLooping = true;
    node->SetShown(true);
    // 3.2 s hold three full passes, with the fourth still running.
    Frames(32);
    EXPECT_EQ(ends.size(), 3u);
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(VideoPlayerTest, InstalledBackendIsUsed) {
    struct Fixed final : Engine::VideoPlayback {
        bool playing = false;
        void Play(const std::string&, double) override { playing = true; }
        void Stop() override { playing = false; }
        bool IsPlaying() const override { return playing; }
        double Position() const override { return 42; }
        // Advance never reports an end, so 30 frames, three times clipLength, must leave the list
        // of ends empty.
        bool Advance(double) override { return false; }
    };
    Engine::VideoPlayback::SetFactory([] { return std::make_unique<Fixed>(); });
    node->SetShown(true);
    Frames(30);
    EXPECT_TRUE(ends.empty());
    EXPECT_DOUBLE_EQ(player->Time(), 42);
    Engine::VideoPlayback::SetFactory(nullptr);
}

}  // namespace
