/*
 * Lays a continuous row of ground strips of three random kinds under and ahead of the spider.
 * ResetSpawner starts the row with one strip, and Tick, run at once and then from Update during
 * play, drops lost strips, releases those far behind and extends the front. Two lists run in
 * parallel, strip handles in one and their kinds in the other, ordered from left to right. An
 * entry added to or removed from one must be matched in the other, or strips would go back to the
 * wrong pool.
 */
#include "gameplay/GrassLayerSpawnerRoutine.h"

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Random.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/SpawnerTarget.h"
#include "gameplay/SpawnerTick.h"
#include "gameplay/StripRow.h"
#include "shell/GameService.h"

namespace Wispmarsh {

void GrassLayerSpawnerRoutine::Awake() {
    const std::array<const std::string*, 3> paths{&spawnerTemplate1, &spawnerTemplate2, &spawnerTemplate3};
    // Kinds count from 1 and array entries from 0, so spawnerTemplate1 is kind 1 in _templates[0].
    // An unset path is logged and leaves its entry null.
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (paths[k]->empty())
            Engine::Log::Error("GrassLayerSpawnerRoutine on " + GetNode().Name() + ": spawnerTemplate" +
                               std::to_string(k + 1) + " is not set");
        else
            _templates[k] = Engine::Content::LoadPrefab(*paths[k]);
        // The result is not needed here; the call fills the slot early if the pool exists, and
        // later calls try again if it does not.
        PoolOfKind(static_cast<int>(k) + 1);
    }
    objectPool.reserve(StripRow::kReservedStrips);
    objectTypePool.reserve(StripRow::kReservedStrips);
    if (_templates[0] && Pitch() <= 0)
        Engine::Log::Error("GrassLayerSpawnerRoutine " + _templates[0]->Name() +
                           ": the strip pitch must be above 0");
}

// Returns nullptr for a kind outside 1 to 3, for an unset template and for a pool not found yet.
DynamicObjectsManager* GrassLayerSpawnerRoutine::PoolOfKind(int kind) {
    DynamicObjectsManager** slot = kind == 1   ? &objectPoolManager1
                                   : kind == 2 ? &objectPoolManager2
                                   : kind == 3 ? &objectPoolManager3
                                               : nullptr;
    if (!slot) return nullptr;
    const auto& templ = _templates[static_cast<std::size_t>(kind - 1)];
    if (!*slot && templ) *slot = DynamicObjectsManager::GetObjectPoolManagerByName(templ->Name());
    return *slot;
}

// The first template's x scale sets the spacing for all three kinds, so strips of another width
// would overlap or leave gaps.
float GrassLayerSpawnerRoutine::Pitch() const {
    return _templates[0] ? _templates[0]->LocalScale().x : 0.0f;
}

// On failure both lists stay unchanged, which lets the caller simply stop and try again on a later
// tick.
bool GrassLayerSpawnerRoutine::Lay(int kind, float x) {
    DynamicObjectsManager* pool = PoolOfKind(kind);
    Engine::Node* strip = pool ? pool->GetFormPool() : nullptr;
    if (!strip) return false;
    strip->SetWorldPosition({x, spawnYCoordinate, spawnZCoordinate});
    objectPool.push_back(strip->GetHandle());
    objectTypePool.push_back(kind);
    return true;
}

void GrassLayerSpawnerRoutine::ResetSpawner() {
    // Each run ticks from its own start, whatever the last one left on the timer (replays).
    _updateTimer = 0;
    // This forgets the strips without releasing them.
    objectPool.clear();
    objectTypePool.clear();
    // Tick measures from the last strip, so the row needs this first one before it can grow.
    Lay(1, spawnStartXCoordinate);
    // The row reaches the spider at once: the first tick is up to half a second away, and the run
    // starts with the spider well past the first strip.
    if (const Engine::Node* target = SpawnerTarget::Get()) Tick(target->WorldPosition().x);
}

void GrassLayerSpawnerRoutine::Update() {
    if (!GameService::GameDataModel()->playMode) return;
    if (!SpawnerTickDue(_updateTimer, Engine::Time::DeltaTime())) return;
    if (const Engine::Node* target = SpawnerTarget::Get()) Tick(target->WorldPosition().x);
}

void GrassLayerSpawnerRoutine::Tick(float spiderX) {
    // Strips destroyed by someone else are forgotten together with their kinds.
    for (std::size_t i = objectPool.size(); i-- > 0;)
        if (!objectPool[i].Get()) {
            objectPool.erase(objectPool.begin() + static_cast<std::ptrdiff_t>(i));
            objectTypePool.erase(objectTypePool.begin() + static_cast<std::ptrdiff_t>(i));
        }
    // Without a strip there is no position to continue from, so the row stays empty until
    // ResetSpawner runs again.
    if (objectPool.empty()) {
        Engine::Log::Error("Error");
        return;
    }
    const std::size_t released = StripRow::ReleaseBehind(
        objectPool, spiderX - 3 * triggerDistance, [this](Engine::Node& strip, std::size_t i) {
            if (DynamicObjectsManager* pool = PoolOfKind(objectTypePool[i]))
                pool->ReleaseToPool(strip);
            else
                DynamicObjectsManager::Release(strip);
        });
    // The kinds are erased only now because the callback above still reads them by index during
    // the release.
    objectTypePool.erase(objectTypePool.begin(),
                         objectTypePool.begin() + static_cast<std::ptrdiff_t>(released));

    const float pitch = Pitch();
    // A pitch of 0 or less would never move the row forward.
    if (pitch <= 0) return;
    // The cap limits the work of one tick; a row still too short is continued on the next one.
    for (int laid = 0; laid < StripRow::kMaxStripsPerTick; ++laid) {
        const float lastX = objectPool.back().Get()->WorldPosition().x;
        // With a pitch of 10, a trigger distance of 40, the spider at 100 and the last strip at
        // 125, strips are laid at 135 and 145, and then 145 >= 140 ends the loop.
        if (lastX >= spiderX + triggerDistance) break;
        if (!Lay(Engine::Random::Range(1, 3), lastX + pitch)) break;
    }
}

void GrassLayerSpawnerRoutine::Describe(Engine::TypeBuilder<GrassLayerSpawnerRoutine>& t) {
    t.Field("spawnerTemplate1", &GrassLayerSpawnerRoutine::spawnerTemplate1)
        .Field("spawnerTemplate2", &GrassLayerSpawnerRoutine::spawnerTemplate2)
        .Field("spawnerTemplate3", &GrassLayerSpawnerRoutine::spawnerTemplate3)
        .Field("triggerDistance", &GrassLayerSpawnerRoutine::triggerDistance)
        .Field("spawnStartXCoordinate", &GrassLayerSpawnerRoutine::spawnStartXCoordinate)
        .Field("spawnYCoordinate", &GrassLayerSpawnerRoutine::spawnYCoordinate)
        .Field("spawnZCoordinate", &GrassLayerSpawnerRoutine::spawnZCoordinate);
}

}  // namespace Wispmarsh
