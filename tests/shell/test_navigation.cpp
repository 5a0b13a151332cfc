/*
 * Runs SceneService's navigation calls on a fully booted game and compares which key nodes are
 * shown afterwards, which show and hide steps ran in which order, and which UIAnimation value a
 * screen received. The fixture waits until the main menu is up, attaches a StepRecorder to the key
 * nodes and empties the shared journal, so a test reads just the steps that follow. Most
 * operations are rows of one table, each run on a newly booted tree. The remaining tests look at
 * the start of a run, CallGame, the web tutorial and the saving done by the spider selector.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "ShellSceneFixture.h"
#include "engine/animation/Animator.h"

using namespace Wispmarsh;
using ShellTest::BootedGame;
using ShellTest::StepJournal;

namespace {

using Steps = std::vector<std::string>;

// The nodes navigation moves, by a name that tells the two "MainMenu" and "InGame" apart.
std::map<std::string, Engine::Node*> KeyNodes() {
    // The nodes are looked up anew on every call, because rebuilding the fixture replaces the tree
    // and pointers kept from before would dangle.
    return {
        {"PostProcessing", SceneService::PostProcessing()},
        {"MainMenu@Scene", SceneService::MainMenuScene()},
        {"InGame@Scene", SceneService::InGameScene()},
        {"MainMenu@UI", SceneService::MainMenuUIParent()},
        {"InGame@UI", SceneService::InGameUIParent()},
        {"MainMenu_UI", SceneService::MainMenuUI()},
        {"UpgradeMenu_UI", SceneService::UpgradeMenuUI()},
        {"Leaderboard_UI", SceneService::LeaderboardUI()},
        {"Settings_UI", SceneService::SettingsUI()},
        {"SpiderAccessories_UI", SceneService::SpiderAccessoriesUI()},
        {"SpiderSelector_UI", SceneService::SpiderSelectorUI()},
        {"InGame_UI", SceneService::InGameUI()},
        {"InGameMenu_UI", SceneService::InGameMenuUI()},
        {"EndScreen_UI", SceneService::EndScreenUI()},
        {"UnlockedMessage_UI", SceneService::UnlockedMessageUI()},
        {"WebTutorial_UI", SceneService::WebTutorialUI()},
    };
}

// Reads each node's own flag, not whether its parents let it be seen. During a run MainMenu_UI is
// therefore still listed although its parent MainMenu@UI is hidden. The result is a set, so it
// says nothing about order; the journal covers that.
std::set<std::string> ShownFlags() {
    std::set<std::string> out;
    for (auto& [name, node] : KeyNodes())
        if (node && node->IsShown()) out.insert(name);
    return out;
}

// Reads back the integer that navigation sets on a screen's animator. The screen must carry an
// Animator.
int UIAnimation(Engine::Node* screen) {
    return screen->GetComponent<Engine::Animator>()->GetInteger("UIAnimation");
}

// Starts a test at the main menu with the loading screen gone, recorders on the key nodes and an
// empty journal.
class Navigation : public BootedGame {
protected:
    void SetUp() override {
        BootedGame::SetUp();
        // Starting a run just notes how many steps the journal held at that moment, which lets a
        // test tell what came before the start.
        roles->run.startGame = [this] { _started.push_back(StepJournal().size()); };
        Boot();
        // Without this, every rebuild of the fixture would first have to step through the default
        // delay.
        Service()->GetComponent<SceneService>()->loadingDelay = 0;
        ASSERT_TRUE(RunUntil([] { return SceneService::Loading() && !SceneService::Loading()->IsShown(); }));
        // Lets the menu's appearance play on for a while before recording starts.
        Frame(30);
        for (auto& [name, node] : KeyNodes()) {
            ASSERT_NE(node, nullptr) << name;
            node->AddComponent<ShellTest::StepRecorder>();
        }
        // Drops whatever was written while the recorders were being attached, so the journal
        // starts from the settled menu.
        StepJournal().clear();
    }
    std::vector<std::size_t> _started;  // journal length when the run was started
};

// The menu scene the way the shipped tree starts: main menu scene and screens, main menu shown.
const std::set<std::string> kMenu = {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI"};

}  // namespace

TEST_F(Navigation, EachOperationShowsAndHidesInItsOrder) {
    // One navigation call with its expected outcome. An empty before starts the row at the main
    // menu as SetUp leaves it, and a null screen skips the UIAnimation check.
    struct Row {
        const char* name;
        std::function<void()> before;  // brings the tree into the state the row starts from
        std::function<void()> op;
        std::set<std::string> shown;   // key nodes whose own flag is set afterwards
        Steps steps;                   // shown/hidden steps, in the order they ran
        const char* screen = nullptr;  // screen whose "UIAnimation" is set ...
        int uiAnimation = 0;           // ... to this
    };
    // The shown column holds own flags, while the steps follow visibility through the parents, so
    // the two can differ. In the second row InGameMenu_UI gets a hide step because its parent
    // InGame@UI is hidden, yet its own flag stays set and it is still listed as shown.
    const std::vector<Row> rows = {
        {"CallMainMenu(true) from the end screen",
         [] { SceneService::CallEndScreen(); },
         [] { SceneService::CallMainMenu(true); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "EndScreen_UI"},
         {"show MainMenu_UI"},
         "MainMenu_UI",
         3},
        {"CallMainMenu(false) from the in-game menu",
         [] {
             // Starting a run hides the menu scene and the menu screens' parent, so the call under
             // test has both to bring back.
             SceneService::CallInGameAndStart();
             SceneService::CallInGameMenu();
         },
         [] { SceneService::CallMainMenu(false); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "InGameMenu_UI"},
         {"show PostProcessing", "show MainMenu@Scene", "hide InGame@Scene", "show MainMenu@UI",
          "show MainMenu_UI", "hide InGame@UI", "hide InGameMenu_UI"},
         "MainMenu_UI",
         4},
        {"CallMainMenuFromAccessories",
         [] { SceneService::CallSpiderAccessories(); },
         [] { SceneService::CallMainMenuFromAccessories(); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "SpiderAccessories_UI"},
         {},
         "MainMenu_UI",
         6},
        {"CallUpgradeMenu(true)",
         nullptr,
         [] { SceneService::CallUpgradeMenu(true); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "UpgradeMenu_UI"},
         {"show UpgradeMenu_UI"},
         "UpgradeMenu_UI",
         3},
        {"CallLeaderBoard(false)",
         nullptr,
         [] { SceneService::CallLeaderBoard(false); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "Leaderboard_UI"},
         {"show Leaderboard_UI"},
         "Leaderboard_UI",
         4},
        {"CallSettings(true)",
         nullptr,
         [] { SceneService::CallSettings(true); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "Settings_UI"},
         {"show Settings_UI"},
         "Settings_UI",
         3},
        {"CallSpiderAccessories",
         nullptr,
         [] { SceneService::CallSpiderAccessories(); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "SpiderAccessories_UI"},
         {"show SpiderAccessories_UI"},
         "SpiderAccessories_UI",
         5},
        {"CallSpiderSelector",
         nullptr,
         [] { SceneService::CallSpiderSelector(); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "SpiderSelector_UI"},
         {"show SpiderSelector_UI"},
         "SpiderSelector_UI",
         5},
        {"CallInGame from the in-game menu",
         [] {
             // Opening the in-game menu swaps InGame_UI for InGameMenu_UI. Scene and parents are
             // already those of a run, so the call has just these two screens to swap back and no
             // other step is logged.
             SceneService::CallInGameAndStart();
             SceneService::CallInGameMenu();
         },
         [] { SceneService::CallInGame(); },
         {"InGame@Scene", "InGame@UI", "InGame_UI", "MainMenu_UI"},
         {"hide InGameMenu_UI", "show InGame_UI"}},
        {"CallInGameAndStart from the main menu",
         nullptr,
         [] { SceneService::CallInGameAndStart(); },
         {"InGame@Scene", "InGame@UI", "InGame_UI", "MainMenu_UI"},
         {"hide MainMenu@UI", "hide MainMenu_UI", "show InGame@UI", "hide PostProcessing",
          "hide MainMenu@Scene", "show InGame@Scene", "show InGame_UI"}},
        {"CallInGameAndStart from the in-game menu: the in-game scene hides, then shows",
         [] {
             // The run has hidden the menu scene. The call first switches back to it and then to
             // the run again, so each scene logs two steps. PostProcessing stays hidden throughout
             // and logs none.
             SceneService::CallInGameAndStart();
             SceneService::CallInGameMenu();
         },
         [] { SceneService::CallInGameAndStart(); },
         {"InGame@Scene", "InGame@UI", "InGame_UI", "MainMenu_UI"},
         {"show MainMenu@Scene", "hide InGame@Scene", "hide InGameMenu_UI", "hide MainMenu@Scene",
          "show InGame@Scene", "show InGame_UI"}},
        {"CallInGameAndStart from the end screen: the in-game scene shows once",
         [] {
             // The end screen has already switched to the menu scene, so one switch is enough
             // here. InGame_UI kept its own flag when its parent was hidden, so showing InGame@UI
             // makes it appear at once; it is then hidden and shown again once the scene is in
             // place. MainMenu_UI is missing from the result because the end screen cleared its
             // own flag.
             SceneService::CallInGameAndStart();
             SceneService::CallEndScreen();
         },
         [] { SceneService::CallInGameAndStart(); },
         {"InGame@Scene", "InGame@UI", "InGame_UI"},
         {"hide EndScreen_UI", "hide MainMenu@UI", "show InGame@UI", "show InGame_UI", "hide InGame_UI",
          "hide PostProcessing", "hide MainMenu@Scene", "show InGame@Scene", "show InGame_UI"}},
        {"CallInGameMenu",
         [] { SceneService::CallInGameAndStart(); },
         [] { SceneService::CallInGameMenu(); },
         {"InGame@Scene", "InGame@UI", "InGameMenu_UI", "MainMenu_UI"},
         {"hide InGame_UI", "show InGameMenu_UI"}},
        {"CallEndScreen from a run",
         [] { SceneService::CallInGameAndStart(); },
         [] { SceneService::CallEndScreen(); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "EndScreen_UI", "InGame_UI"},
         {"show PostProcessing", "show MainMenu@Scene", "hide InGame@Scene", "show MainMenu@UI",
          "show MainMenu_UI", "hide MainMenu_UI", "show EndScreen_UI", "hide InGame@UI", "hide InGame_UI"}},
        {"CallEndScreen over the main menu, upgrade menu and leaderboards",
         [] {
             // Two screens lie over the main menu, so three have to be hidden before the end
             // screen shows. Scene and parents are already those of the menu and log no step.
             SceneService::CallUpgradeMenu(true);
             SceneService::CallLeaderBoard(true);
         },
         [] { SceneService::CallEndScreen(); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "EndScreen_UI"},
         {"hide MainMenu_UI", "hide UpgradeMenu_UI", "hide Leaderboard_UI", "show EndScreen_UI"}},
        {"SpiderUnlocked event",
         nullptr,
         [] { GameEvent::RaiseByType(GameEventType::SpiderUnlocked); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "UnlockedMessage_UI"},
         {"show UnlockedMessage_UI"}},
        {"ShowWebTutorial(2)",
         nullptr,
         [] { SceneService::ShowWebTutorial(2); },
         {"PostProcessing", "MainMenu@Scene", "MainMenu@UI", "MainMenu_UI", "WebTutorial_UI"},
         {"show WebTutorial_UI"}},
    };
    for (const auto& row : rows) {
        // Flags left by one row would change the steps of the next, since a node that is already
        // shown logs nothing when it is shown again. Hence a new boot for each row.
        TearDown();
        SetUp();
        if (row.before) row.before();
        // Cleared after before has run, so the journal holds the steps of op alone.
        StepJournal().clear();
        row.op();
        EXPECT_EQ(ShownFlags(), row.shown) << row.name;
        // Whole sequences are compared: a missing, additional or swapped step fails the row, even
        // when the final flags are right.
        EXPECT_EQ(StepJournal(), row.steps) << row.name;
        if (row.screen) {
            EXPECT_EQ(UIAnimation(KeyNodes().at(row.screen)), row.uiAnimation) << row.name;
        }
    }
}

TEST_F(Navigation, StartingARunShowsTheRunBeforeTheControllerStartsIt) {
    SceneService::CallInGameAndStart();
    // A second start would add a second entry, so this also checks that the run is started exactly
    // once.
    ASSERT_EQ(_started.size(), 1u);
    // Everything CallInGame shows had run its steps when the run started.
    EXPECT_EQ(_started[0], StepJournal().size());
    // Looks through the parents as well, so InGame@UI has to be shown along with the screen
    // itself.
    EXPECT_TRUE(SceneService::InGameUI()->IsShownInHierarchy());
}

TEST_F(Navigation, CallGameShowsTheMenuSceneAndSetsTheEntryAndCameraValues) {
    int inits = 0;
    roles->progress.initDataForInGameScene = [&] {
        ++inits;
        // Called after the game tree is shown, before the menu scene is.
        EXPECT_TRUE(SceneService::Game()->IsShown());
    };
    // A run comes first so that the menu scene is hidden and the in-game scene shown. From the
    // main menu the two scene checks below would pass even if CallGame did nothing.
    SceneService::CallInGameAndStart();
    SceneService::CallGame();
    EXPECT_EQ(inits, 1);
    EXPECT_TRUE(SceneService::MainMenuScene()->IsShown());
    EXPECT_FALSE(SceneService::InGameScene()->IsShown());
    EXPECT_EQ(UIAnimation(SceneService::MainMenuUI()), 4);
    // No frame passes between the call and this check, so 10 is the value set by CallGame itself
    // and not one left by a clip that has ended.
    EXPECT_EQ(SceneService::MainMenuCameraAnimator()->GetInteger("MenuAnimation"), 10);
}

TEST_F(Navigation, WebTutorialShowsOnlyTheChosenMessage) {
    // The values 1 to 3 pick a message, while 0 and 7 match none, which leaves all three hidden
    // under a tutorial screen that still shows. The tree is not rebuilt in between, so going from
    // 1 to 2 also proves that the earlier message gets hidden.
    for (int variant : {1, 2, 3, 0, 7}) {
        SceneService::ShowWebTutorial(variant);
        for (int i = 1; i <= 3; ++i) {
            Engine::Node* m = Engine::FindNode(*SceneService::WebTutorialUI(), "Message" + std::to_string(i));
            EXPECT_EQ(m->IsShown(), variant == i) << variant << " message " << i;
        }
        EXPECT_TRUE(SceneService::WebTutorialUI()->IsShown());
    }
}

TEST_F(Navigation, SpiderSelectorSavesTheRecordOnlyTheFirstTime) {
    // The getter and the setter below share this flag, so the second call sees what the first one
    // stored.
    bool checked = false;
    int saves = 0;
    roles->progress.spiderMenuChecked = [&] { return checked; };
    roles->progress.setSpiderMenuChecked = [&](bool v) { checked = v; };
    roles->progress.savePlayerData = [&] { ++saves; };
    // The first call finds the flag false, sets it and saves; the second finds it true and leaves
    // the record alone, so saves stays at 1.
    SceneService::CallSpiderSelector();
    SceneService::CallSpiderSelector();
    EXPECT_TRUE(checked);
    EXPECT_EQ(saves, 1);
}
