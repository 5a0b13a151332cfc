// What the skinned screens put on the screen, read back from a drawn frame of the booted game on
// the offscreen driver: rounded panels and buttons where their nodes lie (their corners show what
// is behind), and their texts drawn over them in their own colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "ScreensTestSupport.h"
#include "engine/render/WindowRenderer.h"
#include "engine/ui/RectTransform.h"
#include "screens/EndScreenController.h"

using namespace Wispmarsh;
using ScreensTest::BootedScreens;

namespace {

using Rgb = glm::ivec3;

bool Cream(Rgb c) {
    return c.r > 225 && c.g > 212 && c.b > 180 && c.r >= c.b + 15;
}
// The primary buttons' green (0.36, 0.66, 0.26), not the lawn's darker one behind them.
bool LeafGreen(Rgb c) {
    return std::abs(c.r - 92) < 20 && std::abs(c.g - 168) < 20 && std::abs(c.b - 66) < 20;
}
bool Ink(Rgb c) {
    return c.r + c.g + c.b < 330;
}
bool White(Rgb c) {
    return c.r > 235 && c.g > 235 && c.b > 235;
}

class ScreenPictures : public BootedScreens {
protected:
    static constexpr int kWidth = 270, kHeight = 480;

    void SetUp() override {
        BootedScreens::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        renderer = &GetScene().System<Engine::WindowRenderer>();
        if (!renderer->Open(GetScene(), "test", kWidth, kHeight, true, error))
            GTEST_SKIP() << "no GL here: " << error;
    }

    void Draw() {
        renderer->DrawFrame();
        pixels = renderer->ReadPixels();
    }
    Rgb At(int x, int y) const {
        x = std::clamp(x, 0, kWidth - 1);
        y = std::clamp(y, 0, kHeight - 1);
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // The share of the rectangle's pixels that pass the test.
    double Share(const Engine::UiRect& r, const std::function<bool(Rgb)>& test) const {
        int n = 0, all = 0;
        for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
            for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x, ++all)
                if (test(At(x, y))) ++n;
        return all ? static_cast<double>(n) / all : 0.0;
    }
    static Engine::UiRect RectOf(std::string_view name, Engine::Node* below) {
        Engine::Node* node = Find(name, below);
        EXPECT_TRUE(node) << name;
        auto* rt = node ? node->GetComponent<Engine::RectTransform>() : nullptr;
        return rt ? rt->GetScreenRect() : Engine::UiRect{};
    }
    // A rounded shape fills its node but not the node's four corner pixels.
    void ExpectRounded(const Engine::UiRect& r, const std::function<bool(Rgb)>& fill, const char* what) {
        EXPECT_GT(Share(r, fill), 0.5) << what << " is not filled with its colour";
        const int x0 = static_cast<int>(r.min.x) + 1, x1 = static_cast<int>(r.max.x) - 2;
        const int y0 = static_cast<int>(r.min.y) + 1, y1 = static_cast<int>(r.max.y) - 2;
        for (Rgb corner : {At(x0, y0), At(x1, y0), At(x0, y1), At(x1, y1)})
            EXPECT_FALSE(fill(corner))
                << what << ": a square corner (" << corner.r << ", " << corner.g << ", " << corner.b << ")";
    }

    Engine::WindowRenderer* renderer = nullptr;
    std::vector<std::uint8_t> pixels;
};

TEST_F(ScreenPictures, TheEndScreenShowsItsCountsOnARoundedPanel) {
    BootToMainMenu();
    // A short run: nothing is unlocked, so no message covers the screen.
    Run().distanceMade = 321.0f;
    Run().fliesSnapped = 7;
    GameEvent::RaiseByType(GameEventType::EndScreen);
    Engine::Node* ui = SceneService::EndScreenUI();
    auto* screen = ui->GetComponent<EndScreenController>();
    ASSERT_TRUE(RunUntil([&] { return !screen->CollectionInProgress(); }, 900));
    Frame(90);  // the slide-in is over
    ASSERT_EQ(TextOf("CurrentDistanceMade", ui), "321''");
    Draw();

    const Engine::UiRect panel = RectOf("StatsPanel", ui);
    ASSERT_GT(panel.Width(), kWidth / 2);
    ExpectRounded(panel, Cream, "the stats panel");
    // The counted distance in dark ink and its grey label, both over the panel.
    const Engine::UiRect distance = RectOf("CurrentDistanceMade", ui);
    EXPECT_TRUE(panel.Contains(distance.Center()));
    EXPECT_GT(Share(distance, Ink), 0.01);
    EXPECT_GT(Share(RectOf("#Distance", ui), [](Rgb c) { return !Cream(c); }), 0.03);
    // The restart button: leaf green, rounded, with its white label.
    const Engine::UiRect restart = RectOf("Restart", ui);
    ExpectRounded(restart, LeafGreen, "the restart button");
    EXPECT_GT(Share(RectOf("#Restart", ui), White), 0.04);
}

TEST_F(ScreenPictures, TheMainMenuPlayButtonIsRoundedWithItsIconAndLabel) {
    BootToMainMenu();
    Draw();
    Engine::Node* menu = SceneService::MainMenuUI();
    const Engine::UiRect play = RectOf("Play", menu);
    ExpectRounded(play, LeafGreen, "the play button");
    EXPECT_GT(Share(RectOf("ButtonIcon", Find("Play", menu)), White), 0.1);
    EXPECT_GT(Share(RectOf("#Play", menu), White), 0.04);
    // The secondary buttons are cream and rounded too.
    ExpectRounded(RectOf("Settings", menu), Cream, "the settings button");
}

}  // namespace
