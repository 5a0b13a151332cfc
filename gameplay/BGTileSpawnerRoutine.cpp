/*
 * Keeps a row of background tiles ahead of a moving x position. Awake loads the templates,
 * InitSpawner lays the opening row, and Update hands the target's x to Follow, which extends the
 * row through SpawnBGTile. Two values carry the progress between calls: mostRightBGTileXCoord, the
 * right edge of the row, and spawnedBGTileCount, which selects the next template. With recycling
 * on, SpawnBGTile first asks TakeReusable for an old tile and instantiates a new one only when
 * there is none.
 */
#include "gameplay/BGTileSpawnerRoutine.h"

#include <algorithm>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "gameplay/SpawnerTarget.h"
#include "shell/GameService.h"

namespace Wispmarsh {

namespace {
// Initial capacity, not a limit: a 65th entry still goes in, at the cost of a reallocation.
constexpr std::size_t kReservedTiles = 64;
// The first tiles of a run are laid one a frame anyway; a broken (zero-width) template must not
// turn a frame into an endless loop.
constexpr int kMaxStartTiles = 256;
}  // namespace

void BGTileSpawnerRoutine::Awake() {
    const std::array<const std::string*, 4> paths{&TemplateBGTile1, &TemplateBGTile2, &TemplateBGTile3,
                                                  &TemplateBGTile4};
    for (std::size_t k = 0; k < paths.size(); ++k) {
        // An empty path leaves its slot null; SpawnBGTile then places no new tile on that turn of
        // the cycle.
        if (paths[k]->empty())
            Engine::Log::Error("BGTileSpawnerRoutine on " + GetNode().Name() + ": TemplateBGTile" +
                               std::to_string(k + 1) + " is not set");
        else
            _templates[k] = Engine::Content::LoadPrefab(*paths[k]);
    }
    _laid.reserve(kReservedTiles);
    _free.reserve(kReservedTiles);
}

void BGTileSpawnerRoutine::InitSpawner() {
    // In _free a tile can be reused wherever it stands, while in _laid it must first be far enough
    // behind. The template cycle is not restarted here.
    if (recycleBehindDistance > 0) {
        for (Tile& tile : _laid) _free.push_back(std::move(tile));
        _laid.clear();
    }
    mostRightBGTileXCoord = spawnStartXCoordinate;
    const int count = std::clamp(spawnedStartBGTileCount, 0, kMaxStartTiles);
    for (int i = 0; i < count; ++i) SpawnBGTile(mostRightBGTileXCoord);
}

Engine::Node* BGTileSpawnerRoutine::TakeReusable(int kind, float spiderX) {
    if (recycleBehindDistance <= 0) return nullptr;
    for (std::size_t i = 0; i < _free.size(); ++i)
        if (_free[i].kind == kind)
            if (Engine::Node* node = _free[i].node.Get()) {
                _free.erase(_free.begin() + static_cast<std::ptrdiff_t>(i));
                return node;
            }
    // Laid tiles are in x order: only the leading ones can be far enough behind.
    for (std::size_t i = 0; i < _laid.size(); ++i) {
        Engine::Node* node = _laid[i].node.Get();
        if (!node) continue;
        // With recycleBehindDistance 50 and the spider at 200, a tile at 140 may be taken (190 <
        // 200), while one at 150 ends the search.
        if (node->WorldPosition().x + recycleBehindDistance >= spiderX) break;
        if (_laid[i].kind == kind) {
            _laid.erase(_laid.begin() + static_cast<std::ptrdiff_t>(i));
            return node;
        }
    }
    return nullptr;
}

void BGTileSpawnerRoutine::SpawnBGTile(float referenceXPosition) {
    // The second modulo keeps the index in 0-3 even for a negative count: 5 gives 1, and -1 gives
    // 3.
    const int kind = ((spawnedBGTileCount % 4) + 4) % 4;
    const auto& templ = _templates[static_cast<std::size_t>(kind)];
    Engine::Node* tile = TakeReusable(kind, _spiderX);
    if (!tile && templ) {
        Engine::Node* parent = parentObject.Get() ? parentObject.Get() : &GetNode();
        if (Engine::Scene* scene = parent->GetScene()) tile = &scene->Instantiate(*templ, parent);
    }
    if (tile) {
        tile->SetWorldPosition({referenceXPosition, spawnYCoordinate, spawnZCoordinate});
        tile->SetWorldRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        // Appending keeps _laid in x order only while tiles are laid left to right; TakeReusable
        // and Follow rely on that order.
        if (recycleBehindDistance > 0) _laid.push_back({tile->GetHandle(), kind});
    }
    // The cycle moves on even when a template is missing, so the others keep their places.
    mostRightBGTileXCoord = referenceXPosition + (_templates[0] ? _templates[0]->LocalScale().x : 0.0f);
    ++spawnedBGTileCount;
}

void BGTileSpawnerRoutine::Follow(float spiderX) {
    // Stored first, because the spawning below measures reuse against it.
    _spiderX = spiderX;
    if (recycleBehindDistance > 0) {
        // Dropping dead handles first is what lets the next check dereference the front tile
        // without a null test.
        std::erase_if(_laid, [](const Tile& t) { return t.node.Get() == nullptr; });
        // A new run started behind the tiles laid in the last one.
        if (!_laid.empty() && spiderX + triggerDistance < _laid.front().node.Get()->WorldPosition().x)
            InitSpawner();
    }
    // At most one tile per call here: with triggerDistance 100, the edge at 250 and the spider at
    // 160, 90 < 100 lays one.
    if (mostRightBGTileXCoord - spiderX < triggerDistance) SpawnBGTile(mostRightBGTileXCoord);
}

void BGTileSpawnerRoutine::Update() {
    if (!GameService::GameDataModel()->playMode) return;
    if (const Engine::Node* target = SpawnerTarget::Get()) Follow(target->WorldPosition().x);
}

void BGTileSpawnerRoutine::Describe(Engine::TypeBuilder<BGTileSpawnerRoutine>& t) {
    t.Field("parentObject", &BGTileSpawnerRoutine::parentObject)
        .Field("TemplateBGTile1", &BGTileSpawnerRoutine::TemplateBGTile1)
        .Field("TemplateBGTile2", &BGTileSpawnerRoutine::TemplateBGTile2)
        .Field("TemplateBGTile3", &BGTileSpawnerRoutine::TemplateBGTile3)
        .Field("TemplateBGTile4", &BGTileSpawnerRoutine::TemplateBGTile4)
        .Field("triggerDistance", &BGTileSpawnerRoutine::triggerDistance)
        .Field("mostRightBGTileXCoord", &BGTileSpawnerRoutine::mostRightBGTileXCoord)
        .Field("spawnStartXCoordinate", &BGTileSpawnerRoutine::spawnStartXCoordinate)
        .Field("spawnYCoordinate", &BGTileSpawnerRoutine::spawnYCoordinate)
        .Field("spawnZCoordinate", &BGTileSpawnerRoutine::spawnZCoordinate)
        .Field("spawnedStartBGTileCount", &BGTileSpawnerRoutine::spawnedStartBGTileCount)
        .Field("spawnedBGTileCount", &BGTileSpawnerRoutine::spawnedBGTileCount)
        .Field("recycleBehindDistance", &BGTileSpawnerRoutine::recycleBehindDistance);
}

}  // namespace Wispmarsh
