// The program's screen options on the booted game: a screen opened by its main menu button, the
// stop a while after a screen shows, and the malformed lines they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AutoplayTestSupport.h"
#include "game/ScreenOptions.h"
#include "shell/SceneService.h"

namespace {

using AutoplayTest::BootedGame;
using Wispmarsh::SceneService;

class ScreenOptions : public BootedGame {
protected:
    // Frames until the test holds; false when it never did within the limit.
    template <class F>
    bool FramesUntil(F test, int limit = 60 * 60) {
        for (int i = 0; i < limit; ++i) {
            if (test()) return true;
            app->Frame();
        }
        return test();
    }
    static bool Shown(Engine::Node* screen) { return screen && screen->IsShownInHierarchy(); }
};

TEST_F(ScreenOptions, MalformedLinesAreRefusedWithTheOptionNamed) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--open-screen"}, "--open-screen"},
        {{"--open-screen", "garden"}, "garden"},
        {{"--stop-on-screen", "EndScreen_UI"}, "--stop-on-screen"},
        {{"--stop-on-screen", "EndScreen_UI", "soon"}, "soon"},
        {{"--stop-on-screen", "EndScreen_UI", "-1"}, "-1"},
        {{"--stop-on-screen", "EndScreen_UI", "2s"}, "2s"},
        {{"--stop-on-screen", "EndScreen_UI", "nan"}, "nan"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> extra = c.args;
        std::string error;
        EXPECT_FALSE(Wispmarsh::ParseScreenOptions(*app, extra, error)) << c.args.back();
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST_F(ScreenOptions, OthersOptionsStayForTheRestOfTheLine) {
    std::vector<std::string> extra{"--start-run", "--open-screen", "settings",          "--stop-on-screen",
                                   "Settings_UI", "1.5",           "--trace-navigation"};
    std::string error;
    ASSERT_TRUE(Wispmarsh::ParseScreenOptions(*app, extra, error)) << error;
    EXPECT_EQ(extra, (std::vector<std::string>{"--start-run", "--trace-navigation"}));
}

TEST_F(ScreenOptions, TheScreenOpensFromTheMenuAndTheProgramStopsAWhileAfterItShows) {
    std::vector<std::string> extra{"--open-screen", "settings", "--stop-on-screen", "Settings_UI", "0.5"};
    std::string error;
    ASSERT_TRUE(Wispmarsh::ParseScreenOptions(*app, extra, error)) << error;
    Boot();
    ASSERT_TRUE(FramesUntil([] { return Shown(SceneService::SettingsUI()); }));
    EXPECT_FALSE(app->QuitRequested());
    // Half a second of 1/60 s frames after the screen showed, give or take a frame; meanwhile the
    // main menu's own press slides the menu out, as a player's would.
    int frames = 0;
    bool menuLeft = false;
    while (!app->QuitRequested() && frames < 120) {
        app->Frame();
        ++frames;
        menuLeft = menuLeft || !Shown(SceneService::MainMenuUI());
    }
    EXPECT_TRUE(menuLeft);
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_NEAR(frames, 30, 2);
}

}  // namespace
