// ColliderState: a Collider's side in the Bullet world - its shape, and either its place in a body's
// compound shape (a part) or its own collision object fixed at the node's pose (standalone).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>

#include "engine/physics/Collider.h"
#include "engine/physics/detail/BulletMath.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace Engine {

class PhysicsSystem;

struct ColliderState {
    enum class Role { None, Part, Standalone };

    // Storage from Bullet's recycled blocks, as the Bullet objects inside it.
    BT_DECLARE_ALIGNED_ALLOCATOR();

    explicit ColliderState(Collider& owner);
    ~ColliderState();
    static ColliderState* Of(const Collider& c) { return c._state.get(); }
    ColliderState(const ColliderState&) = delete;
    ColliderState& operator=(const ColliderState&) = delete;

    void Begin(PhysicsSystem& system, std::uint32_t serial);
    // Applies changed settings, shape, role and (standalone) the node's pose. reclassify: bodies
    // joined or left since the last step, so which body this collider belongs to may have changed.
    void Sync(PhysicsDetail::PhysicsWorld& w, bool reclassify);
    // No longer a part of its body (the body's shape is rebuilt before the next step).
    void LeaveBody();
    // Hidden: its object stays in the world, parked (out of every pair, not simulated), so that
    // showing it again allocates nothing; one never in the world comes in parked. The next Sync
    // starts over.
    void Park(PhysicsDetail::PhysicsWorld& w);
    // Out of the world for good (destroyed, or the world goes).
    void Remove(PhysicsDetail::PhysicsWorld* w);
    void SetKind(bool trigger);

    // Both colliders accept each other's layer.
    static bool LayersMeet(const ColliderState& a, const ColliderState& b);
    bool Trigger() const { return applied.isTrigger; }
    int LayerBit() const;

    struct Settings {
        bool isTrigger = false;
        glm::vec3 center{0.0f};
        int layer = 0;
        std::uint32_t mask = 0;
        float friction = 0;
        float bounciness = 0;
        bool operator==(const Settings&) const = default;
    };

    void BuildShape(const ColliderShape& s);

    Collider& owner;
    PhysicsSystem* system = nullptr;
    std::uint32_t serial = 0;
    std::int32_t slot = -1;

    Role role = Role::None;
    RigidBody* body = nullptr;       // Part: the body it belongs to
    RigidBody* nodeBody = nullptr;   // the simulated body on its node, if any
    RigidBody* ownerBody = nullptr;  // the body on its node or above: never meets its own colliders
    std::unique_ptr<btCollisionShape> shape;
    ColliderShape built;
    glm::vec3 builtOffset{0.0f};  // center with the node's scale applied
    Settings applied;
    btCollisionObject object;
    bool inWorld = false;  // the object is in the world (standalone, or parked)
    bool parked = false;
    // While hidden and parked: the system whose world holds the object, and its list of them.
    PhysicsSystem* parkedIn = nullptr;
    ColliderState* parkedPrev = nullptr;
    ColliderState* parkedNext = nullptr;
    PhysicsDetail::NodePose known;
};

// The shape's values made safe for Bullet (finite, positive, bounded).
ColliderShape SanitizeShape(const ColliderShape& s);
std::unique_ptr<btCollisionShape> MakeShape(const ColliderShape& s);

}  // namespace Engine
