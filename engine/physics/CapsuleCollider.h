// CapsuleCollider: a capsule along one local axis (`direction` 0 = x, 1 = y, 2 = z) of total length
// `height` (caps included) and `radius`, around `center`. The scale along the axis scales the
// height, the larger of the two other axes the radius. A height below twice the radius is a sphere.
//
//   auto* aim = node.AddComponent<Engine::CapsuleCollider>();
//   aim->isTrigger = true;
//   aim->direction = 2;
//   aim->radius = autoTarget;   // may change at run time: the shape follows on the next step
#pragma once

#include "engine/physics/Collider.h"

namespace Engine {

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;

    ColliderShape Shape(const glm::vec3& scale) const override;
    std::shared_ptr<Component> Clone() const override;
    static void Describe(TypeBuilder<CapsuleCollider>& t);
};

}  // namespace Engine
