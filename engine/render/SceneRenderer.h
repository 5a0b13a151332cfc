// SceneRenderer: draws the 3D world of a scene for each of its shown cameras, in ascending camera
// depth: sky or clear, opaque objects batched by mesh and material look into instanced draw
// calls, then transparent objects back to front (neighbours that share a look still share a
// call), ribbons in one call. The depth range of each view is tightened to what it can see, so
// a narrow camera far off keeps its depth precision.
//
//   SceneRenderer r;  r.Init(error);                 // with a current GL context
//   r.Draw(scene, width, height, stats);             // into the bound framebuffer
//
// Lighting is one sun (the scene's Light, else from the upper left), sky/ground ambient, a warm
// rim and per-camera distance fog. Needs a current GL context for its whole life.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/GpuResources.h"
#include "engine/render/MeshData.h"
#include "engine/render/RenderStats.h"
#include "engine/scene/Material.h"

namespace Engine {

class Scene;
class Camera;
class Light;

class SceneRenderer {
public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool Init(std::string& error);
    // Draws every shown camera of the scene into the rectangle of the framebuffer at `origin`
    // (pixels from the bottom-left) of the given size; false (nothing drawn) when it has none.
    bool Draw(Scene& scene, int width, int height, RenderStats& stats, glm::ivec2 origin = glm::ivec2(0));
    void DrawCamera(Scene& scene, const Camera& camera, int width, int height, RenderStats& stats,
                    glm::ivec2 origin = glm::ivec2(0));

    GpuResources& Resources() { return *_resources; }

private:
    struct Item {
        const GpuMesh* mesh = nullptr;
        const Material* material = nullptr;
        std::size_t key = 0;
        InstanceData instance;
        float depth = 0;  // along the view
        int order = 0;    // transparent: sorting order before depth
    };
    struct Frame;

    void Collect(Scene& scene, const Camera& camera, Frame& frame);
    void DrawSky(const Camera& camera, glm::ivec2 origin, glm::ivec2 size, RenderStats& stats);
    void DrawBatches(std::vector<Item>& items, Frame& frame, RenderStats& stats);
    void ApplyMaterial(const Material& m, Frame& frame);
    const Material& SpriteMaterial(const std::string& texture, BlendMode blend, bool unlit);

    std::unique_ptr<GpuResources> _resources;
    unsigned _program = 0, _skyProgram = 0, _skyVao = 0;
    std::map<std::string, int> _uniforms;
    int Uniform(const char* name);
    std::map<std::string, Material> _spriteMaterials;
    Material _defaultMaterial;
    Material _ribbonMaterial;
    MeshData _ribbonGeometry;
    std::vector<InstanceData> _upload;
    std::vector<Item> _opaque, _transparent;
};

}  // namespace Engine
