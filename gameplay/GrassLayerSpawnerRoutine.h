// GrassLayerSpawnerRoutine: lays the ground cover as strips end to end along x, each strip one of
// three kinds drawn at random, and gives strips far behind the spider back to the pool of their
// kind. Works like SpawnerRoutine; the pitch is always the first template's x scale.
//
//   layer->ResetSpawner();   // run start: a strip of kind 1 at the start coordinate, the row
//                            // laid up to the spider when SpawnerTarget is set
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class DynamicObjectsManager;

class GrassLayerSpawnerRoutine : public Engine::Behaviour<GrassLayerSpawnerRoutine> {
public:
    // Settings: the three kinds' prefab paths.
    std::string spawnerTemplate1;
    std::string spawnerTemplate2;
    std::string spawnerTemplate3;
    float triggerDistance = 50;
    float spawnStartXCoordinate = 0;
    float spawnYCoordinate = 0;
    float spawnZCoordinate = 0;

    // Run state: the pools of the kinds, the shown strips from left to right and their kinds (1-3).
    DynamicObjectsManager* objectPoolManager1 = nullptr;
    DynamicObjectsManager* objectPoolManager2 = nullptr;
    DynamicObjectsManager* objectPoolManager3 = nullptr;
    std::vector<Engine::Handle<Engine::Node>> objectPool;
    std::vector<int> objectTypePool;

    void ResetSpawner();
    void Tick(float spiderX);
    float Pitch() const;

    void Awake() override;
    void Update() override;
    static void Describe(Engine::TypeBuilder<GrassLayerSpawnerRoutine>& t);

private:
    DynamicObjectsManager* PoolOfKind(int kind);
    bool Lay(int kind, float x);

    std::array<std::shared_ptr<Engine::Node>, 3> _templates;
    float _updateTimer = 0;
};

}  // namespace Wispmarsh
