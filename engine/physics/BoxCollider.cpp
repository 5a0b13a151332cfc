/*
 * Turns a box's full size and the node's scale into the half extents of a collision shape.
 */
#include "engine/physics/BoxCollider.h"

namespace Engine {

ColliderShape BoxCollider::Shape(const glm::vec3& scale) const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    // A mirrored scale still gives positive extents: size 2 at scale -3 gives 3.
    s.halfExtents = glm::abs(size * scale) * 0.5f;
    return s;
}

std::shared_ptr<Component> BoxCollider::Clone() const {
    return std::make_shared<BoxCollider>(*this);
}

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
    DescribeCommon(t);
    t.Field("size", &BoxCollider::size);
}

}  // namespace Engine
