// PhysicsSystem: a scene's physics world (one Bullet btDiscreteDynamicsWorld), stepped once per
// fixed step of the frame (0.02 s of scaled game time, after the components' FixedUpdate).
//
//   auto& physics = Engine::PhysicsSystem::Of(scene);   // created on first use
//   physics.SetGravity({0, -20, 0});
//
// RigidBody, colliders, joints and ConstantForce join the simulation of their scene when shown and
// leave it when hidden or destroyed; nothing else is needed to use them. One step:
//   1. bodies and colliders that joined since the last step are brought in, in the order they
//      joined; changed settings and shapes are applied; joints take hold;
//   2. kinematic bodies and fixed colliders take their node's world transform; dynamic bodies
//      whose node was moved by code are teleported; constant forces are applied;
//   3. Bullet advances by one fixed step;
//   4. dynamic bodies write their position and rotation to their node;
//   5. trigger callbacks are delivered (see Collider.h).
//
// A hidden body or collider keeps its Bullet object in the world, parked: out of every pair (its
// partners get their trigger exits), not simulated, until it is shown again or destroyed. Pools
// hide, show and move their copies all the time; parked, a copy comes back without Bullet
// allocating anything, and so does one made and hidden at once that comes out for the first time.
//
// Same inputs give bit-identical results: the world is rebuilt from scratch once nothing is left
// in it, shown or parked (a cleared scene starts a new world), members are brought in in a fixed
// order, and trigger pairs are reported sorted. Steps allocate nothing once the bodies exist and the
// pair lists have grown to their working size: Bullet's freed blocks are kept for reuse
// (detail/BulletMemory.h), its lists get room for every member there is, and a joint's constraint
// lives in the joint (switch a joint off and on rather than adding and destroying one: Joint.h).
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
struct BodyState;
struct ColliderState;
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

    // Hidden bodies and colliders leave the simulation, but their Bullet objects stay in the world,
    // parked (out of every pair, not simulated), until they are destroyed: showing them again
    // allocates nothing. The world lasts while anything is in it, member or parked.
    void Join(RigidBody& body);
    void Leave(RigidBody& body, bool destroyed);
    void Join(Collider& collider);
    void Leave(Collider& collider, bool destroyed);
    void Evict(BodyState& body);
    void Evict(ColliderState& collider);
    void Join(Joint& joint);
    void Leave(Joint& joint);
    void Join(ConstantForce& force);
    void Leave(ConstantForce& force);

    PhysicsDetail::PhysicsWorld& World();
    void LeftOne();
    void CloseIfEmpty();
    void ForgetParked();
    void KeepRoom();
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
    BodyState* _parkedBodies = nullptr;
    ColliderState* _parkedColliders = nullptr;
    std::size_t _parked = 0;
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
