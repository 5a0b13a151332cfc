// The shipped lawn over long runs: the spawners of the game's content laid ahead of a spider moving
// along x, stems within reach all the way and thinning out with distance, the ground unbroken, and
// once the pools are warm the lawn allocates nothing from frame to frame.
#include <gtest/gtest.h>

#include "engine/core/Lookup.h"
#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/GrassLayerSpawnerRoutine.h"
#include "gameplay/SpawnerRoutine.h"
#include "tests/gameplay/LawnTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace Wispmarsh {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kSpeed = 30;  // units per second, about a good swing's pace

class LawnRun : public LawnTest::LawnFixture {
protected:
    void SetUp() override {
        LawnFixture::SetUp();
        // The content brings its own tagged parents.
        scene.Destroy(*instances);
        scene.Destroy(*pools);
        Frames(1);
        auto spawners = Engine::Content::LoadPrefab("Prefabs/Spawners");
        ASSERT_TRUE(spawners);
        root = &scene.Instantiate(*spawners, world);
        grass = Engine::FindComponent<GrasSpawnerRoutine>(*root);
        ground = Engine::FindComponent<GrassLayerSpawnerRoutine>(*root);
        tufts = Engine::FindComponent<SpawnerRoutine>(*root);
        ASSERT_TRUE(grass && ground && tufts);
        // The flies are tested with the fly spawner; here only the lawn runs.
        if (Engine::Node* flies = root->FindChild("FlySpawner")) flies->SetShown(false);
    }
    // What the run controller does at a run start, then the run goes live.
    void StartRun(float x) {
        Data().playMode = false;
        DynamicObjectsManager::ResetObjectPools();
        DynamicObjectsManager::RemoveInstantiatedObjects();
        Target(x);
        tufts->ResetSpawner();
        grass->InitSpawner();
        grass->InitialUpdate();
        ground->ResetSpawner();
        Data().playMode = true;
    }
    float Step() {
        Engine::Node* body = SpawnerTarget::Get();
        const float x = body->WorldPosition().x + kSpeed * kFrame;
        body->SetWorldPosition({x, 15, 0});
        Frames(1, kFrame);
        return x;
    }
    // Shown stems ahead of x within reach of a web.
    int StemsAhead(float x, float reach) const {
        int n = 0;
        for (const GrassMatrix* g : {grass->CurrentMatrix(), grass->NextMatrix()})
            for (const auto* cell : g->GetGrasses({x + 2, -1e6f, 0}, {x + reach, 1e6f, 0}))
                n += cell != nullptr;
        return n;
    }
    std::size_t PoolGrowth() const {
        std::size_t grown = 0;
        for (const DynamicObjectsManager* pool : DynamicObjectsManager::ObjectPoolManagers())
            if (pool->PoolNode()->ChildCount() > static_cast<std::size_t>(pool->maxPoolSize)) ++grown;
        return grown;
    }

    Engine::Node* root = nullptr;
    GrasSpawnerRoutine* grass = nullptr;
    GrassLayerSpawnerRoutine* ground = nullptr;
    SpawnerRoutine* tufts = nullptr;
};

TEST_F(LawnRun, StemsStayWithinReachAndThinOutWithDistance) {
    StartRun(30);
    int nearStems = 0, farStems = 0, nearSamples = 0, farSamples = 0;
    float x = 30;
    while (x < 3500) {
        x = Step();
        if (Engine::Time::FrameCount() % 15 != 0) continue;
        ASSERT_GT(StemsAhead(x, 35), 0) << "no stem within reach ahead of " << x;
        const int ahead = StemsAhead(x, 40);
        if (x < 300) {
            nearStems += ahead;
            ++nearSamples;
        } else if (x > 1600) {
            farStems += ahead;
            ++farSamples;
        }
        // The ground covers the spider, from behind it to beyond the next strips.
        const auto& strips = ground->objectPool;
        ASSERT_FALSE(strips.empty());
        EXPECT_LE(strips.front().Get()->WorldPosition().x, x - 10);
        EXPECT_GE(strips.back().Get()->WorldPosition().x, x + 10);
    }
    EXPECT_GT(static_cast<double>(nearStems) / nearSamples, 1.8 * farStems / farSamples);
    EXPECT_EQ(PoolGrowth(), 0u) << "the planned pool sizes hold a whole run";
}

// Counts what the game's code allocates; Bullet's own allocator is the physics module's to count.
TEST_F(LawnRun, AWarmLawnAllocatesNothingFromFrameToFrame) {
    if (!WISPMARSH_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the sanitizers";
    // A first run warms the pools, the stems' bodies and the frame's own lists.
    StartRun(30);
    while (SpawnerTarget::Get()->WorldPosition().x < 1200) Step();
    StartRun(30);
    for (int i = 0; i < 120; ++i) Step();

    std::uint64_t worst = 0;
    for (int i = 0; i < 60 * 40; ++i) {
        AllocationCounter::allocations = 0;
        AllocationCounter::counting = true;
        Step();
        AllocationCounter::counting = false;
        worst = std::max<std::uint64_t>(worst, AllocationCounter::allocations.load());
    }
    EXPECT_EQ(worst, 0u) << "allocations in the worst frame of 40 s of lawn";
}

}  // namespace
}  // namespace Wispmarsh
