// GpuResources: meshes and textures uploaded to the GPU once and kept by name for the renderer's
// life. Mesh names are MeshLibrary's; texture names are built-in (ProceduralTextures) or content
// paths of PNG files ("UI/Sprites/Panel" -> <content>/UI/Sprites/Panel.png). A name that cannot
// be resolved is logged once and gives nothing (meshes) or plain white (textures).
// Needs a current GL context for its whole life.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/Image.h"
#include "engine/render/MeshData.h"

namespace Engine {

struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
    glm::vec3 boundsCentre{0.0f};
    float boundsRadius = 0.0f;
    std::size_t vertexCapacity = 0, indexCapacity = 0;  // dynamic meshes grow their buffers
};

struct GpuTexture {
    unsigned id = 0;
    int width = 0, height = 0;
};

class GpuResources {
public:
    GpuResources();
    ~GpuResources();
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    const GpuMesh* Mesh(std::string_view name);
    const GpuTexture& Texture(std::string_view name);
    const GpuTexture& White() { return Texture("White"); }

    // The vertex array of every mesh reads per-instance data from this buffer (see InstanceData).
    unsigned InstanceBuffer() const { return _instanceBuffer; }
    // Re-points the instance attributes of the bound vertex array at byte offset `offset`.
    void BindInstances(std::size_t offset) const;

    // A mesh whose vertices change every frame (ribbons); it shares the instance layout.
    GpuMesh& DynamicMesh(std::string_view name);
    void Upload(GpuMesh& mesh, const MeshData& data) const;

    // Reads a picture by texture name on the CPU (built-in or content PNG); false if none.
    static bool LoadPicture(std::string_view name, ImageRgba& out, std::string& error);

private:
    GpuMesh Create(const MeshData& data, bool dynamic) const;

    std::map<std::string, std::unique_ptr<GpuMesh>, std::less<>> _meshes;
    std::map<std::string, GpuTexture, std::less<>> _textures;
    std::map<std::string, std::unique_ptr<GpuMesh>, std::less<>> _dynamic;
    unsigned _instanceBuffer = 0;
};

// Per-instance data, in the instance buffer: the model matrix, the colour, the glow, and spare
// parameters (x: sway phase).
struct InstanceData {
    glm::mat4 model{1.0f};
    glm::vec4 color{1.0f};
    glm::vec4 emissive{0.0f};
    glm::vec4 params{0.0f};
};

}  // namespace Engine
