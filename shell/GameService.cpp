/*
 * Gives static access to the shared models through the service that most recently ran Awake. Awake
 * publishes the object and fills empty fields, OnDestroy withdraws it, and the accessors in
 * between read its fields. Callers receive raw pointers that don't keep a model alive.
 */
#include "shell/GameService.h"

namespace Wispmarsh {
namespace {

// Without a GameService every accessor still returns a usable, empty model; the tag keeps two
// accessors of the same type (LevelXp and Milestones) from sharing one fallback.
template <int Tag, class T>
T* OrEmpty(const std::shared_ptr<T>& held) {
    // The conditional in each accessor produces a temporary shared_ptr, so the returned pointer
    // outlives it only because the service still holds the model.
    if (held) return held.get();
    // Lives until the process ends: values written to it stay for later callers of that accessor
    // and aren't carried over to a service that appears afterwards.
    static T empty;
    return &empty;
}

}  // namespace

void GameService::Awake() {
    _singleton = this;
    if (!gameConfigModel) gameConfigModel = std::make_shared<Wispmarsh::GameConfigModel>();
    if (!gameDataModel) gameDataModel = std::make_shared<Wispmarsh::GameDataModel>();
    if (!levelXp) levelXp = std::make_shared<ValueListModel>();
    if (!milestones) milestones = std::make_shared<ValueListModel>();
    if (!worldLeaderboard) worldLeaderboard = std::make_shared<LeaderboardModel>();
    if (!coutryLeaderboard) coutryLeaderboard = std::make_shared<LeaderboardModel>();
    // Must follow the null check above. It zeroes the object in place, so anyone else holding this
    // record sees the zeros too.
    gameDataModel->Reset();
}

void GameService::OnDestroy() {
    // If a newer service has already taken over, destroying the older one must not withdraw it.
    if (_singleton == this) _singleton = nullptr;
}

Wispmarsh::GameConfigModel* GameService::GameConfigModel() {
    return OrEmpty<2>(_singleton ? _singleton->gameConfigModel : nullptr);
}
Wispmarsh::GameDataModel* GameService::GameDataModel() {
    return OrEmpty<3>(_singleton ? _singleton->gameDataModel : nullptr);
}
ValueListModel* GameService::LevelXp() {
    return OrEmpty<4>(_singleton ? _singleton->levelXp : nullptr);
}
ValueListModel* GameService::Milestones() {
    return OrEmpty<5>(_singleton ? _singleton->milestones : nullptr);
}
LeaderboardModel* GameService::WorldLeaderboard() {
    return OrEmpty<6>(_singleton ? _singleton->worldLeaderboard : nullptr);
}
LeaderboardModel* GameService::CountryLeaderboard() {
    return OrEmpty<7>(_singleton ? _singleton->coutryLeaderboard : nullptr);
}

void GameService::Describe(Engine::TypeBuilder<GameService>& t) {
    t.Field("gameConfigModel", &GameService::gameConfigModel)
        .Field("gameDataModel", &GameService::gameDataModel)
        .Field("levelXp", &GameService::levelXp)
        .Field("milestones", &GameService::milestones)
        .Field("worldLeaderboard", &GameService::worldLeaderboard)
        .Field("coutryLeaderboard", &GameService::coutryLeaderboard);
}

}  // namespace Wispmarsh
