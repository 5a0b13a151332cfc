// PhysicsWorld: the Bullet objects of one scene's world, built together and torn down together,
// so a new world starts with empty caches and gives the same results as the first one did.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <glm/glm.hpp>
#include <memory>

namespace Engine::PhysicsDetail {

// Which object a Bullet collision object stands for (its user index); the user pointer is the
// component.
enum ObjectKind : int { kUnknownObject = 0, kColliderObject = 1, kBodyObject = 2 };

// Decides which pairs of objects the broadphase keeps: layers must agree, parts of one body never
// meet, and a pair needs a trigger or a dynamic body to matter at all (two fixed colliders never
// need a narrowphase test).
struct PairFilter : public btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

struct PhysicsWorld {
    PhysicsWorld(const glm::vec3& gravity, int solverIterations);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    PairFilter filter;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    // The other side of joints tied to the world: static, at the origin, never added to the world.
    btRigidBody fixedBody{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, nullptr)};
};

}  // namespace Engine::PhysicsDetail
