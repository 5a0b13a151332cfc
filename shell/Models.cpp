/*
 * Names the fields of the tuning and run records for the type registry and holds the lookups that
 * turn a distance, level or XP amount into a result. The list lookups rely on ascending entries
 * but neither sort nor check them, so wrongly ordered content gives wrong answers without an
 * error. RegisterModelTypes covers the types declared in the header, including two whose Describe
 * lists no fields.
 */
#include "shell/Models.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"

namespace Wispmarsh {

void GameConfigModel::Describe(Engine::TypeBuilder<GameConfigModel>& t) {
    t.Field("webExpansionSpeed", &GameConfigModel::webExpansionSpeed)
        .Field("swingEnergyDrainRatio", &GameConfigModel::swingEnergyDrainRatio)
        .Field("flySpawnQuantity", &GameConfigModel::flySpawnQuantity)
        .Field("flyXpReward", &GameConfigModel::flyXpReward)
        .Field("requestForStoreReview", &GameConfigModel::requestForStoreReview)
        .Field("nextRewardVideoInSec", &GameConfigModel::nextRewardVideoInSec)
        .Field("challengeSpiderUnlockValue", &GameConfigModel::challengeSpiderUnlockValue)
        .Field("catchySpiderUnlockValue", &GameConfigModel::catchySpiderUnlockValue)
        .Field("friendlySpiderExtraFlies", &GameConfigModel::friendlySpiderExtraFlies)
        .Field("challengeSpiderExtraRestoration", &GameConfigModel::challengeSpiderExtraRestoration)
        .Field("catchySpiderExtraCatchInPerc", &GameConfigModel::catchySpiderExtraCatchInPerc);
}

void GameDataModel::Describe(Engine::TypeBuilder<GameDataModel>& t) {
    t.Field("playMode", &GameDataModel::playMode)
        .Field("tutorialMode", &GameDataModel::tutorialMode)
        .Field("tutorialActiveMode", &GameDataModel::tutorialActiveMode)
        .Field("tutorialWaitForCircleHit", &GameDataModel::tutorialWaitForCircleHit)
        .Field("distanceMade", &GameDataModel::distanceMade)
        .Field("fliesSnapped", &GameDataModel::fliesSnapped)
        .Field("roundsPlayed", &GameDataModel::roundsPlayed)
        .Field("unlockedSpider", &GameDataModel::unlockedSpider)
        .Field("rewardedVideoAdCompleted", &GameDataModel::rewardedVideoAdCompleted)
        .Field("rewardedVideoAdReward", &GameDataModel::rewardedVideoAdReward)
        .Field("banner", &GameDataModel::banner)
        .Field("leaderboardPosition", &GameDataModel::leaderboardPosition)
        .Field("deaths", &GameDataModel::deaths);
}

// With values 10, 20, 30, an input of 5 gives 0, 10 gives 1 because an equal threshold counts as
// passed, and 30 gives 3. That last result is one past the end, so check it before using it as an
// index.
int ValueListModel::GetIndex(float currentValue) const {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] > currentValue) return static_cast<int>(i);
    return static_cast<int>(values.size());
}

// Takes the last entry without comparing, so it is the maximum only while the list is ascending.
float ValueListModel::GetMaxValue() const {
    return values.empty() ? 0.0f : values.back();
}

void ValueListModel::Describe(Engine::TypeBuilder<ValueListModel>& t) {
    t.Field("values", &ValueListModel::values);
}

float MinMaxValuesModel::GetValue(int currentLevel) const {
    // maxLevel 1 (or less) would divide by zero: such a curve is flat at minValue.
    if (maxLevel <= 1.0f) return minValue;
    // There are maxLevel - 1 steps between the two ends. With minValue 10, maxValue 50 and
    // maxLevel 5 each level adds 10: level 0 gives 10, level 2 gives 30 and level 4 gives 50. The
    // level isn't clamped, so 5 gives 60.
    return minValue + (maxValue - minValue) / (maxLevel - 1.0f) * static_cast<float>(currentLevel);
}

void MinMaxValuesModel::Describe(Engine::TypeBuilder<MinMaxValuesModel>& t) {
    t.Field("minValue", &MinMaxValuesModel::minValue)
        .Field("maxValue", &MinMaxValuesModel::maxValue)
        .Field("maxLevel", &MinMaxValuesModel::maxLevel);
}

void SpiderStatsModel::Describe(Engine::TypeBuilder<SpiderStatsModel>& t) {
    t.Field("autoTarget", &SpiderStatsModel::autoTarget)
        .Field("swingPower", &SpiderStatsModel::swingPower)
        .Field("maximumEnergy", &SpiderStatsModel::maximumEnergy)
        .Field("restorationRate", &SpiderStatsModel::restorationRate)
        .Field("flyEnergyBoost", &SpiderStatsModel::flyEnergyBoost);
}

void VideoAdReward::Describe(Engine::TypeBuilder<VideoAdReward>& t) {
    t.Field("Xp", &VideoAdReward::Xp).Field("Reward", &VideoAdReward::Reward);
}

int VideoAdsRewardModel::GetReward(int xp) const {
    // Without this return, size() - 1 would wrap around to a huge unsigned index.
    if (rewards.empty()) return 0;
    // Searches from the highest threshold down and stops before entry 0, which also keeps the
    // unsigned index from wrapping. With Xp 0, 100, 500 and Reward 10, 20, 30, an xp of 501 gives
    // 30, while exactly 500 gives 20 because the comparison is strict.
    for (std::size_t i = rewards.size() - 1; i >= 1; --i)
        if (rewards[i].Xp < xp) return rewards[i].Reward;
    // The first entry's own Xp is never compared, so its Reward also goes to an xp below it.
    return rewards[0].Reward;
}

void VideoAdsRewardModel::Describe(Engine::TypeBuilder<VideoAdsRewardModel>& t) {
    t.Field("rewards", &VideoAdsRewardModel::rewards);
}

void AccessorieMasterData::Awake() {
    // Logged before resizing, so the message shows the count found in the content. Afterwards the
    // list has exactly five entries: 3, 1 becomes 3, 1, 0, 0, 0, and a sixth entry is dropped.
    if (attributeBonus.size() != kAttributeCount) {
        Engine::Log::Warning("Accessory " + GetNode().Name() + " has " +
                             std::to_string(attributeBonus.size()) +
                             " attribute bonuses instead of 5; the missing ones count as 0");
        attributeBonus.resize(kAttributeCount, 0);
    }
}

void AccessorieMasterData::Describe(Engine::TypeBuilder<AccessorieMasterData>& t) {
    t.Field("attributeBonus", &AccessorieMasterData::attributeBonus)
        .Field("menuModel", &AccessorieMasterData::menuModel)
        .Field("picture", &AccessorieMasterData::picture);
}

void RegisterModelTypes() {
    // The numbers are written out because Models.h only declares the enum, without its
    // enumerators. They must agree with the definition shared with the server. A reset run record
    // holds 0 in unlockedSpider, the same number as Vanilla.
    Engine::TypeRegistry::RegisterEnum<SpiderType>(
        "SpiderType",
        {{"Vanilla", 0}, {"Friendly", 1}, {"Catchy", 2}, {"Challenge", 4}, {"King", 8}, {"Zombie", 16}});
    Engine::TypeRegistry::RegisterRecord<GameConfigModel>("GameConfigModel");
    Engine::TypeRegistry::RegisterRecord<GameDataModel>("GameDataModel");
    Engine::TypeRegistry::RegisterRecord<ValueListModel>("ValueListModel");
    Engine::TypeRegistry::RegisterRecord<MinMaxValuesModel>("MinMaxValuesModel");
    Engine::TypeRegistry::RegisterRecord<SpiderStatsModel>("SpiderStatsModel");
    Engine::TypeRegistry::RegisterRecord<VideoAdReward>("VideoAdReward");
    Engine::TypeRegistry::RegisterRecord<VideoAdsRewardModel>("VideoAdsRewardModel");
    Engine::TypeRegistry::RegisterRecord<LeaderboardModel>("LeaderboardModel");
    Engine::TypeRegistry::RegisterRecord<PlayerDataModel>("PlayerDataModel");
    // Registered as a component, unlike the plain records above, because it is a Behaviour that
    // lives on a node and uses that node's name.
    Engine::TypeRegistry::RegisterComponent<AccessorieMasterData>("AccessorieMasterData");
}

}  // namespace Wispmarsh
