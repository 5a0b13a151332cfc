// GameService: holds the central tuning assets and the run record and hands them out.
//
//   float ceiling = GameService::LevelXp()->GetMaxValue();
//   GameService::GameDataModel()->banner = 0;
//
// The assets are fields loaded with the boot scene (paths under Config/). A property whose asset is
// missing (no service yet, or a broken file) returns a shared empty instance, so callers never
// check for null; the broken file itself has already been logged by the loader.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "shell/Models.h"

namespace Wispmarsh {

class GameService : public Engine::Behaviour<GameService> {
public:
    std::shared_ptr<Wispmarsh::GameConfigModel> gameConfigModel;
    std::shared_ptr<Wispmarsh::GameDataModel> gameDataModel;
    std::shared_ptr<ValueListModel> levelXp;
    std::shared_ptr<ValueListModel> milestones;
    std::shared_ptr<LeaderboardModel> worldLeaderboard;
    std::shared_ptr<LeaderboardModel> coutryLeaderboard;

    static Wispmarsh::GameConfigModel* GameConfigModel();
    static Wispmarsh::GameDataModel* GameDataModel();
    static ValueListModel* LevelXp();
    static ValueListModel* Milestones();
    static LeaderboardModel* WorldLeaderboard();
    static LeaderboardModel* CountryLeaderboard();
    static GameService* Instance() { return _singleton; }

    // The run record starts zeroed at every launch, whatever its asset holds.
    void Awake() override;
    void OnDestroy() override;

    static void Describe(Engine::TypeBuilder<GameService>& t);

private:
    static inline GameService* _singleton = nullptr;
};

}  // namespace Wispmarsh
