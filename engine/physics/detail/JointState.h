// JointState: a Joint's Bullet constraint and the bodies and settings it was made for.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>

#include "engine/physics/Joint.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace Engine {

class PhysicsSystem;

struct JointState {
    explicit JointState(Joint& owner) : owner(owner) {}
    ~JointState();
    static JointState* Of(const Joint& j) { return j._state.get(); }
    JointState(const JointState&) = delete;
    JointState& operator=(const JointState&) = delete;

    // Takes hold, lets go or takes hold anew as the bodies and settings require.
    void Sync(PhysicsDetail::PhysicsWorld& w);
    // Spring torques of a hinge, before the step.
    void ApplySpring();
    void Release(PhysicsDetail::PhysicsWorld* w);
    // The body is in the world, so a constraint may use it.
    static bool Held(const RigidBody* b);
    bool Involves(const RigidBody& b) const { return constraint && (a == &b || this->b == &b); }
    // Hinges: angle (radians, counter-clockwise about the axis), speed about the axis (radians
    // per second, relative to the connected body) and the axis in world space.
    float HingeAngle() const;
    float HingeSpeed() const;
    glm::vec3 HingeAxisWorld() const;

    Joint& owner;
    PhysicsSystem* system = nullptr;
    std::int32_t slot = -1;
    std::unique_ptr<btTypedConstraint> constraint;
    RigidBody* a = nullptr;
    RigidBody* b = nullptr;  // nullptr: the world
    std::uint32_t aSerial = 0;
    std::uint32_t bSerial = 0;
    bool enableCollision = false;
    glm::vec3 anchor{0.0f};
    glm::vec3 axis{0.0f};
};

}  // namespace Engine
