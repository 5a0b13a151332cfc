/*
 * Scatters flies over random cells ahead of the spider and recycles those far behind. InitSpawner
 * has to run first in a run, because it resets the right-most position from which later swarms
 * start. While playMode is on, Update compares that position with the spider's and calls SpawnFly
 * again when the lead gets short, so swarms chain to the right. Flies come from one pool, found
 * through the template's root node name; without it no fly appears, but the rest of the code still
 * runs.
 */
#include "gameplay/FlySpawnerRoutine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Random.h"
#include "engine/scene/Halo.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/RunMeters.h"
#include "gameplay/SpawnerTarget.h"
#include "gameplay/SpawnerTick.h"
#include "gameplay/SpiderService.h"
#include "shell/GameService.h"

namespace Wispmarsh {

namespace {

// Grid columns or rows for an extent in cells, rounded half to even; nothing for a broken extent,
// and never more than a swarm could sensibly use.
int GridCount(float cellsAcross) {
    // This bounds a swarm's grid at 32 x 32 = 1024 cells. The negated test below also catches NaN,
    // which a plain cellsAcross <= 0 would let through. An extent of 10.5 cells gives 10 and one
    // of 0.5 gives 0, so a thin band can end up without cells.
    constexpr float kMaxCells = 32;
    if (!(cellsAcross > 0)) return 0;
    return RoundHalfToEven(std::min(cellsAcross, kMaxCells));
}

// A fly without this bone, or a bone without a Halo, is left as it is.
void SetGlow(Engine::Node& fly, bool on) {
    if (Engine::Node* bone = fly.FindPath("b_base/b_body"))
        if (auto* halo = bone->GetComponent<Engine::Halo>()) halo->enabled = on;
}

}  // namespace

void FlySpawnerRoutine::Describe(Engine::TypeBuilder<FlySpawnerRoutine>& t) {
    t.Field("flyTemplate", &FlySpawnerRoutine::flyTemplate)
        .Field("firstFlyCoord", &FlySpawnerRoutine::firstFlyCoord)
        .Field("triggerDistance", &FlySpawnerRoutine::triggerDistance)
        .Field("spawnWindow", &FlySpawnerRoutine::spawnWindow)
        .Field("minFlySpawnRadius", &FlySpawnerRoutine::minFlySpawnRadius)
        .Field("maxHeight", &FlySpawnerRoutine::maxHeight)
        .Field("maxDeptht", &FlySpawnerRoutine::maxDeptht)
        .Field("heightOffset", &FlySpawnerRoutine::heightOffset)
        .Field("spawnZCoordinate", &FlySpawnerRoutine::spawnZCoordinate)
        .Field("minXFlyRotation", &FlySpawnerRoutine::minXFlyRotation)
        .Field("maxXFlyRotation", &FlySpawnerRoutine::maxXFlyRotation)
        .Field("minYFlyRotation", &FlySpawnerRoutine::minYFlyRotation)
        .Field("maxYFlyRotation", &FlySpawnerRoutine::maxYFlyRotation)
        .Field("minZFlyRotation", &FlySpawnerRoutine::minZFlyRotation)
        .Field("maxZFlyRotation", &FlySpawnerRoutine::maxZFlyRotation)
        .Field("minFlyCount", &FlySpawnerRoutine::minFlyCount)
        .Field("maxFlyCount", &FlySpawnerRoutine::maxFlyCount);
    t.Operation("InitSpawner", &FlySpawnerRoutine::InitSpawner);
}

DynamicObjectsManager* FlySpawnerRoutine::ObjectPoolManager() {
    if (DynamicObjectsManager* pool = _pool.Get()) return pool;
    std::shared_ptr<Engine::Node> templ =
        flyTemplate.empty() ? nullptr : Engine::Content::LoadPrefab(flyTemplate);
    DynamicObjectsManager* pool =
        templ ? DynamicObjectsManager::GetObjectPoolManagerByName(templ->Name()) : nullptr;
    // The handle is tested again on each call, so a pool that has gone leads to a new lookup. A
    // failed lookup is also retried on the next call, but the warning is logged only once per
    // spawner.
    if (pool) {
        _pool = pool->GetHandle<DynamicObjectsManager>();
    } else if (!_poolMissingReported) {
        _poolMissingReported = true;
        Engine::Log::Warning(GetNode().Name() + ": no fly pool for \"" + flyTemplate + "\"");
    }
    return pool;
}

Engine::Node* FlySpawnerRoutine::TakeFly() {
    DynamicObjectsManager* pool = ObjectPoolManager();
    return pool ? pool->GetFormPool() : nullptr;
}

void FlySpawnerRoutine::InitSpawner() {
    // Each run ticks from its own start, whatever the last one left on the timer (replays).
    _updateTimer = 0;
    if (Engine::Node* fly = TakeFly())
        fly->SetWorldPosition({firstFlyCoord.x, firstFlyCoord.y, spawnZCoordinate});
    // This must be reset before the swarm is placed: SpawnFly only ever raises it, so a value left
    // from a longer run would hold back new swarms until the spider came near it.
    mostRightFlyVector = firstFlyCoord;
    SpawnFly(firstFlyCoord);
}

// Update passes mostRightFlyVector itself as the reference, and the placing loop changes that
// member. Everything needed from the reference is therefore read before the loop; reading it
// inside would shift the grid while it is being filled.
void FlySpawnerRoutine::SpawnFly(const glm::vec2& reference) {
    // Both ends of the integer range can be drawn, hence the - 1: with 3 and 6 the draw is 3, 4 or
    // 5.
    int drawn = Engine::Random::Range(minFlyCount, maxFlyCount - 1);
    int count = SpiderService::GetSwarmSize(drawn);
    float startX = reference.x + 2 * minFlySpawnRadius;
    // One cell size is drawn per swarm. With a radius of 3 it is at least 4.5, so even after a
    // jitter of up to 1 two neighbours in a row stay at least 3.5 apart.
    float cell = minFlySpawnRadius * Engine::Random::Range(1.5f, 2.0f);
    if (!(cell > 0)) {
        Engine::Log::Warning(GetNode().Name() + ": minFlySpawnRadius must be positive");
        return;
    }
    // With the default settings, a reference x of 0.1 and a cell of 5.25, the grid starts at 6.1
    // and has 54 / 5.25 = 10.3, so 10 columns, and 25 / 5.25 = 4.8, so 5 rows: 50 cells.
    int columns = GridCount((reference.x + spawnWindow - startX) / cell);
    int rows = GridCount((maxHeight + heightOffset - maxDeptht) / cell);

    // The cell search draws until it finds a free cell, so a swarm larger than its grid would
    // never end: it is cut to the grid (and a grid without cells places nothing).
    long long cells = static_cast<long long>(columns) * rows;
    if (count > cells) {
        Engine::Log::Warning(GetNode().Name() + ": a swarm of " + std::to_string(count) +
                             " flies needs more than the " + std::to_string(cells) + " cells of its grid");
        count = static_cast<int>(cells);
    }
    if (count <= 0) return;

    std::vector<bool> taken(static_cast<std::size_t>(cells), false);
    for (int placed = 0; placed < count; ++placed) {
        int column = 0, row = 0;
        std::size_t index = 0;
        // At least one cell is still free here, since fewer than count are taken and count is at
        // most cells. Cells are numbered column by column: with 5 rows, column 2 and row 3 give
        // index 13.
        do {
            column = Engine::Random::Range(0, columns - 1);
            row = Engine::Random::Range(0, rows - 1);
            index = static_cast<std::size_t>(column) * static_cast<std::size_t>(rows) +
                    static_cast<std::size_t>(row);
        } while (taken[index]);
        taken[index] = true;
        float rx = Engine::Random::Range(minXFlyRotation, maxXFlyRotation);
        float ry = Engine::Random::Range(minYFlyRotation, maxYFlyRotation);
        float rz = Engine::Random::Range(minZFlyRotation, maxZFlyRotation);
        float u = Engine::Random::Range(0.0f, 1.0f);
        float v = Engine::Random::Range(0.0f, 1.0f);
        Engine::Node* fly = TakeFly();
        // A pool with nothing to give ends the swarm early; the flies already placed stay and
        // count towards the right-most position.
        if (!fly) return;
        glm::vec3 position{startX + u + cell * static_cast<float>(column),
                           maxDeptht + v + cell * static_cast<float>(row), spawnZCoordinate};
        fly->SetWorldPosition(position);
        fly->SetWorldRotation(glm::quat(glm::radians(glm::vec3(rx, ry, rz))));
        SetGlow(*fly, true);
        if (position.x > mostRightFlyVector.x) mostRightFlyVector = {position.x, position.y};
    }
}

void FlySpawnerRoutine::Update() {
    if (!GameService::GameDataModel()->playMode) return;
    if (!SpawnerTickDue(_updateTimer, Engine::Time::DeltaTime())) return;
    Engine::Node* target = SpawnerTarget::Get();
    if (!target) return;
    float spiderX = target->WorldPosition().x;

    // With a trigger distance of 40, a right-most fly at 100 brings a new swarm once the spider
    // passes 60.
    if (mostRightFlyVector.x - spiderX < triggerDistance) SpawnFly(mostRightFlyVector);

    DynamicObjectsManager* pool = ObjectPoolManager();
    if (!pool) return;
    const auto& active = pool->ActiveInstances();
    // Releasing removes the entry, so walk from the back.
    for (std::size_t i = active.size(); i-- > 0;) {
        Engine::Node* fly = active[i].Get();
        // With the same distance, a fly at 10 is released once the spider is beyond 90.
        if (fly && fly->WorldPosition().x + 2 * triggerDistance < spiderX)
            DynamicObjectsManager::Release(*fly);
    }
}

}  // namespace Wispmarsh
