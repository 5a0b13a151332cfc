// Once the bodies exist and the lists have grown, physics steps allocate nothing - neither through
// operator new nor through Bullet's own allocator - with triggers entering, staying and leaving.
#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/physics/PhysicsScenario.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_allocations{0};

void* CountedBulletAlloc(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n);
}
void BulletFree(void* p) {
    std::free(p);
}
}  // namespace

// The sanitizers bring their own allocator; there the count is not taken.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PHYSICS_COUNT_ALLOCATIONS 0
#else
#define PHYSICS_COUNT_ALLOCATIONS 1
void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

using namespace Engine;
using namespace PhysicsTest;

namespace {

TEST(SteadyState, PhysicsStepsAllocateNothing) {
    if (!PHYSICS_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the sanitizers";
    btAlignedAllocSetCustom(CountedBulletAlloc, BulletFree);
    Time::Reset();
    Scene scene;
    Scenario s(scene);
    s.Build();
    // Rounds of the aiming volume over every anchor until the crates and the spider have settled:
    // every pair has been met and every list has grown to its working size.
    const int round = 25 * (Scenario::kAnchors + 1);
    while (s.step < 4 * round) s.Frame();

    const std::uint64_t stepsBefore = PhysicsSystem::Of(scene).StepCount();
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < round; ++i) s.Frame();
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0u);
    EXPECT_EQ(PhysicsSystem::Of(scene).StepCount(), stepsBefore + round);
    EXPECT_GT(s.aim->GetComponent<Pusher>()->seen, 100);
    scene.Clear();
    btAlignedAllocSetCustom(nullptr, nullptr);
}

}  // namespace
