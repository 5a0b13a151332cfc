/*
 * Runs one round of play from start to end. StartGame resets the world and the run record and,
 * after a short wait, DoTheRestToStartGame pushes the spider off and sets playMode, the switch
 * that Update, LateUpdate and Press check first. Update measures distance and watches for the
 * mower and for falls, LateUpdate moves the spider's model and the camera, and Press shoots or
 * releases the web. EndGame clears playMode and counts the death. Delayed steps are coroutines
 * whose handles StartGame stops, so that none from an earlier round fires in the new one.
 */
#include "gameplay/InGameController.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Random.h"
#include "engine/platform/VideoPlayer.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Input.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/FlySpawnerRoutine.h"
#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/GrassLayerSpawnerRoutine.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/Mower.h"
#include "gameplay/RunFieldOfView.h"
#include "gameplay/SpawnerRoutine.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "gameplay/TutorialCircleUtil.h"
#include "gameplay/WebTutorialClosed.h"
#include "player/PlayerDataService.h"
#include "shell/Format.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

namespace {

Sounds& Audio() {
    return Services::Get<Sounds>();
}

// Every component of type T on root and below, hidden nodes included, in tree order.
template <class T>
std::vector<T*> ComponentsBelow(Engine::Node& root) {
    std::vector<T*> found;
    std::vector<Engine::Node*> owners;
    Engine::detail::CollectComponents<T>(root, found, owners);
    return found;
}

}  // namespace

// ---- lookups ------------------------------------------------------------------------------

GameDataModel& InGameController::Data() {
    return *GameService::GameDataModel();
}

Spider* InGameController::CurrentSpider() {
    return Spider::Current();
}

// The cast gives null when the scene's object is missing or of another type, so callers must check
// the result.
MouseClickTriggering* InGameController::Aiming() {
    if (MouseClickTriggering* instance = MouseClickTriggering::GetInstance()) return instance;
    return dynamic_cast<MouseClickTriggering*>(SceneService::MouseClickTriggering());
}

Mower* InGameController::CurrentMower() {
    return dynamic_cast<Mower*>(SceneService::Mower());
}

// Only a successful search is cached, so a node that appears later is still found by a later call.
// Once the cached node is gone the handle yields null and the search runs again.
Engine::Node* InGameController::Lookup(Engine::Handle<Engine::Node>& cache, Engine::Node* root,
                                       std::string_view name) {
    if (Engine::Node* cached = cache.Get()) return cached;
    if (!root) return nullptr;
    Engine::Node* found = Engine::FindNode(*root, name);
    if (found) cache = found->GetHandle();
    return found;
}

// A node without a Text component counts as not found and is searched for again on the next call.
Engine::Text* InGameController::Label(Engine::Handle<Engine::Text>& cache, std::string_view name) {
    if (Engine::Text* cached = cache.Get()) return cached;
    Engine::Node* node = Engine::FindNode(GetNode(), name);
    Engine::Text* text = node ? node->GetComponent<Engine::Text>() : nullptr;
    if (text) cache = text->GetHandle<Engine::Text>();
    return text;
}

// The camera is searched for in the in-game scene, not below this controller's own node as the
// labels are.
Engine::Camera* InGameController::MainCamera() {
    if (Engine::Camera* cached = _mainCamera.Get()) return cached;
    Engine::Node* scene = SceneService::InGameScene();
    Engine::Node* node = scene ? Engine::FindNode(*scene, "InGame_Camera") : nullptr;
    Engine::Camera* camera = node ? node->GetComponent<Engine::Camera>() : nullptr;
    if (camera) _mainCamera = camera->GetHandle<Engine::Camera>();
    return camera;
}

Engine::Node* InGameController::SwingEnergyMeterFlash() {
    return Lookup(_swingEnergyMeterFlash, &GetNode(), "SwingEnergyLabelFlash");
}

Engine::Node* InGameController::IngameMenuButton() {
    return Lookup(_ingameMenuButton, &GetNode(), "IngameMenuButton");
}

Engine::Node* InGameController::AchievementPanel() {
    if (Engine::Node* cached = _achievementPanel.Get()) return cached;
    Engine::Node* panel = SceneService::AchivementMessage();
    if (panel) _achievementPanel = panel->GetHandle();
    return panel;
}

// ---- creation -----------------------------------------------------------------------------

void InGameController::Awake() {
    // The run camera (and the overlay camera below it) sees the lawn through a few degrees only;
    // how many depends on the screen's shape.
    if (Engine::Camera* camera = MainCamera()) {
        const float fieldOfView = RunFieldOfView(Engine::Camera::ScreenAspect());
        camera->fieldOfView = fieldOfView;
        // The loop stops at the first child that has a camera; further ones keep their own angle.
        for (const auto& child : camera->GetNode().Children()) {
            if (auto* overlay = child->GetComponent<Engine::Camera>()) {
                overlay->fieldOfView = fieldOfView;
                break;
            }
        }
    }
    // The query captures a handle instead of this, so a call after the controller is gone answers
    // false and touches no dead object.
    SpiderService::SetMowerCloseQuery([handle = GetHandle<InGameController>()] {
        InGameController* self = handle.Get();
        return self && self->MowerCloseToSpider();
    });
}

void InGameController::OnDestroy() {
    OnInGameScreenHidden();
    SpiderService::SetMowerCloseQuery(nullptr);
}

void InGameController::OnInGameScreenShown() {
    // Reset before the subscription test, so the checks in Update wait out their start delay again
    // on each showing.
    _updateTime = 0;
    if (_screenSubscribed) return;
    _screenSubscribed = true;
    if (Engine::Node* panel = AchievementPanel()) {
        if (auto* util = panel->GetComponent<UIAnimationUtil>()) {
            // The handle is kept so that hiding the screen unsubscribes from this same object
            // without looking up the panel again.
            _achievementAnimation = util->GetHandle<UIAnimationUtil>();
            util->uiAnimationUtilOnAnimationFinished.Subscribe(
                GameEventDelegate::Of<&InGameController::MilestoneAnimationFinishedHandler>(
                    this, "InGameController"));
        }
    }
    WebTutorialClosed::Notice().Subscribe(
        GameEventDelegate::Of<&InGameController::HandleWebTutorialonClosed>(this, "InGameController"));
}

void InGameController::OnInGameScreenHidden() {
    // The tutorial's texts and hand belong to the run: a run left from the pause menu takes them along.
    HideTutorialObjects();
    if (!_screenSubscribed) return;
    _screenSubscribed = false;
    if (UIAnimationUtil* util = _achievementAnimation.Get())
        util->uiAnimationUtilOnAnimationFinished.Unsubscribe(
            GameEventDelegate::Of<&InGameController::MilestoneAnimationFinishedHandler>(this,
                                                                                        "InGameController"));
    _achievementAnimation = nullptr;
    WebTutorialClosed::Notice().Unsubscribe(
        GameEventDelegate::Of<&InGameController::HandleWebTutorialonClosed>(this, "InGameController"));
}

// ---- the start of a run --------------------------------------------------------------------

void InGameController::StartGame() {
    // A start, push end, revive end or end screen still waiting from the last round would
    // otherwise fire in this one.
    StopRunSteps();
    _state = RunState::Starting;
    _announcing = false;
    _webTutorialPending = false;
    GameDataModel& data = Data();

    // 1-2: the tutorial runs once, on a record that has not completed it.
    _distanceMeter.Reset();
    // PauseGame may have left the time scale at 0.
    Engine::Time::SetTimeScale(1);
    data.tutorialWaitForCircleHit = false;
    if (PlayerDataService::Data().TutorialCompleted) {
        data.tutorialMode = false;
        data.tutorialActiveMode = false;
        if (Engine::Node* objects = SceneService::TutorialObjects()) objects->SetShown(false);
        HideTutorialVideo();
        if (Engine::Node* button = IngameMenuButton()) button->SetShown(true);
    } else {
        StartTutorial();
    }

    // 3-6: mower, pools, stats and the aiming volume.
    Mower* mower = CurrentMower();
    if (mower) mower->SetPosition(lawnMowerSpawnPosition);
    // This comes before InitSpawners: planning the grass drops its handles to shown stems without
    // returning them, so the pools must take their nodes back first.
    DynamicObjectsManager::ResetObjectPools();
    DynamicObjectsManager::RemoveInstantiatedObjects();
    // The stats are set before they are read: the aiming radius, the energy and the energy label
    // below all use them.
    SpiderService::SetSpiderStats();
    const SpiderStatsModel& stats = *SpiderService::SpiderStatsModel();
    MouseClickTriggering* aiming = Aiming();
    if (aiming) {
        aiming->SetRadius(stats.autoTarget);
        aiming->RemoveObjects();
        aiming->ResetMouseClickColliderPosition();
    }

    // 7-12: the spider, the lawn, the camera and the display.
    Spider* spider = CurrentSpider();
    if (!spider) Engine::Log::Warning("StartGame: there is no spider to play with");
    if (spider) {
        // Held still until the push: the body may have been falling since it was made.
        spider->SetKinematic();
        spider->SetPosition(spiderSpawnPosition);
    }
    // The camera's followed point and the model's position jump to the start too; otherwise both
    // would glide there from where the last round ended.
    cameraPositionWithoutOffset = spiderSpawnPosition;
    spiderModelPos = spiderSpawnPosition;
    // The spider already stands at its start here, as the ground cover is laid up to its position.
    InitSpawners();
    if (Engine::Camera* camera = MainCamera())
        camera->GetNode().SetWorldPosition({spiderSpawnPosition.x - mainCameraOffset.x,
                                            spiderSpawnPosition.y - mainCameraOffset.y, mainCameraOffset.z});
    if (spider) {
        spider->SetRotation(glm::quat(glm::radians(spiderDefaultRotation)));
        spider->ResetWebEndPositionToWebStartPosition();
        spider->InitializeMaximumSwingEnergy();
        spider->SetRemainingSwingEnergy(stats.maximumEnergy);
    }
    SetMaximumEnergyText();
    data.distanceMade = 0;
    data.fliesSnapped = 0;
    fellOnce = false;
    doRevive = false;
    catchedByMower = false;
    if (Engine::Text* label = Label(_distanceMade, "DistanceOMeter")) label->SetText(DistanceText(0));
    // Matches the text just written for distance 0, so UpdateDistance next writes the label at
    // 0.5.
    _distanceHalves = 0;
    if (spider) SetRemainingEnergyText(*spider);

    // 13-16: silence, count the run, and push off a moment later.
    if (spider) spider->StopSound("AudioFall");
    Audio().StopGlobalMusic("MenuMusic");
    ++data.roundsPlayed;
    // StopRunSteps may have cancelled the step that ends the previous push, so the force is
    // cleared here before the new round starts.
    StopSpiderInitialForce();
    _startStep = StartCoroutine(StartAfterDelay());
}

// Each kind of spawner is looked up on its own, so a missing one does not keep the others from
// being set up.
void InGameController::InitSpawners() {
    Engine::Node* spawners = SceneService::Spawners();
    if (!spawners) return;
    // The search also returns hidden strips; those that are not active are skipped and keep their
    // old state.
    for (SpawnerRoutine* strip : ComponentsBelow<SpawnerRoutine>(*spawners))
        if (strip->IsActive()) strip->ResetSpawner();
    if (Engine::Node* grass = Engine::FindNode(*spawners, "GrassSpawner")) {
        if (auto* routine = grass->GetComponent<GrasSpawnerRoutine>()) {
            routine->InitSpawner();
            routine->InitialUpdate();
        }
    }
    if (Engine::Node* flies = Engine::FindNode(*spawners, "FlySpawner")) {
        const Engine::Camera* camera = MainCamera();
        // This is an exact comparison of floats: a camera angle changed even slightly after Awake
        // no longer counts as narrow.
        const bool narrowView = camera && camera->fieldOfView == kRunFieldOfViewNarrow;
        for (FlySpawnerRoutine* routine : flies->GetComponents<FlySpawnerRoutine>()) {
            // The tutorial's first fly position is lent to the routine for InitSpawner alone and
            // then put back, so a later normal round starts from the configured one.
            const glm::vec2 saved = routine->firstFlyCoord;
            if (Data().tutorialMode) routine->firstFlyCoord = kTutorialFirstFly;
            // A narrow screen sees more height: the swarms spread higher.
            routine->heightOffset = narrowView ? kNarrowFlyHeightOffset : 0.0f;
            routine->InitSpawner();
            routine->firstFlyCoord = saved;
        }
    }
    if (Engine::Node* layers = Engine::FindNode(*spawners, "GrassLayerSpawner"))
        if (auto* routine = layers->GetComponent<GrassLayerSpawnerRoutine>()) routine->ResetSpawner();
}

Engine::Task InGameController::StartAfterDelay() {
    // While it waits here, the step can be stopped through _startStep, which EndGame does for a
    // round that ends before its push.
    co_await Engine::WaitSeconds(kStartDelaySeconds);
    DoTheRestToStartGame();
}

// The parameters are copied into the coroutine, so they stay valid after the caller has returned.
// The step must take no arguments.
Engine::Task InGameController::CallAfter(float seconds, void (InGameController::*step)()) {
    co_await Engine::WaitSeconds(seconds);
    (this->*step)();
}

void InGameController::DoTheRestToStartGame() {
    GameDataModel& data = Data();
    // Only a round still in Starting moves on to Playing; another state is left as it is.
    if (_state == RunState::Starting) _state = RunState::Playing;
    Spider* spider = CurrentSpider();
    // Ends the hold set in StartGame. It comes before the push because a kinematic body does not
    // react to forces.
    if (spider) spider->ResetKinematic();

    glm::vec3 push = kPushForce;
    float pushSeconds = kPushSeconds;
    if (data.tutorialMode) {
        push = kTutorialPushForce;
        pushSeconds = kTutorialPushSeconds;
        data.tutorialMode = true;
        data.tutorialActiveMode = false;
    }
    // The push is a constant force, so something has to end it: this step sets it back to zero
    // after pushSeconds.
    _pushStep = StartCoroutine(CallAfter(pushSeconds, &InGameController::StopSpiderInitialForce));
    if (spider) spider->SetAbsoluteForce(push);

    if (Mower* mower = CurrentMower()) {
        mower->ResetMowerStartDelayTimer();
        for (const char* sound : {"MowerAudio1", "MowerAudio2", "MowerAudio3"})
            Audio().PlayObjectSound(mower->GetNode(), sound);
    }
    if (Engine::Node* world = SceneService::InGameScene()) Audio().PlayObjectMusic(*world, "InGame_Music");
    // Set last, after the body is released and pushed: from here on Update, LateUpdate and Press
    // do their work.
    data.playMode = true;
}

void InGameController::StopSpiderInitialForce() {
    if (Spider* spider = CurrentSpider()) spider->SetAbsoluteForce(glm::vec3(0.0f));
}

void InGameController::StopRunSteps() {
    // The list holds pointers so that the members themselves are cleared, not copies of them.
    for (Engine::StepHandle* step : {&_startStep, &_pushStep, &_reviveStep, &_endScreenStep}) {
        StopCoroutine(*step);
        *step = Engine::StepHandle();
    }
}

// ---- every frame ----------------------------------------------------------------------------

void InGameController::Update() {
    GameDataModel& data = Data();
    // Time spent paused does not count towards the start delay below, because this return comes
    // before the timer.
    if (!data.playMode) return;
    Spider* spider = CurrentSpider();
    if (_updateTime <= kChecksStartDelay) {
        _updateTime += Engine::Time::DeltaTime();
    } else if (spider) {
        UpdateDistance(*spider);
        SetRemainingEnergyText(*spider);
        CheckScared(*spider);
        CheckFallingSound(*spider);
        CheckFall(*spider);
    }
    // playMode is read again because CheckFall may have ended the round earlier in this same call.
    if (data.playMode && data.tutorialMode) CheckTutoialStep();
}

void InGameController::UpdateDistance(Spider& spider) {
    GameDataModel& data = Data();
    // The meter updates distanceMade itself; a false result means there is nothing new to show.
    if (!_distanceMeter.Update(spider.GetPosition().x, bufferDistance, data.tutorialMode, data.distanceMade))
        return;
    // The whole-inch text can only change where the distance crosses a half inch: format (which
    // allocates) there, not on every frame the spider gains ground.
    const double halves = std::floor(static_cast<double>(data.distanceMade) * 2.0);
    // Distances of 3.1 and 3.4 both give 6 and stop here; 3.5 gives 7 and is written.
    if (halves == _distanceHalves) return;
    _distanceHalves = halves;
    if (Engine::Text* label = Label(_distanceMade, "DistanceOMeter"))
        label->SetText(DistanceText(data.distanceMade));
}

void InGameController::SetRemainingEnergyText(Spider& spider) {
    Engine::Text* label = Label(_energy, "SwingEnergyMeter");
    if (!label) return;
    // The bar is built into a string member that is reused from frame to frame, and the label is
    // touched only when the text differs.
    BuildEnergyBar(_energyStringBuilder, spider.GetRemainingSwingEnergy());
    if (label->text != _energyStringBuilder) label->SetText(_energyStringBuilder);
}

void InGameController::SetMaximumEnergyText() {
    Engine::Text* label = Label(_maximumEnergy, "MaximumSwingEnergyMeter");
    if (!label) return;
    // Uses the same buffer as SetRemainingEnergyText, so the text has to reach the label before
    // the other bar is built.
    BuildEnergyBar(_energyStringBuilder, SpiderService::SpiderStatsModel()->maximumEnergy);
    label->SetText(_energyStringBuilder);
}

bool InGameController::MowerCloseToSpider() const {
    Spider* spider = CurrentSpider();
    Mower* mower = CurrentMower();
    if (!spider || !mower) return false;
    // The difference is signed: with a trigger distance of 30, a spider at 100 and a mower at 80
    // are close, and so is a mower that has passed the spider.
    return spider->GetPosition().x - mower->GetPosition().x < scaredTriggerDistance;
}

void InGameController::CheckScared(Spider& spider) {
    if (!MowerCloseToSpider() || !(Engine::Time::GameTime() > nextScaredAudioTime)) return;
    // Past step 2 the tutorial shows its video in place of the scream. The return leaves
    // nextScaredAudioTime alone, so the next check can come here again while the mower is near.
    if (Data().tutorialMode && _tutorialStep > 2) {
        ShowTutorialVideo();
        return;
    }
    nextScaredAudioTime = Engine::Time::GameTime() + scaredAudioRepeatTime;
    spider.StopSpiderSounds();
    // The draw picks one of three sounds; a 2 plays AudioScared2.
    spider.PlaySound(Format("AudioScared{0}", {Engine::Random::Range(1, 3)}));
}

void InGameController::CheckFallingSound(Spider& spider) {
    // Below fallMinY the sound repeats after each fallAudioRepeatTime; whether the round ends is
    // decided separately in CheckFall, against fallDieY.
    if (!(spider.GetPosition().y < fallMinY) || !(Engine::Time::GameTime() > nextFallAudioTime)) return;
    nextFallAudioTime = Engine::Time::GameTime() + fallAudioRepeatTime;
    spider.StopSpiderSounds();
    spider.PlaySound("AudioFall");
}

void InGameController::CheckFall(Spider& spider) {
    // While doRevive is set the height is not tested, which gives a spider thrown back up time to
    // rise above the line again.
    if (!(spider.GetPosition().y < fallDieY) || doRevive) return;
    // With the revive available, the first fall takes the else branch and sets fellOnce; the
    // second fall then ends the round. Being caught by the mower rules the revive out even on a
    // first fall.
    if (catchedByMower || fellOnce || !SpiderService::DoRevive()) {
        EndGame();
        CheckForMilestone();
    } else {
        // The King spider is thrown back up once per run.
        spider.StopSpiderSounds();
        spider.PlaySound("AudioKingReturn");
        doRevive = true;
        // The handle is kept so that StartGame can cancel the wait if a new round begins first.
        _reviveStep = StartCoroutine(CallAfter(kReviveSeconds, &InGameController::StopRevive));
        if (Engine::RigidBody* body = spider.GetRigidBody()) body->SetVelocity(kReviveVelocity);
    }
    fellOnce = true;
}

// ---- presses --------------------------------------------------------------------------------

void InGameController::OnClick() {
    const auto& touches = Engine::Input::Touches();
    // With several fingers down only the first touch counts; without touches the mouse position is
    // used.
    Press(touches.empty() ? Engine::Input::MousePosition() : touches.front().position);
}

void InGameController::Press(glm::vec2 screenPoint) {
    // Presses outside a live run (the start's first 0.1 s, the announcements after its end) would
    // aim a web that nothing follows.
    if (!Data().playMode) return;
    // Tested before the rate limit, so a press the tutorial refuses does not delay the next one.
    if (!TutorialAcceptsPress(screenPoint)) return;

    const double now = Engine::Time::GameTime();
    // With a rate of 0.5, a press at 10.0 blocks others up to and including 10.5. Releases and
    // presses that hit nothing use up the interval too.
    if (!(now > webNextShoot)) return;
    webNextShoot = now + webShootRate;

    MouseClickTriggering* aiming = Aiming();
    if (!aiming) return;
    // While a web is attached or a fly is being scooped, a press means release, and no new web is
    // shot until the next press.
    if (aiming->GetWebConnectionCollider() || aiming->ScoopingFly()) {
        // Let go: the held anchor leaves the parked volume and the web drops it.
        aiming->ParkVolume();
        return;
    }
    glm::vec3 hit;
    if (!AimPoint(screenPoint, hit)) return;
    // The aiming volume is moved to the hit point before the web is shot at that same point.
    aiming->GetNode().SetWorldPosition(hit);
    aiming->ShootWeb(hit);
    if (Spider* spider = CurrentSpider()) spider->PlaySound("AudioWebShoot");
}

// Goes through Press, so the play mode, tutorial and rate rules hold here as well.
void InGameController::PressAtWorldPoint(const glm::vec3& worldPoint) {
    glm::vec2 screenPoint;
    if (ScreenPointOf(worldPoint, screenPoint)) Press(screenPoint);
}

bool InGameController::ScreenPointOf(const glm::vec3& worldPoint, glm::vec2& screenPoint) {
    Engine::Camera* camera = MainCamera();
    if (!camera) return false;
    const glm::vec3 seen = camera->WorldToScreenPoint(worldPoint);
    // A point level with or behind the camera has no usable screen position; screenPoint is then
    // left unchanged.
    if (seen.z <= 0) return false;
    screenPoint = glm::vec2(seen);
    return true;
}

bool InGameController::AimPoint(glm::vec2 screenPoint, glm::vec3& point) {
    Engine::Camera* camera = MainCamera();
    MouseClickTriggering* aiming = Aiming();
    if (!camera || !aiming) return false;
    const Engine::Ray ray = camera->ScreenPointToRay(screenPoint);
    // The plane faces along z and passes through the aiming volume, so the hit keeps the volume's
    // depth and a shot moves it in x and y alone. A ray that misses the plane gives no distance.
    const auto distance = Engine::RaycastPlane(ray, aiming->GetNode().WorldPosition(), glm::vec3(0, 0, 1));
    if (!distance) return false;
    point = ray.GetPoint(*distance);
    return true;
}

// ---- following the spider after physics ------------------------------------------------------

void InGameController::LateUpdate() {
    if (!Data().playMode) return;
    if (Spider* spider = CurrentSpider()) FollowSpider(*spider);
}

void InGameController::FollowSpider(Spider& spider) {
    const glm::vec3 body = spider.GetPosition();
    // The model closes a fixed share of the gap per call, which smooths the body's jumps: with a
    // share of 0.5, a gap of 4 shrinks to 2, then 1.
    spiderModelPos += (body - spiderModelPos) * kModelFollowShare;
    spider.PositionSpiderModel(spiderModelPos);
    spider.PositionFurCoordinate();

    Engine::Camera* camera = MainCamera();
    if (!camera) return;
    // The camera catches up faster the farther behind it is.
    const float share =
        std::clamp(glm::distance(cameraPositionWithoutOffset, body) * mainCameraFollowingFactor, 0.0f, 1.0f);
    // With a factor of 0.1, a gap of 3 gives a share of 0.3 and a move of 0.9, while a gap of 10
    // or more gives 1 and lands on the body. The upper limit keeps the camera from overshooting.
    cameraPositionWithoutOffset += (body - cameraPositionWithoutOffset) * share;
    Engine::Node& node = camera->GetNode();
    // Depth comes from the node itself, so the z set in StartGame is kept while x and y follow.
    glm::vec3 placed(cameraPositionWithoutOffset.x - mainCameraOffset.x,
                     cameraPositionWithoutOffset.y - mainCameraOffset.y, node.WorldPosition().z);

    if (!Data().tutorialMode) {
        Mower* mower = CurrentMower();
        // Without a mower the gap equals the start distance, which fails the test below, so
        // nothing shakes.
        const float gap = mower ? std::fabs(body.x - mower->GetPosition().x) : tremblingStartDistance;
        if (gap < tremblingStartDistance) {
            // Shaken for this frame only: the next one starts again from the followed point.
            const float angle = glm::radians(Engine::Random::Range(0.0f, 359.0f));
            const float span = tremblingStartDistance - tremblingStrongestDistance;
            // With trembling from 20 and strongest at 5, the span is 15: a gap of 12.5 gives 0.5,
            // and 5 or less gives 1. A span of 0 or less means full strength and avoids the
            // division.
            const float closeness = span > 0 ? std::min(1.0f, (tremblingStartDistance - gap) / span) : 1.0f;
            const float strength = closeness * kShakeStrength;
            // Sine and cosine of one random angle give a direction, so the shift has the length of
            // strength whichever way it points.
            placed += glm::vec3(std::sin(angle) * strength, std::cos(angle) * strength, 0.0f);
        }
    }
    node.SetWorldPosition(placed);
    // The tutorial's circle marks a world point: it moves with the camera in the same frame.
    if (Engine::Node* hand = _tutorialHand.Get(); hand && hand->IsShownInHierarchy())
        if (auto* circle = hand->GetComponentInChildren<TutorialCircleUtil>()) circle->Pin();
}

// ---- pause and end --------------------------------------------------------------------------

void InGameController::PauseGame() {
    // Kept for ResumeGame, which restores it while tutorialActiveMode is set and otherwise goes
    // back to 1.
    _timeScaleBeforePause = Engine::Time::TimeScale();
    Engine::Time::SetTimeScale(0);
    // Frames go on at time scale 0, so clearing playMode is what keeps Update, the camera and
    // presses from acting behind the menu.
    Data().playMode = false;
    if (_state == RunState::Playing || _state == RunState::Starting) _state = RunState::Paused;
}

void InGameController::ResumeGame() {
    // A tutorial frozen for the player's press stays frozen behind the menu.
    Engine::Time::SetTimeScale(Data().tutorialActiveMode ? _timeScaleBeforePause : 1.0f);
    Data().playMode = true;
    if (_state == RunState::Paused) _state = RunState::Playing;
}

void InGameController::OnIngameMenuButtonPressed() {
    Audio().PlaySound("ClickAudio1");
    PauseGame();
    SceneService::CallInGameMenu();
}

void InGameController::ShowInGameTutorial() {
    PauseGame();
    if (Engine::Node* button = IngameMenuButton()) button->SetShown(true);
}

// Takes the same two steps as a fatal fall in CheckFall. The milestone check comes second, when
// playMode is already off and the death is counted.
void InGameController::GameOver() {
    EndGame();
    CheckForMilestone();
}

void InGameController::EndGame() {
    // A run ended before it went live must not go live afterwards.
    StopCoroutine(_startStep);
    // The round may end while paused or slowed, and the time scale would otherwise stay that way
    // afterwards.
    Engine::Time::SetTimeScale(1);
    if (MouseClickTriggering* aiming = Aiming()) {
        aiming->RemoveObjects();
        aiming->ResetMouseClickColliderPosition();
    }
    if (Spider* spider = CurrentSpider()) {
        // The web and both forces are cleared before the body is made kinematic, so nothing from
        // this round pulls on the spider when the next start releases it.
        spider->ResetWebEndPositionToWebStartPosition();
        spider->SetAbsoluteForce(glm::vec3(0.0f));
        spider->SetRelativeForce(glm::vec3(0.0f));
        spider->SetKinematic();
    }
    if (Engine::Node* world = SceneService::InGameScene()) Audio().StopObjectMusic(*world, "InGame_Music");
    Audio().PlayGlobalMusic("MenuMusic");
    // These are the sounds DoTheRestToStartGame started; a sound added there needs its stop here.
    if (Mower* mower = CurrentMower())
        for (const char* sound : {"MowerAudio1", "MowerAudio2", "MowerAudio3"})
            Audio().StopObjectSound(mower->GetNode(), sound);
    GameDataModel& data = Data();
    data.playMode = false;
    // Each call adds a death, so this must run once per round. The count is saved at once and does
    // not depend on a later save.
    ++data.deaths;
    Engine::PreferenceStore& preferences = Engine::Platform::Preferences();
    preferences.SetInt(kDeathsKey, data.deaths);
    preferences.Save();
    _state = RunState::Ended;
}

// ---- content ----------------------------------------------------------------------------------

void InGameController::RemapReferences(const Engine::CloneMap& map) {
    Component::RemapReferences(map);
    // The steps' text panels are references inside records, which the generic remap does not see.
    for (TutorialObject& step : tutorialObjects) map.Remap(step.TextObject);
}

// The strings are the registered names and are independent of the C++ identifiers: renaming a
// member does not change its registered name.
void InGameController::Describe(Engine::TypeBuilder<InGameController>& t) {
    t.Field("spiderSpawnPosition", &InGameController::spiderSpawnPosition)
        .Field("spiderDefaultRotation", &InGameController::spiderDefaultRotation)
        .Field("lawnMowerSpawnPosition", &InGameController::lawnMowerSpawnPosition)
        .Field("mainCameraOffset", &InGameController::mainCameraOffset)
        .Field("mainCameraFollowingFactor", &InGameController::mainCameraFollowingFactor)
        .Field("webShootRate", &InGameController::webShootRate)
        .Field("fallMinY", &InGameController::fallMinY)
        .Field("fallAudioRepeatTime", &InGameController::fallAudioRepeatTime)
        .Field("fallDieY", &InGameController::fallDieY)
        .Field("bufferDistance", &InGameController::bufferDistance)
        .Field("tremblingStartDistance", &InGameController::tremblingStartDistance)
        .Field("tremblingStrongestDistance", &InGameController::tremblingStrongestDistance)
        .Field("scaredTriggerDistance", &InGameController::scaredTriggerDistance)
        .Field("scaredAudioRepeatTime", &InGameController::scaredAudioRepeatTime)
        .Field("tutorialFlyTemplate", &InGameController::tutorialFlyTemplate)
        .Field("tutorialFlyOffset", &InGameController::tutorialFlyOffset)
        .Field("maxTutorialSteps", &InGameController::maxTutorialSteps)
        .Field("tutorialObjects", &InGameController::tutorialObjects);
    // Methods registered by name can have users that a search for C++ calls does not turn up, so
    // check for those before removing or renaming one.
    t.Operation("StartGame", &InGameController::StartGame)
        .Operation("OnClick", &InGameController::OnClick)
        .Operation("PauseGame", &InGameController::PauseGame)
        .Operation("ResumeGame", &InGameController::ResumeGame)
        .Operation("OnIngameMenuButtonPressed", &InGameController::OnIngameMenuButtonPressed)
        .Operation("ShowInGameTutorial", &InGameController::ShowInGameTutorial)
        .Operation("GameOver", &InGameController::GameOver)
        .Operation("EndGame", &InGameController::EndGame)
        .Operation("SetCatchedByMower", &InGameController::SetCatchedByMower)
        .Operation("StopRevive", &InGameController::StopRevive)
        .Operation("StopSpiderInitialForce", &InGameController::StopSpiderInitialForce)
        .Operation("MilestoneAnimationFinishedHandler", &InGameController::MilestoneAnimationFinishedHandler)
        .Operation("HandleWebTutorialonClosed", &InGameController::HandleWebTutorialonClosed)
        .Operation("CloseTutorialVideo", &InGameController::CloseTutorialVideo);
}

}  // namespace Wispmarsh
