// The run controller's rules on their own: the camera's field of view, the meters, the milestones
// and their accessory rewards, and the web-tutorial offer.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/platform/Random.h"
#include "gameplay/MilestoneRewards.h"
#include "gameplay/RunFieldOfView.h"
#include "gameplay/RunMeters.h"
#include "gameplay/WebTutorialOffer.h"
#include "shell/Models.h"

namespace {

using Wispmarsh::AccessoryStatus;
using Wispmarsh::RewardCandidate;

// The angle is held at 5 degrees for narrow screens and at 3.1 for wide ones, and falls in a
// straight line between aspects 1.3 and 1.7. Halfway, at 1.5, it is 5 - 0.5 * 1.9 = 4.05.
TEST(RunFieldOfView, FollowsTheScreenShape) {
    struct Case {
        float aspect;
        float degrees;
    };
    for (const Case& c : {Case{0.5625f, 5.0f}, Case{1.3f, 5.0f}, Case{1.5f, 4.05f}, Case{1.6f, 3.575f},
                          Case{1.7f, 3.1f}, Case{2.2f, 3.1f}})
        EXPECT_NEAR(Wispmarsh::RunFieldOfView(c.aspect), c.degrees, 1e-4f) << "aspect " << c.aspect;
}

TEST(RunMeters, EnergyBarRoundsHalvesToEven) {
    struct Case {
        float energy;
        std::string bar;
    };
    // Starts filled and is reused for each case, so a bar that was appended instead of replaced
    // would fail.
    std::string buffer = "left over";
    for (const Case& c : {Case{2.5f, "II"}, Case{3.5f, "IIII"}, Case{2.51f, "III"}, Case{0.5f, ""},
                          Case{0.0f, ""}, Case{-3.0f, ""}, Case{10.0f, "IIIIIIIIII"}}) {
        Wispmarsh::BuildEnergyBar(buffer, c.energy);
        EXPECT_EQ(buffer, c.bar) << "energy " << c.energy;
    }
    // 1e30 doesn't fit in an int, so the value has to be limited before it becomes a stroke count.
    Wispmarsh::BuildEnergyBar(buffer, 1e30f);  // a broken value gives a bounded bar
    EXPECT_LE(buffer.size(), 1000u);
}

TEST(RunMeters, DistanceNeverCountsDownAndWritesWholeInches) {
    Wispmarsh::DistanceMeter meter;
    float made = 0;
    // Update returns true only when the distance grows. Here 20 - 30 is negative, so made keeps
    // its old value.
    EXPECT_FALSE(meter.Update(20.0f, 30.0f, false, made));  // behind the start line
    EXPECT_EQ(made, 0.0f);
    EXPECT_TRUE(meter.Update(72.6f, 30.0f, false, made));
    EXPECT_FLOAT_EQ(made, 42.6f);
    EXPECT_FALSE(meter.Update(60.0f, 30.0f, false, made));  // swinging back
    EXPECT_FLOAT_EQ(made, 42.6f);
    // The text is rounded, not cut off: 42.6 becomes 43.
    EXPECT_EQ(Wispmarsh::DistanceText(made), "43''");
    EXPECT_EQ(Wispmarsh::DistanceText(0), "0''");
}

TEST(RunMeters, TutorialKeepsDistanceAtZeroAndCountsFromWhereItEnded) {
    Wispmarsh::DistanceMeter meter;
    float made = 0;
    for (float x : {30.0f, 55.0f, 140.0f, 120.0f}) {
        meter.Update(x, 30.0f, true, made);
        EXPECT_EQ(made, 0.0f) << "spider at " << x;
    }
    // The last tutorial position replaces the start of 30 that is still passed in. It is the last
    // one, 120, and not the farthest, 140, so 115 is behind the start and 150 gives 30.
    EXPECT_FALSE(meter.Update(115.0f, 30.0f, false, made));  // the tutorial ended at x = 120
    EXPECT_TRUE(meter.Update(150.0f, 30.0f, false, made));
    EXPECT_FLOAT_EQ(made, 30.0f);
}

TEST(Milestones, OnlyThoseNotPassedBeforeAreReachedInOrder) {
    const std::vector<float> milestones{100, 250, 500, 1000};
    // Counts the milestones already passed, which makes it also the index of the next one to
    // check. The calls below share it and depend on their order.
    std::uint8_t passed = 0;
    EXPECT_EQ(Wispmarsh::CollectReachedMilestones(milestones, 99.9f, passed), std::vector<int>{});
    EXPECT_EQ(passed, 0);
    // Reaching a milestone exactly is enough, and one call can report several: 250 passes both 100
    // and 250, given as indices 0 and 1.
    EXPECT_EQ(Wispmarsh::CollectReachedMilestones(milestones, 250.0f, passed), (std::vector<int>{0, 1}));
    EXPECT_EQ(passed, 2);
    EXPECT_EQ(Wispmarsh::CollectReachedMilestones(milestones, 700.0f, passed), (std::vector<int>{2}));
    EXPECT_EQ(Wispmarsh::CollectReachedMilestones(milestones, 700.0f, passed), std::vector<int>{});
    EXPECT_EQ(passed, 3);
    EXPECT_EQ(Wispmarsh::CollectReachedMilestones({}, 5000.0f, passed), std::vector<int>{});
}

// A pool with the given bonus sums, all missing unless `available` names them.
std::vector<RewardCandidate> Pool(const std::vector<int>& sums, const std::set<int>& available = {}) {
    std::vector<RewardCandidate> pool;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        // Candidates are numbered from 1 because entry 0 of the accessory table is the empty one.
        // The available set uses the same numbers.
        const int index = static_cast<int>(i) + 1;
        pool.push_back({index, available.count(index) > 0, sums[i]});
    }
    return pool;
}

TEST(MilestoneRewards, TheDrawPrefersSmallAccessoriesByTheTenSidedDie) {
    // Accessories 1-2 have bonus sum 1, 3 sum 2, 4-5 sum 3; 6 (sum 2) is already available.
    const auto pool = Pool({1, 1, 2, 3, 3, 2}, {6});
    const std::set<int> sum1{1, 2}, sum2{3}, sum3{4, 5};
    int seen[3] = {0, 0, 0};
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        // Two sources with the same seed give the same rolls, so die foretells the first roll
        // ChooseRewardAccessory makes. This holds only while that function rolls Range(1, 10)
        // before any other draw.
        Engine::RandomSource die(seed), draw(seed);
        const int r = die.Range(1, 10);
        const int k = Wispmarsh::ChooseRewardAccessory(pool, draw);
        // Rolls 1-6 choose sum 1, 7-9 choose sum 2 and 10 chooses sum 3.
        const std::set<int>& expected = r <= 6 ? sum1 : r <= 9 ? sum2 : sum3;
        EXPECT_TRUE(expected.count(k)) << "seed " << seed << " r " << r << " gave " << k;
        ++seen[r <= 6 ? 0 : r <= 9 ? 1 : 2];
    }
    // Makes sure the seeds covered all three bands, so none went unchecked.
    for (int n : seen) EXPECT_GT(n, 0);
}

TEST(MilestoneRewards, EmptyPreferredListsFallBackInTheirOrder) {
    struct Case {
        std::vector<int> sums;
        int die;           // r of the draw
        std::set<int> in;  // where k must come from
    };
    // Only sums 2 and 3 left: r <= 6 falls back to sum 2; r = 10 takes sum 3. Only sum 3: always it.
    // No sum of 1-3 at all: any missing one rather than no reward.
    const std::vector<Case> cases{
        {{3, 2, 3}, 3, {2}}, {{3, 2, 3}, 10, {1, 3}}, {{3, 3}, 8, {1, 2}}, {{0, 5, 4}, 2, {1, 2, 3}}};
    for (const Case& c : cases) {
        bool tried = false;
        for (std::uint64_t seed = 1; seed <= 500; ++seed) {
            Engine::RandomSource die(seed);
            // Keeps only the seeds whose first roll is the one the case needs. A fresh source then
            // repeats that roll inside the function, as die has already used it up.
            if (die.Range(1, 10) != c.die) continue;
            Engine::RandomSource draw(seed);
            EXPECT_TRUE(c.in.count(Wispmarsh::ChooseRewardAccessory(Pool(c.sums), draw))) << "r " << c.die;
            tried = true;
        }
        // Without a matching seed the case would pass with nothing checked.
        EXPECT_TRUE(tried);
    }
}

// With nothing missing, the draw falls back to accessories already available, and an empty pool
// gives -1. The fixed seed keeps the 200 draws repeatable.
TEST(MilestoneRewards, WithEverythingAvailableAnyButTheEmptyEntryIsShown) {
    const auto pool = Pool({1, 2, 3}, {1, 2, 3});
    std::set<int> shown;
    Engine::RandomSource random(7);
    for (int i = 0; i < 200; ++i) shown.insert(Wispmarsh::ChooseRewardAccessory(pool, random));
    EXPECT_EQ(shown, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(Wispmarsh::ChooseRewardAccessory({}, random), -1);
}

// Entry 0 is null and must be skipped, not read. Statuses line up with the table by index, so New
// belongs to entry 1 and entry 2 has none. The bonus sum adds up the attribute values: 1 + 1 + 1 =
// 3 for the second.
TEST(MilestoneRewards, PoolReadsStatusesAndBonusSumsFromIndexOne) {
    Wispmarsh::AccessorieMasterData small, big;
    small.attributeBonus = {1, 0, 0, 0, 0};
    big.attributeBonus = {1, 1, 0, 0, 1};
    // The record holds fewer statuses than the table: the rest count as missing.
    const auto pool =
        Wispmarsh::RewardPool({AccessoryStatus::Checked, AccessoryStatus::New}, {nullptr, &small, &big});
    // An assertion, since the lines below index both elements.
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool[0].index, 1);
    EXPECT_TRUE(pool[0].available);
    EXPECT_EQ(pool[0].bonusSum, 1);
    EXPECT_EQ(pool[1].index, 2);
    EXPECT_FALSE(pool[1].available);
    EXPECT_EQ(pool[1].bonusSum, 3);
}

// Below a record of 500, runs 3, 6 and 9 give pages 1, 2 and 3, and page 0 means no offer. Run 6
// unlocks the gift with page 2 only while it is missing, otherwise it goes straight to page 3. A
// record of exactly 500 already ends the offers.
TEST(WebTutorialOffer, EarlyRunsOfNewPlayersGetAPage) {
    struct Case {
        float record;
        int run;
        bool giftMissing;
        int page;
        bool gift;
    };
    for (const Case& c :
         {Case{0, 1, true, 0, false}, Case{0, 3, true, 1, false}, Case{499, 6, true, 2, true},
          Case{499, 6, false, 3, false}, Case{0, 9, true, 3, false}, Case{500, 3, true, 0, false},
          Case{500, 6, true, 0, false}, Case{0, 12, true, 0, false}}) {
        const auto offer = Wispmarsh::ChooseWebTutorialOffer(c.record, c.run, c.giftMissing);
        EXPECT_EQ(offer.page, c.page) << "record " << c.record << " run " << c.run;
        EXPECT_EQ(offer.unlockGift, c.gift) << "record " << c.record << " run " << c.run;
    }
}

}  // namespace
