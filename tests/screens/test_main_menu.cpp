// The main menu over the booted game: play with and without the intro, the buttons' navigation,
// the markers, the back key and the social links.
#include <gtest/gtest.h>

#include "ScreensTestSupport.h"

using namespace Wispmarsh;
using ScreensTest::BootedScreens;

namespace {

class MainMenu : public BootedScreens {
protected:
    static Engine::Node* Menu() { return SceneService::MainMenuUI(); }
    static bool RunStarted() { return Controller() && Controller()->State() != RunState::Idle; }
};

TEST_F(MainMenu, PlayStartsARunOnceTheIntroWasPlayed) {
    BootToMainMenu();
    ASSERT_TRUE(Menu()->IsShownInHierarchy());
    Press("Play", Menu());
    EXPECT_TRUE(RunStarted());
    EXPECT_EQ(sounds.Count("play ClickAudio1"), 1);
    ASSERT_TRUE(RunUntil([] { return Run().playMode; }, 60));
    EXPECT_TRUE(SceneService::InGameUI()->IsShownInHierarchy());
    EXPECT_FALSE(Menu()->IsShownInHierarchy());
}

TEST_F(MainMenu, TheFirstPlayRunsTheIntroAndTheRunStartsAtItsEnd) {
    Data().IntroPlayed = false;
    BootToMainMenu();
    Press("Play", Menu());
    EXPECT_FALSE(RunStarted());
    EXPECT_EQ(UIAnimation(Menu()), 1);
    EXPECT_EQ(CameraAnimation(), 1);
    ASSERT_TRUE(SavedOnce());
    EXPECT_TRUE(Saved().IntroPlayed) << "saved at the first press";
    const double pressedAt = Engine::Time::GameTime();
    ASSERT_TRUE(RunUntil([] { return RunStarted(); }, 180));
    // The camera's intro clip is a second long and ends by starting the run.
    EXPECT_NEAR(Engine::Time::GameTime() - pressedAt, 1.0, 0.1);
}

TEST_F(MainMenu, ASecondPressDuringTheIntroStartsTheRunAtOnce) {
    Data().IntroPlayed = false;
    BootToMainMenu();
    Press("Play", Menu());
    Frame(10);
    ASSERT_FALSE(RunStarted());
    Press("Play", Menu());
    EXPECT_TRUE(RunStarted());
}

}  // namespace
