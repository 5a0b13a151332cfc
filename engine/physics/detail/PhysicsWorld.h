// PhysicsWorld: the Bullet objects of one scene's world, built together and torn down together,
// so a new world starts with empty caches and gives the same results as the first one did.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstddef>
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

// Bodies, colliders and joints whose Bullet side exists, in the world or out of it (hidden), in any
// scene. Kept by the states themselves; the main thread's.
struct Members {
    std::size_t bodies = 0;
    std::size_t colliders = 0;
    std::size_t joints = 0;
    bool operator==(const Members&) const = default;
};
Members& LiveMembers();

// Bullet grows a body's lists of joints one joint at a time; with room made for `joints` ahead,
// the body takes hold and lets go of that many at once without allocating.
void KeepRoomForJoints(btRigidBody& body, int joints);

// Bullet's solver and world with room made ahead in the lists they size to what they hold this
// step (several grow by exactly what is missing, so each new most-ever would allocate).
struct Solver : public btSequentialImpulseConstraintSolver {
    void Reserve(int bodies, int constraints);
};
struct Dispatcher : public btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    void Reserve(int manifolds) { m_manifoldsPtr.reserve(manifolds); }
};
struct World : public btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void Reserve(int objects, int bodies, int constraints);
};

struct PhysicsWorld {
    PhysicsWorld(const glm::vec3& gravity, int solverIterations);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Room in every list for all the members there are, shown or not: more of them out at once
    // than ever before find it made.
    // True when it made more.
    bool KeepRoomFor(const Members& members);

    // Objects stay in the world from the first time they are shown until they are destroyed; the
    // broadphase keeps their entries, so hiding, showing and changing them allocates nothing.
    // Unpair: out of every pair now (their partners' trigger exits follow the next step).
    void Unpair(btCollisionObject& o);
    // Parked: out of every pair and of every later one, not simulated.
    void Park(btCollisionObject& o);
    // Into play with this filter, paired at once as a newly added object would be: back from
    // parking, or after its shape, kind or filter changed in place.
    void Enter(btCollisionObject& o, int group, int mask);

    btDefaultCollisionConfiguration configuration;
    Dispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    Solver solver;
    PairFilter filter;
    World world{&dispatcher, &broadphase, &solver, &configuration};
    Members roomFor;
};

}  // namespace Engine::PhysicsDetail
