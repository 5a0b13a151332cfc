// SpriteRenderer: a textured quad in its node's x/y plane (seen from -z, as the cameras look), or
// a billboard that always faces the camera. Sprites are content PNG paths or built-in textures
// ("Glow", "SoftDot", "Fur", "Shadow", "Sparkle", "Puff").
//
//   {"type": "SpriteRenderer", "sprite": "Fur", "size": [1.3, 1.3], "color": [0.5, 0.3, 0.2, 1]}
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Material.h"
#include "engine/scene/ShownList.h"

namespace Engine {

class SpriteRenderer : public Drawable<SpriteRenderer> {
public:
    std::string sprite = "SoftDot";
    glm::vec4 color{1.0f};
    glm::vec2 size{1.0f};    // world units before the node's scale
    glm::vec2 pivot{0.5f};   // point of the quad at the node (fractions of its size)
    bool billboard = false;  // turn to face the camera every frame
    BlendMode blend = BlendMode::Transparent;
    bool unlit = true;
    int sortingOrder = 0;
    // Drawn as if this many world units nearer the camera (same size on screen): a sprite that
    // dresses a solid, like fur over a body, stays in front of it.
    float depthBias = 0.0f;

    static void Describe(TypeBuilder<SpriteRenderer>& t);
};

}  // namespace Engine
