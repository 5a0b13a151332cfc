// InGameController: the run from its start to the end screen - the controller of the in-run screen.
//
// It starts a run (StartGame), runs the per-frame checks that are not physics (distance made, the
// energy bars, the mower's nearness, falling), turns a press on the screen into a web shot, keeps
// the camera and the visible spider model following the physical spider after each physics step,
// ends the run, announces the milestones passed with their accessory rewards, and finally raises
// the game event EndScreen. A player's first run is the guided tutorial, driven from here too
// (see InGameControllerTutorial.cpp).
//
//   controller->StartGame();                 // the shell's StartGame, through the RunControl role
//   controller->Press({540, 960});           // a press at a screen point (OnClick reads the pointer)
//   if (controller->State() == RunState::Ended) ...
//
// States: Idle -> Starting (StartGame) -> Playing (0.1 s later) <-> Paused (PauseGame/ResumeGame)
// -> Ended (EndGame) -> Idle (EndScreen raised). Delays run on the game clock, so they stop while
// the game is paused. A new run cancels what the previous one still had pending. The component
// sits on "UI"; the in-run screen "InGame_UI" tells it when it is shown and hidden
// (InGameScreenUtil). Every random draw goes through Engine::Random. Main thread only.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "gameplay/RunMeters.h"
#include "gameplay/TutorialObject.h"

namespace Engine {
class Camera;
class Text;
class VideoPlayer;
}  // namespace Engine

namespace Wispmarsh {

class Spider;
class Mower;
class MouseClickTriggering;
class UIAnimationUtil;
struct GameDataModel;

enum class RunState { Idle, Starting, Playing, Paused, Ended };

class InGameController : public Engine::Behaviour<InGameController> {
public:
    using TutorialObject = Wispmarsh::TutorialObject;
    using TutorialPositionCheck = Wispmarsh::TutorialPositionCheck;

    // The initial push: a world-frame force held for a while after the start.
    static constexpr glm::vec3 kPushForce{120.0f, 340.0f, 0.0f};
    static constexpr float kPushSeconds = 0.25f;
    static constexpr glm::vec3 kTutorialPushForce{48.0f, 132.0f, 0.0f};
    static constexpr float kTutorialPushSeconds = 0.8f;
    static constexpr float kStartDelaySeconds = 0.1f;
    static constexpr float kReviveSeconds = 0.5f;
    static constexpr glm::vec3 kReviveVelocity{25.0f, 41.0f, 0.0f};
    static constexpr float kEndScreenDelaySeconds = 0.5f;
    static constexpr float kChecksStartDelay = 0.2f;
    static constexpr float kModelFollowShare = 0.3f;
    static constexpr float kShakeStrength = 0.1f;
    static constexpr float kReleaseHeight = 100.0f;
    static constexpr glm::vec2 kTutorialFirstFly{75.0f, 15.0f};
    static constexpr float kNarrowFlyHeightOffset = 3.0f;
    static constexpr std::string_view kDeathsKey = "deaths";

    // --- tuning (scene) ---
    glm::vec3 spiderSpawnPosition{0.0f};
    glm::vec3 spiderDefaultRotation{0.0f};  // Euler degrees
    glm::vec3 lawnMowerSpawnPosition{0.0f};
    glm::vec3 mainCameraOffset{0.0f};
    float mainCameraFollowingFactor = 0.1f;
    float webShootRate = 0.5f;
    float fallMinY = 0;
    float fallAudioRepeatTime = 1;
    float fallDieY = -10;
    float bufferDistance = 30;
    float tremblingStartDistance = 0;
    float tremblingStrongestDistance = 0;
    float scaredTriggerDistance = 0;
    float scaredAudioRepeatTime = 1;
    std::string tutorialFlyTemplate;  // prefab path
    glm::vec3 tutorialFlyOffset{0.0f};
    int maxTutorialSteps = 0;
    std::vector<TutorialObject> tutorialObjects;

    // --- run-time ---
    double webNextShoot = 0;
    double nextFallAudioTime = 0;
    double nextScaredAudioTime = 0;
    bool fellOnce = false;
    bool doRevive = false;
    bool catchedByMower = false;
    glm::vec3 cameraPositionWithoutOffset{0.0f};
    glm::vec3 spiderModelPos{0.0f};

    // --- the run ---
    void StartGame();
    // The press handler bound to the in-run screen's input element: a press at the pointer (the
    // first touch, else the mouse).
    void OnClick();
    // A press at a screen point (pixels, origin bottom-left): what OnClick does, for code.
    void Press(glm::vec2 screenPoint);
    // A press where the run camera shows a world point (an autoplay aims at stems and flies).
    void PressAtWorldPoint(const glm::vec3& worldPoint);
    // Where the run camera shows a world point, in screen pixels (false behind the camera).
    bool ScreenPointOf(const glm::vec3& worldPoint, glm::vec2& screenPoint);
    void PauseGame();
    void ResumeGame();
    void OnIngameMenuButtonPressed();
    void ShowInGameTutorial();
    void GameOver();
    void EndGame();
    void SetCatchedByMower() { catchedByMower = true; }
    bool MowerCloseToSpider() const;
    void StopRevive() { doRevive = false; }
    void StopSpiderInitialForce();
    void MilestoneAnimationFinishedHandler();
    void HandleWebTutorialonClosed();

    // --- the tutorial ---
    void CheckTutoialStep();
    void CloseTutorialVideo();
    void TutorialVideoPlayerEnded(Engine::VideoPlayer& source);

    // The in-run screen was shown or hidden (InGameScreenUtil).
    void OnInGameScreenShown();
    void OnInGameScreenHidden();

    // --- read-outs (the display, tests, the autoplay) ---
    RunState State() const { return _state; }
    std::uint8_t TutorialStep() const { return _tutorialStep; }
    float TutorialDistance() const { return _distanceMeter.TutorialDistance(); }
    // Milestone indices still to announce, oldest first.
    const std::vector<int>& ReachedMilestones() const { return _reachedMilestones; }
    // The accessory handed out by the last milestone announcement (-1 before the first).
    int LastRewardAccessory() const { return _lastRewardAccessory; }
    Engine::Camera* MainCamera();
    // The energy meter's flash, lit when a fly is eaten.
    Engine::Node* SwingEnergyMeterFlash();
    // The point in the world a press at a screen point aims at (the aiming plane), if any.
    bool AimPoint(glm::vec2 screenPoint, glm::vec3& point);

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;
    void RemapReferences(const Engine::CloneMap& map) override;

    static void Describe(Engine::TypeBuilder<InGameController>& t);

private:
    // Start and end.
    void InitSpawners();
    void DoTheRestToStartGame();
    Engine::Task StartAfterDelay();
    Engine::Task CallAfter(float seconds, void (InGameController::*step)());
    Engine::Task EndScreenAfterDelay();
    void StopRunSteps();

    // Per frame.
    void UpdateDistance(Spider& spider);
    void SetRemainingEnergyText(Spider& spider);
    void SetMaximumEnergyText();
    void CheckScared(Spider& spider);
    void CheckFallingSound(Spider& spider);
    void CheckFall(Spider& spider);
    void FollowSpider(Spider& spider);

    // Milestones and the end screen.
    void CheckForMilestone();
    void MilestoneReached();
    void HandleAdsBeforeEndscreen();
    void ShowEndscreen();

    // Tutorial.
    void StartTutorial();
    void RunScriptedStep(Spider& spider, const TutorialObject& step);
    void RunGuidedStep(Spider& spider);
    bool TutorialAcceptsPress(glm::vec2 screenPoint);
    void ShowTutorialVideo();
    void HideTutorialVideo();
    void EndTutorial();
    void PlaceTutorialObject(Engine::Node* node, glm::vec2 position, bool showHandPart);
    void HideTutorialObjects();
    void HideTutorialTexts();

    // Scene objects, found by name on first use.
    Engine::Node* Lookup(Engine::Handle<Engine::Node>& cache, Engine::Node* root, std::string_view name);
    Engine::Text* Label(Engine::Handle<Engine::Text>& cache, std::string_view name);
    Engine::Node* TutorialHand();
    Engine::Node* TutorialHandHand();
    Engine::Node* TutorialText(int number);
    Engine::Node* TutorialVideo();
    Engine::VideoPlayer* TutorialVideoPlayer();
    Engine::Node* IngameMenuButton();
    Engine::Node* AchievementPanel();

    static Spider* CurrentSpider();
    static MouseClickTriggering* Aiming();
    static Mower* CurrentMower();
    static GameDataModel& Data();

    RunState _state = RunState::Idle;
    DistanceMeter _distanceMeter;
    double _distanceHalves =
        0;  // the shown distance's half inches, so the label is only reformatted when it can change
    float _updateTime = 0;
    std::string _energyStringBuilder;
    std::vector<int> _reachedMilestones;
    int _lastRewardAccessory = -1;
    std::uint8_t _tutorialStep = 0;
    std::uint64_t _videoListener = 0;
    bool _listeningToVideo = false;
    bool _screenSubscribed = false;
    bool _announcing = false;          // milestone announcements under way
    bool _webTutorialPending = false;  // waiting for the web-tutorial popup to close
    float _timeScaleBeforePause = 1;

    Engine::StepHandle _startStep;
    Engine::StepHandle _pushStep;
    Engine::StepHandle _reviveStep;
    Engine::StepHandle _endScreenStep;

    Engine::Handle<Engine::Camera> _mainCamera;
    Engine::Handle<Engine::Node> _tutorialHand;
    Engine::Handle<Engine::Node> _tutorialHandHand;
    Engine::Handle<Engine::Node> _tutorialText[4];
    Engine::Handle<Engine::Text> _distanceMade;
    Engine::Handle<Engine::Text> _energy;
    Engine::Handle<Engine::Text> _maximumEnergy;
    Engine::Handle<Engine::Node> _swingEnergyMeterFlash;
    Engine::Handle<Engine::Node> _ingameMenuButton;
    Engine::Handle<Engine::Node> _tutorialVideo;
    Engine::Handle<Engine::VideoPlayer> _videoPlayer;
    Engine::Handle<Engine::Node> _achievementPanel;
    Engine::Handle<UIAnimationUtil> _achievementAnimation;
    std::shared_ptr<Engine::Node> _tutorialFlyPrefab;
};

}  // namespace Wispmarsh
