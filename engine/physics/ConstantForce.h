// ConstantForce: a force and a torque applied to the RigidBody on the same node on every physics
// step until changed - in world axes (force, torque) and in the body's own axes (relativeForce,
// relativeTorque, turned with the body each step).
//
//   auto* push = node.AddComponent<Engine::ConstantForce>();
//   push->force = {120, 340, 0};          // world frame
//   push->relativeForce = {0, -30, 0};    // along the body's own y axis, wherever it points
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

class PhysicsSystem;

class ConstantForce : public Behaviour<ConstantForce> {
public:
    glm::vec3 force{0.0f};
    glm::vec3 relativeForce{0.0f};
    glm::vec3 torque{0.0f};
    glm::vec3 relativeTorque{0.0f};

    ConstantForce() = default;
    ConstantForce(const ConstantForce& o)
        : Behaviour<ConstantForce>(o),
          force(o.force),
          relativeForce(o.relativeForce),
          torque(o.torque),
          relativeTorque(o.relativeTorque) {}
    ~ConstantForce() override;

    void OnShown() override;
    void OnHidden() override;
    void OnDestroy() override;

    static void Describe(TypeBuilder<ConstantForce>& t);

private:
    friend class PhysicsSystem;
    PhysicsSystem* _system = nullptr;  // while it acts
    int _slot = -1;
};

}  // namespace Engine
