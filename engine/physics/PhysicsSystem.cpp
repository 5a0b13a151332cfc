/*
 * Keeps a scene's physics members and their Bullet world together. Components enter and leave
 * through Join and Leave; a member's slot is its index in its list, a leaver leaves a null hole
 * there, and Compact closes the holes at the start of the next step. Hidden bodies and colliders
 * move to linked lists of parked states. FixedStep syncs colliders, bodies and joints in that
 * order, advances Bullet, writes the poses back to the nodes, then gathers the trigger pairs and
 * delivers them.
 */
#include "engine/physics/PhysicsSystem.h"

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ConstantForce.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/detail/BodyState.h"
#include "engine/physics/detail/BulletMemory.h"
#include "engine/physics/detail/ColliderState.h"
#include "engine/physics/detail/JointState.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/detail/TriggerPairs.h"

namespace Engine {

using PhysicsDetail::PhysicsWorld;
using PhysicsDetail::ToBt;

namespace {

// Room in the member lists beyond twice the members there are.
constexpr std::size_t kSpareSlots = 16;

BodyState* StateOf(const RigidBody* b) {
    return BodyState::Of(*b);
}
ColliderState* StateOf(const Collider* c) {
    return ColliderState::Of(*c);
}
JointState* StateOf(const Joint* j) {
    return JointState::Of(*j);
}

// The parked lists run through the states themselves: parking and unparking allocate nothing.
template <class S>
void Link(S*& head, S& s) {
    s.parkedPrev = nullptr;
    s.parkedNext = head;
    if (head) head->parkedPrev = &s;
    head = &s;
}

// Takes constant time, but s must be in the list of this head: without a previous entry it is
// taken for the first one. It also clears parkedIn, which Link leaves to its caller to set.
template <class S>
void Unlink(S*& head, S& s) {
    if (s.parkedPrev)
        s.parkedPrev->parkedNext = s.parkedNext;
    else
        head = s.parkedNext;
    if (s.parkedNext) s.parkedNext->parkedPrev = s.parkedPrev;
    s.parkedPrev = s.parkedNext = nullptr;
    s.parkedIn = nullptr;
}

// Closes the holes in place and keeps the join order. [A, null, B] becomes [A, B], and B's slot
// goes from 2 to 1, so a later Leave still clears the right entry.
template <class T>
void CompactList(std::vector<T*>& list) {
    std::size_t out = 0;
    for (T* m : list) {
        if (!m) continue;
        StateOf(m)->slot = static_cast<std::int32_t>(out);
        list[out++] = m;
    }
    list.resize(out);
}

// The collider a contact point belongs to: a standalone collider, or the body's part it touched.
ColliderState* ColliderAt(const btCollisionObject* object, int childIndex) {
    if (object->getUserIndex() == PhysicsDetail::kColliderObject)
        return static_cast<ColliderState*>(object->getUserPointer());
    // A body's user pointer is the RigidBody, not a state, so the part is looked up by child
    // index; an index outside the parts gives the first part.
    if (object->getUserIndex() == PhysicsDetail::kBodyObject) {
        const auto* body = static_cast<const RigidBody*>(object->getUserPointer());
        if (Collider* part = BodyState::Of(*body)->PartAt(childIndex)) return ColliderState::Of(*part);
    }
    // A body without parts, or an object with some other user index: the caller drops the contact.
    return nullptr;
}

// The user index is tested first, since the pointer is a ColliderState only on collider objects. A
// body's object answers false.
bool IsTriggerObject(const btCollisionObject* object) {
    return object->getUserIndex() == PhysicsDetail::kColliderObject &&
           static_cast<const ColliderState*>(object->getUserPointer())->Trigger();
}

}  // namespace

PhysicsSystem::PhysicsSystem() : _triggers(std::make_unique<TriggerPairs>()) {
    // Done before main already; this keeps it so should the module be linked in an unusual way.
    PhysicsDetail::UseBulletMemory();
    // Content may name the physics components before any of them was created in code.
    RegisterPhysicsTypes();
}

PhysicsSystem::~PhysicsSystem() {
    // The scene is going away: members that are still here only forget this system.
    for (RigidBody* b : _bodies)
        if (b) {
            if (_world) b->_state->RemoveFrom(*_world);
            // With no system set, the member's own clean-up later makes no call into this
            // destroyed object.
            b->_state->system = nullptr;
        }
    for (Joint* j : _joints)
        if (j) {
            j->_state->Release(_world.get());
            j->_state->system = nullptr;
        }
    for (Collider* c : _colliders)
        if (c) {
            c->_state->Remove(_world.get());
            c->_state->system = nullptr;
        }
    for (ConstantForce* f : _forces)
        if (f) f->_system = nullptr;
    // Parked states are in none of the lists above but still point here through parkedIn;
    // unlinking clears that while the world still exists.
    ForgetParked();
    _triggers->Clear();
}

PhysicsSystem& PhysicsSystem::Of(Scene& scene) {
    return scene.System<PhysicsSystem>();
}

PhysicsSystem* PhysicsSystem::Find(const Component& c) {
    Scene* scene = c.GetScene();
    return scene ? &Of(*scene) : nullptr;
}

// The value is kept for a world made later. Bodies are set to ignore the world's own gravity and
// take _gravity in their next Sync.
void PhysicsSystem::SetGravity(const glm::vec3& gravity) {
    _gravity = gravity;
    if (_world) _world->world.setGravity(ToBt(gravity));
}

// Anything below one iteration, 0 and -5 alike, becomes 1.
void PhysicsSystem::SetSolverIterations(int iterations) {
    _solverIterations = iterations < 1 ? 1 : iterations;
    if (_world) _world->world.getSolverInfo().m_numIterations = _solverIterations;
}

std::size_t PhysicsSystem::BodyCount() const {
    return _bodyCount;
}
std::size_t PhysicsSystem::ColliderCount() const {
    return _colliderCount;
}
std::size_t PhysicsSystem::JointCount() const {
    return _jointCount;
}
std::size_t PhysicsSystem::TriggerPairCount() const {
    return _triggers->Count();
}

// Makes the world on the first call after construction or a teardown, from the stored gravity and
// iterations, so the setters work before there is one.
PhysicsWorld& PhysicsSystem::World() {
    if (!_world) {
        _world = std::make_unique<PhysicsWorld>(_gravity, _solverIterations);
        ++_generation;
    }
    return *_world;
}

// ---- joining and leaving ----------------------------------------------------------------

void PhysicsSystem::Join(RigidBody& body) {
    if (!body._state) body._state.Make(body);
    BodyState& s = *body._state;
    // Already a member: a second entry would break the rule of one slot per member.
    if (s.system) return;
    // Parked in another scene's world (its node moved scenes): out of that one first.
    if (s.parkedIn && s.parkedIn != this) s.parkedIn->Evict(s);
    World();
    // Only the bookkeeping changes here. The Bullet body stays in the world, and its parked flag,
    // still set, makes the next Sync pair it anew.
    if (s.parkedIn == this) {
        Unlink(_parkedBodies, s);
        --_parked;
    }
    s.Begin(*this, _nextSerial++);
    s.slot = static_cast<std::int32_t>(_bodies.size());
    _bodies.push_back(&body);
    ++_members;
    ++_bodyCount;
    // Makes the next step pass reclassify as true to the colliders' Sync.
    _bodiesChanged = true;
}

void PhysicsSystem::Leave(RigidBody& body, bool destroyed) {
    BodyState& s = *body._state;
    if (s.system != this) return;
    // Constraints refer to the Bullet body, so those on it go first; the joints themselves stay
    // members.
    for (Joint* j : _joints)
        if (j && j->_state->Involves(body)) j->_state->Release(_world.get());
    while (!s.parts.empty()) s.parts.back()->_state->LeaveBody();
    // Clears what colliders still remember of this body, as such a pointer could outlive it.
    for (Collider* c : _colliders) {
        if (!c) continue;
        if (c->_state->ownerBody == &body) c->_state->ownerBody = nullptr;
        if (c->_state->nodeBody == &body) c->_state->nodeBody = nullptr;
    }
    if (_world) {
        // A destroyed body takes its Bullet object with it, so that must be out of the world
        // first; a hidden one stays in and counts in _parked.
        if (destroyed) {
            s.RemoveFrom(*_world);
        } else {
            s.Park(*_world);
            Link(_parkedBodies, s);
            s.parkedIn = this;
            ++_parked;
        }
    }
    // A hole instead of an erase keeps the other slots right: when B leaves A, B, C, C stays at
    // slot 2 until Compact.
    _bodies[static_cast<std::size_t>(s.slot)] = nullptr;
    s.slot = -1;
    s.system = nullptr;
    _holes = true;
    _bodiesChanged = true;
    --_bodyCount;
    // Comes last, since it can tear down the world and empty the lists used above.
    LeftOne();
}

void PhysicsSystem::Join(Collider& collider) {
    if (!collider._state) collider._state.Make(collider);
    ColliderState& s = *collider._state;
    if (s.system) return;
    if (s.parkedIn && s.parkedIn != this) s.parkedIn->Evict(s);
    World();
    if (s.parkedIn == this) {
        Unlink(_parkedColliders, s);
        --_parked;
    }
    // Bodies and colliders draw from one counter; a body keeps its parts sorted by this serial.
    s.Begin(*this, _nextSerial++);
    s.slot = static_cast<std::int32_t>(_colliders.size());
    _colliders.push_back(&collider);
    ++_members;
    ++_colliderCount;
}

void PhysicsSystem::Leave(Collider& collider, bool destroyed) {
    ColliderState& s = *collider._state;
    if (s.system != this) return;
    // Its trigger pairs stay listed: the partners get their exit after the next step.
    if (destroyed || !_world) {
        s.Remove(_world.get());
    } else {
        s.Park(*_world);
        // If the collider has no object in the world after Park, there is nothing to list or
        // count.
        if (s.inWorld) {
            Link(_parkedColliders, s);
            s.parkedIn = this;
            ++_parked;
        }
    }
    _colliders[static_cast<std::size_t>(s.slot)] = nullptr;
    s.slot = -1;
    s.system = nullptr;
    _holes = true;
    --_colliderCount;
    LeftOne();
}

void PhysicsSystem::Join(Joint& joint) {
    if (!joint._state) joint._state.Make(joint);
    JointState& s = *joint._state;
    if (s.system) return;
    World();
    // Joints get no serial; the constraint is left to Sync in the next step.
    s.system = this;
    s.slot = static_cast<std::int32_t>(_joints.size());
    _joints.push_back(&joint);
    ++_members;
    ++_jointCount;
}

void PhysicsSystem::Leave(Joint& joint) {
    JointState& s = *joint._state;
    if (s.system != this) return;
    // Hidden or destroyed makes no difference to a joint: it is released at once and not parked.
    s.Release(_world.get());
    _joints[static_cast<std::size_t>(s.slot)] = nullptr;
    s.slot = -1;
    s.system = nullptr;
    _holes = true;
    --_jointCount;
    LeftOne();
}

void PhysicsSystem::Join(ConstantForce& force) {
    if (force._system) return;
    World();
    // A constant force has no Bullet object, so system and slot sit in the component itself. It
    // counts in _members but has no counter of its own.
    force._system = this;
    force._slot = static_cast<int>(_forces.size());
    _forces.push_back(&force);
    ++_members;
}

void PhysicsSystem::Leave(ConstantForce& force) {
    if (force._system != this) return;
    _forces[static_cast<std::size_t>(force._slot)] = nullptr;
    force._slot = -1;
    force._system = nullptr;
    _holes = true;
    LeftOne();
}

// Serves a parked body that is destroyed or joins another scene's system; a state not parked here
// is left alone.
void PhysicsSystem::Evict(BodyState& s) {
    if (s.parkedIn != this) return;
    Unlink(_parkedBodies, s);
    if (_world) s.RemoveFrom(*_world);
    --_parked;
    CloseIfEmpty();
}

void PhysicsSystem::Evict(ColliderState& s) {
    if (s.parkedIn != this) return;
    Unlink(_parkedColliders, s);
    s.Remove(_world.get());
    --_parked;
    CloseIfEmpty();
}

void PhysicsSystem::LeftOne() {
    --_members;
    CloseIfEmpty();
}

void PhysicsSystem::CloseIfEmpty() {
    if (_members > 0 || _parked > 0) return;
    // Everything left and nothing is parked (the scene was cleared): the next member starts a fresh
    // world, so a rebuilt scene runs exactly like the first one. Not while callbacks run: the step
    // finishes first.
    if (_delivering)
        _teardownPending = true;
    else
        TearDownWorld();
}

void PhysicsSystem::TearDownWorld() {
    _teardownPending = false;
    // Must precede the reset below, so that parked objects are taken out of a world that still
    // exists.
    ForgetParked();
    _triggers->Clear();
    _world.reset();
    _bodies.clear();
    _colliders.clear();
    _joints.clear();
    _forces.clear();
    _holes = false;
    _bodiesChanged = false;
    // Serials start over, so a scene rebuilt in the same order gets the same numbers.
    _nextSerial = 1;
}

// Unlink moves the head on, which ends each loop. CloseIfEmpty is not called, since it could lead
// back into TearDownWorld, which calls this.
void PhysicsSystem::ForgetParked() {
    while (BodyState* s = _parkedBodies) {
        Unlink(_parkedBodies, *s);
        if (_world) s->RemoveFrom(*_world);
    }
    while (ColliderState* s = _parkedColliders) {
        Unlink(_parkedColliders, *s);
        s->Remove(_world.get());
    }
    _parked = 0;
}

void PhysicsSystem::Compact() {
    if (!_holes) return;
    CompactList(_bodies);
    CompactList(_colliders);
    CompactList(_joints);
    // Forces keep their slot in the component and have no StateOf, hence a loop of their own.
    std::size_t out = 0;
    for (ConstantForce* f : _forces) {
        if (!f) continue;
        f->_slot = static_cast<int>(out);
        _forces[out++] = f;
    }
    _forces.resize(out);
    _holes = false;
}

// ---- the step ----------------------------------------------------------------------------

void PhysicsSystem::FixedStep(float dt) {
    // Written as !(dt > 0) so that NaN is refused along with zero and negative times. A world
    // holding only parked objects is not stepped.
    if (!_world || _members == 0 || !(dt > 0)) return;
    Compact();
    PhysicsWorld& w = *_world;
    KeepRoom();

    // Copied and cleared before the syncs, so a change raised from here on counts for the next
    // step.
    const bool reclassify = _bodiesChanged;
    _bodiesChanged = false;
    // Colliders go first: a body's Sync reads the shapes, masks and friction its parts have
    // applied.
    for (Collider* c : _colliders)
        if (c) c->_state->Sync(w, reclassify);
    for (RigidBody* b : _bodies)
        if (b) b->_state->Sync(w, dt, _gravity);
    // Needs the Sync above, which settles whether the body is kinematic; that decides if a pending
    // MovePosition is taken up.
    for (RigidBody* b : _bodies)
        if (b) b->_state->ReadNode(w);
    // Joints wait until the bodies have their settings and start poses.
    for (Joint* j : _joints)
        if (j) {
            j->_state->Sync(w);
            j->_state->ApplySpring();
        }
    // Bullet clears applied forces at the end of a step, so they are added again before the next.
    ApplyConstantForces();

    // With zero substeps Bullet advances once by exactly dt; otherwise it would keep leftover time
    // of its own and interpolate.
    w.world.stepSimulation(dt, 0, dt);

    for (RigidBody* b : _bodies)
        if (b) {
            // Done before the triggers are delivered, so callbacks find the nodes at their new
            // poses.
            b->_state->WriteNode();
            b->_state->teleported = false;
        }
    ++_steps;

    // The contacts are read to the end before a callback runs, as callbacks may hide or destroy
    // members.
    CollectTriggers();
    _delivering = true;
    _triggers->Deliver();
    _delivering = false;
    if (_teardownPending) TearDownWorld();
}

// LiveMembers counts states that exist, hidden ones included, so room is made before they are
// shown.
void PhysicsSystem::KeepRoom() {
    const PhysicsDetail::Members& live = PhysicsDetail::LiveMembers();
    if (!_world->KeepRoomFor(live)) return;
    // Between two steps a list holds the members and the holes of those that left; a copy hidden
    // and shown again in one frame is in it twice.
    _bodies.reserve(2 * live.bodies + kSpareSlots);
    // With 10 colliders alive this asks for 2 * 10 + 16 = 36 places.
    _colliders.reserve(2 * live.colliders + kSpareSlots);
    _joints.reserve(2 * live.joints + kSpareSlots);
}

void PhysicsSystem::ApplyConstantForces() {
    for (ConstantForce* f : _forces) {
        if (!f || !f->GetNodePtr()) continue;
        // Looked up at each step, so a body added to or taken off the node later is noticed.
        RigidBody* body = f->GetNode().GetComponent<RigidBody>();
        if (!body || !body->IsSimulated() || !body->_state->Dynamic()) continue;
        btRigidBody& rb = body->_state->body;
        const btMatrix3x3& basis = rb.getWorldTransform().getBasis();
        // The basis turns the relative part from body to world axes: for a body turned 90 degrees
        // about Z, a relative force of (0, -30, 0) pushes along (30, 0, 0).
        const btVector3 force = ToBt(f->force) + basis * ToBt(f->relativeForce);
        const btVector3 torque = ToBt(f->torque) + basis * ToBt(f->relativeTorque);
        if (!force.isZero()) rb.applyCentralForce(force);
        if (!torque.isZero()) rb.applyTorque(torque);
        // Wakes the body only for a real push; with force and torque both zero it may fall asleep.
        if (!force.isZero() || !torque.isZero()) rb.activate(true);
    }
}

void PhysicsSystem::CollectTriggers() {
    _triggers->BeginStep();
    btCollisionDispatcher& d = _world->dispatcher;
    const int manifolds = d.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        // Bullet can keep a manifold for a pair whose bounds overlap but which has no contact.
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!IsTriggerObject(o0) && !IsTriggerObject(o1)) continue;
        // A body may have several parts, and each point can belong to a different one, so all its
        // points are looked at.
        const bool compound = o0->getUserIndex() == PhysicsDetail::kBodyObject ||
                              o1->getUserIndex() == PhysicsDetail::kBodyObject;
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            // Touching within Bullet's margin is not overlapping yet.
            if (pt.getDistance() >= 0) continue;
            // m_index0 goes with getBody0 and m_index1 with getBody1; swapping them would pick the
            // wrong part.
            ColliderState* a = ColliderAt(o0, pt.m_index0);
            ColliderState* b = ColliderAt(o1, pt.m_index1);
            // With a body involved, the same pair can reach Add once for each overlapping point.
            if (a && b && a != b && (a->Trigger() || b->Trigger()) && ColliderState::LayersMeet(*a, *b))
                _triggers->Add(*a, *b);
            // Reached only after an overlapping point, so a first point that merely touches does
            // not end the search.
            if (!compound) break;  // one pair per manifold
        }
    }
}

}  // namespace Engine
