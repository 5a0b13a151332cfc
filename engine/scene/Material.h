// Material: how a surface is shaded - base colour, optional texture, glow, blending and a few
// looks (unlit, gloss, rim light, sway for grass). A plain record, loaded inline in a renderer's
// entry or shared from a content file by path:
//
//   {"type": "MeshRenderer", "mesh": "GrassBlade", "material": "Materials/Grass"}
//   {"type": "MeshRenderer", "mesh": "Sphere", "material": {"color": [1, 0.8, 0.2, 1], "gloss": 0.8}}
//
// Renderers that share a mesh and a material's look are drawn together in one instanced call, so
// colours that vary per object belong in the renderer's `color` tint, not in new materials.
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "engine/core/TypeRegistry.h"

namespace Engine {

enum class BlendMode { Opaque, Transparent, Additive };

struct Material {
    glm::vec4 color{1.0f};
    std::string texture;       // content path of a PNG, or a built-in texture name; empty: none
    glm::vec4 emissive{0.0f};  // added light (glows); alpha unused
    BlendMode blend = BlendMode::Opaque;
    bool unlit = false;
    bool doubleSided = false;
    float gloss = 0.0f;   // 0 matte, 1 a small sharp highlight (eyes, dew)
    float rim = 0.35f;    // warm back light at the silhouette
    float sway = 0.0f;    // wind bend at the mesh's top (object-space y), in object units
    int renderQueue = 0;  // transparent materials: lower draws first

    // Two materials with the same key can share a draw call (colour and glow are per object).
    std::size_t BatchKey() const;

    static void Describe(TypeBuilder<Material>& t);
};

}  // namespace Engine
