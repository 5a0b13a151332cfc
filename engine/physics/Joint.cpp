/*
 * Ties a body to another body or to the world with a Bullet constraint. A shown joint joins the
 * PhysicsSystem; Sync then works out the wanted bodies, anchor and axis, and keeps the constraint
 * if it was built from the same ones. Otherwise it releases the old one and, if both sides are
 * ready, builds a new one at the current poses. For hinges, ApplySpring turns the measured angle
 * and speed into opposite torques on the two bodies.
 */
#include "engine/physics/Joint.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/detail/BodyState.h"
#include "engine/physics/detail/BulletMath.h"
#include "engine/physics/detail/JointState.h"

namespace Engine {

using PhysicsDetail::ToBt;

namespace {

// The negated comparison also catches a NaN length. Axes that are too short or not finite fall
// back to x.
glm::vec3 UnitAxis(const glm::vec3& axis) {
    const float len = glm::length(axis);
    if (!(len > 1e-6f) || !std::isfinite(len)) return glm::vec3(1, 0, 0);
    return axis / len;
}

glm::vec3 FiniteOrZero(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : glm::vec3(0.0f);
}

// A frame at the pivot whose z axis is the hinge axis (Bullet's hinges turn about frame z).
btTransform HingeFrame(const glm::vec3& pivot, const glm::vec3& axis) {
    // For the axis (1, 0, 0) this is a turn of 90 degrees about y, which carries z onto x.
    const btQuaternion turn = shortestArcQuat(btVector3(0, 0, 1), ToBt(axis));
    return btTransform(turn, ToBt(pivot));
}

}  // namespace

// ---- JointState ----------------------------------------------------------------------------

JointState::JointState(Joint& o) : owner(o) {
    PhysicsDetail::KeepRoomForJoints(worldSide, 1);
    ++PhysicsDetail::LiveMembers().joints;
}

JointState::~JointState() {
    // Ended first, while worldSide and storage, which it uses, still exist.
    constraint.reset();
    --PhysicsDetail::LiveMembers().joints;
}

bool JointState::Held(const RigidBody* b) {
    return b && b->IsSimulated() && b->_state->inWorld;
}

// The constraint leaves the world before it is destroyed, since the world keeps a plain pointer to
// it. Does nothing when the joint is already loose.
void JointState::Release(PhysicsDetail::PhysicsWorld* w) {
    if (!constraint) return;
    if (w) w->world.removeConstraint(constraint.get());
    // Bodies that were held together may start to move apart: wake them.
    if (a && a->_state) a->_state->body.activate(true);
    if (b && b->_state) b->_state->body.activate(true);
    constraint.reset();
    a = b = nullptr;
}

void JointState::Sync(PhysicsDetail::PhysicsWorld& w) {
    RigidBody* wantA = owner.Body();
    if (!Held(wantA)) wantA = nullptr;
    // A handle that was never set means the world. One that was set but no longer finds its body
    // gives a null wantB, which leaves the joint loose instead of tying it to the world.
    const bool toWorld = !owner.connectedBody.WasSet();
    RigidBody* wantB = toWorld ? nullptr : owner.connectedBody.Get();
    const bool possible = owner.enabled && wantA && (toWorld || (Held(wantB) && wantB != wantA));

    auto* hinge = dynamic_cast<HingeJoint*>(&owner);
    const glm::vec3 wantAnchor = hinge ? FiniteOrZero(hinge->anchor) : glm::vec3(0.0f);
    const glm::vec3 wantAxis = hinge ? UnitAxis(hinge->axis) : glm::vec3(0.0f);

    if (constraint) {
        // The order matters: possible guarantees that wantA, and b if there is one, have a state
        // to read. The serials catch a body at the same address whose serial has changed, and a
        // teleported body renews only a joint to the world.
        const bool same = possible && a == wantA && b == wantB && aSerial == wantA->_state->serial &&
                          (!b || bSerial == b->_state->serial) && enableCollision == owner.enableCollision &&
                          anchor == wantAnchor && axis == wantAxis && !(toWorld && wantA->_state->teleported);
        if (same) {
            // Limits are set again on each Sync, so changing them does not make the joint take
            // hold anew.
            if (hinge) {
                auto* c = static_cast<btHingeConstraint*>(constraint.get());
                if (hinge->useLimits)
                    c->setLimit(glm::radians(hinge->limits.min), glm::radians(hinge->limits.max));
                else
                    c->setLimit(1, -1);  // lower above upper: free
            }
            return;
        }
        Release(&w);
    }
    if (!possible) return;

    btRigidBody& ra = wantA->_state->body;
    // Bullet's hinge takes two bodies here, so worldSide stands for the world.
    btRigidBody& rb = wantB ? wantB->_state->body : worldSide;
    const btTransform ta = ra.getWorldTransform();
    const btTransform tb = rb.getWorldTransform();
    if (hinge) {
        // Bullet's body transforms carry no scale, so it goes into the pivot: anchor (0, 1, 0) at
        // scale 2 becomes (0, 2, 0).
        const glm::vec3 pivot = wantAnchor * owner.GetNode().LossyScale();
        const btTransform frameA = HingeFrame(pivot, wantAxis);
        // The connected side's frame is where A's frame is now: the angle starts at 0.
        const btTransform frameB = tb.inverse() * ta * frameA;
        // Built in the state's own storage, so the previous constraint must have been released
        // before this point.
        auto* c = new (storage) btHingeConstraint(ra, rb, frameA, frameB, false);
        constraint.reset(c);
        if (hinge->useLimits)
            c->setLimit(glm::radians(hinge->limits.min), glm::radians(hinge->limits.max));
        else
            c->setLimit(1, -1);
    } else {
        // B's frame is A's pose seen from B: with A at x = 5 and an unturned B at x = 3, it lies
        // at x = 2.
        constraint.reset(new (storage)
                             btFixedConstraint(ra, rb, btTransform::getIdentity(), tb.inverse() * ta));
    }
    // Bullet's flag turns collisions between the tied bodies off, hence the negation.
    w.world.addConstraint(constraint.get(), !owner.enableCollision);
    a = wantA;
    b = wantB;
    aSerial = wantA->_state->serial;
    bSerial = wantB ? wantB->_state->serial : 0;
    enableCollision = owner.enableCollision;
    anchor = wantAnchor;
    axis = wantAxis;
    // A sleeping body would not respond to the new constraint until something else woke it.
    ra.activate(true);
    if (wantB) rb.activate(true);
}

// The cast is valid only for a hinge's state; a fixed joint must not call this.
float JointState::HingeAngle() const {
    if (!constraint) return 0;
    return static_cast<btHingeConstraint*>(constraint.get())->getHingeAngle();
}

// The hinge axis is column z of A's frame, turned by A's current rotation, so it follows the body.
glm::vec3 JointState::HingeAxisWorld() const {
    if (!constraint || !a) return glm::vec3(0.0f);
    const auto* c = static_cast<const btHingeConstraint*>(constraint.get());
    const btVector3 w =
        a->_state->body.getWorldTransform().getBasis() * c->getAFrame().getBasis().getColumn(2);
    return PhysicsDetail::ToGlm(w);
}

// Speed of A relative to B along the axis: 3 rad/s for A and 1 for B give 2. Against the world,
// A's speed counts alone.
float JointState::HingeSpeed() const {
    if (!constraint || !a) return 0;
    btVector3 w = a->_state->body.getAngularVelocity();
    if (b) w -= b->_state->body.getAngularVelocity();
    return w.dot(ToBt(HingeAxisWorld()));
}

void JointState::ApplySpring() {
    auto* hinge = dynamic_cast<HingeJoint*>(&owner);
    if (!constraint || !hinge || !hinge->useSpring) return;
    const float k = hinge->spring.spring;
    const float damper = hinge->spring.damper;
    // A non-finite torque would spread into the velocities and poses of both bodies.
    if (!std::isfinite(k) || !std::isfinite(damper) || !std::isfinite(hinge->spring.targetPosition)) return;
    const float angle = HingeAngle();
    // With spring 20, damper 2, target 0, angle 0.5 rad and speed 1 rad/s the torque is -10 - 2 =
    // -12, back toward the target.
    const float torque = -k * (angle - glm::radians(hinge->spring.targetPosition)) - damper * HingeSpeed();
    // Returning here avoids waking the bodies, so a hinge resting at its target can fall asleep.
    if (torque == 0) return;
    const btVector3 t = ToBt(HingeAxisWorld()) * torque;
    a->_state->body.applyTorque(t);
    a->_state->body.activate(true);
    if (b) {
        b->_state->body.applyTorque(-t);
        b->_state->body.activate(true);
    }
}

// ---- Joint -------------------------------------------------------------------------------

Joint::Joint() = default;

// Leaves while _state still exists, so the system is not left with a pointer to a dead joint.
Joint::~Joint() {
    if (_state && _state->system) _state->system->Leave(*this);
}

// May return a body that is not simulated; Sync checks that with Held.
RigidBody* Joint::Body() const {
    return GetNodePtr() ? GetNode().GetComponent<RigidBody>() : nullptr;
}

bool Joint::IsHolding() const {
    return _state && _state->constraint != nullptr;
}

void Joint::OnShown() {
    if (Scene* scene = GetScene()) PhysicsSystem::Of(*scene).Join(*this);
}

// Safe to call again from OnDestroy: without a system there is nothing to leave.
void Joint::OnHidden() {
    if (_state && _state->system) _state->system->Leave(*this);
}

void Joint::OnDestroy() {
    OnHidden();
}

}  // namespace Engine
