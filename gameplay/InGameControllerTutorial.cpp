// The first run's tutorial, as the run controller drives it: scripted steps that freeze the game
// where the content says and show the hand and a text; guided steps in which SpiderAI spots the
// moment to catch a stem (the player must press the circle on it) and to let go (any press); and
// a closing video, after which the run goes on as free play.
//
// Even steps wait for a press on an interface element named "Circle", odd ones for any press; each
// accepted press moves one step on and then acts as a normal press.
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Time.h"
#include "engine/platform/VideoPlayer.h"
#include "engine/ui/Raycast.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/InGameController.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderAI.h"
#include "player/PlayerDataService.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

namespace {
constexpr glm::vec2 kTextBesideSpider{4.0f, 2.0f};
}  // namespace

Engine::Node* InGameController::TutorialHand() {
    return Lookup(_tutorialHand, SceneService::TutorialObjects(), "TutorialHand1");
}

Engine::Node* InGameController::TutorialHandHand() {
    return Lookup(_tutorialHandHand, TutorialHand(), "Hand");
}

Engine::Node* InGameController::TutorialText(int number) {
    static constexpr std::string_view kNames[] = {"TutorialText1", "TutorialText2", "TutorialText3",
                                                  "TutorialText4"};
    if (number < 1 || number > 4) return nullptr;
    const auto i = static_cast<std::size_t>(number - 1);
    return Lookup(_tutorialText[i], SceneService::TutorialObjects(), kNames[i]);
}

Engine::Node* InGameController::TutorialVideo() {
    return Lookup(_tutorialVideo, SceneService::InGameUIParent(), "TutorialVideo");
}

Engine::VideoPlayer* InGameController::TutorialVideoPlayer() {
    if (Engine::VideoPlayer* cached = _videoPlayer.Get()) return cached;
    Engine::Node* video = TutorialVideo();
    Engine::VideoPlayer* player = video ? video->GetComponentInChildren<Engine::VideoPlayer>(true) : nullptr;
    if (player) _videoPlayer = player->GetHandle<Engine::VideoPlayer>();
    return player;
}

void InGameController::StartTutorial() {
    GameDataModel& data = Data();
    data.tutorialMode = true;
    data.tutorialActiveMode = false;
    _tutorialStep = 0;
    SpiderAI::Init();
    if (Engine::Node* objects = SceneService::TutorialObjects()) objects->SetShown(true);
    HideTutorialObjects();
    HideTutorialVideo();
    // The menu button comes with the closing video (it would pause a frozen step otherwise).
    if (Engine::Node* button = IngameMenuButton()) button->SetShown(false);
    // Shown once: saved with the record's next save.
    PlayerDataService::Data().TutorialCompleted = true;
}

void InGameController::HideTutorialObjects() {
    HideTutorialTexts();
    if (Engine::Node* hand = TutorialHand()) hand->SetShown(false);
}

// The texts share one place on the screen: a step's text goes once the player has done it, before
// the next step's text comes.
void InGameController::HideTutorialTexts() {
    for (int i = 1; i <= 4; ++i)
        if (Engine::Node* text = TutorialText(i)) text->SetShown(false);
}

void InGameController::PlaceTutorialObject(Engine::Node* node, glm::vec2 position, bool showHandPart) {
    if (!node) return;
    const glm::vec3 now = node->WorldPosition();
    node->SetWorldPosition({position.x, position.y, now.z});
    node->SetShown(true);
    if (node == TutorialHand())
        if (Engine::Node* part = TutorialHandHand()) part->SetShown(showHandPart);
}

void InGameController::CheckTutoialStep() {
    Spider* spider = CurrentSpider();
    if (!spider) return;
    if (_tutorialStep < tutorialObjects.size()) {
        if (Engine::Time::TimeScale() == 0) return;
        const TutorialObject& step = tutorialObjects[_tutorialStep];
        if (step.Fires(spider->GetPosition())) RunScriptedStep(*spider, step);
        return;
    }
    RunGuidedStep(*spider);
}

void InGameController::RunScriptedStep(Spider& spider, const TutorialObject& step) {
    GameDataModel& data = Data();
    if (step.Hand) PlaceTutorialObject(TutorialHand(), step.HandPosition, true);
    if (Engine::Node* text = step.TextObject.Get()) PlaceTutorialObject(text, step.TextPosition, false);
    Engine::Time::SetTimeScale(0);
    data.tutorialActiveMode = true;
    if (_tutorialStep % 2 == 0) data.tutorialWaitForCircleHit = true;
    if (_tutorialStep == 2) {
        // The fly to catch: a free-standing one, pointed at by the hand.
        const glm::vec3 at = spider.GetPosition() + tutorialFlyOffset;
        if (!_tutorialFlyPrefab && !tutorialFlyTemplate.empty())
            _tutorialFlyPrefab = Engine::Content::LoadPrefab(tutorialFlyTemplate);
        if (_tutorialFlyPrefab)
            DynamicObjectsManager::CreateInstance(*_tutorialFlyPrefab, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        if (Engine::Node* hand = TutorialHand()) {
            const glm::vec3 now = hand->WorldPosition();
            hand->SetWorldPosition({at.x, at.y, now.z});
        }
    }
}

void InGameController::RunGuidedStep(Spider& spider) {
    GameDataModel& data = Data();
    const glm::vec3 position = spider.GetPosition();
    if (_tutorialStep % 2 == 1) {
        glm::vec3 stem;
        if (SpiderAI::CheckCatchAction(position, stem)) {
            Engine::Time::SetTimeScale(0);
            data.tutorialActiveMode = true;
            data.tutorialWaitForCircleHit = true;
            PlaceTutorialObject(TutorialHand(), glm::vec2(stem), false);
        }
    } else if (MouseClickTriggering* aiming = Aiming(); aiming && aiming->GetWebConnectionCollider()) {
        if (SpiderAI::CheckReleaseAction(position, spider.GetWebEndPosition())) {
            Engine::Time::SetTimeScale(0);
            if (_tutorialStep < maxTutorialSteps) {
                data.tutorialActiveMode = true;
                if (Engine::Node* text = TutorialText(2)) {
                    text->SetWorldPosition(
                        {position.x + kTextBesideSpider.x, position.y + kTextBesideSpider.y, 0.0f});
                    text->SetShown(true);
                }
            } else {
                ShowTutorialVideo();
            }
        }
    }
    SpiderAI::Update(position);
}

bool InGameController::TutorialAcceptsPress(glm::vec2 screenPoint) {
    GameDataModel& data = Data();
    if (data.tutorialMode && !data.tutorialActiveMode) return false;
    if (!data.tutorialActiveMode) return true;
    if (data.tutorialWaitForCircleHit) {
        bool hit = false;
        Engine::Scene* scene = GetScene();
        if (!scene) return false;
        for (Engine::Node* node : Engine::UIRaycastAll(*scene, screenPoint)) {
            if (node->Name() != "Circle") continue;
            data.tutorialActiveMode = false;
            data.tutorialWaitForCircleHit = false;
            if (Engine::Node* parent = node->Parent()) parent->SetShown(false);
            HideTutorialTexts();
            Engine::Time::SetTimeScale(1);
            ++_tutorialStep;
            hit = true;
        }
        return hit;
    }
    Engine::Time::SetTimeScale(1);
    ++_tutorialStep;
    data.tutorialActiveMode = false;
    HideTutorialTexts();
    return true;
}

void InGameController::ShowTutorialVideo() {
    if (Engine::Node* button = IngameMenuButton()) button->SetShown(true);
    if (_listeningToVideo) return;
    Engine::Node* video = TutorialVideo();
    Engine::VideoPlayer* player = TutorialVideoPlayer();
    if (!video || !player) {
        // Without its video the tutorial must still end, or the run would wait for ever.
        Engine::Log::Warning("The tutorial video is missing; the tutorial ends without it");
        EndTutorial();
        return;
    }
    _videoListener =
        player->loopPointReached.Add([handle = GetHandle<InGameController>()](Engine::VideoPlayer& p) {
            if (InGameController* self = handle.Get()) self->TutorialVideoPlayerEnded(p);
        });
    _listeningToVideo = true;
    video->SetShown(true);
}

void InGameController::HideTutorialVideo() {
    if (_listeningToVideo) {
        if (Engine::VideoPlayer* player = _videoPlayer.Get()) player->loopPointReached.Remove(_videoListener);
        _listeningToVideo = false;
    }
    if (Engine::Node* video = TutorialVideo()) video->SetShown(false);
}

void InGameController::TutorialVideoPlayerEnded(Engine::VideoPlayer&) {
    EndTutorial();
}

void InGameController::CloseTutorialVideo() {
    // The close control does what the clip's end does, but only while the video is up.
    if (_listeningToVideo) EndTutorial();
}

void InGameController::EndTutorial() {
    HideTutorialVideo();
    GameDataModel& data = Data();
    data.tutorialActiveMode = true;
    data.tutorialMode = false;
    if (Engine::Node* text = TutorialText(4)) {
        glm::vec3 at(kTextBesideSpider, 0.0f);
        if (Spider* spider = CurrentSpider()) at += glm::vec3(glm::vec2(spider->GetPosition()), 0.0f);
        text->SetWorldPosition(at);
        text->SetShown(true);
    }
}

}  // namespace Wispmarsh
