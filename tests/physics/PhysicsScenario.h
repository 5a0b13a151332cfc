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
