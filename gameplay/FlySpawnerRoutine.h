// FlySpawnerRoutine: scatters flies in swarms ahead of the spider and takes back those left far
// behind. Flies come from the pool named like the fly template.
//
//   flies->InitSpawner();          // run start: the first fly and the first swarm
//   // then, on the half-second tick while playing: a new swarm when the right-most fly is less
//   // than triggerDistance ahead, and flies more than 2 x triggerDistance behind go back
//
// A swarm fills the band from 2 x minFlySpawnRadius to spawnWindow right of its reference point,
// on a grid of cells of 1.5 to 2 x minFlySpawnRadius, one fly per cell, each jittered by up to one
// unit right and up. A swarm never holds more flies than its grid has cells.
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class DynamicObjectsManager;

class FlySpawnerRoutine : public Engine::Behaviour<FlySpawnerRoutine> {
public:
    // Settings.
    std::string flyTemplate;  // prefab path; the pool is the one named like its root node
    glm::vec2 firstFlyCoord{0.1f, 0.0f};
    float triggerDistance = 40;
    float spawnWindow = 60;
    float minFlySpawnRadius = 3;
    float maxHeight = 30;
    float maxDeptht = 5;
    float heightOffset = 0;
    float spawnZCoordinate = 0;
    float minXFlyRotation = 0, maxXFlyRotation = 0;
    float minYFlyRotation = 0, maxYFlyRotation = 0;
    float minZFlyRotation = 0, maxZFlyRotation = 0;
    int minFlyCount = 3;
    int maxFlyCount = 6;  // excluded

    // Run-time state.
    glm::vec2 mostRightFlyVector{0.0f};

    // The fly pool (looked up on first use, once the pools exist); nullptr when there is none.
    DynamicObjectsManager* ObjectPoolManager();

    void InitSpawner();
    void SpawnFly(const glm::vec2& referencePosition);

    void Update() override;

    static void Describe(Engine::TypeBuilder<FlySpawnerRoutine>& t);

private:
    Engine::Node* TakeFly();

    Engine::Handle<DynamicObjectsManager> _pool;
    bool _poolMissingReported = false;
    float _updateTimer = 0;
};

}  // namespace Wispmarsh
