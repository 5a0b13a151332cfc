#include "engine/physics/detail/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>

#include "engine/physics/detail/BodyState.h"
#include "engine/physics/detail/ColliderState.h"

namespace Engine::PhysicsDetail {
namespace {

constexpr float kJointErrorReduction = 0.8f;
// Solver rows of one joint: a hinge has five and a limit or motor row, a fixed joint six.
constexpr int kRowsPerJoint = 6;
// Solver bodies beyond the simulated ones: the static partners of contacts and world joints.
constexpr int kExtraSolverBodies = 8;
// Contact manifolds, and pairs of tree nodes the broadphase has in hand while it looks for
// partners, per object in the world: a guess at a busy step, not a bound.
constexpr int kManifoldsPerObject = 2;
constexpr int kTreePairsPerObject = 4;

struct ObjectInfo {
    const RigidBody* owner = nullptr;
    bool trigger = false;
    bool dynamic = false;
};

ObjectInfo InfoOf(const btBroadphaseProxy* proxy) {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    ObjectInfo info;
    if (!object) return info;
    if (object->getUserIndex() == kBodyObject) {
        const auto* body = static_cast<const RigidBody*>(object->getUserPointer());
        info.owner = body;
        info.dynamic = !object->isStaticOrKinematicObject();
    } else if (object->getUserIndex() == kColliderObject) {
        const auto* state = static_cast<const ColliderState*>(object->getUserPointer());
        info.owner = state->ownerBody;
        info.trigger = state->Trigger();
    }
    return info;
}

}  // namespace

Members& LiveMembers() {
    static Members members;
    return members;
}

void KeepRoomForJoints(btRigidBody& body, int joints) {
    // Bullet keeps those lists to itself: stand-in joints are listed and taken off again, which
    // leaves the room behind.
    constexpr int kMost = 4;
    if (joints > kMost) joints = kMost;
    alignas(btPoint2PointConstraint) unsigned char storage[kMost][sizeof(btPoint2PointConstraint)];
    btPoint2PointConstraint* standIns[kMost];
    for (int i = 0; i < joints; ++i) {
        standIns[i] = new (storage[i]) btPoint2PointConstraint(body, btVector3(0, 0, 0));
        body.addConstraintRef(standIns[i]);
    }
    for (int i = 0; i < joints; ++i) {
        body.removeConstraintRef(standIns[i]);
        standIns[i]->~btPoint2PointConstraint();
    }
}

void Solver::Reserve(int bodies, int constraints) {
    m_tmpSolverBodyPool.reserve(bodies + kExtraSolverBodies);
    m_tmpConstraintSizesPool.reserve(constraints);
    m_tmpSolverNonContactConstraintPool.reserve(constraints * kRowsPerJoint);
    m_orderNonContactConstraintPool.reserve(constraints * kRowsPerJoint);
}

void World::Reserve(int objects, int bodies, int constraints) {
    getCollisionObjectArray().reserve(objects);
    m_nonStaticRigidBodies.reserve(bodies);
    m_constraints.reserve(constraints);
    m_sortedConstraints.reserve(constraints);
    // The island finder sizes its array to the objects of this step, to the element.
    btUnionFind& islands = getSimulationIslandManager()->getUnionFind();
    if (islands.getNumElements() < objects) {
        const int now = islands.getNumElements();
        islands.allocate(objects);
        islands.allocate(now);
    }
}

bool PhysicsWorld::KeepRoomFor(const Members& m) {
    if (m.bodies <= roomFor.bodies && m.colliders <= roomFor.colliders && m.joints <= roomFor.joints)
        return false;
    roomFor.bodies = std::max(roomFor.bodies, m.bodies);
    roomFor.colliders = std::max(roomFor.colliders, m.colliders);
    roomFor.joints = std::max(roomFor.joints, m.joints);
    const int bodies = static_cast<int>(roomFor.bodies);
    const int joints = static_cast<int>(roomFor.joints);
    const int objects = static_cast<int>(roomFor.bodies + roomFor.colliders);
    world.Reserve(objects, bodies, joints);
    solver.Reserve(bodies, joints);
    dispatcher.Reserve(objects * kManifoldsPerObject);
    for (btDbvt& tree : broadphase.m_sets) tree.m_stkStack.reserve(objects * kTreePairsPerObject);
    return true;
}

void PhysicsWorld::Unpair(btCollisionObject& o) {
    if (btBroadphaseProxy* proxy = o.getBroadphaseHandle())
        broadphase.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, &dispatcher);
}

void PhysicsWorld::Park(btCollisionObject& o) {
    btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    if (!proxy) return;
    proxy->m_collisionFilterGroup = 0;
    proxy->m_collisionFilterMask = 0;
    Unpair(o);
    o.forceActivationState(DISABLE_SIMULATION);
}

void PhysicsWorld::Enter(btCollisionObject& o, int group, int mask) {
    btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    if (!proxy) return;
    proxy->m_collisionFilterGroup = group;
    proxy->m_collisionFilterMask = mask;
    Unpair(o);
    world.updateSingleAabb(&o);
    // A fresh look for partners even where the bounds did not change (the broadphase otherwise
    // looks only when an object leaves its margin).
    broadphase.setAabbForceUpdate(proxy, proxy->m_aabbMin, proxy->m_aabbMax, &dispatcher);
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const {
    if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 ||
        (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0)
        return false;
    const ObjectInfo a = InfoOf(proxy0);
    const ObjectInfo b = InfoOf(proxy1);
    if (a.owner && a.owner == b.owner) return false;
    return a.trigger || b.trigger || a.dynamic || b.dynamic;
}

PhysicsWorld::PhysicsWorld(const glm::vec3& gravity, int solverIterations) {
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    world.getSolverInfo().m_numIterations = solverIterations;
    // Joints correct 80% of their drift each step instead of Bullet's 20%: a body swinging fast on
    // a fixed joint drifts outward by (v dt)^2 / 2r per step, which 20% lets grow to centimetres.
    world.getSolverInfo().m_erp = kJointErrorReduction;
    // Fixed colliders keep their bounds until they are moved; only moving objects are updated.
    world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::~PhysicsWorld() {
    // Members leave before the world goes; anything still listed is only forgotten, never freed here.
    for (int i = world.getNumConstraints() - 1; i >= 0; --i) world.removeConstraint(world.getConstraint(i));
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
        world.removeCollisionObject(world.getCollisionObjectArray()[i]);
}

}  // namespace Engine::PhysicsDetail
