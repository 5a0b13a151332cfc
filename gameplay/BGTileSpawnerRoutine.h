// BGTileSpawnerRoutine: lays the background tiles end to end along x, cycling through four
// templates, so the backdrop keeps up with the spider.
//
//   bg->InitSpawner();          // spawnedStartBGTileCount tiles from spawnStartXCoordinate on
//   bg->SpawnBGTile(x);         // the next template of the cycle at x
//
// Every frame while the run is live (no tick), a tile is laid at mostRightBGTileXCoord when that
// is less than triggerDistance ahead of the spider (SpawnerTarget). Each tile is one
// TemplateBGTile1 x-scale wide. Tiles are instances of their own, not pooled. With
// recycleBehindDistance 0 they accumulate; above 0, a tile that far behind the spider is moved
// ahead instead of making a new one, and a new run that starts behind the laid tiles lays them
// again from spawnStartXCoordinate, so an endless run keeps a bounded set and allocates nothing
// once the set is complete.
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

class BGTileSpawnerRoutine : public Engine::Behaviour<BGTileSpawnerRoutine> {
public:
    // Settings.
    Engine::Handle<Engine::Node> parentObject;  // parent of new tiles; this node when not set
    std::string TemplateBGTile1;                // prefab paths
    std::string TemplateBGTile2;
    std::string TemplateBGTile3;
    std::string TemplateBGTile4;
    float triggerDistance = 100;
    float mostRightBGTileXCoord = 0;  // where the next tile goes
    float spawnStartXCoordinate = 0;
    float spawnYCoordinate = 0;
    float spawnZCoordinate = 0;
    int spawnedStartBGTileCount = 0;
    int spawnedBGTileCount = 0;  // tiles laid so far: picks the template of the next one
    float recycleBehindDistance = 0;

    void InitSpawner();
    void SpawnBGTile(float referenceXPosition);
    // One frame's check for the spider at spiderX.
    void Follow(float spiderX);
    // The tiles laid since the last InitSpawner, left to right (recycling only).
    std::size_t LaidCount() const { return _laid.size(); }

    void Awake() override;
    void Update() override;
    static void Describe(Engine::TypeBuilder<BGTileSpawnerRoutine>& t);

private:
    struct Tile {
        Engine::Handle<Engine::Node> node;
        int kind = 0;  // 0-3: TemplateBGTile1-4
    };
    Engine::Node* TakeReusable(int kind, float spiderX);

    std::array<std::shared_ptr<Engine::Node>, 4> _templates;
    std::vector<Tile> _laid;
    std::vector<Tile> _free;
    float _spiderX = 0;
};

}  // namespace Wispmarsh
