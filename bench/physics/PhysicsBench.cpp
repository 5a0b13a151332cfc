// Physics steps over a lawn like the game's: N fixed grass stems, hinged anchors with trigger
// volumes, flies, a spider swinging on a fixed joint and pushed by a constant force, and an aiming
// volume moved by code. Reports steps per second and heap allocations (operator new and Bullet's
// allocator together): per step in steps that only simulate (goal: 0), and per swing, where the
// game adds and destroys a FixedJoint component. A second lawn is laid by pools, as the game lays
// it: stems, flies and ground strips hidden (or parked) and moved by code every half second; its
// spider adds a joint per swing or keeps one and switches it.
#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/support/CountingAllocator.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/ConstantForce.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

namespace {
// The physics module serves Bullet from operator new; should Bullet be back on its default
// allocator, this counts what that one takes.
void* CountedBulletAlloc(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n);
}
void BulletFree(void* p) {
    std::free(p);
}
[[maybe_unused]] const bool g_bulletCounted = (btAlignedAllocSetCustom(CountedBulletAlloc, BulletFree), true);
}  // namespace

namespace {

using namespace Engine;

constexpr float kStep = 0.02f;
constexpr int kAnchors = 30;
constexpr int kFlies = 40;

struct Lawn {
    Scene scene;
    RigidBody* spider = nullptr;
    std::vector<RigidBody*> anchors;
    Node* aim = nullptr;
    int step = 0;

    explicit Lawn(int stems) {
        Node& ground = scene.CreateRoot("Ground");
        ground.SetLocalPosition({0, -1, 0});
        ground.AddComponent<BoxCollider>()->size = {2000, 2, 20};
        for (int i = 0; i < stems; ++i) {
            Node& stem = scene.CreateRoot(std::string("Stem").append(std::to_string(i)));
            stem.SetLocalPosition({i * 0.7f - 20, 4, (i % 5) * 0.4f - 1});
            stem.SetLocalEulerDegrees({0, 0, 175.0f + static_cast<float>(i * 7 % 11)});
            auto* c = stem.AddComponent<BoxCollider>();
            c->size = {0.1f, 8, 0.1f};
            c->layer = 1;
        }
        for (int i = 0; i < kAnchors; ++i) {
            Node& tip = scene.CreateRoot(std::string("Anchor").append(std::to_string(i)));
            tip.SetLocalPosition({i * 8.0f, 9, 0});
            auto* body = tip.AddComponent<RigidBody>();
            body->useGravity = false;
            auto* volume = tip.AddComponent<SphereCollider>();
            volume->radius = 0.6f;
            volume->isTrigger = true;
            auto* hinge = tip.AddComponent<HingeJoint>();
            hinge->axis = {0, 0, 1};
            hinge->useSpring = true;
            hinge->spring = {.spring = 5, .damper = 0.5f, .targetPosition = 0};
            anchors.push_back(body);
        }
        for (int i = 0; i < kFlies; ++i) {
            Node& fly = scene.CreateRoot(std::string("Fly").append(std::to_string(i)));
            fly.SetLocalPosition({i * 6.0f + 3, 4.0f + (i % 4), 0});
            auto* c = fly.AddComponent<SphereCollider>();
            c->radius = 0.7f;
            c->isTrigger = true;
        }
        Node& s = scene.CreateRoot("Spider");
        s.SetLocalPosition({-3, 6, 0});
        s.AddComponent<SphereCollider>()->radius = 0.8f;
        auto* eat = s.AddComponent<SphereCollider>();
        eat->radius = 1.4f;
        eat->isTrigger = true;
        spider = s.AddComponent<RigidBody>();
        spider->drag = 0.05f;
        spider->constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                              RigidbodyConstraints::FreezeRotationY;
        s.AddComponent<ConstantForce>()->relativeForce = {0, -3, 0};
        aim = &scene.CreateRoot("Aim");
        aim->SetLocalPosition({0, 100, 0});
        auto* capsule = aim->AddComponent<CapsuleCollider>();
        capsule->isTrigger = true;
        capsule->direction = 2;
        capsule->radius = 2;
    }

    // A swing every 50 steps: aim at the next anchor, pin the spider to it, let go later, and bring
    // the spider back to the start when the lawn runs out.
    void Frame() {
        const int phase = step % 50;
        const int k = (step / 50) % kAnchors;
        if (phase == 0) {
            if (k == 0) {
                spider->SetPosition({-3, 6, 0});
                spider->SetVelocity({0, 0, 0});
            }
            aim->SetLocalPosition(anchors[static_cast<std::size_t>(k)]->GetNode().LocalPosition());
        }
        if (phase == 5)
            spider->GetNode().AddComponent<FixedJoint>()->connectedBody =
                anchors[static_cast<std::size_t>(k)]->GetHandle<RigidBody>();
        if (phase == 35) {
            aim->SetLocalPosition({0, 100, 0});
            if (auto* joint = spider->GetNode().GetComponent<FixedJoint>()) scene.Destroy(*joint);
        }
        scene.RunFrame(kStep);
        ++step;
    }
};

void BM_LawnStep(benchmark::State& state) {
    Time::Reset();
    Lawn lawn(static_cast<int>(state.range(0)));
    // One full pass over the lawn: every pair met once, every list at its working size.
    while (lawn.step < 50 * kAnchors * 2) lawn.Frame();
    std::uint64_t steps = 0, swings = 0, plainSteps = 0, plainAllocations = 0, swingAllocations = 0;
    for (auto _ : state) {
        const int phase = lawn.step % 50;
        const std::uint64_t before =
            static_cast<std::uint64_t>(g_allocations.load(std::memory_order_relaxed));
        lawn.Frame();
        const std::uint64_t made =
            static_cast<std::uint64_t>(g_allocations.load(std::memory_order_relaxed)) - before;
        if (phase == 5 || phase == 35) {
            swingAllocations += made;
            swings += phase == 5;
        } else {
            plainAllocations += made;
            ++plainSteps;
        }
        ++steps;
    }
    state.counters["allocs_per_step"] =
        static_cast<double>(plainAllocations) / static_cast<double>(plainSteps);
    state.counters["allocs_per_swing"] =
        swings ? static_cast<double>(swingAllocations) / static_cast<double>(swings) : 0;
    state.counters["bodies"] = static_cast<double>(PhysicsSystem::Of(lawn.scene).BodyCount());
    state.counters["colliders"] = static_cast<double>(PhysicsSystem::Of(lawn.scene).ColliderCount());
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_LawnStep)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A lawn laid by pools as the game lays it: a window of stems (a hinged anchor body with a trigger
// sphere each), flies and ground strips runs along x; every half second what fell behind goes back
// to its pool - hidden, or parked at one far point - and comes out again ahead, moved by code.
// The spider swings from anchor to anchor on a fixed joint.
enum class Release { Hide, Park };
enum class Web { AddedPerSwing, Kept };

constexpr int kSpiderLayer = 11;
constexpr int kMouthLayer = 12;
constexpr int kFlyLayer = 2;
constexpr int kGroundLayer = 1;
const glm::vec3 kParking{0, -500, 0};

struct PooledLawn {
    static constexpr float kWindow = 110;  // units of lawn laid ahead of its back edge
    static constexpr float kAdvance = 15;  // units per recycling, every 25 steps
    static constexpr float kStemGap = 0.7f;
    static constexpr float kFlyGap = 6;
    static constexpr float kStripLength = 20;

    struct Pooled {
        Node* node = nullptr;
        float x = 0;
        bool used = false;
    };
    struct Pool {
        std::vector<Pooled> items;
        float next = 0;  // where the next one goes
        float gap = 1;
        float y = 0;
    };

    Scene scene;
    Release release;
    Web web;
    Pool stems, flies, strips;
    RigidBody* spider = nullptr;
    FixedJoint* keptJoint = nullptr;
    float back = 0;
    int step = 0;

    PooledLawn(Release r, Web w) : release(r), web(w) {
        stems.gap = kStemGap;
        stems.y = 9;
        flies.gap = kFlyGap;
        flies.y = 5;
        strips.gap = kStripLength;
        strips.y = -1;
        for (int i = 0; i < 200; ++i) {
            Node& stem = scene.CreateRoot(std::string("Stem").append(std::to_string(i)));
            Node& tip = *stem.CreateChild("Anchor");
            auto* body = tip.AddComponent<RigidBody>();
            body->useGravity = false;
            body->constraints = RigidbodyConstraints::FreezePositionZ |
                                RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationY;
            auto* volume = tip.AddComponent<SphereCollider>();
            volume->radius = 0.6f;
            volume->isTrigger = true;
            volume->collisionMask = 1u << kSpiderLayer;
            auto* hinge = tip.AddComponent<HingeJoint>();
            hinge->axis = {0, 0, 1};
            Park(stem);
            stems.items.push_back({&stem});
        }
        for (int i = 0; i < 30; ++i) {
            Node& fly = scene.CreateRoot(std::string("Fly").append(std::to_string(i)));
            auto* c = fly.AddComponent<SphereCollider>();
            c->radius = 0.7f;
            c->isTrigger = true;
            c->layer = kFlyLayer;
            c->collisionMask = 1u << kMouthLayer;
            Park(fly);
            flies.items.push_back({&fly});
        }
        for (int i = 0; i < 10; ++i) {
            Node& strip = scene.CreateRoot(std::string("Strip").append(std::to_string(i)));
            auto* c = strip.AddComponent<BoxCollider>();
            c->size = {kStripLength, 2, 20};
            c->layer = kGroundLayer;
            Park(strip);
            strips.items.push_back({&strip});
        }
        Node& s = scene.CreateRoot("Spider");
        s.SetLocalPosition({20, 6, 0});
        s.AddComponent<SphereCollider>()->layer = kSpiderLayer;
        auto* mouth = s.AddComponent<SphereCollider>();
        mouth->radius = 1.4f;
        mouth->isTrigger = true;
        mouth->layer = kMouthLayer;
        mouth->collisionMask = 1u << kFlyLayer;
        spider = s.AddComponent<RigidBody>();
        spider->drag = 0.05f;
        spider->constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                              RigidbodyConstraints::FreezeRotationY;
        s.AddComponent<ConstantForce>()->relativeForce = {0, -3, 0};
        if (web == Web::Kept) {
            keptJoint = s.AddComponent<FixedJoint>();
            keptJoint->enabled = false;
        }
        Lay();
    }

    void Park(Node& n) {
        if (release == Release::Hide)
            n.SetShown(false);
        else
            n.SetWorldPosition(kParking);
    }
    void Lay(Pool& pool) {
        for (Pooled& p : pool.items)
            if (p.used && p.x < back) {
                p.used = false;
                Park(*p.node);
            }
        if (pool.next < back) pool.next = back;
        while (pool.next < back + kWindow) {
            Pooled* free = nullptr;
            for (Pooled& p : pool.items)
                if (!p.used) {
                    free = &p;
                    break;
                }
            if (!free) break;
            free->used = true;
            free->x = pool.next;
            const float z =
                &pool == &stems ? static_cast<float>(static_cast<int>(pool.next * 3) % 5) * 0.2f : 0;
            free->node->SetWorldPosition({pool.next, pool.y, z});
            free->node->SetShown(true);
            pool.next += pool.gap;
        }
    }
    void Lay() {
        Lay(stems);
        Lay(flies);
        Lay(strips);
    }
    // The first anchor in use ahead of x.
    RigidBody* AnchorAhead(float x) {
        RigidBody* best = nullptr;
        float bestX = 1e30f;
        for (Pooled& p : stems.items)
            if (p.used && p.x > x && p.x < bestX) {
                bestX = p.x;
                best = p.node->Child(0)->GetComponent<RigidBody>();
            }
        return best;
    }
    bool Connecting() const { return step % 25 == 3; }
    bool Releasing() const { return step % 25 == 18; }

    // Every 25 steps the lawn moves on and the spider is put back over it.
    void Frame() {
        const int phase = step % 25;
        if (phase == 0) {
            back += kAdvance;
            Lay();
            spider->SetPosition({back + 30, 6, 0});
            spider->SetVelocity({8, 3, 0});
        }
        if (Connecting())
            if (RigidBody* anchor = AnchorAhead(spider->Position().x + 2)) {
                FixedJoint* joint = keptJoint ? keptJoint : spider->GetNode().AddComponent<FixedJoint>();
                joint->connectedBody = anchor->GetHandle<RigidBody>();
                joint->enabled = true;
            }
        if (Releasing()) {
            if (keptJoint)
                keptJoint->enabled = false;
            else if (auto* joint = spider->GetNode().GetComponent<FixedJoint>())
                scene.Destroy(*joint);
        }
        scene.RunFrame(kStep);
        ++step;
    }
};

// Allocations per frame, in the worst frame and per swing once the pools are warm. park: 0 hides
// what goes back to a pool, 1 parks it; kept: 0 adds and destroys a joint per swing, 1 keeps one.
void BM_PooledLawn(benchmark::State& state) {
    Time::Reset();
    PooledLawn lawn(state.range(0) == 0 ? Release::Hide : Release::Park,
                    state.range(1) == 0 ? Web::AddedPerSwing : Web::Kept);
    while (lawn.step < 25 * 40) lawn.Frame();
    std::uint64_t frames = 0, plainFrames = 0, plainAllocations = 0, worstPlain = 0, swings = 0,
                  swingAllocations = 0;
    for (auto _ : state) {
        const bool swing = lawn.Connecting() || lawn.Releasing();
        swings += lawn.Connecting();
        const std::uint64_t before =
            static_cast<std::uint64_t>(g_allocations.load(std::memory_order_relaxed));
        lawn.Frame();
        const std::uint64_t made =
            static_cast<std::uint64_t>(g_allocations.load(std::memory_order_relaxed)) - before;
        if (swing) {
            swingAllocations += made;
        } else {
            plainAllocations += made;
            worstPlain = std::max(worstPlain, made);
            ++plainFrames;
        }
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(plainAllocations) / static_cast<double>(plainFrames);
    state.counters["allocs_worst_frame"] = static_cast<double>(worstPlain);
    state.counters["allocs_per_swing"] =
        swings ? static_cast<double>(swingAllocations) / static_cast<double>(swings) : 0;
    state.counters["bodies"] = static_cast<double>(PhysicsSystem::Of(lawn.scene).BodyCount());
    state.counters["colliders"] = static_cast<double>(PhysicsSystem::Of(lawn.scene).ColliderCount());
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_PooledLawn)
    ->ArgNames({"park", "kept"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
