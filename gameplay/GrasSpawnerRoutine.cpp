/*
 * Keeps two grids of grass stems in front of the spider and reuses them in turn. Awake builds both
 * with the same dimensions, InitSpawner plans them end to end, and InitialUpdate gives them the
 * spider's position before the first tick. During play, Update passes the spider's x to Tick,
 * which moves the rear grid ahead when needed and then updates both. The grids hold their own pool
 * pointer, so a pool found late has to be passed on to them.
 */
#include "gameplay/GrasSpawnerRoutine.h"

#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/SpawnerTarget.h"
#include "gameplay/SpawnerTick.h"
#include "shell/GameService.h"

namespace Wispmarsh {

void GrasSpawnerRoutine::Awake() {
    _singleton = this;
    // This may still be null; the grids are built anyway and get their pool later through Pool().
    _pool = DynamicObjectsManager::GetObjectPoolManagerOfTemplate(grassTemplate);
    const GrassMatrix::Definition definition{.columns = matrixSizeX,
                                             .rows = matrixSizeY,
                                             .blockSizeX = blockSizeX,
                                             .blockSizeY = blockSizeY,
                                             .skip1Distance = skip1Distance,
                                             .skip2Distance = skip2Distance};
    _currentMatrix = std::make_shared<GrassMatrix>(definition, _pool);
    _nextMatrix = std::make_shared<GrassMatrix>(definition, _pool);
}

void GrasSpawnerRoutine::OnDestroy() {
    // If a second spawner has woken since, it now holds the singleton, and destroying the older
    // one must not clear it.
    if (_singleton == this) _singleton = nullptr;
}

DynamicObjectsManager* GrasSpawnerRoutine::Pool() {
    // The pool may be created after this spawner; it is looked up again until it is found.
    if (!_pool) {
        _pool = DynamicObjectsManager::GetObjectPoolManagerOfTemplate(grassTemplate);
        if (_pool && _currentMatrix) {
            _currentMatrix->SetPool(_pool);
            _nextMatrix->SetPool(_pool);
        }
    }
    return _pool;
}

// Only the left edge differs between calls. The other values are read from the settings each time,
// so a changed setting counts from the next planned grid.
GrassMatrix::Layout GrasSpawnerRoutine::MakeLayout(float minX) const {
    return {.minX = minX,
            .minY = maxDeptht,
            .minZ = spawnZMinCoordinate,
            .maxZ = spawnZMaxCoordinate,
            .minRotation = {minXGrassRotation, minYGrassRotation, minZGrassRotation},
            .maxRotation = {maxXGrassRotation, maxYGrassRotation, maxZGrassRotation},
            .radius = minGrassSpawnRadius,
            .tutorialGrassCoords = tutorialGrassCoords};
}

void GrasSpawnerRoutine::InitSpawner() {
    // Each run ticks from its own start, whatever the last one left on the timer (replays).
    _updateTimer = 0;
    if (!_currentMatrix) return;
    // A missing pool is logged but does not stop the planning, because Tick keeps looking for it.
    if (!Pool()) Engine::Log::Error("GrasSpawnerRoutine: no pool for " + grassTemplate);
    // Nothing is given back first, unlike in Tick, so the pools must have been reset already. The
    // order matters too: the second grid starts at the xHigh of the first, which has to be planned
    // by then.
    _currentMatrix->Init(MakeLayout(firstGrassCoord.x));
    _nextMatrix->Init(MakeLayout(_currentMatrix->xHigh));
}

// This ignores both playMode and the timer, so it works before the run is live. It never swaps the
// grids.
void GrasSpawnerRoutine::InitialUpdate() {
    const Engine::Node* target = SpawnerTarget::Get();
    if (!_currentMatrix || !target) return;
    const float x = target->WorldPosition().x;
    _currentMatrix->Update(x, checkWindowBackward, checkWindowForward);
    _nextMatrix->Update(x, checkWindowBackward, checkWindowForward);
}

void GrasSpawnerRoutine::Update() {
    // Checked before the timer, so time outside playMode does not bring the next tick closer.
    if (!GameService::GameDataModel()->playMode) return;
    if (!SpawnerTickDue(_updateTimer, Engine::Time::DeltaTime())) return;
    if (const Engine::Node* target = SpawnerTarget::Get()) Tick(target->WorldPosition().x);
}

void GrasSpawnerRoutine::Tick(float spiderX) {
    if (!_currentMatrix) return;
    // Called for its side effect: a pool found only now reaches both grids before they are
    // updated.
    Pool();
    // With a forward window of 60 and the next grid ending at 200, the swap comes once the spider
    // is past 140. At most one swap happens per tick.
    if (_nextMatrix->xHigh < spiderX + checkWindowForward) {
        std::swap(_currentMatrix, _nextMatrix);
        // The grid left behind gives its stems back before it is planned ahead, or they would
        // stay taken (and shown) until the next run.
        _nextMatrix->ReleaseShown();
        // After the swap _currentMatrix is the farther grid, so its end is where the recycled one
        // must begin.
        _nextMatrix->Init(MakeLayout(_currentMatrix->xHigh));
    }
    _currentMatrix->Update(spiderX, checkWindowBackward, checkWindowForward);
    _nextMatrix->Update(spiderX, checkWindowBackward, checkWindowForward);
}

void GrasSpawnerRoutine::Describe(Engine::TypeBuilder<GrasSpawnerRoutine>& t) {
    t.Field("grassTemplate", &GrasSpawnerRoutine::grassTemplate)
        .Field("firstGrassCoord", &GrasSpawnerRoutine::firstGrassCoord)
        .Field("tutorialGrassCoords", &GrasSpawnerRoutine::tutorialGrassCoords)
        .Field("minGrassSpawnRadius", &GrasSpawnerRoutine::minGrassSpawnRadius)
        .Field("maxDeptht", &GrasSpawnerRoutine::maxDeptht)
        .Field("spawnZMinCoordinate", &GrasSpawnerRoutine::spawnZMinCoordinate)
        .Field("spawnZMaxCoordinate", &GrasSpawnerRoutine::spawnZMaxCoordinate)
        .Field("minXGrassRotation", &GrasSpawnerRoutine::minXGrassRotation)
        .Field("maxXGrassRotation", &GrasSpawnerRoutine::maxXGrassRotation)
        .Field("minYGrassRotation", &GrasSpawnerRoutine::minYGrassRotation)
        .Field("maxYGrassRotation", &GrasSpawnerRoutine::maxYGrassRotation)
        .Field("minZGrassRotation", &GrasSpawnerRoutine::minZGrassRotation)
        .Field("maxZGrassRotation", &GrasSpawnerRoutine::maxZGrassRotation)
        .Field("checkWindowForward", &GrasSpawnerRoutine::checkWindowForward)
        .Field("checkWindowBackward", &GrasSpawnerRoutine::checkWindowBackward)
        .Field("matrixSizeX", &GrasSpawnerRoutine::matrixSizeX)
        .Field("matrixSizeY", &GrasSpawnerRoutine::matrixSizeY)
        .Field("blockSizeX", &GrasSpawnerRoutine::blockSizeX)
        .Field("blockSizeY", &GrasSpawnerRoutine::blockSizeY)
        .Field("skip1Distance", &GrasSpawnerRoutine::skip1Distance)
        .Field("skip2Distance", &GrasSpawnerRoutine::skip2Distance);
}

}  // namespace Wispmarsh
