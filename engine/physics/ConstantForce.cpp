/*
 * Joins the scene's PhysicsSystem when shown and leaves it when hidden or destroyed.
 */
#include "engine/physics/ConstantForce.h"

#include "engine/physics/PhysicsSystem.h"

namespace Engine {

void ConstantForce::OnShown() {
    if (Scene* scene = GetScene()) PhysicsSystem::Of(*scene).Join(*this);
}

// A null _system means it is not acting, so there is nothing to leave.
void ConstantForce::OnHidden() {
    if (_system) _system->Leave(*this);
}

void ConstantForce::OnDestroy() {
    OnHidden();
}

// Covers deletion without OnDestroy, which would leave the system with a dangling pointer.
ConstantForce::~ConstantForce() {
    if (_system) _system->Leave(*this);
}

void ConstantForce::Describe(TypeBuilder<ConstantForce>& t) {
    t.Field("force", &ConstantForce::force);
    t.Field("relativeForce", &ConstantForce::relativeForce);
    t.Field("torque", &ConstantForce::torque);
    t.Field("relativeTorque", &ConstantForce::relativeTorque);
}

}  // namespace Engine
