// GrasSpawnerRoutine: lays the swing stems ahead of the spider on two grids, the current one and
// the next one, recycled leapfrog-fashion: when the spider's forward window passes the end of the
// next grid, the grids swap and the one left behind is planned afresh beyond the other.
//
//   GrasSpawnerRoutine* grass = GrasSpawnerRoutine::GetInstance();
//   grass->InitSpawner();      // run start, after the pools were reset
//   grass->InitialUpdate();    // shows the stems around the spider's start
//
// While the run is live it works on the half-second tick, following SpawnerTarget. The stems
// come from the pool named like `grassTemplate` (a prefab path). One instance at a time.
#pragma once

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "gameplay/GrassMatrix.h"

namespace Wispmarsh {

class DynamicObjectsManager;

class GrasSpawnerRoutine : public Engine::Behaviour<GrasSpawnerRoutine> {
public:
    // Settings.
    std::string grassTemplate;
    glm::vec2 firstGrassCoord{0.0f};  // x: where the first grid starts
    std::vector<glm::vec3> tutorialGrassCoords;
    float minGrassSpawnRadius = 5;  // cell size
    float maxDeptht = 0;            // y of the grids' row 0
    float spawnZMinCoordinate = 0;
    float spawnZMaxCoordinate = 0;
    float minXGrassRotation = 0;
    float maxXGrassRotation = 0;
    float minYGrassRotation = 0;
    float maxYGrassRotation = 0;
    float minZGrassRotation = 0;
    float maxZGrassRotation = 0;
    float checkWindowForward = 60;
    float checkWindowBackward = 30;
    int matrixSizeX = 20;
    int matrixSizeY = 10;
    int blockSizeX = 5;
    int blockSizeY = 5;
    int skip1Distance = 0;
    int skip2Distance = 0;

    static GrasSpawnerRoutine* GetInstance() { return _singleton; }

    void InitSpawner();
    void InitialUpdate();
    GrassMatrix* CurrentMatrix() const { return _currentMatrix.get(); }
    GrassMatrix* NextMatrix() const { return _nextMatrix.get(); }
    DynamicObjectsManager* Pool();

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    static void Describe(Engine::TypeBuilder<GrasSpawnerRoutine>& t);

    // The work of one tick: swap the grids when the window passes the next one, then update both
    // for the spider's x.
    void Tick(float spiderX);

private:
    GrassMatrix::Layout MakeLayout(float minX) const;

    static inline GrasSpawnerRoutine* _singleton = nullptr;
    float _updateTimer = 0;
    DynamicObjectsManager* _pool = nullptr;
    std::shared_ptr<GrassMatrix> _currentMatrix;  // made fresh by every copy's Awake
    std::shared_ptr<GrassMatrix> _nextMatrix;
};

}  // namespace Wispmarsh
