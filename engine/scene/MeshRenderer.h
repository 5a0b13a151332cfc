// MeshRenderer: draws a mesh at its node with a material. Meshes are named: the built-in shapes
// ("Box", "Sphere", "Hemisphere", "Capsule", "Cylinder", "Cone", "Torus", "Quad", "Disc",
// "GrassBlade", "GrassBlade2", "GrassBlade3", "Ribbon", "Leaf", "Wing") have unit size and are
// shaped by the node's scale.
//
//   {"type": "MeshRenderer", "mesh": "Sphere", "color": [0.55, 0.36, 0.22, 1],
//    "material": "Materials/Fuzzy"}
//
// `color` tints the material per object; objects that share mesh and material look are batched.
#pragma once

#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Material.h"
#include "engine/scene/ShownList.h"

namespace Engine {

class MeshRenderer : public Drawable<MeshRenderer> {
public:
    std::string mesh = "Box";
    std::shared_ptr<Material> material;  // none: plain white, lit
    glm::vec4 color{1.0f};               // multiplies the material's colour
    int sortingOrder = 0;                // transparent objects: lower draws first, before depth order

    static void Describe(TypeBuilder<MeshRenderer>& t);
};

}  // namespace Engine
