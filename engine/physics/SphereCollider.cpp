/*
 * Builds a sphere shape from the radius and the node's scale, and supplies the component's copying
 * and field registration.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

namespace Engine {

ColliderShape SphereCollider::Shape(const glm::vec3& scale) const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    // Absolute values make a mirrored axis count by its size: radius 0.5 at scale (1, -3, 2) gives
    // 1.5.
    s.radius = radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return s;
}

std::shared_ptr<Component> SphereCollider::Clone() const {
    return std::make_shared<SphereCollider>(*this);
}

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
    DescribeCommon(t);
    t.Field("radius", &SphereCollider::radius);
}

}  // namespace Engine
