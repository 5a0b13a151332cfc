// ProceduralTextures: the built-in pictures the world's materials and sprites name, drawn in code
// (white where a tint should colour them):
//
//   White     one white texel            Glow     soft radial light (halos, bursts)
//   SoftDot   round dot with a soft rim  Fur      round fuzzy body with strands at its edge
//   Shadow    soft dark ellipse          Sparkle  four-pointed star
//   Puff      cloudy blob (cut grass, dust)  Sheen  a bright streak along a ribbon's middle
//   Stripes   soft vertical stripes (mown lawn)  Noise  gentle grey noise (soil, bark)
#pragma once

#include <string_view>

#include "engine/render/Image.h"

namespace Engine {

class ProceduralTextures {
public:
    // The picture of that name, or an empty image if there is none.
    static ImageRgba Make(std::string_view name);
    static bool Has(std::string_view name);
};

}  // namespace Engine
