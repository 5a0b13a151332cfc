#include "engine/physics/RigidBody.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/detail/BodyState.h"
#include "engine/physics/detail/ColliderState.h"

namespace Engine {

using PhysicsDetail::NodePose;
using PhysicsDetail::ToBt;
using PhysicsDetail::ToGlm;

namespace {

// Bodies slower than this (units and radians per second) for two seconds go to sleep; Bullet's
// own defaults (0.8 and 1.0) would stop a slow pendulum at the top of its swing.
constexpr float kSleepLinear = 0.05f;
constexpr float kSleepAngular = 0.05f;
// The lightest body Bullet is given; a mass of zero or less (or not a number) becomes this.
constexpr float kMinimumMass = 1e-7f;
// Joints a body can hold at once without allocating; more work, allocating when first needed.
constexpr int kJointsPerBody = 2;

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const glm::quat& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

glm::quat Normalized(const glm::quat& q) {
    const float len = glm::length(q);
    return len > 0 && std::isfinite(len) ? q / len : glm::quat(1, 0, 0, 0);
}

// Unity's drag divides the velocity by (1 + drag * dt) each step. Bullet multiplies it by
// (1 - damping)^dt, so damping = 1 - (1 + drag * dt)^(-1 / dt) gives the same factor.
float DampingFor(float drag, float dt) {
    if (!(drag > 0) || !(dt > 0)) return 0;
    const double d = 1.0 - std::pow(1.0 + static_cast<double>(drag) * dt, -1.0 / dt);
    return static_cast<float>(std::fmin(std::fmax(d, 0.0), 1.0));
}

btVector3 FactorOf(RigidbodyConstraints c, RigidbodyConstraints x, RigidbodyConstraints y,
                   RigidbodyConstraints z) {
    return btVector3(HasAny(c, x) ? 0 : 1, HasAny(c, y) ? 0 : 1, HasAny(c, z) ? 0 : 1);
}

}  // namespace

// ---- BodyState -------------------------------------------------------------------------

BodyState::BodyState(RigidBody& owner)
    : owner(owner), body(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &shape)) {
    body.setUserPointer(&owner);
    body.setUserIndex(PhysicsDetail::kBodyObject);
    // Gravity is set per body (useGravity); no gyroscopic term, so a body turning about one axis
    // keeps turning about that axis only.
    body.setFlags(BT_DISABLE_WORLD_GRAVITY);
    body.setSleepingThresholds(kSleepLinear, kSleepAngular);
    // A stem's anchor holds its hinge and, while the spider hangs from it, the web.
    PhysicsDetail::KeepRoomForJoints(body, kJointsPerBody);
    ++PhysicsDetail::LiveMembers().bodies;
}

BodyState::~BodyState() {
    while (shape.getNumChildShapes() > 0) shape.removeChildShapeByIndex(shape.getNumChildShapes() - 1);
    --PhysicsDetail::LiveMembers().bodies;
}

void BodyState::Begin(PhysicsSystem& sys, std::uint32_t serialNumber) {
    system = &sys;
    serial = serialNumber;
    known = NodePose::Of(owner.GetNode());
    const btTransform t = ToBt(known.position, Normalized(known.rotation));
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    body.clearForces();
    applied = Applied{};
    shapeDirty = true;
    teleported = false;
    hasMovePosition = hasMoveRotation = movedByKinematic = false;
}

void BodyState::AddPart(Collider& c) {
    const std::uint32_t s = c._state->serial;
    auto it = parts.begin();
    while (it != parts.end() && (*it)->_state->serial < s) ++it;
    parts.insert(it, &c);
    shapeDirty = true;
}

void BodyState::RemovePart(Collider& c) {
    // The compound may point at the part's shape, which is about to change: empty it now, it is
    // rebuilt from the remaining parts before the next step.
    while (shape.getNumChildShapes() > 0) shape.removeChildShapeByIndex(shape.getNumChildShapes() - 1);
    body.setCollisionShape(&shape);
    for (auto it = parts.begin(); it != parts.end(); ++it)
        if (*it == &c) {
            parts.erase(it);
            break;
        }
    shapeDirty = true;
}

Collider* BodyState::PartAt(int childIndex) const {
    if (parts.empty()) return nullptr;
    if (childIndex < 0 || childIndex >= static_cast<int>(parts.size())) return parts.front();
    return parts[static_cast<std::size_t>(childIndex)];
}

glm::vec3 BodyState::LinearFactor() const {
    return ToGlm(body.getLinearFactor());
}

void BodyState::Sync(PhysicsDetail::PhysicsWorld& w, float dt, const glm::vec3& gravity) {
    const float mass = owner.mass > kMinimumMass ? owner.mass : kMinimumMass;
    const bool kinematic = owner.isKinematic;
    int group = 0;
    int mask = 0;
    float friction = 0.6f;
    float restitution = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ColliderState& p = *parts[i]->_state;
        group |= p.LayerBit();
        mask |= static_cast<int>(p.applied.mask);
        if (i == 0) {
            friction = p.applied.friction;
            restitution = p.applied.bounciness;
        }
    }

    // What Bullet has made of the body (its pairs, its filter) no longer holds: in the world
    // already (shown before, or parked while hidden), it is changed in place and paired anew -
    // never removed and added again, which would allocate.
    const bool renew = shapeDirty || !applied.valid || kinematic != applied.isKinematic ||
                       group != applied.group || mask != applied.mask || parked;
    // Out of its pairs before its shape changes: their collision algorithms were made for it.
    if (renew && inWorld) w.Unpair(body);

    bool massChanged = renew || mass != applied.mass;
    if (shapeDirty) {
        while (shape.getNumChildShapes() > 0) shape.removeChildShapeByIndex(shape.getNumChildShapes() - 1);
        if (parts.size() == 1 && parts.front()->_state->builtOffset == glm::vec3(0.0f)) {
            // One centred collider, the usual case, is the body's shape itself: Bullet's compound
            // pairs allocate whenever they meet something new, plain shapes do not.
            body.setCollisionShape(parts.front()->_state->shape.get());
        } else {
            for (Collider* c : parts) {
                const ColliderState& p = *c->_state;
                shape.addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(p.builtOffset)),
                                    p.shape.get());
            }
            body.setCollisionShape(&shape);
        }
        shapeDirty = false;
    }
    if (massChanged) {
        if (kinematic) {
            body.setMassProps(0, btVector3(0, 0, 0));
            // Kinematic, not static: Bullet then derives its velocity from its moves and keeps it awake.
            body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
            body.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            btVector3 inertia(0, 0, 0);
            if (parts.size() == 1) {
                // One part: its own inertia, moved to the body's origin (parallel axes).
                const ColliderState& p = *parts.front()->_state;
                p.shape->calculateLocalInertia(mass, inertia);
                const btVector3 d = ToBt(p.builtOffset);
                inertia += mass * btVector3(d.y() * d.y() + d.z() * d.z(), d.x() * d.x() + d.z() * d.z(),
                                            d.x() * d.x() + d.y() * d.y());
            } else if (parts.size() > 1) {
                shape.calculateLocalInertia(mass, inertia);
            } else {
                // No shape: a ball of radius 0.5.
                inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
            }
            body.setMassProps(mass, inertia);
            body.setCollisionFlags(body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT |
                                                                btCollisionObject::CF_KINEMATIC_OBJECT));
            if (applied.isKinematic || !applied.valid) body.forceActivationState(ACTIVE_TAG);
            body.activate(true);
        }
        body.updateInertiaTensor();
    }

    const float linearDamping = DampingFor(owner.drag, dt);
    const float angularDamping = DampingFor(owner.angularDrag, dt);
    if (linearDamping != applied.linearDamping || angularDamping != applied.angularDamping)
        body.setDamping(linearDamping, angularDamping);

    if (owner.constraints != applied.constraints || !applied.valid) {
        using C = RigidbodyConstraints;
        const btVector3 lf =
            FactorOf(owner.constraints, C::FreezePositionX, C::FreezePositionY, C::FreezePositionZ);
        const btVector3 af =
            FactorOf(owner.constraints, C::FreezeRotationX, C::FreezeRotationY, C::FreezeRotationZ);
        body.setLinearFactor(lf);
        body.setAngularFactor(af);
        body.setLinearVelocity(body.getLinearVelocity() * lf);
        body.setAngularVelocity(body.getAngularVelocity() * af);
    }

    const glm::vec3 g = owner.useGravity ? gravity : glm::vec3(0.0f);
    // Bullet keeps gravity as a force (times the mass), so a new mass needs it set again.
    if (massChanged || g != applied.gravity) body.setGravity(ToBt(g));

    if (friction != applied.friction) body.setFriction(friction);
    if (restitution != applied.restitution) body.setRestitution(restitution);

    applied.mass = mass;
    applied.linearDamping = linearDamping;
    applied.angularDamping = angularDamping;
    applied.useGravity = owner.useGravity;
    applied.isKinematic = kinematic;
    applied.constraints = owner.constraints;
    applied.gravity = g;
    applied.group = group;
    applied.mask = mask;
    applied.friction = friction;
    applied.restitution = restitution;
    applied.valid = true;

    if (!inWorld)
        w.world.addRigidBody(&body, group, mask);
    else if (renew)
        w.Enter(body, group, mask);
    inWorld = true;
    parked = false;
}

void BodyState::Teleport(const glm::vec3& position, const glm::quat& rotation, bool writeNode) {
    if (!Finite(position) || !Finite(rotation)) return;
    const btTransform t = ToBt(position, Normalized(rotation));
    body.setWorldTransform(t);
    // The same pose at the start of the step: a teleport has no speed of its own.
    body.setInterpolationWorldTransform(t);
    body.updateInertiaTensor();
    if (inWorld && system) system->World().world.updateSingleAabb(&body);
    body.activate(true);
    teleported = true;
    hasMovePosition = hasMoveRotation = false;
    if (writeNode) {
        Node& node = owner.GetNode();
        node.SetWorldPosition(position);
        node.SetWorldRotation(rotation);
        known = NodePose::Of(node);
    }
}

void BodyState::ReadNode(PhysicsDetail::PhysicsWorld& w) {
    const NodePose pose = NodePose::Of(owner.GetNode());
    if (!pose.SamePlace(known)) Teleport(pose.position, pose.rotation, false);
    known = pose;
    if (applied.isKinematic && (hasMovePosition || hasMoveRotation)) {
        // Only the end pose is set: Bullet takes the difference to the start of the step as the
        // kinematic body's velocity, so it carries what it touches along.
        btTransform t = body.getWorldTransform();
        if (hasMovePosition) t.setOrigin(ToBt(movePosition));
        if (hasMoveRotation) t.setRotation(ToBt(Normalized(moveRotation)));
        body.setWorldTransform(t);
        w.world.updateSingleAabb(&body);
        hasMovePosition = hasMoveRotation = false;
        movedByKinematic = true;
    }
    activeBeforeStep = body.isActive();
}

void BodyState::WriteNode() {
    if (!inWorld) return;
    if (applied.isKinematic) {
        if (!movedByKinematic) return;
        movedByKinematic = false;
    } else if (!activeBeforeStep && !body.isActive()) {
        return;  // asleep: nothing moved
    }
    Node& node = owner.GetNode();
    const btTransform& t = body.getWorldTransform();
    node.SetWorldPosition(ToGlm(t.getOrigin()));
    node.SetWorldRotation(ToGlm(t.getRotation()));
    known = NodePose::Of(node);
}

void BodyState::Park(PhysicsDetail::PhysicsWorld& w) {
    // Never in the world yet (a pooled copy hidden as soon as it was made): it comes in now, parked,
    // so that coming out in the middle of a run finds its broadphase entry made.
    if (!inWorld) w.world.addRigidBody(&body, 0, 0);
    inWorld = true;
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.clearForces();
    w.Park(body);
    parked = true;
}

void BodyState::RemoveFrom(PhysicsDetail::PhysicsWorld& w) {
    if (inWorld) w.world.removeRigidBody(&body);
    inWorld = false;
    parked = false;
}

// ---- RigidBody ---------------------------------------------------------------------------

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
    Forget();
}

void RigidBody::Forget() {
    if (!_state) return;
    if (_state->system) _state->system->Leave(*this, true);
    if (_state->parkedIn) _state->parkedIn->Evict(*_state);
}

bool RigidBody::IsSimulated() const {
    return _state && _state->system;
}

void RigidBody::OnShown() {
    if (Scene* scene = GetScene()) PhysicsSystem::Of(*scene).Join(*this);
}

void RigidBody::OnHidden() {
    if (_state && _state->system) _state->system->Leave(*this, false);
}

void RigidBody::OnDestroy() {
    Forget();
}

glm::vec3 RigidBody::Velocity() const {
    return IsSimulated() ? ToGlm(_state->body.getLinearVelocity()) : glm::vec3(0.0f);
}

void RigidBody::SetVelocity(const glm::vec3& velocity) {
    if (!IsSimulated() || !Finite(velocity)) return;
    _state->body.setLinearVelocity(ToBt(velocity) * _state->body.getLinearFactor());
    _state->body.activate(true);
}

glm::vec3 RigidBody::AngularVelocity() const {
    return IsSimulated() ? ToGlm(_state->body.getAngularVelocity()) : glm::vec3(0.0f);
}

void RigidBody::SetAngularVelocity(const glm::vec3& velocity) {
    if (!IsSimulated() || !Finite(velocity)) return;
    _state->body.setAngularVelocity(ToBt(velocity) * _state->body.getAngularFactor());
    _state->body.activate(true);
}

void RigidBody::AddForce(const glm::vec3& force, ForceMode mode) {
    if (!IsSimulated() || isKinematic || !Finite(force)) return;
    btRigidBody& b = _state->body;
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            b.applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            b.applyCentralForce(f * _state->applied.mass);
            break;
        case ForceMode::Impulse:
            b.applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            b.setLinearVelocity(b.getLinearVelocity() + f * b.getLinearFactor());
            break;
    }
    b.activate(true);
}

void RigidBody::AddRelativeForce(const glm::vec3& force, ForceMode mode) {
    if (!IsSimulated()) return;
    AddForce(ToGlm(_state->body.getWorldTransform().getBasis() * ToBt(force)), mode);
}

void RigidBody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    if (!IsSimulated() || isKinematic || !Finite(torque)) return;
    btRigidBody& b = _state->body;
    const btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force:
            b.applyTorque(t);
            break;
        case ForceMode::Acceleration: {
            // Torque that gives this angular acceleration: the world inertia times it.
            const btMatrix3x3& inv = b.getInvInertiaTensorWorld();
            if (inv.determinant() != 0) b.applyTorque(inv.inverse() * t);
            break;
        }
        case ForceMode::Impulse:
            b.applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            b.setAngularVelocity(b.getAngularVelocity() + t * b.getAngularFactor());
            break;
    }
    b.activate(true);
}

void RigidBody::AddRelativeTorque(const glm::vec3& torque, ForceMode mode) {
    if (!IsSimulated()) return;
    AddTorque(ToGlm(_state->body.getWorldTransform().getBasis() * ToBt(torque)), mode);
}

glm::vec3 RigidBody::Position() const {
    if (IsSimulated()) return ToGlm(_state->body.getWorldTransform().getOrigin());
    return GetNodePtr() ? GetNode().WorldPosition() : glm::vec3(0.0f);
}

glm::quat RigidBody::Rotation() const {
    if (IsSimulated()) return ToGlm(_state->body.getWorldTransform().getRotation());
    return GetNodePtr() ? GetNode().WorldRotation() : glm::quat(1, 0, 0, 0);
}

void RigidBody::SetPosition(const glm::vec3& position) {
    if (!IsSimulated()) {
        if (GetNodePtr()) GetNode().SetWorldPosition(position);
        return;
    }
    _state->Teleport(position, Rotation(), true);
}

void RigidBody::SetRotation(const glm::quat& rotation) {
    if (!IsSimulated()) {
        if (GetNodePtr()) GetNode().SetWorldRotation(rotation);
        return;
    }
    _state->Teleport(Position(), rotation, true);
}

void RigidBody::MovePosition(const glm::vec3& position) {
    if (IsSimulated() && isKinematic && _state->applied.isKinematic) {
        if (!Finite(position)) return;
        _state->movePosition = position;
        _state->hasMovePosition = true;
        return;
    }
    SetPosition(position);
}

void RigidBody::MoveRotation(const glm::quat& rotation) {
    if (IsSimulated() && isKinematic && _state->applied.isKinematic) {
        if (!Finite(rotation)) return;
        _state->moveRotation = rotation;
        _state->hasMoveRotation = true;
        return;
    }
    SetRotation(rotation);
}

bool RigidBody::IsSleeping() const {
    return IsSimulated() && _state->inWorld && !_state->body.isActive();
}

void RigidBody::WakeUp() {
    if (IsSimulated()) _state->body.activate(true);
}

void RigidBody::Describe(TypeBuilder<RigidBody>& t) {
    t.Field("mass", &RigidBody::mass);
    t.Field("drag", &RigidBody::drag);
    t.Field("angularDrag", &RigidBody::angularDrag);
    t.Field("useGravity", &RigidBody::useGravity);
    t.Field("isKinematic", &RigidBody::isKinematic);
    t.Field("constraints", &RigidBody::constraints);
}

}  // namespace Engine
