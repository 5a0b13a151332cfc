// The windowed video backend: a clip scene is drawn inside its player's rectangle while it plays
// and the player hears of its end; an image sequence shows its frames in turn.
#include <filesystem>
#include <fstream>

#include "engine/content/Content.h"
#include "engine/platform/VideoPlayer.h"
#include "engine/render/ClipPlayback.h"
#include "engine/render/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using namespace RenderTest;

// Every test gets a temporary content folder and a hidden node with a VideoPlayer, whose rectangle
// runs from (20, 20) to (80, 60). A test writes the clip's files first and then shows the node,
// which starts playback; Draw and Play move it on, while pixels and the ends counter show what
// came of it. The content root is set for the whole process, so TearDown restores it before
// removing the folder.
class VideoPlaybackTest : public GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (IsSkipped()) return;
        Engine::RegisterVideoTypes();
        folder = std::filesystem::path(::testing::TempDir()) / ("video-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "Video");
        Engine::Content::SetRoot(folder);
        Engine::Node& canvas = scene.CreateRoot("Canvas");
        canvas.AddComponent<Engine::Canvas>();
        screen = canvas.CreateChild("Video").get();
        auto* rt = screen->AddComponent<Engine::RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = {20, 20};
        rt->sizeDelta = {60, 40};
        // Hidden from the start, so that playback cannot begin before the test has written its
        // clip and adjusted the player.
        screen->SetShown(false);
        player = screen->AddComponent<Engine::VideoPlayer>();
        player->clip = "Video/Clip";
        player->clipLength = 0.5f;
        // Counting the calls lets the tests tell an end reported once from one reported
        // repeatedly.
        player->loopPointReached.Add([this](Engine::VideoPlayer&) { ++ends; });
    }
    void TearDown() override {
        GlFixture::TearDown();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        std::filesystem::remove_all(folder);
    }
    void Write(const std::string& path, const std::string& json) {
        std::ofstream(folder / (path + ".json")) << json;
    }
    void WriteColour(const std::string& path, glm::ivec3 c) {
        Engine::ImageRgba img = Engine::ImageRgba::Blank(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                auto* p = img.At(x, y);
                p[0] = static_cast<std::uint8_t>(c.r), p[1] = static_cast<std::uint8_t>(c.g),
                p[2] = static_cast<std::uint8_t>(c.b), p[3] = 255;
            }
        std::string error;
        ASSERT_TRUE(Engine::SavePng((folder / (path + ".png")).string(), img, error)) << error;
    }
    // Frames of real time; the player advances on the real clock.
    void Play(float seconds) {
        // The loop counts nominal frames and does not look at the clock: 0.6 seconds means about
        // 36 draws.
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) Draw();
    }

    std::filesystem::path folder;
    Engine::Node* screen = nullptr;
    Engine::VideoPlayer* player = nullptr;
    int ends = 0;
};

TEST_F(VideoPlaybackTest, ClipSceneShowsInsideThePlayersRectangleUntilItEnds) {
    Write("Video/Clip", R"({"scene": "Video/ClipScene", "length": 0.5})");
    Write("Video/ClipScene", R"({"name": "Clip", "children": [
        {"name": "Cam", "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": [1, 0, 0, 1]}]}]})");
    screen->SetShown(true);
    Draw();
    ASSERT_TRUE(player->IsPlaying());
    // The cast checks which kind of playback the player was given, since another one could also
    // report that it is playing.
    ASSERT_NE(dynamic_cast<Engine::ClipPlayback*>(player->Playback()), nullptr)
        << "the window installs its backend";
    // (50, 40) is the centre of the rectangle; the next two points lie outside it, below and to
    // the right.
    EXPECT_EQ(At(50, 40), glm::ivec3(255, 0, 0)) << "inside the player's rectangle";
    EXPECT_EQ(At(10, 10), glm::ivec3(0, 0, 0)) << "the clip's clear stays inside it";
    EXPECT_EQ(At(100, 40), glm::ivec3(0, 0, 0));
    // The fixture adds no camera of its own, so anything found here could only be the clip's.
    EXPECT_EQ(Engine::Camera::Main(), nullptr) << "the clip's camera is not one of the game's";
    // 0.6 seconds goes past the clip's length of 0.5, so the end must have been reported by then.
    Play(0.6f);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(At(50, 40), glm::ivec3(0, 0, 0)) << "an ended clip shows nothing";
}

TEST_F(VideoPlaybackTest, ImageSequenceShowsItsFramesInTurn) {
    WriteColour("Video/Red", {255, 0, 0});
    WriteColour("Video/Blue", {0, 0, 255});
    Write("Video/Clip", R"({"frames": ["Video/Red", "Video/Blue"], "fps": 4})");
    player->clipLength = 10;  // the sequence's own length (two frames at 4 per second) wins
    screen->SetShown(true);
    Draw();
    EXPECT_EQ(At(50, 40), glm::ivec3(255, 0, 0));
    // Each frame lasts 0.25 seconds, so 0.3 falls in the second one. Another 0.3 passes the total
    // of 0.5 and ends the sequence, long before the 10 seconds set on the player.
    Play(0.3f);
    EXPECT_EQ(At(50, 40), glm::ivec3(0, 0, 255));
    Play(0.3f);
    EXPECT_EQ(ends, 1);
}

TEST_F(VideoPlaybackTest, MissingClipStillEndsAfterItsLength) {
    // No file of this name is written, so the clipLength of 0.5 from SetUp decides: still playing
    // after 0.3 seconds, ended after 0.6.
    player->clip = "Video/Nothing";
    screen->SetShown(true);
    Play(0.3f);
    EXPECT_TRUE(player->IsPlaying());
    Play(0.3f);
    EXPECT_EQ(ends, 1);
}

}  // namespace
