// Same inputs, same bits: two scenes one after the other, and one scene cleared and rebuilt.
#include "tests/physics/PhysicsScenario.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

std::vector<std::uint32_t> RunScenario(Scene& scene, int frames) {
    Time::Reset();
    Scenario s(scene);
    s.Build();
    std::vector<std::uint32_t> bits;
    for (int i = 0; i < frames; ++i) {
        s.Frame();
        if (i % 10 == 0) s.Record(bits);
    }
    s.Record(bits);
    return bits;
}

TEST(Determinism, TwoScenesOneAfterTheOtherGiveTheSameBits) {
    std::vector<std::uint32_t> first, second;
    {
        Scene scene;
        first = RunScenario(scene, 400);
    }
    {
        Scene scene;
        second = RunScenario(scene, 400);
    }
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
}

TEST(Determinism, AClearedAndRebuiltSceneRunsLikeTheFirstTime) {
    Scene scene;
    const auto first = RunScenario(scene, 400);
    const auto generation = PhysicsSystem::Of(scene).WorldGeneration();
    scene.Clear();
    EXPECT_EQ(PhysicsSystem::Of(scene).BodyCount(), 0u);
    const auto second = RunScenario(scene, 400);
    EXPECT_EQ(PhysicsSystem::Of(scene).WorldGeneration(), generation + 1);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);

    // The run does what it is meant to: bodies moved, the volume met things.
    std::vector<std::uint32_t> start;
    {
        Scene fresh;
        Scenario s(fresh);
        s.Build();
        s.Record(start);
    }
    EXPECT_NE(
        std::vector<std::uint32_t>(first.end() - static_cast<std::ptrdiff_t>(start.size()), first.end()),
        start);
}

}  // namespace
