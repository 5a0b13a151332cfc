/*
 * Keeps a Bullet collision object in step with a collider's fields and its node's pose. A shown
 * collider joins the scene's PhysicsSystem; Sync then compares the current values with those last
 * applied and rebuilds the object, moves it or leaves it alone. A non-trigger on a node with a
 * simulated body becomes a part of that body and has no object of its own in the world, while the
 * others stand alone. Shape values go through SanitizeShape before MakeShape sees them. A parked
 * collider keeps its object in the world until Remove takes it out.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/detail/BodyState.h"
#include "engine/physics/detail/ColliderState.h"

namespace Engine {

using PhysicsDetail::NodePose;
using PhysicsDetail::ToBt;

namespace {

// Shapes are kept between a tenth of a millimetre and 100 km: Bullet's margins and tolerances
// assume sizes of everyday objects, and content may hold anything.
constexpr float kMinExtent = 1e-4f;
constexpr float kMaxExtent = 1e5f;
// Bullet's usual collision margin, made smaller for small boxes so they keep their corners.
constexpr float kBoxMargin = 0.04f;

// Gives a size Bullet can work with: -2 becomes 2, 0 becomes kMinExtent, and so do NaN and
// infinity. The finite test comes first because a NaN would pass through clamp unchanged.
float Extent(float v) {
    if (!std::isfinite(v)) return kMinExtent;
    return std::clamp(std::fabs(v), kMinExtent, kMaxExtent);
}

float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

glm::vec3 FiniteVec(const glm::vec3& v) {
    return {Finite(v.x, 0), Finite(v.y, 0), Finite(v.z, 0)};
}

bool FinitePose(const NodePose& p) {
    return std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z) &&
           std::isfinite(p.rotation.w) && std::isfinite(p.rotation.x) && std::isfinite(p.rotation.y) &&
           std::isfinite(p.rotation.z);
}

// Bullet needs a unit rotation, so the quaternion is normalized, and one of length zero becomes
// the identity. The offset is already scaled and turns with the node: (1, 0, 0) on a node at (5,
// 0, 0) turned 90 degrees about z ends up at (5, 1, 0).
btTransform WorldTransformOf(const NodePose& pose, const glm::vec3& offset) {
    glm::quat r = pose.rotation;
    const float len = glm::length(r);
    r = len > 0 ? r / len : glm::quat(1, 0, 0, 0);
    return ToBt(pose.position, r) * btTransform(btQuaternion::getIdentity(), ToBt(offset));
}

RigidBody* SimulatedBodyOn(const Node& node) {
    RigidBody* rb = node.GetComponent<RigidBody>();
    return rb && rb->IsSimulated() ? rb : nullptr;
}

}  // namespace

// Also resets the fields a kind does not use. Sync compares whole shapes with ==, so a leftover
// radius on a box would otherwise count as a new shape and force a rebuild.
ColliderShape SanitizeShape(const ColliderShape& s) {
    ColliderShape out = s;
    out.halfExtents = {Extent(s.halfExtents.x), Extent(s.halfExtents.y), Extent(s.halfExtents.z)};
    out.radius = Extent(s.radius);
    out.height = Extent(s.height);
    out.direction = std::clamp(s.direction, 0, 2);
    if (s.kind == ColliderShape::Kind::Box) out.radius = out.height = 0;
    if (s.kind != ColliderShape::Kind::Box) out.halfExtents = glm::vec3(0.0f);
    if (s.kind != ColliderShape::Kind::Capsule) out.direction = 0;
    return out;
}

std::unique_ptr<btCollisionShape> MakeShape(const ColliderShape& s) {
    switch (s.kind) {
        case ColliderShape::Kind::Box: {
            auto box = std::make_unique<btBoxShape>(ToBt(s.halfExtents));
            const float smallest = std::min({s.halfExtents.x, s.halfExtents.y, s.halfExtents.z});
            // A smallest half extent of 0.1 gives a margin of 0.025; from 0.16 upward it stays at
            // 0.04.
            box->setMargin(std::min(kBoxMargin, 0.25f * smallest));
            return box;
        }
        case ColliderShape::Kind::Sphere:
            return std::make_unique<btSphereShape>(s.radius);
        case ColliderShape::Kind::Capsule: {
            // Bullet's capsule height is the straight part between the two caps.
            const float straight = std::max(0.0f, s.height - 2 * s.radius);
            // Height 2 with radius 0.5 leaves a straight part of 1; height 0.6 with the same
            // radius leaves 0, which is a sphere.
            if (s.direction == 0) return std::make_unique<btCapsuleShapeX>(s.radius, straight);
            if (s.direction == 2) return std::make_unique<btCapsuleShapeZ>(s.radius, straight);
            return std::make_unique<btCapsuleShape>(s.radius, straight);
        }
    }
    // Reached only when kind holds a value outside the enum.
    return std::make_unique<btSphereShape>(s.radius);
}

// ---- ColliderState -------------------------------------------------------------------------

ColliderState::ColliderState(Collider& o) : owner(o) {
    // Leads from the Bullet object back to this state, so the state must stay at its address while
    // the object is in a world.
    object.setUserPointer(this);
    object.setUserIndex(PhysicsDetail::kColliderObject);
    ++PhysicsDetail::LiveMembers().colliders;
}

ColliderState::~ColliderState() {
    --PhysicsDetail::LiveMembers().colliders;
}

// Expects a sanitized shape and keeps it in built, which Sync compares with the next one. An
// object in the world must be out of its pairs before its shape is replaced.
void ColliderState::BuildShape(const ColliderShape& s) {
    shape = MakeShape(s);
    shape->setUserPointer(this);
    built = s;
}

void ColliderState::SetKind(bool trigger) {
    if (trigger) {
        // Reports overlaps, pushes nothing; always awake, so it is tested against sleeping and
        // fixed colliders too.
        object.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                 btCollisionObject::CF_KINEMATIC_OBJECT);
        object.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        // Forced because Bullet's setActivationState does not change an object in
        // DISABLE_DEACTIVATION, so a former trigger would stay awake.
        object.forceActivationState(ISLAND_SLEEPING);
    }
}

// Starts a new stay in the simulation. Role None makes the next Sync look up the bodies again and
// apply everything, while the shape and the world entry are kept for reuse.
void ColliderState::Begin(PhysicsSystem& sys, std::uint32_t serialNumber) {
    system = &sys;
    serial = serialNumber;
    role = Role::None;
    body = nullptr;
    nodeBody = nullptr;
    ownerBody = nullptr;
}

// Layer 3 gives 8. The shift is unsigned because layer 31 reaches the sign bit; applied.layer was
// clamped to 0..31 by Sync.
int ColliderState::LayerBit() const {
    return static_cast<int>(1u << static_cast<unsigned>(applied.layer));
}

// Both sides must agree: layer 3 with mask 3 meets layer 0 only if the mask of the layer 0
// collider contains bit 3, value 8.
bool ColliderState::LayersMeet(const ColliderState& a, const ColliderState& b) {
    return (a.applied.mask & static_cast<std::uint32_t>(b.LayerBit())) != 0 &&
           (b.applied.mask & static_cast<std::uint32_t>(a.LayerBit())) != 0;
}

// Takes the collider out of the body it is a part of. A standalone collider keeps its role, so
// callers that want None set it themselves.
void ColliderState::LeaveBody() {
    if (role == Role::Part && body && body->_state) body->_state->RemovePart(owner);
    if (role == Role::Part) role = Role::None;
    body = nullptr;
}

void ColliderState::Park(PhysicsDetail::PhysicsWorld& w) {
    LeaveBody();
    role = Role::None;
    if (!inWorld) {
        // Never in the world yet (a pooled copy hidden as soon as it was made): it comes in now,
        // parked, so that coming out in the middle of a run finds its broadphase entry made. One
        // that will be part of a body has none of its own.
        if (!owner.isTrigger && owner.GetNode().GetComponent<RigidBody>()) return;
        const NodePose pose = NodePose::Of(owner.GetNode());
        if (!shape) BuildShape(SanitizeShape(owner.Shape(pose.scale)));
        object.setCollisionShape(shape.get());
        SetKind(owner.isTrigger);
        const glm::vec3 offset = FiniteVec(owner.center * pose.scale);
        const btTransform t = FinitePose(pose) ? WorldTransformOf(pose, offset) : btTransform::getIdentity();
        object.setWorldTransform(t);
        object.setInterpolationWorldTransform(t);
        // Group 0 and mask 0 match nothing in Bullet's default filter, so the object enters
        // without forming pairs.
        w.world.addCollisionObject(&object, 0, 0);
        inWorld = true;
    }
    w.Park(object);
    parked = true;
}

// Without a world only the bookkeeping is cleared; the Bullet call is skipped.
void ColliderState::Remove(PhysicsDetail::PhysicsWorld* w) {
    LeaveBody();
    role = Role::None;
    if (inWorld && w) w->world.removeCollisionObject(&object);
    inWorld = false;
    parked = false;
}

// Brings the Bullet side up to date with the component. The bodies are looked up again only on
// reclassify or while there is no role; otherwise the cached ones serve, so a change of bodies or
// parents needs a call with reclassify set.
void ColliderState::Sync(PhysicsDetail::PhysicsWorld& w, bool reclassify) {
    Node& node = owner.GetNode();
    const NodePose pose = NodePose::Of(node);

    RigidBody* upBody = ownerBody;
    if (reclassify || role == Role::None) {
        nodeBody = SimulatedBodyOn(node);
        upBody = nodeBody;
        // Climbs to the nearest ancestor with a simulated body. That one is only recorded as
        // ownerBody; being a part depends on the node's own body alone.
        for (const Node* n = node.Parent(); !upBody && n; n = n->Parent()) upBody = SimulatedBodyOn(*n);
    }
    RigidBody* const sameNodeBody = nodeBody;

    Settings now;
    now.isTrigger = owner.isTrigger;
    now.center = FiniteVec(owner.center);
    now.layer = std::clamp(owner.layer, 0, Collider::kLayerCount - 1);
    now.mask = owner.collisionMask;
    now.friction = std::max(0.0f, Finite(owner.friction, 0));
    now.bounciness = std::clamp(Finite(owner.bounciness, 0), 0.0f, 1.0f);

    // A trigger stands alone even on a node with a body, since a part has no object of its own to
    // carry the trigger flags.
    const Role want = !now.isTrigger && sameNodeBody ? Role::Part : Role::Standalone;
    const ColliderShape s = SanitizeShape(owner.Shape(pose.scale));
    // Unlike the sizes, the offset keeps the sign of the scale: center x 1 at scale -2 goes to -2,
    // so a mirrored node mirrors the collider's place.
    const glm::vec3 offset = FiniteVec(now.center * pose.scale);
    const bool newShape = !shape || !(s == built);
    // A differing scale counts through the shape or the offset, while a plain move or turn does
    // not and takes the cheaper path at the end.
    const bool changed = newShape || want != role || (want == Role::Part && sameNodeBody != body) ||
                         !(now == applied) || offset != builtOffset || upBody != ownerBody;
    if (changed) {
        // Out of its pairs before its shape goes: their collision algorithms were made for it.
        if (inWorld) w.Unpair(object);
        LeaveBody();
        if (newShape) BuildShape(s);
        builtOffset = offset;
        applied = now;
        ownerBody = upBody;
        known = pose;
        if (want == Role::Part) {
            // A part has no object of its own in the world.
            if (inWorld) Remove(&w);
            // Set after Remove, which puts the role back to None. AddPart comes last, when shape,
            // offset and settings are in place.
            role = Role::Part;
            body = sameNodeBody;
            body->_state->AddPart(owner);
            return;
        }
        role = Role::Standalone;
        object.setCollisionShape(shape.get());
        object.setFriction(now.friction);
        object.setRestitution(now.bounciness);
        SetKind(now.isTrigger);
        // A pose with NaN or infinity is replaced by the identity, because such values would spoil
        // the object's bounding box in the broadphase.
        const btTransform t = FinitePose(pose) ? WorldTransformOf(pose, offset) : btTransform::getIdentity();
        object.setWorldTransform(t);
        object.setInterpolationWorldTransform(t);
        // Already in the world (shown before, or parked while hidden): changed in place and paired
        // anew, never removed and added again, which would allocate.
        if (inWorld)
            w.Enter(object, LayerBit(), static_cast<int>(now.mask));
        else
            w.world.addCollisionObject(&object, LayerBit(), static_cast<int>(now.mask));
        inWorld = true;
        parked = false;
        return;
    }

    // Only the place differs, so the object is moved and its bounding box refreshed for the
    // broadphase. With a non-finite pose it stays where it was last put.
    if (role == Role::Standalone && !pose.SamePlace(known) && FinitePose(pose)) {
        const btTransform t = WorldTransformOf(pose, offset);
        object.setWorldTransform(t);
        object.setInterpolationWorldTransform(t);
        w.world.updateSingleAabb(&object);
    }
    known = pose;
}

// ---- Collider ----------------------------------------------------------------------------

Collider::Collider() = default;

// Must run while _state still exists: Bullet's world holds plain pointers to the object inside it.
Collider::~Collider() {
    Forget();
}

// Called from both OnDestroy and the destructor, so it may run twice for one collider; each step
// tests its pointer first.
void Collider::Forget() {
    if (!_state) return;
    if (_state->system) _state->system->Leave(*this, true);
    if (_state->parkedIn) _state->parkedIn->Evict(*_state);
}

// A part answers with the body it was added to. A trigger or a collider outside the simulation
// looks on its node instead, so the result may be a body that is not simulated.
RigidBody* Collider::AttachedRigidbody() const {
    if (_state && _state->role == ColliderState::Role::Part) return _state->body;
    return GetNodePtr() ? GetNode().GetComponent<RigidBody>() : nullptr;
}

bool Collider::IsSimulated() const {
    return _state && _state->system;
}

void Collider::OnShown() {
    if (Scene* scene = GetScene()) PhysicsSystem::Of(*scene).Join(*this);
}

// Passes false where Forget passes true: the component lives on and may be shown again.
void Collider::OnHidden() {
    if (_state && _state->system) _state->system->Leave(*this, false);
}

void Collider::OnDestroy() {
    Forget();
}

}  // namespace Engine
