// Once the bodies exist and the lists have grown, physics steps allocate nothing - neither through
// operator new nor through Bullet's own allocator - with triggers entering, staying and leaving,
// pooled objects hidden, shown, parked and moved by code, and a web joint switched from anchor to
// anchor.
#include <LinearMath/btAlignedAllocator.h>

#include <cstdlib>

#include "tests/physics/PhysicsScenario.h"
#include "tests/support/AllocationCounter.h"

namespace {

// Bullet's blocks come from operator new; should anything hand Bullet back its default allocator,
// this counts what that one takes from the heap.
void* CountedBulletAlloc(std::size_t n) {
    AllocationCounter::Note();
    return std::malloc(n);
}
void BulletFree(void* p) {
    std::free(p);
}
[[maybe_unused]] const bool g_bulletCounted = (btAlignedAllocSetCustom(CountedBulletAlloc, BulletFree), true);
}  // namespace

using namespace Engine;
using namespace PhysicsTest;

namespace {

// Under the sanitizers the steps still run and their results are checked; only the count is not.
void ExpectNone(std::uint64_t allocations, const char* what) {
    if (WISPMARSH_COUNTS_ALLOCATIONS) {
        EXPECT_EQ(allocations, 0u) << what;
    }
}

template <class Run>
std::uint64_t AllocationsDuring(Run&& run) {
    AllocationCounter::allocations = 0;
    AllocationCounter::counting = true;
    run();
    AllocationCounter::counting = false;
    return AllocationCounter::allocations.load();
}

TEST(SteadyState, PhysicsStepsAllocateNothing) {
    if (!WISPMARSH_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the sanitizers";
    Time::Reset();
    Scene scene;
    Scenario s(scene);
    s.Build();
    // Rounds of the aiming volume over every anchor until the crates and the spider have settled:
    // every pair has been met and every list has grown to its working size.
    const int round = 25 * (Scenario::kAnchors + 1);
    while (s.step < 4 * round) s.Frame();

    const std::uint64_t stepsBefore = PhysicsSystem::Of(scene).StepCount();
    EXPECT_EQ(AllocationsDuring([&] {
                  for (int i = 0; i < round; ++i) s.Frame();
              }),
              0u);
    EXPECT_EQ(PhysicsSystem::Of(scene).StepCount(), stepsBefore + round);
    EXPECT_GT(s.aim->GetComponent<Pusher>()->seen, 100);
    scene.Clear();
}

class PooledSteadyState : public ::testing::TestWithParam<PooledLawn::Release> {};

TEST_P(PooledSteadyState, PooledObjectsHiddenOrParkedAndMovedAllocateNothing) {
    Time::Reset();
    Scene scene;
    PooledLawn lawn(scene, GetParam());
    lawn.window = 36;
    lawn.Build();
    // A first stretch of lawn: the copies in use have gone round, the pair lists are at size.
    while (lawn.step < 25 * 60) lawn.Frame();
    // Then copies from the other end of the pools: those that were never out come out.
    std::vector<bool> wasOut;
    for (const auto& p : lawn.stems.items) wasOut.push_back(p.used);
    lawn.fromBack = true;

    const PooledLawn::Mouth before = *lawn.mouth;
    const int laid = lawn.laid, released = lawn.released, held = lawn.heldSteps;
    std::uint64_t worst = 0;
    for (int i = 0; i < 25 * 40; ++i) worst = std::max(worst, AllocationsDuring([&] { lawn.Frame(); }));
    ExpectNone(worst, "allocations in the worst of 1000 steps");

    // The stretch did the work it is meant to: objects went back and came out again (the new copies
    // among them), the spider
    // hung on its web, met anchors and ate flies, whose exits came although they left inside the
    // callback.
    EXPECT_GT(lawn.laid - laid, 40 * 6);
    int fresh = 0;
    for (std::size_t i = 0; i < lawn.stems.items.size(); ++i) fresh += lawn.stems.items[i].used && !wasOut[i];
    EXPECT_GT(fresh, 20);
    EXPECT_GT(lawn.released - released, 40 * 6);
    EXPECT_GT(lawn.heldSteps - held, 40 * 10);
    EXPECT_GT(lawn.mouth->enters - before.enters, 40);
    EXPECT_GT(lawn.mouth->eaten - before.eaten, 10);
    EXPECT_GT(lawn.mouth->exits - before.exits, lawn.mouth->eaten - before.eaten);
    EXPECT_GT(lawn.mouth->stays - before.stays, 0);

    // Every enter has its exit once the spider is gone from the lawn.
    lawn.spider->SetPosition({lawn.back, 300, 0});
    scene.RunFrame(kStep);
    scene.RunFrame(kStep);
    EXPECT_EQ(lawn.mouth->enters, lawn.mouth->exits);
    scene.Clear();
}

// A pool whose copies were made and hidden at once, as pools are, emptied in one go for the first
// time: more colliders in play than ever before, nearly all of them never in play before.
TEST(SteadyState, APoolEmptiedAtOnceForTheFirstTimeAllocatesNothing) {
    constexpr int kFlies = 600;
    Time::Reset();
    Scene scene;
    Node& ground = scene.CreateRoot("Ground");
    ground.SetLocalPosition({0, -1, 0});
    ground.AddComponent<BoxCollider>()->size = {2000, 2, 10};
    Node& spider = scene.CreateRoot("Spider");
    spider.SetLocalPosition({0, 3, 0});
    spider.AddComponent<SphereCollider>()->radius = 0.4f;
    auto* jaws = spider.AddComponent<SphereCollider>();
    jaws->radius = 1.2f;
    jaws->isTrigger = true;
    jaws->layer = PooledLawn::kMouthLayer;
    jaws->collisionMask = 1u << PooledLawn::kFlyLayer;
    auto* body = spider.AddComponent<RigidBody>();
    body->useGravity = false;
    auto* mouth = spider.AddComponent<PooledLawn::Mouth>();
    std::vector<Node*> flies;
    for (int i = 0; i < kFlies; ++i) {
        Node& fly = scene.CreateRoot("Fly");
        auto* c = fly.AddComponent<SphereCollider>();
        c->radius = 0.3f;
        c->isTrigger = true;
        c->layer = PooledLawn::kFlyLayer;
        c->collisionMask = 1u << PooledLawn::kMouthLayer;
        fly.SetShown(false);
        flies.push_back(&fly);
    }
    // The scene's own lists are given the room first: they are the scene's to keep.
    std::vector<Node*> spare;
    for (int i = 0; i < kFlies + 100; ++i) spare.push_back(&scene.CreateRoot("Spare"));
    for (Node* n : spare) n->AddComponent<TriggerLog>();
    scene.RunFrame(kStep);
    for (Node* n : spare) scene.Destroy(*n);
    // A few flies out and back while the spider flies along over the ground.
    body->SetVelocity({3, 0, 0});
    for (int i = 0; i < 300; ++i) {
        Node& fly = *flies[static_cast<std::size_t>(i / 10 % 4)];
        if (i % 10 == 0) {
            fly.SetWorldPosition(body->Position() + glm::vec3(1, 0, 0));
            fly.SetShown(true);
        }
        if (i % 10 == 5) fly.SetShown(false);
        scene.RunFrame(kStep);
    }
    ASSERT_GT(mouth->enters, 10);

    const int enters = mouth->enters;
    ExpectNone(AllocationsDuring([&] {
                   const glm::vec3 at = body->Position();
                   for (int i = 0; i < kFlies; ++i) {
                       flies[static_cast<std::size_t>(i)]->SetWorldPosition(at + glm::vec3(3.0f * i, 0, 0));
                       flies[static_cast<std::size_t>(i)]->SetShown(true);
                   }
                   for (int i = 0; i < 10; ++i) scene.RunFrame(kStep);
                   for (Node* fly : flies) fly->SetShown(false);
                   for (int i = 0; i < 2; ++i) scene.RunFrame(kStep);
               }),
               "allocations while the whole pool was out");
    EXPECT_GT(mouth->enters, enters);
    EXPECT_EQ(mouth->enters, mouth->exits);
    scene.Clear();
}

INSTANTIATE_TEST_SUITE_P(HiddenOrParked, PooledSteadyState,
                         ::testing::Values(PooledLawn::Release::Hide, PooledLawn::Release::Park),
                         [](const auto& info) {
                             return info.param == PooledLawn::Release::Hide ? "Hidden" : "Parked";
                         });

}  // namespace
