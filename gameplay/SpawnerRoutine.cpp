/*
 * Keeps a row of pooled strips in objectPool, ordered by x, and shifts it along with the target by
 * releasing at the left end and appending at the right. ResetSpawner must seed the first strip
 * before Tick can do any work, since each new strip is placed from the x of the last one. Update
 * only decides when a tick is due.
 */
#include "gameplay/SpawnerRoutine.h"

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/SpawnerTarget.h"
#include "gameplay/SpawnerTick.h"
#include "gameplay/StripRow.h"
#include "shell/GameService.h"

namespace Wispmarsh {

void SpawnerRoutine::Awake() {
    if (!spawnerTemplate.empty()) _template = Engine::Content::LoadPrefab(spawnerTemplate);
    Pool();
    objectPool.reserve(StripRow::kReservedStrips);
    if (_template && Pitch() <= 0)
        Engine::Log::Error("SpawnerRoutine " + _template->Name() + ": the strip pitch must be above 0");
}

DynamicObjectsManager* SpawnerRoutine::Pool() {
    // A failed lookup is tried again on the next call, so a pool that appears after Awake is still
    // found.
    if (!objectPoolManager && _template)
        objectPoolManager = DynamicObjectsManager::GetObjectPoolManagerByName(_template->Name());
    return objectPoolManager;
}

float SpawnerRoutine::Pitch() const {
    if (offset != 0) return offset;
    return _template ? _template->LocalScale().x : 0.0f;
}

void SpawnerRoutine::ResetSpawner() {
    // Each run ticks from its own start, whatever the last one left on the timer (replays).
    _updateTimer = 0;
    objectPool.clear();
    if (DynamicObjectsManager* pool = Pool())
        if (Engine::Node* strip = pool->GetFormPool()) {
            strip->SetWorldPosition({spawnStartXCoordinate, spawnYCoordinate, spawnZCoordinate});
            objectPool.push_back(strip->GetHandle());
        }
    // The row reaches the spider at once: the first tick is up to half a second away, and the run
    // starts with the spider well past the first strip.
    if (const Engine::Node* target = SpawnerTarget::Get()) Tick(target->WorldPosition().x);
}

void SpawnerRoutine::Update() {
    if (!GameService::GameDataModel()->playMode) return;
    if (!SpawnerTickDue(_updateTimer, Engine::Time::DeltaTime())) return;
    if (const Engine::Node* target = SpawnerTarget::Get()) Tick(target->WorldPosition().x);
}

void SpawnerRoutine::Tick(float spiderX) {
    // Must come first: the loop below dereferences the last handle without a check.
    StripRow::DropDestroyed(objectPool);
    if (objectPool.empty()) {
        Engine::Log::Error("Spawner error: " + (_template ? _template->Name() : spawnerTemplate));
        return;
    }
    DynamicObjectsManager* pool = Pool();
    // Releasing before laying gives the pool its strips back before new ones are asked for. With
    // triggerDistance 50 and the spider at 400, the limit is x = 250.
    StripRow::ReleaseBehind(objectPool, spiderX - 3 * triggerDistance,
                            [pool](Engine::Node& strip, std::size_t) {
                                if (pool)
                                    pool->ReleaseToPool(strip);
                                else
                                    DynamicObjectsManager::Release(strip);
                            });
    const float pitch = Pitch();
    // A pitch of zero or less would never carry the row forward to the stopping point.
    if (!pool || pitch <= 0) return;
    // The cap bounds the cost of one tick; a row still too short is continued on the next one.
    for (int laid = 0; laid < StripRow::kMaxStripsPerTick; ++laid) {
        const float lastX = objectPool.back().Get()->WorldPosition().x;
        // With the spider at 100, triggerDistance 50, pitch 20 and the last strip at 120, strips
        // go down at 140 and 160, and then 160 >= 150 ends the loop.
        if (lastX >= spiderX + triggerDistance) break;
        Engine::Node* strip = pool->GetFormPool();
        if (!strip) break;
        strip->SetWorldPosition({lastX + pitch, spawnYCoordinate, spawnZCoordinate});
        objectPool.push_back(strip->GetHandle());
    }
}

void SpawnerRoutine::Describe(Engine::TypeBuilder<SpawnerRoutine>& t) {
    t.Field("spawnerTemplate", &SpawnerRoutine::spawnerTemplate)
        .Field("triggerDistance", &SpawnerRoutine::triggerDistance)
        .Field("spawnStartXCoordinate", &SpawnerRoutine::spawnStartXCoordinate)
        .Field("spawnYCoordinate", &SpawnerRoutine::spawnYCoordinate)
        .Field("spawnZCoordinate", &SpawnerRoutine::spawnZCoordinate)
        .Field("offset", &SpawnerRoutine::offset);
}

}  // namespace Wispmarsh
