/*
 * Takes a snapshot of the live run by reading the spider, web, mower and spawner objects into
 * plain fields, then keeps only the stems and flies whose positions project onto the screen. Look
 * has to come first in each frame, because it sets the camera and screen size that OnScreen and
 * ToScreen work with.
 */
#include "gameplay/autoplay/RunView.h"

#include "engine/core/Lookup.h"
#include "engine/core/Time.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Screen.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/FlySpawnerRoutine.h"
#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/InGameController.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/Mower.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

namespace {

template <class Add>
void ShownInstances(const DynamicObjectsManager* pool, Add&& add) {
    // A null pool adds nothing. Handles whose node is gone and nodes hidden by themselves or a
    // parent are skipped.
    if (!pool) return;
    for (const auto& handle : pool->ActiveInstances())
        if (const Engine::Node* node = handle.Get(); node && node->IsShownInHierarchy())
            add(node->WorldPosition());
}

}  // namespace

bool RunView::Look(InGameController& controller) {
    stems.clear();
    flies.clear();
    Spider* body = Spider::Current();
    MouseClickTriggering* web = MouseClickTriggering::GetInstance();
    _camera = controller.MainCamera();
    // On this early return both lists are already empty, but the time, spider and energy fields
    // still hold the values of the last successful look.
    if (!body || !web || !_camera || !GameService::GameDataModel()->playMode) return false;
    // Must be set before the lists are filled below, since OnScreen compares against it.
    _screen = {static_cast<float>(Engine::Screen::Width()), static_cast<float>(Engine::Screen::Height())};

    time = Engine::Time::GameTime();
    frameTime = Engine::Time::DeltaTime();
    spider = body->GetPosition();
    energy = body->GetRemainingSwingEnergy();
    maximumEnergy = SpiderService::SpiderStatsModel()->maximumEnergy;
    pressInterval = controller.webShootRate;
    const Engine::Collider* anchorCollider = web->GetWebConnectionCollider();
    webHoldsStem = anchorCollider != nullptr;
    anchor = anchorCollider ? anchorCollider->GetNode().WorldPosition() : glm::vec3(0.0f);
    webShooting = web->ShootingWeb();
    pullingFly = web->ScoopingFly();
    // The cast yields null when there is no mower of this type, and mowerX then keeps its previous
    // value.
    if (auto* mower = dynamic_cast<Mower*>(SceneService::Mower())) mowerX = mower->GetPosition().x;

    auto onScreen = [this](std::vector<glm::vec3>& into) {
        return [this, &into](const glm::vec3& p) {
            if (OnScreen(p)) into.push_back(p);
        };
    };
    if (GrasSpawnerRoutine* grass = GrasSpawnerRoutine::GetInstance())
        ShownInstances(grass->Pool(), onScreen(stems));
    // The scene is searched only while the handle is empty, so a spawner found once is reused
    // until its handle stops resolving.
    if (!_flySpawner.Get())
        if (Engine::Node* spawners = SceneService::Spawners())
            if (auto* found = Engine::FindComponent<FlySpawnerRoutine>(*spawners, false))
                _flySpawner = found->GetHandle<FlySpawnerRoutine>();
    if (FlySpawnerRoutine* swarms = _flySpawner.Get())
        ShownInstances(swarms->ObjectPoolManager(), onScreen(flies));
    return true;
}

bool RunView::OnScreen(const glm::vec3& world) const {
    if (!_camera) return false;
    const glm::vec3 s = _camera->WorldToScreenPoint(world);
    // A point behind the camera can still project to x and y within the screen, so the depth is
    // tested too. Points exactly on an edge count as visible.
    return s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= _screen.x && s.y <= _screen.y;
}

glm::vec2 RunView::ToScreen(const glm::vec3& world) const {
    return _camera ? glm::vec2(_camera->WorldToScreenPoint(world)) : glm::vec2(0.0f);
}

}  // namespace Wispmarsh
