// The run's spider stats from upgrade levels and the worn accessory, the type abilities, the
// spider objects of each type, and the attribute components.
#include <gtest/gtest.h>

#include "gameplay/LevelValueAttributeUtil.h"
#include "gameplay/SpiderService.h"
#include "gameplay/ValueAttributeUtil.h"
#include "gameplay/ValueLevelAttributeUtil.h"
#include "player/roles/AccessoryCatalog.h"
#include "shell/MainMenuSpiderModel.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "tests/gameplay/LawnTestSupport.h"

namespace Wispmarsh {
namespace {

using LawnTest::LawnFixture;
using P = PlayerDataService;

// Takes the place of the accessory catalogue so that a test decides what an accessory adds.
// AccessoryTable returns the vector by value, so each lookup reads what table holds at that
// moment.
class Catalog final : public AccessoryCatalog {
public:
    // The index is the value of SelectedAccessory, and entry 0 is null, which is how "none worn"
    // adds no bonus.
    std::vector<const AccessorieMasterData*> table{nullptr};
    std::vector<const AccessorieMasterData*> AccessoryTable() override { return table; }
};

std::shared_ptr<MinMaxValuesModel> Line(float min, float max, float levels = 11) {
    auto m = std::make_shared<MinMaxValuesModel>();
    *m = {.minValue = min, .maxValue = max, .maxLevel = levels};
    return m;
}

// The player data is reached through static calls and outlives a single test, so it is reset both
// before and after each one. Otherwise the levels or accessory of one test would leak into the
// next.
class SpiderStats : public LawnFixture {
protected:
    void SetUp() override {
        LawnFixture::SetUp();
        P::ResetState();
        // Level L gives base + L on every line (11 levels over 10 steps of 1).
        service = &Add<SpiderService>(*world->CreateChild("SpiderService"), [](SpiderService& s) {
            s.maximumEnergyValues = Line(100, 110);
            s.swingPowerValues = Line(20, 30);
            s.flyEnergyBoostValues = Line(30, 40);
            s.restorationRateValues = Line(40, 50);
            s.autoTargetValues = Line(50, 60);
        });
        // In the order energy, swing, fly boost, restoration, aim. The numbers are extra levels,
        // not stat points; the two match here because one level is worth one point.
        bonus.attributeBonus = {1, 1, 2, 3, 4};
        catalog.table = {nullptr, &bonus};
    }
    void TearDown() override {
        P::ResetState();
        LawnFixture::TearDown();
    }
    // Writes the owned levels only. A test calls SetSpiderStats afterwards to turn them into the
    // stats it reads.
    void Levels(uint8_t energy, uint8_t swing, uint8_t fly, uint8_t restore, uint8_t aim) {
        auto& d = P::Data();
        d.MaximumEnergy = energy;
        d.SwingPower = swing;
        d.FlyEnergyBoost = fly;
        d.RestorationRate = restore;
        d.AutoTarget = aim;
    }
    SpiderService* service = nullptr;
    Catalog catalog;
    // Declared after catalog because it is built from it: members are constructed in declaration
    // order and destroyed in reverse, so the registration ends while the catalogue still exists.
    Services::Scoped<AccessoryCatalog> useCatalog{catalog};
    AccessorieMasterData bonus;
};

TEST_F(SpiderStats, UpgradeLevelsPlusTheWornAccessoryGiveTheRunsStats) {
    // With the bonuses added these become levels 11, 5, 4, 3 and 11. Two of them pass the top
    // level of 10 and three stay inside the line.
    Levels(10, 4, 2, 0, 7);
    P::Data().SelectedAccessory = 1;
    SpiderService::SetSpiderStats();
    const SpiderStatsModel& s = *SpiderService::SpiderStatsModel();
    // 100 + 10 owned + 1 bonus = 111, although the line's maximum is 110: the worn bonus is not
    // cut off at the top level.
    EXPECT_EQ(s.maximumEnergy, 111) << "a full upgrade plus a bonus continues the line";
    EXPECT_EQ(s.swingPower, 25) << "SwingPower 4 and a bonus of 1: level 5";
    EXPECT_EQ(s.flyEnergyBoost, 34);
    EXPECT_EQ(s.restorationRate, 43);
    EXPECT_EQ(s.autoTarget, 61);
    // Compares addresses: the static accessor hands out the service's own model, not a copy.
    EXPECT_EQ(&s, service->spiderStatsModel.get());

    P::Data().SelectedAccessory = 0;  // none worn
    SpiderService::SetSpiderStats();
    // s was bound before the second SetSpiderStats, so this also requires the model to be
    // rewritten in place. Without the bonus the level is 4 again, and 20 + 4 = 24.
    EXPECT_EQ(s.swingPower, 24);
}

TEST_F(SpiderStats, TheTutorialPlaysWithLevelZeroWhateverIsOwned) {
    Levels(10, 10, 10, 10, 10);
    P::Data().SelectedAccessory = 1;
    // This is the run's data, not the player data behind P::Data(). The owned levels and the
    // accessory stay set, yet each stat below must equal the minimum of its line.
    Data().tutorialMode = true;
    SpiderService::SetSpiderStats();
    const SpiderStatsModel& s = *SpiderService::SpiderStatsModel();
    EXPECT_EQ(s.maximumEnergy, 100);
    EXPECT_EQ(s.swingPower, 20);
    EXPECT_EQ(s.flyEnergyBoost, 30);
    EXPECT_EQ(s.restorationRate, 40);
    EXPECT_EQ(s.autoTarget, 50);
}

TEST_F(SpiderStats, EachTypeHasItsOwnAbility) {
    GameConfigModel& config = *GameService::GameConfigModel();
    config.friendlySpiderExtraFlies = 1.5f;
    config.challengeSpiderExtraRestoration = 0.7f;
    // At 100 percent the catch is certain, so the table below can expect a plain true for Catchy.
    config.catchySpiderExtraCatchInPerc = 100;
    bool mowerClose = true;
    // The lambda holds mowerClose by reference, so the assignment further down changes the answer
    // without registering a new query.
    SpiderService::SetMowerCloseQuery([&] { return mowerClose; });

    // Each row gives the expected answer to all four ability queries, so an ability that leaks to
    // another type fails as surely as one that is missing.
    struct Case {
        SpiderType type;
        float extraFlies;
        bool extraCatch;
        float extraRestoration;
        bool revive;
    };
    for (const Case& c :
         {Case{SpiderType::Vanilla, 0, false, 0, false}, Case{SpiderType::Friendly, 1.5f, false, 0, false},
          Case{SpiderType::Catchy, 0, true, 0, false}, Case{SpiderType::Challenge, 0, false, 0.7f, false},
          Case{SpiderType::King, 0, false, 0, true}, Case{SpiderType::Zombie, 0, false, 0, false}}) {
        SpiderService::SetSelectedSpider(c.type);
        EXPECT_EQ(SpiderService::SelectedSpider(), c.type);
        EXPECT_EQ(SpiderService::GetExtraFlies(), c.extraFlies) << SpiderService::TypeName(c.type);
        EXPECT_EQ(SpiderService::DoExtraCatch(), c.extraCatch) << SpiderService::TypeName(c.type);
        EXPECT_EQ(SpiderService::GetExtraRestoration(), c.extraRestoration)
            << SpiderService::TypeName(c.type);
        EXPECT_EQ(SpiderService::DoRevive(), c.revive) << SpiderService::TypeName(c.type);
    }

    SpiderService::SetSelectedSpider(SpiderType::Challenge);
    mowerClose = false;
    // The configured 0.7 has not changed; the extra restoration depends on the mower query as well
    // as on the type.
    EXPECT_EQ(SpiderService::GetExtraRestoration(), 0) << "the mower is far behind";

    SpiderService::SetSelectedSpider(SpiderType::Catchy);
    config.catchySpiderExtraCatchInPerc = 0;
    EXPECT_FALSE(SpiderService::DoExtraCatch());
    config.catchySpiderExtraCatchInPerc = 30;
    int caught = 0;
    // Each true counts as 1. At 30 percent about 600 of 2000 are expected, and the tolerance of
    // 0.05 accepts 500 to 700, nearly five standard deviations either way, so a failure by chance
    // is very unlikely.
    for (int i = 0; i < 2000; ++i) caught += SpiderService::DoExtraCatch();
    EXPECT_NEAR(caught / 2000.0, 0.3, 0.05);
}

TEST_F(SpiderStats, AnUnlockedZombieSlowsEverySpidersSwingDrain) {
    // Vanilla stays selected throughout: the divisor follows the set of owned spiders, not the one
    // being played.
    SpiderService::SetSelectedSpider(SpiderType::Vanilla);
    P::Data().Spiders = static_cast<int>(SpiderType::Friendly);
    EXPECT_EQ(SpiderService::GetSwingDrainDivisor(), 1.0f);
    // Spiders is a set of bits, so the zombie is added with |= and the friendly spider stays
    // owned.
    P::Data().Spiders |= static_cast<int>(SpiderType::Zombie);
    EXPECT_EQ(SpiderService::GetSwingDrainDivisor(), 1.1f);
}

TEST_F(SpiderStats, FriendlySwarmsRoundHalvesToEven) {
    GameConfigModel& config = *GameService::GameConfigModel();
    config.friendlySpiderExtraFlies = 1.5f;
    config.flySpawnQuantity = 1;
    SpiderService::SetSelectedSpider(SpiderType::Friendly);
    // 4 x 1 + 1.5 = 5.5, and the even neighbour is 6.
    EXPECT_EQ(SpiderService::GetSwarmSize(4), 6) << "5.5";
    // 3 x 1 + 1.5 = 4.5 goes down to the even 4, where rounding halves up would give 5. This is
    // the case that tells the two rules apart.
    EXPECT_EQ(SpiderService::GetSwarmSize(3), 4) << "4.5";
    SpiderService::SetSelectedSpider(SpiderType::Vanilla);
    EXPECT_EQ(SpiderService::GetSwarmSize(3), 3);
    config.flySpawnQuantity = 2.5f;
    EXPECT_EQ(SpiderService::GetSwarmSize(3), 8) << "7.5";
    config.flySpawnQuantity = -1;
    // 3 x -1 would be -3 flies; a negative result is held at zero.
    EXPECT_EQ(SpiderService::GetSwarmSize(3), 0);
}

TEST_F(SpiderStats, EverySpiderTypeHasBothObjects) {
    // Found below the game tree's "Scene".
    Engine::Node& parent = *world->CreateChild("Scene")->CreateChild("Global_GameObjects");
    SceneService::SetGame(world);
    for (SpiderType type : {SpiderType::Vanilla, SpiderType::Friendly, SpiderType::Catchy,
                            SpiderType::Challenge, SpiderType::King, SpiderType::Zombie}) {
        // Created anew for each type, so a message logged for one cannot be blamed on the next.
        TestSupport::LogCatcher log;
        // Read before the selection replaces it. It may be null on the first pass, hence the check
        // further down.
        Engine::Node* previous = SpiderService::SpiderObject();
        SpiderService::SetSelectedSpider(type);
        const std::string name(SpiderService::TypeName(type));
        Engine::Node* spider = SpiderService::SpiderObject();
        ASSERT_NE(spider, nullptr) << name;
        EXPECT_EQ(spider->Parent(), &parent) << name;
        ASSERT_NE(SpiderService::MainMenuSpiderModel(), nullptr) << name;
        EXPECT_TRUE(SpiderService::MainMenuSpiderModel()->GetNode().IsDescendantOf(parent)) << name;
        if (previous) {
            // Destruction is deferred: the old node is only marked here, so its pointer can still
            // be read until the next frame runs.
            EXPECT_TRUE(previous->IsDestroyPending()) << "the previous spider goes";
        }
        // The spawners' target has to move to the new spider too; if it stayed on the old one it
        // would refer to a node about to disappear.
        Engine::Node* target = SpawnerTarget::Get();
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target->IsDescendantOf(*spider));
        EXPECT_EQ(target->Name(), "SpiderPhysicalBody");
        EXPECT_TRUE(log.Lines().empty()) << name << ": " << (log.Lines().empty() ? "" : log.Lines()[0]);
        // Lets the pending destruction finish before the next type is selected.
        Frames(1);
    }
    // The menu models stay until their own exit animation removes them.
    int menuModels = 0;
    for (const auto& child : parent.Children())
        menuModels += child->GetComponentInChildren<MainMenuSpiderModel>(true) != nullptr;
    // One for each type selected above: replacing the spider object does not remove its menu
    // model.
    EXPECT_EQ(menuModels, 6);
    EXPECT_EQ(instances->ChildCount(), 0u) << "nothing is left where the run start removes instances";
}

TEST_F(SpiderStats, AnUnknownTypeFallsBackToVanilla) {
    TestSupport::LogCatcher log;
    // Types serve as bits in Spiders, and 3 has two bits set, so it names no single type.
    SpiderService::SetSelectedSpider(static_cast<SpiderType>(3));
    EXPECT_EQ(SpiderService::SelectedSpider(), SpiderType::Vanilla);
    EXPECT_TRUE(log.Contains("unknown spider type 3"));
}

TEST(AttributeUtils, ValuesStayWithinTheirBounds) {
    ValueAttributeUtil energy;
    energy.minimumValue = 0;
    energy.maximumValue = 10;
    energy.initialValue = 4;
    // Called by hand, as the component is a plain local that no scene wakes. It makes the initial
    // value current.
    energy.Awake();
    EXPECT_EQ(energy.GetCurrentValue(), 4);
    energy.IncreaseAttributeByValue(20);
    EXPECT_EQ(energy.GetCurrentValue(), 10);
    energy.DecreaseAttributeByValue(25);
    // 10 - 25 = -15, raised to the minimum of 0.
    EXPECT_EQ(energy.GetCurrentValue(), 0);
    energy.SetAttributeVaule(7);
    EXPECT_EQ(energy.GetCurrentValue(), 7);
    energy.minimumValue = 12;  // crossed bounds: the minimum is applied last
    energy.SetAttributeVaule(11);
    // 11 is first cut to the maximum of 10 and then raised to the minimum of 12. Applied the other
    // way round, the bounds would give 10.
    EXPECT_EQ(energy.GetCurrentValue(), 12);
}

TEST(AttributeUtils, LevelValuesAreCountedFromOneOrFromZero) {
    ValueLevelAttributeUtil v;
    v.levels = {10, 20, 30, 40, 50};
    // Leaves room for the 60 set below, so that the level lookup is what gets checked and not the
    // clamp.
    v.maximumValue = 100;
    v.SetValueToLevelValue(0);
    EXPECT_EQ(v.GetCurrentValue(), 10) << "level 0 uses the first level";
    v.SetValueToLevelValue(99);
    EXPECT_EQ(v.GetCurrentValue(), 50) << "beyond the levels: the last";
    v.SetAttributeVaule(25);
    EXPECT_EQ(v.GetCurrentLevel(), 2) << "the first level above 25 is index 2";
    v.SetAttributeVaule(60);
    // No level lies above 60, so the result is the number of levels, 5.
    EXPECT_EQ(v.GetCurrentLevel(), 5);
    EXPECT_EQ(v.GetLevelValue(1), 10);
    EXPECT_EQ(v.GetMaximumLevel(), 5);

    LevelValueAttributeUtil l;
    // The entries start as zeros; with linearLevels set, Awake fills them evenly between the
    // bounds, here in steps of 8 / 4 = 2.
    l.levels.resize(5);
    l.linearLevels = true;
    l.minimumValue = 0;
    l.maximumValue = 8;
    l.initialLevel = 2;
    l.Awake();
    EXPECT_EQ(l.levels, (std::vector<float>{0, 2, 4, 6, 8}));
    // The current level is counted from 1, so level 2 is the second entry, 2. GetLevelValue below
    // takes an index from 0, so the same number gives the third entry, 4.
    EXPECT_EQ(l.GetCurrentLevelValue(), 2);
    EXPECT_EQ(l.GetLevelValue(2), 4) << "counted from 0";
    l.IncreaseLevelByValue(10);
    EXPECT_EQ(l.GetCurrentLevel(), 5);
    l.DecreaseLevelByValue(10);
    // 5 - 10 is raised to 1, the lowest level, because the current level is counted from one.
    EXPECT_EQ(l.GetCurrentLevel(), 1);
    l.SetLevel(0);
    EXPECT_EQ(l.GetCurrentLevel(), 1);
    EXPECT_EQ(l.GetLevelValue(99), 8);
}

}  // namespace
}  // namespace Wispmarsh
