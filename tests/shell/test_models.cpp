/*
 * Pins down the arithmetic of the tuning models, then checks the shipped config assets against the
 * rules that arithmetic relies on. The first tests build models in memory and try inputs on and
 * around the thresholds. The asset test loads through Engine::Content, which is why the suite
 * registers the model types once up front. The last test fills a record from JSON through a
 * minimal load context and then resets it.
 */
#include <gtest/gtest.h>

#include "engine/content/Content.h"
#include "shell/GameService.h"
#include "shell/Models.h"

using namespace Wispmarsh;

namespace {
class Models : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterModelTypes(); }
    // The content root is shared by the whole process and another test may have pointed it at its
    // own folder, so it is set back before each test.
    void SetUp() override { Engine::Content::SetRoot(Engine::Content::DefaultRoot()); }
};
}  // namespace

TEST_F(Models, GetIndexCountsEntriesAtOrBelowTheValue) {
    ValueListModel m{{0, 100, 300}};
    struct Case {
        // An entry equal to the value counts: 99.9 has only 0 at or below it and gives 1, while
        // 100 has 0 and 100 and gives 2. Below the first entry the count is 0.
        float value;
        int index;
    } cases[] = {{-1, 0}, {0, 1}, {99.9f, 1}, {100, 2}, {150, 2}, {300, 3}, {1e9f, 3}};
    for (auto c : cases) EXPECT_EQ(m.GetIndex(c.value), c.index) << c.value;
    EXPECT_EQ(m.GetMaxValue(), 300);
    // An empty list answers 0 to both questions instead of reaching for a last entry.
    EXPECT_EQ(ValueListModel{}.GetIndex(5), 0);
    EXPECT_EQ(ValueListModel{}.GetMaxValue(), 0);
}

TEST_F(Models, GetRewardTakesTheHighestThresholdStrictlyBelowAndTheFirstAsFloor) {
    VideoAdsRewardModel m;
    m.rewards = {{100, 10}, {500, 20}, {1000, 30}};
    // A threshold must be passed, not just met: 500 still pays 10 and 501 pays 20. With 0 xp no
    // threshold is below, so the first entry's 10 is the floor.
    struct Case {
        int xp;
        int reward;
    } cases[] = {{0, 10}, {100, 10}, {101, 10}, {500, 10}, {501, 20}, {1000, 20}, {1001, 30}, {99999, 30}};
    for (auto c : cases) EXPECT_EQ(m.GetReward(c.xp), c.reward) << c.xp;
    // A single entry is returned without testing its threshold.
    VideoAdsRewardModel one;
    one.rewards = {{1000, 7}};
    EXPECT_EQ(one.GetReward(0), 7);
    EXPECT_EQ(one.GetReward(5000), 7);
    EXPECT_EQ(VideoAdsRewardModel{}.GetReward(10), 0);
}

TEST_F(Models, GetValueIsAStraightLineThroughBothEnds) {
    // The slope is (8 - 2) / (4 - 1) = 2 per step, so input 1 gives 2 + 2 = 4 and 3 gives 8. The
    // line is not clamped: 4 gives 10.
    MinMaxValuesModel m{2.0f, 8.0f, 4.0f};
    EXPECT_FLOAT_EQ(m.GetValue(0), 2.0f);
    EXPECT_FLOAT_EQ(m.GetValue(1), 4.0f);
    EXPECT_FLOAT_EQ(m.GetValue(3), 8.0f);
    EXPECT_GT(m.GetValue(4), 8.0f);  // an accessory bonus beyond the full upgrade
    EXPECT_FLOAT_EQ(m.GetValue(4), 10.0f);
    // A curve of a single level is flat instead of dividing by zero.
    EXPECT_FLOAT_EQ((MinMaxValuesModel{3.0f, 9.0f, 1.0f}.GetValue(2)), 3.0f);
}

TEST_F(Models, ShippedTuningAssetsLoadAndHoldTheirRules) {
    auto levels = Engine::Content::LoadAsset<ValueListModel>("Config/LevelXp");
    ASSERT_TRUE(levels);
    ASSERT_FALSE(levels->values.empty());
    EXPECT_EQ(levels->values.front(), 0.0f);  // the level is never below 1
    // In ascending order, the count from GetIndex is also the position of the last threshold
    // reached.
    EXPECT_TRUE(std::is_sorted(levels->values.begin(), levels->values.end()));
    auto milestones = Engine::Content::LoadAsset<ValueListModel>("Config/Milestones");
    ASSERT_TRUE(milestones);
    EXPECT_TRUE(std::is_sorted(milestones->values.begin(), milestones->values.end()));
    auto rewards = Engine::Content::LoadAsset<VideoAdsRewardModel>("Config/VideoAdsReward");
    ASSERT_TRUE(rewards);
    ASSERT_FALSE(rewards->rewards.empty());
    for (const char* curve :
         {"AutoTarget", "SwingPower", "MaximumEnergy", "RestorationRate", "FlyEnergyBoost"}) {
        auto m = Engine::Content::LoadAsset<MinMaxValuesModel>(std::string("Config/") + curve);
        ASSERT_TRUE(m) << curve;
        // The slope divides by maxLevel - 1, so a curve with maxLevel 1 would stay flat and its
        // upgrades would change nothing.
        EXPECT_GT(m->maxLevel, 1.0f) << curve;
    }
    auto config = Engine::Content::LoadAsset<GameConfigModel>("Config/GameConfig");
    ASSERT_TRUE(config);
    EXPECT_GT(config->flyXpReward, 0);
    auto accessories = Engine::Content::LoadPrefab("Config/Accessories");
    ASSERT_TRUE(accessories);
    ASSERT_GE(accessories->ChildCount(), 2u);
    for (const auto& entry : accessories->Children()) {
        auto* a = entry->GetComponent<AccessorieMasterData>();
        ASSERT_TRUE(a) << entry->Name();
        EXPECT_EQ(a->attributeBonus.size(), AccessorieMasterData::kAttributeCount) << entry->Name();
    }
}

TEST_F(Models, GameDataModelStartsZeroedWhateverItsAssetHolds) {
    Engine::Json j = {{"banner", 3}, {"deaths", 12}, {"playMode", true}, {"unlockedSpider", "King"}};
    GameDataModel m;
    // This JSON refers to no nodes or assets, so most hooks can be empty. Fail must not return, so
    // it throws, which turns a load error into a test failure.
    struct Ctx : Engine::LoadContext {
        [[noreturn]] void Fail(const std::string& e) override { throw std::runtime_error(e); }
        void Push(const std::string&) override {}
        void Pop() override {}
        void DeferNode(std::string, std::function<void(Engine::Node*)>) override {}
        std::shared_ptr<void> LoadAsset(std::type_index, const std::string&) override { return nullptr; }
    } ctx;
    Engine::TypeRegistry::LoadRecord(typeid(GameDataModel), &m, j, ctx);
    // Values other than zero prove that loading worked, so the zeros after Reset mean something.
    // The name "King" is read as enumerator 8.
    EXPECT_EQ(m.banner, 3);
    EXPECT_EQ(static_cast<int>(m.unlockedSpider), 8);
    m.Reset();
    EXPECT_EQ(m.banner, 0);
    EXPECT_EQ(m.deaths, 0);
    EXPECT_FALSE(m.playMode);
    EXPECT_EQ(static_cast<int>(m.unlockedSpider), 0);
}
