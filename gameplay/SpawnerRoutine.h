// SpawnerRoutine: lays one kind of strip (a decorative ground layer) end to end along x, ahead of
// the spider, and gives strips far behind it back to their pool.
//
//   spawner->ResetSpawner();   // run start: a strip at the start coordinate, the row laid up to
//                              // the spider when SpawnerTarget is set
//
// While the run is live it works on the half-second tick, following SpawnerTarget: strips whose x
// is more than 3 x triggerDistance behind the spider go back, and new strips are laid, one pitch
// apart, until the last one is at least triggerDistance ahead. The pitch is `offset`, or the
// template's x scale when offset is 0. The strips come from the pool named like the template.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class DynamicObjectsManager;

class SpawnerRoutine : public Engine::Behaviour<SpawnerRoutine> {
public:
    // Settings.
    std::string spawnerTemplate;  // prefab path
    float triggerDistance = 50;
    float spawnStartXCoordinate = 0;
    float spawnYCoordinate = 0;
    float spawnZCoordinate = 0;
    float offset = 0;

    // Run state: the pool, and the shown strips from left to right.
    DynamicObjectsManager* objectPoolManager = nullptr;
    std::vector<Engine::Handle<Engine::Node>> objectPool;

    void ResetSpawner();
    // The work of one tick for the spider at spiderX.
    void Tick(float spiderX);
    // The distance between two strips; 0 when the template is unknown.
    float Pitch() const;

    void Awake() override;
    void Update() override;
    static void Describe(Engine::TypeBuilder<SpawnerRoutine>& t);

private:
    DynamicObjectsManager* Pool();

    std::shared_ptr<Engine::Node> _template;
    float _updateTimer = 0;
};

}  // namespace Wispmarsh
