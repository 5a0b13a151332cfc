// BodyState: a RigidBody's side in the Bullet world - its btRigidBody, the compound shape built from
// the node's colliders, and the settings last handed to Bullet (to notice changes).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "engine/physics/RigidBody.h"
#include "engine/physics/detail/BulletMath.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace Engine {

class Collider;
class PhysicsSystem;

struct BodyState {
    // Storage from Bullet's recycled blocks, as the Bullet objects inside it.
    BT_DECLARE_ALIGNED_ALLOCATOR();

    explicit BodyState(RigidBody& owner);
    ~BodyState();
    static BodyState* Of(const RigidBody& b) { return b._state.get(); }
    BodyState(const BodyState&) = delete;
    BodyState& operator=(const BodyState&) = delete;

    // Start of a stay in the simulation: the body stands at its node's pose, at rest.
    void Begin(PhysicsSystem& system, std::uint32_t serial);
    // Brings Bullet in line with the component's settings and parts; (re)adds the body if needed.
    void Sync(PhysicsDetail::PhysicsWorld& w, float dt, const glm::vec3& gravity);
    // Follows code that moved the node (teleport), kinematic moves; remembers activity for Write.
    void ReadNode(PhysicsDetail::PhysicsWorld& w);
    // After the step: the node takes the body's pose.
    void WriteNode();
    // Hidden: the body stays in the world, parked (out of every pair, not simulated, at rest), so
    // that showing it again allocates nothing; one never in the world comes in parked.
    void Park(PhysicsDetail::PhysicsWorld& w);
    // Out of the world for good (destroyed, or the world goes).
    void RemoveFrom(PhysicsDetail::PhysicsWorld& w);

    void AddPart(Collider& c);
    void RemovePart(Collider& c);
    Collider* PartAt(int childIndex) const;

    // Moves body (and node, when asked) at once, keeping the velocity.
    void Teleport(const glm::vec3& position, const glm::quat& rotation, bool writeNode);
    bool Kinematic() const { return applied.isKinematic; }
    bool Dynamic() const { return inWorld && !parked && !applied.isKinematic; }
    glm::vec3 LinearFactor() const;

    RigidBody& owner;
    PhysicsSystem* system = nullptr;  // while simulated
    std::uint32_t serial = 0;
    std::int32_t slot = -1;

    btCompoundShape shape{true, 0};
    btRigidBody body;
    std::vector<Collider*> parts;  // in serial order = compound child order
    bool inWorld = false;          // in the world, simulated or parked
    bool parked = false;
    // While hidden and parked: the system whose world holds the body, and its list of them.
    PhysicsSystem* parkedIn = nullptr;
    BodyState* parkedPrev = nullptr;
    BodyState* parkedNext = nullptr;
    bool shapeDirty = true;
    bool teleported = false;  // during this step: joints to the world re-anchor
    bool activeBeforeStep = false;

    struct Applied {
        float mass = -1;
        float linearDamping = -1;
        float angularDamping = -1;
        bool useGravity = true;
        bool isKinematic = false;
        RigidbodyConstraints constraints = RigidbodyConstraints::None;
        glm::vec3 gravity{0.0f};
        int group = 0;
        int mask = 0;
        float friction = -1;
        float restitution = -1;
        bool valid = false;
    } applied;

    PhysicsDetail::NodePose known;  // the node's pose as last read or written
    bool hasMovePosition = false;
    bool hasMoveRotation = false;
    bool movedByKinematic = false;
    glm::vec3 movePosition{0.0f};
    glm::quat moveRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace Engine
