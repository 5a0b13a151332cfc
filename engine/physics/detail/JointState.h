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
    // Storage from Bullet's recycled blocks: a joint added for one swing and destroyed after it
    // takes none from the heap.
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // The constraint is made in this storage each time the joint takes hold, and ended there when
    // it lets go: holding, letting go and holding again never allocate.
    struct EndInPlace {
        void operator()(btTypedConstraint* c) const { c->~btTypedConstraint(); }
    };
    static constexpr std::size_t kStorage = sizeof(btHingeConstraint) > sizeof(btFixedConstraint)
                                                ? sizeof(btHingeConstraint)
                                                : sizeof(btFixedConstraint);

    explicit JointState(Joint& owner);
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
    alignas(16) unsigned char storage[kStorage];
    // The other side of a joint tied to the world: static, at the origin, never added to the world.
    // One per joint, so that no body's list of joints grows with the number of joints there are.
    btRigidBody worldSide{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, nullptr)};
    std::unique_ptr<btTypedConstraint, EndInPlace> constraint;  // in storage
    RigidBody* a = nullptr;
    RigidBody* b = nullptr;  // nullptr: the world
    std::uint32_t aSerial = 0;
    std::uint32_t bSerial = 0;
    bool enableCollision = false;
    glm::vec3 anchor{0.0f};
    glm::vec3 axis{0.0f};
};

}  // namespace Engine
