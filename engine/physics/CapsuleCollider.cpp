/*
 * Turns a capsule's radius, height and axis into a shape with the node's scale applied.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

namespace Engine {

ColliderShape CapsuleCollider::Shape(const glm::vec3& scale) const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    // Clamped before it indexes the scale vector below.
    const int axis = std::clamp(direction, 0, 2);
    const glm::vec3 a = glm::abs(scale);
    s.direction = axis;
    s.height = height * a[axis];
    // With direction 1 and scale (2, 3, 4), height 2 becomes 6 and radius 0.5 becomes 0.5 * max(4,
    // 2) = 2.
    s.radius = radius * std::max(a[(axis + 1) % 3], a[(axis + 2) % 3]);
    return s;
}

std::shared_ptr<Component> CapsuleCollider::Clone() const {
    return std::make_shared<CapsuleCollider>(*this);
}

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
    DescribeCommon(t);
    t.Field("radius", &CapsuleCollider::radius);
    t.Field("height", &CapsuleCollider::height);
    t.Field("direction", &CapsuleCollider::direction);
}

}  // namespace Engine
