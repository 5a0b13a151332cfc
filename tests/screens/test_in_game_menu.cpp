// The pause menu and the web-tutorial popup over a booted game with a real run.
#include <gtest/gtest.h>

#include "ScreensTestSupport.h"
#include "audio/AudioService.h"

using namespace Wispmarsh;
using ScreensTest::BootedScreens;

namespace {

// PausedRun takes the game from the main menu into a live run and pauses it. The tests then press
// the menu's buttons by node name and read the result from three places: the run controller's
// state, the shown nodes and the sound log. SetUp and TearDown wrap the base fixture's own steps
// and switch sound and music on.
class PauseMenu : public BootedScreens {
protected:
    void SetUp() override {
        BootedScreens::SetUp();
        // The switches are static and outlive the fixture object, so each test has to begin from a
        // known pair.
        AudioService::soundOn = AudioService::musicOn = true;
    }
    void TearDown() override {
        // The switch test ends with the music off, which would carry over into whatever runs next
        // in the same process.
        AudioService::soundOn = AudioService::musicOn = true;
        BootedScreens::TearDown();
    }
    // A live run, paused by its menu button.
    void PausedRun() {
        BootToMainMenu();
        SceneService::CallInGameAndStart();
        // The run doesn't reach play mode at once. Waiting for it makes sure that the pause below
        // interrupts a run in play.
        ASSERT_TRUE(RunUntil([] { return Run().playMode; }, 60));
        Controller()->OnIngameMenuButtonPressed();
        ASSERT_EQ(Controller()->State(), RunState::Paused);
        ASSERT_TRUE(Menu()->IsShownInHierarchy());
        // Drops what was logged on the way here, so that the tests count only the sounds of their
        // own presses.
        sounds.lines.clear();
    }
    static Engine::Node* Menu() { return SceneService::InGameMenuUI(); }
};

TEST_F(PauseMenu, TheRunsOwnMenuButtonPausesThroughItsContentBinding) {
    BootToMainMenu();
    SceneService::CallInGameAndStart();
    ASSERT_TRUE(RunUntil([] { return Run().playMode; }, 60));
    // PausedRun calls the controller's method directly. Here the node itself is pressed, so the
    // link from button to method is tested too.
    Press("IngameMenuButton", SceneService::InGameUI());
    EXPECT_EQ(Controller()->State(), RunState::Paused);
    EXPECT_TRUE(Menu()->IsShownInHierarchy());
}

TEST_F(PauseMenu, ContinueResumesTheRunWithoutEndingIt) {
    PausedRun();
    // The death count tells whether the run was ended: it stays the same here, and goes up by one
    // in the next test.
    const int deaths = Run().deaths;
    Press("Continue", Menu());
    EXPECT_EQ(sounds.Count("play ClickAudio1"), 1);
    EXPECT_EQ(Controller()->State(), RunState::Playing);
    EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
    EXPECT_FALSE(Menu()->IsShownInHierarchy());
    EXPECT_TRUE(SceneService::InGameUI()->IsShownInHierarchy());
    EXPECT_EQ(Run().deaths, deaths);
}

TEST_F(PauseMenu, RestartMainMenuAndTutorialEndTheRunFirst) {
    struct Row {
        const char* button;
        const char* sound;
        bool newRun;       // a new run is starting
        bool tutorialRun;  // and it is the tutorial
    };
    const Row rows[] = {
        {"Restart", "play ClickAudio1", true, false},
        {"MainMenu", "play ClickAudio1", false, false},
        {"Tutorial", "play ClickAudio2", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        // gtest has already run SetUp once, so each row first closes the open boot and then starts
        // another. The last SetUp is matched by gtest's own TearDown: three rows give four of
        // each.
        TearDown();
        SetUp();
        PausedRun();
        // Read after the row's fresh boot, as a count kept from the row before would belong to
        // another game.
        const int deaths = Run().deaths;
        Press(row.button, Menu());
        EXPECT_EQ(sounds.Count(row.sound), 1);
        EXPECT_EQ(Run().deaths, deaths + 1) << "ended through EndGame";
        // Restart and Tutorial are already in Starting when the press returns, while MainMenu
        // stays in Ended.
        EXPECT_EQ(Controller()->State(), row.newRun ? RunState::Starting : RunState::Ended);
        if (row.newRun) {
            ASSERT_TRUE(RunUntil([] { return Run().playMode; }, 120));
            EXPECT_EQ(Run().tutorialMode, row.tutorialRun);
        } else {
            EXPECT_TRUE(SceneService::MainMenuUI()->IsShownInHierarchy());
            EXPECT_EQ(CameraAnimation(), 0);
            EXPECT_EQ(UIAnimation(SceneService::MainMenuUI()), 4);
        }
    }
}

TEST_F(PauseMenu, EachSwitchShowsOneButtonOfItsPair) {
    PausedRun();
    struct Row {
        const char* press;
        bool soundOn, musicOn;
    };
    // Each row gives the state after all presses so far, so the order matters: after MusicMute
    // both are off, and SoundUnMute then brings back only the sound.
    const Row rows[] = {
        {"SoundMute", false, true},
        {"MusicMute", false, false},
        {"SoundUnMute", true, false},
        {"MusicUnMute", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.press);
        Press(row.press, Menu());
        EXPECT_EQ(AudioService::GetSoundOnOffStatus(), row.soundOn);
        EXPECT_EQ(AudioService::GetMusicOnOffStatus(), row.musicOn);
        // The visible button is the one that offers the change: with the sound on, SoundMute shows
        // and SoundUnMute is hidden.
        EXPECT_EQ(Shown("SoundMute", Menu()), row.soundOn);
        EXPECT_EQ(Shown("SoundUnMute", Menu()), !row.soundOn);
        EXPECT_EQ(Shown("MusicMute", Menu()), row.musicOn);
        EXPECT_EQ(Shown("MusicUnMute", Menu()), !row.musicOn);
    }
    // One line per press, including those made while the sound was switched off.
    EXPECT_EQ(sounds.Count("play ClickAudio2"), 4);

    // The pairs follow the switches when the menu is shown again.
    AudioService::OnSetMusicOnOff();
    // The music was switched off behind the open menu. Continue hides the menu and the menu button
    // shows it again, so its pairs have to be set from the switches and not from the last press.
    Press("Continue", Menu());
    Controller()->OnIngameMenuButtonPressed();
    EXPECT_TRUE(Shown("SoundMute", Menu()));
    EXPECT_TRUE(Shown("MusicUnMute", Menu()));
    EXPECT_FALSE(Shown("MusicMute", Menu()));
}

class WebTutorialPopup : public BootedScreens {
protected:
    // A third run that ends: the run controller shows the popup's first message.
    void RunEndsWithThePopup() {
        BootToMainMenu();
        Run().roundsPlayed = 2;
        SceneService::CallInGameAndStart();
        ASSERT_TRUE(RunUntil([] { return Run().playMode; }, 60));
        Controller()->GameOver();
        ASSERT_TRUE(RunUntil([] { return Popup()->IsShownInHierarchy(); }, 120));
        ASSERT_TRUE(Shown("Message1", Popup()));
        // Subscribed once the popup is up, so the counter holds only end screen events raised from
        // here on.
        GameEvent::Subscribe(GameEventType::EndScreen,
                             GameEventDelegate::FromCallable([this] { ++endScreens; }, "WebTutorialTest"));
    }
    static Engine::Node* Popup() { return SceneService::WebTutorialUI(); }
    // Starts at zero in each test, because gtest builds a new fixture object for each.
    int endScreens = 0;
};

TEST_F(WebTutorialPopup, ClosingItLeadsToTheEndScreen) {
    RunEndsWithThePopup();
    // A zero right after the popup opens would prove little, so the event gets 60 frames in which
    // it could wrongly arrive.
    Frame(60);
    EXPECT_EQ(endScreens, 0) << "the run waits for the popup";
    Press("Close", Popup());
    EXPECT_FALSE(Popup()->IsShown());
    ASSERT_TRUE(RunUntil([this] { return endScreens == 1; }, 60));
    EXPECT_TRUE(SceneService::EndScreenUI()->IsShownInHierarchy());
}

TEST_F(WebTutorialPopup, TheVideoButtonOpensThePageMarksTheVideoAndCloses) {
    RunEndsWithThePopup();
    Press("TutorialVideo", Popup());
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_NE(urls[0].find("tutorial"), std::string::npos);
    EXPECT_TRUE(Data().VideoWatched);
    EXPECT_FALSE(Popup()->IsShown());
    ASSERT_TRUE(RunUntil([this] { return endScreens == 1; }, 60));
}

TEST_F(WebTutorialPopup, TheAccessoriesButtonSkipsThatRunsEndScreen) {
    RunEndsWithThePopup();
    Press("ShowAccessories", Popup());
    EXPECT_FALSE(Popup()->IsShown());
    EXPECT_TRUE(SceneService::SpiderAccessoriesUI()->IsShownInHierarchy());
    EXPECT_EQ(CameraAnimation(), 11);
    // Waits twice as long as the 60 in which the other two tests expect the event, since its
    // absence can only be shown by letting time pass.
    Frame(120);
    EXPECT_EQ(endScreens, 0);
    EXPECT_FALSE(SceneService::EndScreenUI()->IsShownInHierarchy());
}

}  // namespace
