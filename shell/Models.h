// The tuning assets and the shared per-launch run record (JSON assets under content/Config).
//
// Each asset is loaded once and shared: whoever holds the pointer reads and writes the same object.
// GameService hands out the central ones; other services hold further assets of these kinds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

// Shared with the server; defined with the player record and the leaderboard records.
namespace Vantorel::Wispmarsh::Common::Enums {
enum class SpiderType : std::int32_t;
}
namespace Vantorel::Wispmarsh::Common::DTOs {
struct PlayerData;
struct Leaderboard;
}  // namespace Vantorel::Wispmarsh::Common::DTOs

namespace Wispmarsh {

using SpiderType = Vantorel::Wispmarsh::Common::Enums::SpiderType;

// Registers every model record (and SpiderType, by name) with the content loader.
void RegisterModelTypes();

struct GameConfigModel {
    float webExpansionSpeed = 0;
    float swingEnergyDrainRatio = 1;
    float flySpawnQuantity = 1;
    int flyXpReward = 0;
    bool requestForStoreReview = false;
    float nextRewardVideoInSec = 0;
    int challengeSpiderUnlockValue = 0;
    int catchySpiderUnlockValue = 0;
    float friendlySpiderExtraFlies = 0;
    float challengeSpiderExtraRestoration = 0;
    int catchySpiderExtraCatchInPerc = 0;

    static void Describe(Engine::TypeBuilder<GameConfigModel>& t);
};

// The run record of this launch; every field starts at zero.
struct GameDataModel {
    bool playMode = false;
    bool tutorialMode = false;
    bool tutorialActiveMode = false;
    bool tutorialWaitForCircleHit = false;
    float distanceMade = 0;
    int fliesSnapped = 0;
    int roundsPlayed = 0;
    SpiderType unlockedSpider = static_cast<SpiderType>(0);
    bool rewardedVideoAdCompleted = false;
    int rewardedVideoAdReward = 0;
    int banner = 0;
    int leaderboardPosition = 0;
    int deaths = 0;

    void Reset() { *this = GameDataModel{}; }
    static void Describe(Engine::TypeBuilder<GameDataModel>& t);
};

// An ascending list of thresholds (level XP, milestone distances).
struct ValueListModel {
    std::vector<float> values;

    // The first index whose value is strictly greater than currentValue, else the count.
    int GetIndex(float currentValue) const;
    // The last entry (0 for an empty list).
    float GetMaxValue() const;
    static void Describe(Engine::TypeBuilder<ValueListModel>& t);
};

// A straight line over upgrade levels 0 .. maxLevel-1 (maxLevel > 1), continued beyond.
struct MinMaxValuesModel {
    float minValue = 0;
    float maxValue = 0;
    float maxLevel = 2;

    float GetValue(int currentLevel) const;
    static void Describe(Engine::TypeBuilder<MinMaxValuesModel>& t);
};

// The attribute values of the current run.
struct SpiderStatsModel {
    float autoTarget = 0;
    float swingPower = 0;
    float maximumEnergy = 0;
    float restorationRate = 0;
    float flyEnergyBoost = 0;
    static void Describe(Engine::TypeBuilder<SpiderStatsModel>& t);
};

struct VideoAdReward {
    int Xp = 0;
    int Reward = 0;
    static void Describe(Engine::TypeBuilder<VideoAdReward>& t);
};

// Ascending by Xp, at least one entry; the first entry is the floor.
struct VideoAdsRewardModel {
    std::vector<VideoAdReward> rewards;

    // The Reward of the highest threshold strictly below xp; the first entry's when none is (0 if empty).
    int GetReward(int xp) const;
    static void Describe(Engine::TypeBuilder<VideoAdsRewardModel>& t);
};

// Filled by the server connection; empty until the first answer.
struct LeaderboardModel {
    std::shared_ptr<Vantorel::Wispmarsh::Common::DTOs::Leaderboard> leaderboard;
    static void Describe(Engine::TypeBuilder<LeaderboardModel>&) {}
};

// The holder of the current player record, owned by the player record service.
struct PlayerDataModel {
    std::shared_ptr<Vantorel::Wispmarsh::Common::DTOs::PlayerData> playerData;
    static void Describe(Engine::TypeBuilder<PlayerDataModel>&) {}
};

// One accessory of the accessory table; its node's name is its translation key.
class AccessorieMasterData : public Engine::Behaviour<AccessorieMasterData> {
public:
    static constexpr std::size_t kAttributeCount = 5;
    // Levels added while worn: 0 maximum energy, 1 swing power, 2 fly energy boost,
    // 3 restoration rate, 4 auto target. Content with another count is cut or padded with zeros.
    std::vector<int> attributeBonus = std::vector<int>(kAttributeCount, 0);
    std::string menuModel;  // prefab path of the model worn by the spider; empty: nothing is attached
    std::string picture;    // image resource path

    int AttributeBonus(std::size_t index) const {
        return index < attributeBonus.size() && index < kAttributeCount ? attributeBonus[index] : 0;
    }
    void Awake() override;
    static void Describe(Engine::TypeBuilder<AccessorieMasterData>& t);
};

}  // namespace Wispmarsh
