// MeshData: a triangle mesh on the CPU - positions, normals, texture coordinates and vertex
// colours, with 32-bit indices - and its bounds. Meshes are wound counter-clockwise seen from the
// outside; GpuMesh uploads one for drawing.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace Engine {

struct MeshVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    glm::vec4 color{1.0f};
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle

    std::size_t TriangleCount() const { return indices.size() / 3; }
    std::uint32_t AddVertex(const MeshVertex& v) {
        vertices.push_back(v);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices.insert(indices.end(), {a, b, c});
    }
    // Appends another mesh, each vertex moved by `transform` (normals follow).
    void Append(const MeshData& other, const glm::mat4& transform = glm::mat4(1.0f));

    // Axis-aligned bounds of the vertices; both zero for an empty mesh.
    glm::vec3 BoundsMin() const;
    glm::vec3 BoundsMax() const;
    // Radius around the bounds' centre that holds every vertex.
    float BoundingRadius() const;
};

}  // namespace Engine
