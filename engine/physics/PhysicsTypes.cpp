/*
 * Enters the physics components and the two joint records in the type registry under the names
 * content uses, once during static initialisation and again whenever a PhysicsSystem is
 * constructed.
 */
#include "engine/physics/PhysicsTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/ConstantForce.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

namespace Engine {
namespace {
// The comma expression runs the registration for its effect and yields true. It runs among the
// static initialisers, so it cannot count on those of other files being done.
[[maybe_unused]] const bool g_registered = (RegisterPhysicsTypes(), true);
}  // namespace

void RegisterPhysicsTypes() {
    TypeRegistry::RegisterRecord<JointLimits>("JointLimits");
    TypeRegistry::RegisterRecord<JointSpring>("JointSpring");
    TypeRegistry::RegisterComponent<RigidBody>("RigidBody");
    TypeRegistry::RegisterComponent<BoxCollider>("BoxCollider");
    TypeRegistry::RegisterComponent<SphereCollider>("SphereCollider");
    TypeRegistry::RegisterComponent<CapsuleCollider>("CapsuleCollider");
    TypeRegistry::RegisterComponent<FixedJoint>("FixedJoint");
    TypeRegistry::RegisterComponent<HingeJoint>("HingeJoint");
    TypeRegistry::RegisterComponent<ConstantForce>("ConstantForce");
}

}  // namespace Engine
