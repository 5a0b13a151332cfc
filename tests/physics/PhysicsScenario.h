// A small run of the game's kind, for the determinism and allocation tests: a lawn of fixed stems,
// hinged anchors, a spider pinned to one of them by a joint made at run time and pushed by a
// constant force, crates falling on the ground, and an aiming volume moved by code whose trigger
// callbacks push what they touch.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/physics/PhysicsTestSupport.h"

namespace PhysicsTest {

// Pushes every body that enters the volume, so the order of callbacks changes the outcome.
class Pusher : public Engine::Behaviour<Pusher> {
public:
    int seen = 0;
    void OnTriggerEnter(Engine::Collider& other) override {
        ++seen;
        if (auto* body = other.GetNode().GetComponent<Engine::RigidBody>())
            body->AddForce({0.5f * seen, 2, 0}, Engine::ForceMode::Impulse);
    }
    void OnTriggerStay(Engine::Collider&) override { ++seen; }
};

struct Scenario {
    static constexpr int kStems = 300;
    static constexpr int kAnchors = 12;

    Engine::Scene& scene;
    Engine::RigidBody* spider = nullptr;
    std::vector<Engine::RigidBody*> bodies;
    Engine::Node* aim = nullptr;
    int step = 0;

    explicit Scenario(Engine::Scene& s) : scene(s) {}

    void Build() {
        using namespace Engine;
        Node& ground = scene.CreateRoot("Ground");
        ground.SetLocalPosition({0, -1, 0});
        ground.AddComponent<BoxCollider>()->size = {400, 2, 10};
        for (int i = 0; i < kStems; ++i) {
            Node& stem = scene.CreateRoot("Stem" + std::to_string(i));
            stem.SetLocalPosition({i * 1.3f - 50, 1.5f, (i % 3) * 0.5f});
            stem.SetLocalEulerDegrees({0, 0, 175.0f + (i * 7 % 11)});
            auto* c = stem.AddComponent<BoxCollider>();
            c->size = {0.1f, 3, 0.1f};
            c->layer = 1;
        }
        for (int i = 0; i < kAnchors; ++i) {
            Node& tip = scene.CreateRoot("Tip" + std::to_string(i));
            tip.SetLocalPosition({i * 6.0f, 8, 0});
            tip.AddComponent<SphereCollider>()->radius = 0.2f;
            auto* body = tip.AddComponent<RigidBody>();
            body->mass = 0.1f;
            auto* hinge = tip.AddComponent<HingeJoint>();
            hinge->axis = {0, 0, 1};
            hinge->useSpring = true;
            hinge->spring = {.spring = 2, .damper = 0.1f, .targetPosition = 0};
            bodies.push_back(body);
        }
        Node& s = scene.CreateRoot("Spider");
        s.SetLocalPosition({-2, 8, 0});
        s.AddComponent<SphereCollider>()->radius = 0.4f;
        spider = s.AddComponent<RigidBody>();
        spider->drag = 0.1f;
        spider->constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                              RigidbodyConstraints::FreezeRotationY;
        s.AddComponent<ConstantForce>()->relativeForce = {0, -3, 0};
        bodies.push_back(spider);
        for (int i = 0; i < 6; ++i) {
            Node& crate = scene.CreateRoot("Crate" + std::to_string(i));
            crate.SetLocalPosition({i * 2.5f, 2 + i * 0.7f, 0});
            crate.SetLocalEulerDegrees({10.0f * i, 5, 20});
            crate.AddComponent<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};
            auto* body = crate.AddComponent<RigidBody>();
            body->mass = 1 + i * 0.5f;
            bodies.push_back(body);
        }
        aim = &scene.CreateRoot("Aim");
        aim->SetLocalPosition({0, 100, 0});
        auto* volume = aim->AddComponent<CapsuleCollider>();
        volume->isTrigger = true;
        volume->direction = 2;
        volume->radius = 1.5f;
        aim->AddComponent<Pusher>();
    }

    // One frame: every 25 steps the aiming volume jumps onto the next anchor or away; the spider is
    // pinned to anchor 0 for a while, then let go.
    void Frame() {
        using namespace Engine;
        if (step % 25 == 0) {
            const int k = (step / 25) % (kAnchors + 1);
            aim->SetLocalPosition(k == kAnchors ? glm::vec3(0, 100, 0) : glm::vec3(k * 6.0f, 8, 0));
        }
        if (step == 10)
            spider->GetNode().AddComponent<FixedJoint>()->connectedBody = bodies[0]->GetHandle<RigidBody>();
        if (step == 140)
            if (auto* joint = spider->GetNode().GetComponent<FixedJoint>()) scene.Destroy(*joint);
        scene.RunFrame(kStep);
        ++step;
    }

    // Every body's position and rotation, as bits.
    void Record(std::vector<std::uint32_t>& out) const {
        for (const auto* b : bodies) {
            const glm::vec3 p = b->Position();
            const glm::quat q = b->Rotation();
            for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z})
                out.push_back(std::bit_cast<std::uint32_t>(f));
        }
    }
};

}  // namespace PhysicsTest

namespace PhysicsTest {

// A lawn laid by pools, as the game lays one: stems (a light anchor body hinged to the world, with
// a trigger sphere), flies (trigger spheres) and ground strips fill a window that moves along x.
// Every 25 steps what fell behind goes back to its pool - hidden, or parked at one far point - and
// comes out again ahead, moved by code. The spider keeps one web joint, switched on to the anchor
// ahead and off again every half second, and its mouth eats (sends back to the pool) every fly it
// touches, inside the trigger callback. Copies are taken from the front of each pool, or from its
// back: switching brings out copies that were never out before.
struct PooledLawn {
    enum class Release { Hide, Park };
    static constexpr int kSpiderLayer = 11;
    static constexpr int kMouthLayer = 12;
    static constexpr int kFlyLayer = 2;
    static constexpr int kGroundLayer = 1;
    static constexpr float kAdvance = 6;

    struct Pooled {
        Engine::Node* node = nullptr;
        float x = 0;
        bool used = false;
    };
    struct Pool {
        std::vector<Pooled> items;
        float next = 0;
        float gap = 1;
        float y = 0;
    };

    // On the spider: counts its trigger callbacks and eats the flies its mouth meets.
    class Mouth : public Engine::Behaviour<Mouth> {
    public:
        PooledLawn* lawn = nullptr;
        int enters = 0, stays = 0, exits = 0, eaten = 0;
        void OnTriggerEnter(Engine::Collider& other) override {
            ++enters;
            if (lawn && lawn->SendBack(lawn->flies, other.GetNode())) ++eaten;
        }
        void OnTriggerStay(Engine::Collider&) override { ++stays; }
        void OnTriggerExit(Engine::Collider&) override { ++exits; }
    };

    Engine::Scene& scene;
    const Release release;
    Pool stems, flies, strips;
    Engine::RigidBody* spider = nullptr;
    Engine::FixedJoint* web = nullptr;
    Mouth* mouth = nullptr;
    float window = 30;  // how far ahead of its back edge the lawn is laid
    bool fromBack = false;
    float back = 0;
    int step = 0;
    int laid = 0;
    int released = 0;
    int heldSteps = 0;

    PooledLawn(Engine::Scene& s, Release r) : scene(s), release(r) {}

    void Build() {
        using namespace Engine;
        stems = {{}, 0, 1.0f, 10};
        flies = {{}, 2, 4.0f, 9};
        strips = {{}, 0, 10.0f, -1};
        for (int i = 0; i < 80; ++i) {
            Node& stem = scene.CreateRoot("Stem" + std::to_string(i));
            Node& tip = *stem.CreateChild("Anchor");
            auto* body = tip.AddComponent<RigidBody>();
            body->useGravity = false;
            body->constraints = RigidbodyConstraints::FreezePositionZ |
                                RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationY;
            auto* volume = tip.AddComponent<SphereCollider>();
            volume->radius = 0.6f;
            volume->isTrigger = true;
            volume->collisionMask = 1u << kSpiderLayer;
            tip.AddComponent<HingeJoint>()->axis = {0, 0, 1};
            Park(stem);
            stems.items.push_back({&stem});
        }
        for (int i = 0; i < 24; ++i) {
            Node& fly = scene.CreateRoot("Fly" + std::to_string(i));
            auto* c = fly.AddComponent<SphereCollider>();
            c->radius = 0.5f;
            c->isTrigger = true;
            c->layer = kFlyLayer;
            c->collisionMask = 1u << kMouthLayer;
            Park(fly);
            flies.items.push_back({&fly});
        }
        for (int i = 0; i < 10; ++i) {
            Node& strip = scene.CreateRoot("Strip" + std::to_string(i));
            auto* c = strip.AddComponent<BoxCollider>();
            c->size = {10, 2, 10};
            c->layer = kGroundLayer;
            Park(strip);
            strips.items.push_back({&strip});
        }
        Node& s = scene.CreateRoot("Spider");
        s.SetLocalPosition({12, 10, 0});
        auto* shell = s.AddComponent<SphereCollider>();
        shell->radius = 0.4f;
        shell->layer = kSpiderLayer;
        auto* jaws = s.AddComponent<SphereCollider>();
        jaws->radius = 1.2f;
        jaws->isTrigger = true;
        jaws->layer = kMouthLayer;
        jaws->collisionMask = 1u << kFlyLayer;
        spider = s.AddComponent<RigidBody>();
        spider->drag = 0.05f;
        spider->constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                              RigidbodyConstraints::FreezeRotationY;
        s.AddComponent<ConstantForce>()->relativeForce = {0, -3, 0};
        web = s.AddComponent<FixedJoint>();
        web->enabled = false;
        mouth = s.AddComponent<Mouth>();
        mouth->lawn = this;
        Lay();
    }

    void Park(Engine::Node& n) {
        if (release == Release::Hide)
            n.SetShown(false);
        else
            n.SetWorldPosition({0, -500, 0});
    }
    // Sends the node back to its pool; false when it is not one of the pool's, or not out.
    bool SendBack(Pool& pool, Engine::Node& n) {
        for (Pooled& p : pool.items)
            if (p.node == &n && p.used) {
                p.used = false;
                Park(n);
                ++released;
                return true;
            }
        return false;
    }
    void Lay(Pool& pool) {
        for (Pooled& p : pool.items)
            if (p.used && p.x < back) SendBack(pool, *p.node);
        if (pool.next < back) pool.next = back;
        while (pool.next < back + window) {
            Pooled* free = nullptr;
            for (std::size_t i = 0; i < pool.items.size() && !free; ++i) {
                Pooled& p = pool.items[fromBack ? pool.items.size() - 1 - i : i];
                if (!p.used) free = &p;
            }
            if (!free) break;
            free->used = true;
            free->x = pool.next;
            free->node->SetWorldPosition({pool.next, pool.y, 0});
            free->node->SetShown(true);
            pool.next += pool.gap;
            ++laid;
        }
    }
    void Lay() {
        Lay(stems);
        Lay(flies);
        Lay(strips);
    }
    // Every fly left in the pool out at once, in a row over the lawn.
    void AllFliesOut() {
        float x = back + 1;
        for (Pooled& p : flies.items)
            if (!p.used) {
                p.used = true;
                p.x = x;
                p.node->SetWorldPosition({x, flies.y + 3, 0});
                p.node->SetShown(true);
                x += 1.5f;
            }
    }

    Engine::RigidBody* AnchorAhead(float x) {
        Engine::RigidBody* best = nullptr;
        float bestX = 1e30f;
        for (Pooled& p : stems.items)
            if (p.used && p.x > x && p.x < bestX) {
                bestX = p.x;
                best = p.node->Child(0)->GetComponent<Engine::RigidBody>();
            }
        return best;
    }

    void Frame() {
        using namespace Engine;
        const int phase = step % 25;
        if (phase == 0) {
            back += kAdvance;
            Lay();
            spider->SetPosition({back + 12, 9, 0});
            spider->SetRotation(glm::quat(1, 0, 0, 0));
            spider->SetVelocity({6, 2, 0});
            spider->SetAngularVelocity({0, 0, 0});
        }
        if (phase == 3)
            if (RigidBody* anchor = AnchorAhead(spider->Position().x + 1)) {
                web->connectedBody = anchor->GetHandle<RigidBody>();
                web->enabled = true;
            }
        if (phase == 18) web->enabled = false;
        scene.RunFrame(kStep);
        heldSteps += web->IsHolding();
        ++step;
    }

    // The spider's and every anchor's position and rotation, as bits.
    void Record(std::vector<std::uint32_t>& out) const {
        auto add = [&](const Engine::RigidBody& b) {
            const glm::vec3 p = b.Position();
            const glm::quat q = b.Rotation();
            for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z})
                out.push_back(std::bit_cast<std::uint32_t>(f));
        };
        add(*spider);
        for (const Pooled& p : stems.items) add(*p.node->Child(0)->GetComponent<Engine::RigidBody>());
    }
};

}  // namespace PhysicsTest
