// PhysicsSystem: a scene's physics world (one Bullet btDiscreteDynamicsWorld), stepped once per
// fixed step of the frame (0.02 s of scaled game time, after the components' FixedUpdate).
//
//   auto& physics = Engine::PhysicsSystem::Of(scene);   // created on first use
//   physics.SetGravity({0, -20, 0});
//
// RigidBody, colliders, joints and ConstantForce join the world of their scene when shown and
// leave it when hidden or destroyed; nothing else is needed to use them. One step:
//   1. bodies and colliders that joined since the last step are added, in the order they joined;
//      changed settings and shapes are applied; joints take hold;
//   2. kinematic bodies and fixed colliders take their node's world transform; dynamic bodies
//      whose node was moved by code are teleported; constant forces are applied;
//   3. Bullet advances by one fixed step;
//   4. dynamic bodies write their position and rotation to their node;
//   5. trigger callbacks are delivered (see Collider.h).
//
// Same inputs give bit-identical results: the world is rebuilt from scratch whenever its last
// member leaves (a cleared scene starts a new world), members are added in a fixed order, and
// trigger pairs are reported sorted. Steps allocate nothing once the bodies exist and the pair
// lists have grown to their working size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/core/FrameSystem.h"

namespace Engine {

class Scene;
class Component;
class RigidBody;
class Collider;
class Joint;
class ConstantForce;
class TriggerPairs;
namespace PhysicsDetail {
struct PhysicsWorld;
}

class PhysicsSystem : public FrameSystem {
public:
    static constexpr glm::vec3 kDefaultGravity{0.0f, -9.81f, 0.0f};

    PhysicsSystem();
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    static PhysicsSystem& Of(Scene& scene);
    // The system of the component's scene, or nullptr when it is in none.
    static PhysicsSystem* Find(const Component& c);

    void FixedStep(float dt) override;

    glm::vec3 Gravity() const { return _gravity; }
    void SetGravity(const glm::vec3& gravity);
    // Constraint solver iterations per step (20; Bullet's own default is 10). More hold joints
    // between bodies of very different masses stiffer.
    int SolverIterations() const { return _solverIterations; }
    void SetSolverIterations(int iterations);

    std::size_t BodyCount() const;
    std::size_t ColliderCount() const;
    std::size_t JointCount() const;
    // Trigger pairs overlapping after the last step.
    std::size_t TriggerPairCount() const;
    std::uint64_t StepCount() const { return _steps; }
    // How many times the world was built from scratch (a new one after the last member left).
    std::uint64_t WorldGeneration() const { return _generation; }

private:
    friend class RigidBody;
    friend class Collider;
    friend class Joint;
    friend class ConstantForce;
    friend struct BodyState;
    friend struct ColliderState;
    friend struct JointState;

    void Join(RigidBody& body);
    void Leave(RigidBody& body);
    void Join(Collider& collider);
    void Leave(Collider& collider);
    void Join(Joint& joint);
    void Leave(Joint& joint);
    void Join(ConstantForce& force);
    void Leave(ConstantForce& force);

    PhysicsDetail::PhysicsWorld& World();
    void LeftOne();
    void Compact();
    void ApplyConstantForces();
    void CollectTriggers();
    void TearDownWorld();

    std::unique_ptr<PhysicsDetail::PhysicsWorld> _world;
    std::unique_ptr<TriggerPairs> _triggers;
    // Members in the order they joined; holes (nullptr) are compacted before the next step.
    std::vector<RigidBody*> _bodies;
    std::vector<Collider*> _colliders;
    std::vector<Joint*> _joints;
    std::vector<ConstantForce*> _forces;
    std::size_t _members = 0;
    std::size_t _bodyCount = 0;
    std::size_t _colliderCount = 0;
    std::size_t _jointCount = 0;
    std::uint32_t _nextSerial = 1;
    bool _holes = false;
    bool _bodiesChanged = false;
    bool _delivering = false;
    bool _teardownPending = false;
    glm::vec3 _gravity = kDefaultGravity;
    int _solverIterations = 20;
    std::uint64_t _steps = 0;
    std::uint64_t _generation = 0;
};

}  // namespace Engine
