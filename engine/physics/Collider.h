// Collider: the shape of a node for the physics simulation; the base of BoxCollider,
// SphereCollider and CapsuleCollider.
//
//   auto* box = node.AddComponent<Engine::BoxCollider>();
//   box->size = {1, 2, 1};
//   box->isTrigger = true;              // reports overlaps instead of colliding
//   box->layer = 3;                     // and meets only colliders of layers 0 and 1:
//   box->collisionMask = (1u << 0) | (1u << 1);
//
// A collider on a node with a RigidBody is part of that body. Any other collider is fixed in the
// world at its node's transform, which is read every physics step: moving the node by code moves
// the collider (the way to move a trigger volume such as an aiming area).
//
// Shape sizes and centers are in the node's local space: the node's world scale applies. The
// fields are read before each physics step, so a changed size or isTrigger takes effect on the next.
//
// Triggers: after each physics step every component on both nodes of a pair in which at least
// one collider is a trigger gets OnTriggerEnter(other) on the first step the two overlap,
// OnTriggerStay(other) on each further step, OnTriggerExit(other) on the first step they no longer
// do - including when the other collider was hidden, destroyed or moved away. Pairs are reported in
// a fixed order (the colliders' order of joining the simulation), the trigger's node first.
// A collider hidden or destroyed during a callback gets no further calls; its partners get their
// exit on the next step, with the collider still readable (its node and tag) until then.
//
// Two colliders meet when each one's collisionMask has the other's layer bit. Colliders of the same
// RigidBody never meet each other.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/FreshOnCopy.h"

namespace Engine {

class RigidBody;
struct ColliderState;
struct BodyState;

// A collider's shape with the node's scale already applied, in the collider's own frame.
struct ColliderShape {
    enum class Kind { Box, Sphere, Capsule };
    Kind kind = Kind::Box;
    glm::vec3 halfExtents{0.5f};  // Box
    float radius = 0.5f;          // Sphere, Capsule
    float height = 2.0f;          // Capsule: end to end, including both caps
    int direction = 1;            // Capsule: 0 = x, 1 = y, 2 = z
    bool operator==(const ColliderShape&) const = default;
};

class Collider : public Component {
public:
    static constexpr int kLayerCount = 32;

    bool isTrigger = false;
    glm::vec3 center{0.0f};
    int layer = 0;                              // 0 .. 31
    std::uint32_t collisionMask = 0xffffffffu;  // the layers this collider meets
    float friction = 0.6f;
    float bounciness = 0.0f;

    Collider();
    Collider(const Collider&) = default;
    ~Collider() override;

    // The body this collider is part of (a RigidBody on the same node), if any.
    RigidBody* AttachedRigidbody() const;
    // True while the collider takes part in a scene's simulation.
    bool IsSimulated() const;

    // The shape for the given world scale of the node.
    virtual ColliderShape Shape(const glm::vec3& scale) const = 0;

    void OnShown() override;
    void OnHidden() override;
    void OnDestroy() override;

    // Registers the fields every collider has.
    template <class T>
    static void DescribeCommon(TypeBuilder<T>& t) {
        t.Field("isTrigger", &Collider::isTrigger);
        t.Field("center", &Collider::center);
        t.Field("layer", &Collider::layer);
        t.Field("collisionMask", &Collider::collisionMask);
        t.Field("friction", &Collider::friction);
        t.Field("bounciness", &Collider::bounciness);
    }

private:
    friend class PhysicsSystem;
    friend struct ColliderState;
    friend struct BodyState;
    // Destroyed: out of the simulation and out of Bullet's world.
    void Forget();
    FreshOnCopy<ColliderState> _state;
};

}  // namespace Engine
