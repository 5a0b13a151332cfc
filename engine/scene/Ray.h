// Ray: a half-line from an origin along a unit direction, and where it meets a plane.
//
//   Engine::Ray ray = camera.ScreenPointToRay(Engine::Input::MousePosition());
//   if (auto t = Engine::RaycastPlane(ray, aimPoint, {0, 0, 1})) Aim(ray.GetPoint(*t));
#pragma once

#include <glm/glm.hpp>
#include <optional>

namespace Engine {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};

    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Distance along the ray to the plane through planePoint with the given normal; nothing when the
// ray runs parallel to the plane or the plane lies behind the origin.
std::optional<float> RaycastPlane(const Ray& ray, const glm::vec3& planePoint, const glm::vec3& planeNormal);

}  // namespace Engine
