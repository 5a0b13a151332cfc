// Flies: pulled in by the web and eaten by the spider's trigger, the Catchy spider's second line,
// the energy meter's flash, and the swarms laid ahead and taken back behind.
#include <algorithm>
#include <map>

#include "SwingTestSupport.h"
#include "engine/animation/Animator.h"
#include "gameplay/SpiderTriggerCollider.h"

namespace SwingTest {
namespace {

using Wispmarsh::SpiderType;

// The tests hold the spider still as a kinematic body, so that a fly's distance from it stays the
// one written in the test.
class FlyTest : public SwingWorld {
protected:
    // Looks the node up among the pool's active instances by address, so a fly that was returned
    // counts as not out even though its node still exists.
    bool IsOut(const Engine::Node& fly) const {
        for (const auto& h : flyPool->ActiveInstances())
            if (h.Get() == &fly) return true;
        return false;
    }
};

TEST_F(FlyTest, AFlyPulledInIsEatenEnergyCappedCountedAndReturnedToItsPool) {
    StartRun({30, 20, 0});
    spider->SetKinematic();
    // Less than one fly's worth below full.
    spider->SetRemainingSwingEnergy(Stats().maximumEnergy - Stats().flyEnergyBoost / 2);
    Engine::Node& fly = Fly({36, 22, 0});
    Frames(1);
    Press(fly.WorldPosition());
    ASSERT_TRUE(FramesUntil([&] { return Run().fliesSnapped == 1; }, 120));
    // The spider lacked half a fly's worth, so a full boost would overshoot; the surplus is
    // dropped.
    EXPECT_EQ(spider->GetRemainingSwingEnergy(), Stats().maximumEnergy);
    EXPECT_FALSE(IsOut(fly));
    EXPECT_FALSE(fly.IsShown());
    // The fly's node goes back to the pool for reuse, so the web must let go of its collider or it
    // would keep pulling at a fly that may be placed elsewhere.
    EXPECT_EQ(web->flyCollider.Get(), nullptr);
    // The voice stops before the gulp.
    auto gulp = std::find_if(sounds.lines.begin(), sounds.lines.end(),
                             [](const std::string& l) { return l.rfind("play AudioEat", 0) == 0; });
    // Must hold before the next line, which reads the entry just in front of the gulp.
    ASSERT_NE(gulp, sounds.lines.end());
    EXPECT_EQ(*(gulp - 1), "stop AudioFlyout4");
    auto* fur = Engine::FindNode(spider->GetNode(), "SpiderFur")->GetComponent<Engine::Animator>();
    EXPECT_TRUE(fur->GetBool("Eat"));
    Frames(1);
    // The fly is counted before the web notices that it is gone, which is why one more frame runs
    // first.
    EXPECT_FALSE(web->ScoopingFly()) << "the pull ends once the fly is gone";
    // The fur's clip lowers "Eat" again at its end.
    Frames(40);
    EXPECT_FALSE(fur->GetBool("Eat"));
}

TEST_F(FlyTest, CatchySendsTheSecondLineAtTheNearestOtherFlyAndEatingItEndsThatLine) {
    // Makes the second catch certain, so the outcome does not hang on a draw.
    config->catchySpiderExtraCatchInPerc = 100;
    StartRun({30, 20, 0}, SpiderType::Catchy);
    spider->SetKinematic();
    Engine::Node& target = Fly({38, 24, 0});
    // About 7.6 from the spider, well inside the reach of 15.
    Engine::Node& second = Fly({33, 27, 0});
    Fly({30, 35.5f, 0});  // 15.5 from the spider: out of reach
    Frames(1);
    Press(target.WorldPosition());
    Frames(2);
    EXPECT_EQ(web->flyCollider.Get(), target.GetComponent<Engine::Collider>());
    EXPECT_EQ(web->flyCollider2.Get(), second.GetComponent<Engine::Collider>());
    EXPECT_TRUE(web->shootWeb2);
    // The second line works in two stages: shootWeb2 while it flies out, then scoopFly2 once it
    // pulls the fly in.
    ASSERT_TRUE(FramesUntil([&] { return web->scoopFly2; }, 60));
    ASSERT_TRUE(FramesUntil([&] { return Run().fliesSnapped == 2; }, 120));
    EXPECT_EQ(web->flyCollider2.Get(), nullptr);
    Frames(2);
    EXPECT_FALSE(web->scoopFly2);
    // The line has no length left when its end is back at its start.
    EXPECT_LT(glm::distance(spider->GetWeb2EndPosition(), spider->GetWeb2StartPosition()), 1e-4f);
}

TEST_F(FlyTest, TheExtraCatchNeverTakesTheTargetNorAFlyFifteenOrMoreAway) {
    config->catchySpiderExtraCatchInPerc = 100;
    StartRun({30, 20, 0}, SpiderType::Catchy);
    spider->SetKinematic();
    Engine::Node& target = Fly({38, 24, 0});
    // The limit itself is out of reach: the distance has to be below 15.
    Fly({45, 20, 0});  // exactly 15 away
    // About 12.8 from the spider and so within reach; what rules it out is having the same x as
    // the target.
    Fly({38, 30, 0});  // shares the target's x
    Frames(1);
    Press(target.WorldPosition());
    Frames(2);
    EXPECT_EQ(web->flyCollider.Get(), target.GetComponent<Engine::Collider>());
    EXPECT_EQ(web->flyCollider2.Get(), nullptr);
    EXPECT_FALSE(web->shootWeb2);
}

TEST_F(FlyTest, TheMeterFlashStepsUpToFullAndBackDown) {
    StartRun({30, 20, 0});
    spider->SetKinematic();
    auto* eater = Engine::FindNode(spider->GetNode(), "SpiderPhysicalBody")
                      ->GetComponent<Wispmarsh::SpiderTriggerCollider>();
    ASSERT_TRUE(eater);
    // Placed on the spider itself, so the trigger eats it without any web.
    Fly(spider->GetPosition());
    std::vector<float> values, alphas;
    float last = eater->energyMeterFlashOpacityValue;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        // Records changes only, so frames in which the flash rests do not matter and the list
        // shows the bare steps.
        if (eater->energyMeterFlashOpacityValue != last) {
            last = eater->energyMeterFlashOpacityValue;
            values.push_back(eater->energyMeterFlashOpacityValue);
            alphas.push_back(flash->color.a);
        }
    }
    ASSERT_EQ(Run().fliesSnapped, 1);
    // Up in steps of 0.4 until 1 is passed, then down from 1.0 in the same steps until the value
    // is below zero, and finally set to exactly 0.
    const std::vector<float> expected{0.4f, 0.8f, 1.2f, 1.0f, 0.6f, 0.2f, -0.2f, 0.0f};
    ASSERT_EQ(values.size(), expected.size()) << ::testing::PrintToString(values);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(values[i], expected[i], 1e-5f) << i;
        // The counter may leave the range from 0 to 1, but the colour may not: 1.2 shows as 1 and
        // -0.2 as 0.
        EXPECT_NEAR(alphas[i], std::clamp(expected[i], 0.0f, 1.0f), 1e-5f) << i;
    }
    EXPECT_FALSE(eater->increaseEnergyMeterFlashOpacity || eater->decreaseEnergyMeterFlashOpacity);
}

TEST_F(FlyTest, SwarmsFillTheBandAheadAndFliesFarBehindGoBack) {
    StartRun({30, 20, 0});
    spider->SetKinematic();
    flySpawner->firstFlyCoord = {40, 18};
    flySpawner->triggerDistance = 40;
    flySpawner->spawnWindow = 60;
    flySpawner->minFlySpawnRadius = 3;
    flySpawner->maxDeptht = 8;
    flySpawner->maxHeight = 30;
    flySpawner->InitSpawner();
    // The first fly stands alone at firstFlyCoord and one swarm of three to five follows, which
    // makes four to six.
    ASSERT_EQ(flyPool->ActiveInstances().size() >= 4 && flyPool->ActiveInstances().size() <= 6, true);
    EXPECT_EQ(flyPool->ActiveInstances().front()->WorldPosition(), glm::vec3(40, 18, 0));
    // Starts at 1 to skip that first fly, whose place is fixed and not drawn from the band.
    for (std::size_t i = 1; i < flyPool->ActiveInstances().size(); ++i) {
        glm::vec3 p = flyPool->ActiveInstances()[i]->WorldPosition();
        // 40 + 2 x 3: the swarm keeps two spawn radii clear of the first fly.
        EXPECT_GE(p.x, 46.0f);
        EXPECT_LE(p.x, 40 + 60 + 1.0f);
        EXPECT_GE(p.y, 8.0f);
        EXPECT_LE(p.y, 30 + 2 * 3.0f + 1);
    }
    // Many swarms: three to five flies each (the largest count is excluded).
    std::map<std::size_t, int> sizes;
    // Sixty swarms make it practically certain that each possible size turns up at least once.
    for (int i = 0; i < 60; ++i) {
        std::size_t before = flyPool->ActiveInstances().size();
        flySpawner->SpawnFly({0, 0});
        ++sizes[flyPool->ActiveInstances().size() - before];
    }
    // The map is sorted by size, so its first key is the smallest swarm and its last the largest.
    EXPECT_EQ(sizes.begin()->first, 3u);
    EXPECT_EQ(sizes.rbegin()->first, 5u);
    EXPECT_EQ(sizes.size(), 3u);

    // A fly exactly 2 x triggerDistance behind stays, one a little farther goes at the next tick.
    Wispmarsh::DynamicObjectsManager::ResetObjectPools();
    const float x = spider->GetPosition().x;
    Engine::Node& stays = Fly({x - 80, 18, 0});
    // The limit is 2 x 40 = 80 behind, so half a unit more is enough to go back.
    Engine::Node& goes = Fly({x - 80.5f, 18, 0});
    flySpawner->mostRightFlyVector = {x + 100, 0};  // no new swarm in the way
    Frames(40);
    EXPECT_TRUE(IsOut(stays));
    EXPECT_FALSE(IsOut(goes));
}

TEST_F(FlyTest, ASwarmLargerThanItsGridIsCutToTheGrid) {
    flySpawner->minFlyCount = 50;
    // The upper count is excluded, so exactly 50 flies are asked for.
    flySpawner->maxFlyCount = 51;
    flySpawner->minFlySpawnRadius = 3;
    flySpawner->spawnWindow = 20;
    flySpawner->maxDeptht = 0;
    flySpawner->maxHeight = 9;
    // Choosing free cells has to stop when they run out; waiting for the fiftieth would never end.
    flySpawner->SpawnFly({0, 0});  // a few cells only: must end, with one fly per cell
    const auto& flies = flyPool->ActiveInstances();
    ASSERT_FALSE(flies.empty());
    EXPECT_LT(flies.size(), 50u);
    for (std::size_t i = 0; i < flies.size(); ++i)
        for (std::size_t j = i + 1; j < flies.size(); ++j)
            EXPECT_GT(glm::distance(flies[i]->WorldPosition(), flies[j]->WorldPosition()), 0.0f);
}

TEST_F(FlyTest, BrokenSwarmSettingsPlaceABoundedSwarmOrNone) {
    struct Case {
        const char* what;
        float radius, window;
        int count;
        // An upper limit, not an expected count; 0 therefore means that no fly may be placed.
        std::size_t most;
    };
    const Case cases[] = {
        {"no spacing", 0, 60, 4, 0},
        {"negative spacing", -3, 60, 4, 0},
        {"a window behind the start", 3, -100, 4, 0},
        {"an endless window and a huge count", 0.5f, 1e9f, 100000, 32 * 32},
    };
    for (const Case& c : cases) {
        Wispmarsh::DynamicObjectsManager::ResetObjectPools();
        flySpawner->minFlySpawnRadius = c.radius;
        flySpawner->spawnWindow = c.window;
        flySpawner->minFlyCount = c.count;
        // One more than the minimum, so the count is fixed and not drawn.
        flySpawner->maxFlyCount = c.count + 1;
        flySpawner->SpawnFly({0, 0});
        // The pools were emptied at the top of the loop, so this counts the current case's swarm
        // alone. In the last case neither the window nor the count may push it past 32 x 32 = 1024
        // flies.
        EXPECT_LE(flyPool->ActiveInstances().size(), c.most) << c.what;
    }
}

}  // namespace
}  // namespace SwingTest
