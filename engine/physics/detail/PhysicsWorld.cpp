#include "engine/physics/detail/PhysicsWorld.h"

#include "engine/physics/detail/BodyState.h"
#include "engine/physics/detail/ColliderState.h"

namespace Engine::PhysicsDetail {
namespace {

constexpr float kJointErrorReduction = 0.8f;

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
