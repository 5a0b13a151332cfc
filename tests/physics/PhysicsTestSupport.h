// Shared fixture of the physics tests: a scene stepped one fixed step (0.02 s) per frame, helpers
// to build bodies, and a component that records the trigger callbacks it gets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ConstantForce.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

namespace PhysicsTest {

constexpr float kStep = 0.02f;

inline std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

// Writes "<label>.<Enter|Stay|Exit>(<other node>)" for each trigger callback.
class TriggerLog : public Engine::Behaviour<TriggerLog> {
public:
    std::string label;
    explicit TriggerLog(std::string l = "?") : label(std::move(l)) {}
    void OnTriggerEnter(Engine::Collider& other) override { Add("Enter", other); }
    void OnTriggerStay(Engine::Collider& other) override { Add("Stay", other); }
    void OnTriggerExit(Engine::Collider& other) override { Add("Exit", other); }

private:
    void Add(const char* what, Engine::Collider& other) {
        Events().push_back(label + "." + what + "(" + other.GetNode().Name() + ")");
    }
};

class PhysicsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Time::Reset();
        Events().clear();
        Engine::Scene::SetCurrent(&scene);
    }
    void TearDown() override {
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
    }
    // One frame of exactly one physics step each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scene.RunFrame(kStep);
    }
    std::vector<std::string> TakeEvents() {
        auto e = Events();
        Events().clear();
        return e;
    }
    Engine::PhysicsSystem& Physics() { return Engine::PhysicsSystem::Of(scene); }

    Engine::Node& Place(const std::string& name, const glm::vec3& position) {
        Engine::Node& n = scene.CreateRoot(name);
        n.SetLocalPosition(position);
        return n;
    }
    // A dynamic body with a box (or none when size is zero).
    Engine::RigidBody& Body(const std::string& name, const glm::vec3& position,
                            glm::vec3 box = glm::vec3(1.0f), float mass = 1) {
        Engine::Node& n = Place(name, position);
        if (box != glm::vec3(0.0f)) n.AddComponent<Engine::BoxCollider>()->size = box;
        auto* b = n.AddComponent<Engine::RigidBody>();
        b->mass = mass;
        return *b;
    }
    Engine::BoxCollider& Box(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                             bool trigger = false) {
        auto* c = Place(name, position).AddComponent<Engine::BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return *c;
    }

    Engine::Scene scene;
};

}  // namespace PhysicsTest
