// The main menu over the booted game: play with and without the intro, the buttons' navigation,
// the markers, the back key and the social links.
#include <gtest/gtest.h>

#include "ScreensTestSupport.h"

using namespace Wispmarsh;
using ScreensTest::BootedScreens;

namespace {

// The tests boot to the main menu, press its buttons by name and check what follows: a run,
// another screen, a camera move or an opened page. Changes to the saved record are made before the
// boot, or before the menu is shown again, when the menu has to read them.
class MainMenu : public BootedScreens {
protected:
    static Engine::Node* Menu() { return SceneService::MainMenuUI(); }
    // False while there is no controller, which is tested first because State() needs one.
    // Starting counts as started, so this can be true well before playMode is.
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
    // The test above plays without touching this flag and gets its run at once, so the intro has
    // to be asked for by clearing it.
    Data().IntroPlayed = false;
    BootToMainMenu();
    Press("Play", Menu());
    EXPECT_FALSE(RunStarted());
    EXPECT_EQ(UIAnimation(Menu()), 1);
    EXPECT_EQ(CameraAnimation(), 1);
    ASSERT_TRUE(SavedOnce());
    EXPECT_TRUE(Saved().IntroPlayed) << "saved at the first press";
    // Taken right after the press, so the difference below is the length of the intro: between 0.9
    // and 1.1 seconds of game time.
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
    // Confirms that the intro is still running. Had the run begun by itself, the second press
    // would prove nothing.
    ASSERT_FALSE(RunStarted());
    Press("Play", Menu());
    EXPECT_TRUE(RunStarted());
}

TEST_F(MainMenu, EachButtonLeavesTowardsItsScreenAndMovesTheCamera) {
    struct Row {
        const char* button;
        // A function and not a node, because the table is filled before the game is booted. It's
        // called only after the row's press.
        Engine::Node* (*screen)();
        int uiAnimation, camera;
    };
    const Row rows[] = {
        {"Upgrades", &SceneService::UpgradeMenuUI, 2, 3},
        {"Leaderboards", &SceneService::LeaderboardUI, 2, 2},
        {"Settings", &SceneService::SettingsUI, 2, 3},
        {"Accessories", &SceneService::SpiderAccessoriesUI, 5, 11},
        {"Spiders", &SceneService::SpiderSelectorUI, 5, 12},
    };
    BootToMainMenu();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        // All rows share one boot, so the log is emptied to make the count of one belong to this
        // row.
        sounds.lines.clear();
        Press(row.button, Menu());
        EXPECT_EQ(sounds.Count("play ClickAudio1"), 1);
        EXPECT_EQ(UIAnimation(Menu()), row.uiAnimation);
        EXPECT_EQ(CameraAnimation(), row.camera);
        EXPECT_TRUE(row.screen()->IsShownInHierarchy());
        // Hidden again so that a screen left open can't satisfy the check of a later row.
        row.screen()->SetShown(false);
    }
}

TEST_F(MainMenu, TheMarkersAreSetEachTimeTheMenuIsShown) {
    // Reads the flag that drives the marker's clip, not the visibility of its badge. The badge
    // follows a few frames later and is checked at the end.
    auto animate = [](const char* signal) {
        return Find(signal, Menu())->GetComponent<Engine::Animator>()->GetBool("Animate");
    };
    BootToMainMenu();
    EXPECT_FALSE(animate("UpgradeNowSignal")) << "no points at level 1";
    EXPECT_FALSE(animate("NewAccessorySignal"));
    EXPECT_TRUE(Shown("Attention", Menu())) << "the spider selector was never opened";

    // Changes while the menu stays shown change nothing ...
    Data().Xp = 250;
    Data().Accessories[2] = ScreensTest::AccessoryStatus::New;
    Data().SpiderMenuChecked = true;
    Frame();
    EXPECT_FALSE(animate("UpgradeNowSignal"));
    // ... the next show picks them up.
    Menu()->SetShown(false);
    // The menu was hidden first because the markers are set by a show, and a menu that is already
    // visible would not get one.
    SceneService::CallMainMenu(false);
    Frame();
    EXPECT_TRUE(animate("UpgradeNowSignal"));
    EXPECT_TRUE(animate("NewAccessorySignal"));
    EXPECT_FALSE(Shown("Attention", Menu()));
    Frame(5);
    EXPECT_TRUE(Shown("Badge", Find("UpgradeNowSignal", Menu()))) << "the marker's clip shows its badge";
}

TEST_F(MainMenu, TheBackKeyQuitsOnlyAfterTheEntry) {
    BootToMainMenu();
    Menu()->SetShown(false);
    // Shows the menu again with its entry, which must still be running five frames later.
    SceneService::CallMainMenu(true);
    // The key stays down from here on, so the quit comes without a second press as soon as the
    // entry is over.
    HoldBack(true);
    Frame(5);
    EXPECT_FALSE(Engine::Platform::Lifecycle().QuitRequested()) << "still entering";
    ASSERT_TRUE(RunUntil([] { return Engine::Platform::Lifecycle().QuitRequested(); }, 60));
    EXPECT_FALSE(GetScene().FindRoot("Services")->IsShown()) << "the shell hides itself before quitting";
}

TEST_F(MainMenu, TheSocialButtonsOpenTheirPagesAndTheTutorialButtonReplaysTheTutorial) {
    BootToMainMenu();
    Press("Facebook", Menu());
    Press("Twitter", Menu());
    // Stops the test on a wrong count, since the next lines index into the list.
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_NE(urls[0].find("facebook"), std::string::npos);
    EXPECT_NE(urls[1].find("twitter"), std::string::npos);
    EXPECT_EQ(sounds.Count("play ClickAudio1"), 0) << "links make no click";

    Press("TutorialVideo", Menu());
    // The popup's button of the same name opens a page, but this one starts a run.
    EXPECT_TRUE(RunStarted());
    ASSERT_TRUE(RunUntil([] { return Run().playMode; }, 120));
    EXPECT_TRUE(Run().tutorialMode);
}

}  // namespace
