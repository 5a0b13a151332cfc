// SceneService: the game's spine. Starts the game, holds the loading screen until the player
// record is ready, reveals the game tree, and is the one place that decides which screens and
// which of the two 3D scenes (main menu, in-game) are shown.
//
//   SceneService::CallMainMenu(false);       // a back button
//   SceneService::CallInGameAndStart();      // a play button
//   Engine::Node* ui = SceneService::UI();   // looked up below Game on first use, then cached
//
// Boot: every service component of the boot scene registers itself when created; on its first
// frame this service shows the root "Loading", hides the root "Game", starts the player record
// (the PlayerProgress role) and runs the loading sequence: load "Scenes/Game" if the boot
// scene has no "Game", wait for Ready, then loadingDelay seconds of real time counted from that
// moment, apply the language, and fire "FadeOut" on the loading screen's animator, whose clip
// calls CallGame and, at its end, EndLoading.
//
// Screens move by the animator parameter "UIAnimation" on each screen (1 leave towards the main
// menu, 2 leave deeper, 3 enter from the right, 4 enter from the left, 5 side screens enter or the
// main menu leaves towards them, 6 the reverse) and the camera by "MenuAnimation" on
// "MainMenu_Camera_Mover" (0 menu, 1 intro, 2 leaderboards, 3 upgrades and settings, 6 end screen,
// 10 first appearance, 11 accessories, 12 spider selector).
//
// Lookups: each node or component property searches on first use (a miss warns and is not
// cached, so the next call searches again); a navigation step whose node is missing abandons the
// rest of that operation. Main thread only, except the log hook.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Lookup.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "shell/StoreReview.h"

namespace Wispmarsh {

class SceneService : public Engine::Behaviour<SceneService> {
public:
    // Settings.
    float loadingDelay = 6;
    bool writeLog = false;

    // --- state ---
    static SceneService* Instance() { return _singleton; }
    static Engine::Node* Game() { return _game.Get(); }
    static void SetGame(Engine::Node* game);
    static Engine::Node* Loading() { return _loading.Get(); }
    static bool Ready() { return _ready; }
    static void SetReady(bool ready) { _ready = ready; }
    static bool GamePaused() { return _gamePaused; }
    static void SetGamePaused(bool paused) { _gamePaused = paused; }
    Engine::Node& GetTransform() { return GetNode(); }
    ReviewManager& GetReviewManager();

    // --- nodes and components of the game tree ---
    static Engine::Node* Scene();
    static Engine::Node* UI();
    static Engine::Node* MainMenuScene();
    static Engine::Node* InGameScene();
    static Engine::Node* MainMenuUIParent();
    static Engine::Node* InGameUIParent();
    static Engine::Node* MainMenuUI();
    static Engine::Node* UpgradeMenuUI();
    static Engine::Node* LeaderboardUI();
    static Engine::Node* SettingsUI();
    static Engine::Node* UnlockedMessageUI();
    static Engine::Node* SpiderAccessoriesUI();
    static Engine::Node* SpiderSelectorUI();
    static Engine::Node* WebTutorialUI();
    static Engine::Node* InGameUI();
    static Engine::Node* InGameMenuUI();
    static Engine::Node* EndScreenUI();
    static Engine::Node* AchivementMessage();
    static Engine::Node* Spawners();
    static Engine::Node* TutorialObjects();
    static Engine::Node* PostProcessing();
    static Engine::Animator* MainMenuCameraAnimator();
    // Components of other modules, found by their registered type name (cast to the type you know).
    static Engine::Component* InGameController();
    static Engine::Component* MainMenuController();
    static Engine::Component* MouseClickTriggering();
    static Engine::Component* Mower();

    // --- navigation ---
    static void CallGame();
    static void EndLoading();
    static void CallMainMenu(bool rightDirection);
    static void CallMainMenuFromAccessories();
    static void CallUpgradeMenu(bool rightDirection);
    static void CallLeaderBoard(bool rightDirection);
    static void CallSettings(bool rightDirection);
    static void CallSpiderAccessories();
    static void CallSpiderSelector();
    static void CallInGame();
    static void CallInGameAndStart();
    static void CallInGameMenu();
    static void CallEndScreen();
    static void ShowWebTutorial(int aVariant);
    void StartGame();
    void LoadGame();

    // --- game events and checks ---
    void LoadEndscreen();
    void SpiderUnlocked();
    void RewardedVideoAdDone();
    void CheckForStoreReview();
    // Going to the background (true) or coming back (false).
    void OnApplicationPause(bool pause);

    // Logs every navigation call with the screens shown after it (--trace-navigation).
    static inline bool traceNavigation = false;
    // Whether pause and resume close and reopen the connection (phones); off on desktops.
    static bool HandlesBackground();
    static void SetHandlesBackground(bool handles);
    // The names of the screens shown now: "Loading" and every shown "*_UI" node below UI.
    static std::vector<std::string> ShownScreens();
    // Support text of an error message as the log hook composes it (at most 100 characters).
    static std::string ComposeSupportText(std::string_view message, std::string_view stackTrace);
    static int SupportMessages() { return _supportMessages.load(); }
    // Forgets the cached nodes and start-up state (tests that boot twice).
    static void ResetStatics();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static void Describe(Engine::TypeBuilder<SceneService>& t);

private:
    Engine::Task LoadGameInternal();
    Engine::Task ReviewStep();
    static void LogMessageReceivedThreaded(Engine::LogType type, std::string_view text,
                                           std::string_view stackTrace);

    static inline SceneService* _singleton = nullptr;
    static inline Engine::Handle<Engine::Node> _loading;
    static inline Engine::Handle<Engine::Node> _game;
    static inline bool _ready = false;
    static inline bool _gamePaused = false;
    static inline std::atomic<int> _supportMessages{0};

    std::optional<std::string> _playReviewInfo;
    std::shared_ptr<ReviewManager> _reviewManager;  // created on first use
    std::uint64_t _logListener = 0;
    std::uint64_t _lifecycleListener = 0;
};

// Entry points of the loading screen's fade-out clip (on the root "Loading").
class LoadGameController : public Engine::Behaviour<LoadGameController> {
public:
    void CallGame() { SceneService::CallGame(); }
    void EndLoading() { SceneService::EndLoading(); }
    static void Describe(Engine::TypeBuilder<LoadGameController>& t) {
        t.Operation("CallGame", &LoadGameController::CallGame)
            .Operation("EndLoading", &LoadGameController::EndLoading);
    }
};

// Entry points of the menu camera's clips (on "MainMenu_Camera_Mover").
class MainCameraAnimationUtil : public Engine::Behaviour<MainCameraAnimationUtil> {
public:
    void OnFinishIntro();
    void OnCallMainMenu() { SceneService::CallMainMenu(false); }
    void OnStopMenuAnimation();
    static void Describe(Engine::TypeBuilder<MainCameraAnimationUtil>& t) {
        t.Operation("OnFinishIntro", &MainCameraAnimationUtil::OnFinishIntro)
            .Operation("OnCallMainMenu", &MainCameraAnimationUtil::OnCallMainMenu)
            .Operation("OnStopMenuAnimation", &MainCameraAnimationUtil::OnStopMenuAnimation);
    }
};

// The first component whose registered type is typeName on root or below, with the warnings of
// the component lookup.
Engine::Component* FindComponentByTypeName(Engine::Node& root, const std::string& typeName,
                                           bool logMessage = true);

}  // namespace Wispmarsh
