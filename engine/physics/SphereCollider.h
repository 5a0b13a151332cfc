// SphereCollider: a sphere of `radius` around `center`; the largest axis of the node's scale
// scales the radius, so the sphere stays a sphere.
//
//   node.AddComponent<Engine::SphereCollider>()->radius = 0.25f;
#pragma once

#include "engine/physics/Collider.h"

namespace Engine {

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    ColliderShape Shape(const glm::vec3& scale) const override;
    std::shared_ptr<Component> Clone() const override;
    static void Describe(TypeBuilder<SphereCollider>& t);
};

}  // namespace Engine
