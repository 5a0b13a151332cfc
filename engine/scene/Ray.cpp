/*
 * Solves dot(origin + t * direction - planePoint, planeNormal) = 0 for t; an origin lying on the
 * plane gives 0, which counts as a hit.
 */
#include "engine/scene/Ray.h"

#include <cmath>

namespace Engine {

std::optional<float> RaycastPlane(const Ray& ray, const glm::vec3& planePoint, const glm::vec3& planeNormal) {
    float denom = glm::dot(ray.direction, planeNormal);
    if (std::abs(denom) < 1e-8f) return std::nullopt;
    float t = glm::dot(planePoint - ray.origin, planeNormal) / denom;
    if (t < 0.0f) return std::nullopt;
    return t;
}

}  // namespace Engine
