// MeshLibrary: the built-in meshes by name, generated once on first use. Every shape has unit
// size and is placed and shaped by its node's transform:
//
//   Box, RoundedBox   1 x 1 x 1, centred            Sphere        diameter 1, centred
//   Hemisphere        dome of diameter 1 on y = 0   Capsule       diameter 0.5, height 1, along y
//   Cylinder          diameter 1, height 1, along y Cone          base diameter 1 on y = 0, tip y = 1
//   Torus             ring of diameter 1 in x/z     Prism         triangular roof, apex at y = 0.5
//   Quad, Disc        1 x 1 in x/y, facing -z       Ribbon        x 0..1, y -0.5..0.5, facing -z
//   GrassBlade, GrassBlade2, GrassBlade3   tapered blades from y = 0 to y = 1, base width ~0.12
//   Leaf              pointed leaf, y 0..1          Wing          teardrop along +x, length 1
//   Flower            five petals round the origin  Crown         five-pointed band, y 0..1
//
// Unknown names give nullptr (the renderer logs once and draws nothing).
#pragma once

#include <string_view>
#include <vector>

#include "engine/render/MeshData.h"

namespace Engine {

class MeshLibrary {
public:
    static const MeshData* Find(std::string_view name);
    static std::vector<std::string_view> Names();
};

}  // namespace Engine
