// Same inputs, same bits: two scenes one after the other, and one scene cleared and rebuilt; also
// with pooled objects hidden or parked and moved by code and a web joint switched on and off.
#include "tests/physics/PhysicsScenario.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

// Records after frames 0, 10 and so on to 390, then once more at the end: 41 records for 400
// frames, each 19 bodies times 7 floats. Time is not part of the scene, so it is reset first to
// give each run the same start.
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
        // The block destroys the first scene before the second is made.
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
    // Read before the clear, to check below that clearing and rebuilding starts a new world
    // exactly once.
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
    // The last record in first, 133 words, against the poses before any frame. Were they equal,
    // nothing would have moved and the comparison above would prove little.
    EXPECT_NE(
        std::vector<std::uint32_t>(first.end() - static_cast<std::ptrdiff_t>(start.size()), first.end()),
        start);
}

// The callback counts join the bits, so two runs with the same poses but different triggers still
// compare as different.
std::vector<std::uint32_t> RunPooledLawn(Scene& scene, PooledLawn::Release release, int frames) {
    Time::Reset();
    PooledLawn lawn(scene, release);
    lawn.Build();
    std::vector<std::uint32_t> bits;
    for (int i = 0; i < frames; ++i) {
        lawn.Frame();
        if (i % 10 == 0) lawn.Record(bits);
    }
    lawn.Record(bits);
    bits.push_back(static_cast<std::uint32_t>(lawn.mouth->enters));
    bits.push_back(static_cast<std::uint32_t>(lawn.mouth->exits));
    bits.push_back(static_cast<std::uint32_t>(lawn.mouth->eaten));
    // With no fly eaten, nothing would go back to its pool inside a callback, and the replay would
    // not cover that case.
    EXPECT_GT(lawn.mouth->eaten, 5);
    return bits;
}

TEST(Determinism, PooledObjectsReplayBitForBitAlsoAfterAClear) {
    for (PooledLawn::Release release : {PooledLawn::Release::Hide, PooledLawn::Release::Park}) {
        SCOPED_TRACE(release == PooledLawn::Release::Hide ? "hidden" : "parked");
        std::vector<std::uint32_t> first, second, third;
        {
            Scene scene;
            first = RunPooledLawn(scene, release, 600);
        }
        {
            Scene scene;
            second = RunPooledLawn(scene, release, 600);
            // The third run reuses the scene that the second has just run in, so leftovers that
            // change the outcome would show.
            scene.Clear();
            third = RunPooledLawn(scene, release, 600);
        }
        ASSERT_EQ(first.size(), second.size());
        EXPECT_TRUE(first == second);
        EXPECT_TRUE(first == third);
    }
}

}  // namespace
