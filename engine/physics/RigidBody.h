// RigidBody: puts its node under the physics simulation (Bullet), Unity-style.
//
//   auto* body = node.AddComponent<Engine::RigidBody>();
//   body->mass = 2;
//   body->constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
//                       RigidbodyConstraints::FreezeRotationY;
//   body->SetVelocity({3, 0, 0});
//   body->AddForce({0, 50, 0});                          // during the next physics step
//   body->isKinematic = true;                            // moved by code from the next step on
//
// The body's shape is made of the non-trigger colliders on the same node (BoxCollider, ...); their
// centers are offsets from the node's origin, which is also the body's center of mass. Colliders on
// other nodes do not belong to it.
//
// Every physics step (after FixedUpdate) the body first takes the settings below, then:
//   - dynamic: if code moved the node since the last step (SetLocalPosition, a moved parent, ...),
//     the body is teleported there keeping its velocity; after the step the body's position and
//     rotation are written to the node.
//   - kinematic: the body follows its node (moving the node by code is a move with velocity, so
//     it pushes dynamic bodies); forces and gravity do not act on it.
// A hidden body leaves the simulation; shown again, it starts from its node at rest.
//
// drag slows the body as Unity's does: each step the velocity is divided by (1 + drag * dt), then
// that step's forces and gravity are added (angularDrag likewise for the angular velocity). Bullet's
// damping is set to the value that gives exactly this factor for the fixed step.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/FreshOnCopy.h"
#include "engine/physics/RigidbodyConstraints.h"

namespace Engine {

enum class ForceMode {
    Force,           // newtons, spread over the next step (mass counts)
    Acceleration,    // like Force, ignoring mass
    Impulse,         // newton-seconds, changes the velocity at once (mass counts)
    VelocityChange,  // changes the velocity at once, ignoring mass
};

struct BodyState;
struct ColliderState;
struct JointState;

class RigidBody : public Behaviour<RigidBody> {
public:
    // Settings, read before each physics step.
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    RigidBody();
    RigidBody(const RigidBody&) = default;
    ~RigidBody() override;

    // True while the body is part of a scene's simulation (its node is shown in a scene). The state
    // operations below do nothing (and the reads give zero) while it is not.
    bool IsSimulated() const;

    glm::vec3 Velocity() const;
    void SetVelocity(const glm::vec3& velocity);
    glm::vec3 AngularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(const glm::vec3& velocity);

    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);  // body axes
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

    // The body's pose in the simulation (the node's, while not simulated).
    glm::vec3 Position() const;
    glm::quat Rotation() const;
    // Teleports body and node now, keeping the velocity.
    void SetPosition(const glm::vec3& position);
    void SetRotation(const glm::quat& rotation);
    // Kinematic bodies travel there during the next step (pushing what is in the way); dynamic
    // bodies are teleported as with SetPosition/SetRotation.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);

    bool IsSleeping() const;
    void WakeUp();

    void OnShown() override;
    void OnHidden() override;
    void OnDestroy() override;

    static void Describe(TypeBuilder<RigidBody>& t);

private:
    friend class PhysicsSystem;
    friend struct BodyState;
    friend struct ColliderState;
    friend struct JointState;
    // Destroyed: out of the simulation and out of Bullet's world.
    void Forget();
    FreshOnCopy<BodyState> _state;
};

}  // namespace Engine
