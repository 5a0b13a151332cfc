/*
 * Joins meshes under a transform and measures their bounds. BoundingRadius builds on BoundsMin and
 * BoundsMax, and each call walks the vertices anew, with nothing cached.
 */
#include "engine/render/MeshData.h"

#include <algorithm>

namespace Engine {

void MeshData::Append(const MeshData& other, const glm::mat4& transform) {
    // Taken before any push, so the added indices land on the copies: with 10 vertices present,
    // index 2 becomes 12.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    // The inverse transpose keeps normals square to the surface under uneven scale; a scale of
    // zero has no inverse.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
    for (MeshVertex v : other.vertices) {
        v.position = glm::vec3(transform * glm::vec4(v.position, 1.0f));
        v.normal = glm::normalize(normalMatrix * v.normal);
        vertices.push_back(v);
    }
    for (std::uint32_t i : other.indices) indices.push_back(base + i);
}

glm::vec3 MeshData::BoundsMin() const {
    if (vertices.empty()) return glm::vec3(0.0f);
    glm::vec3 m = vertices[0].position;
    for (const auto& v : vertices) m = glm::min(m, v.position);
    return m;
}

glm::vec3 MeshData::BoundsMax() const {
    if (vertices.empty()) return glm::vec3(0.0f);
    glm::vec3 m = vertices[0].position;
    for (const auto& v : vertices) m = glm::max(m, v.position);
    return m;
}

float MeshData::BoundingRadius() const {
    // The centre is that of the box, not the mean of the vertices. An empty mesh gives 0.
    const glm::vec3 c = (BoundsMin() + BoundsMax()) * 0.5f;
    float r = 0.0f;
    for (const auto& v : vertices) r = std::max(r, glm::length(v.position - c));
    return r;
}

}  // namespace Engine
