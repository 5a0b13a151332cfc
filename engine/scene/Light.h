// Light: the scene's sun - a directional light along its node's forward axis, with the sky and
// ground ambient and the rim colour. The renderer uses the first shown Light; without one it
// lights from the upper left with late-afternoon colours.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/ShownList.h"

namespace Engine {

class Light : public Drawable<Light> {
public:
    glm::vec3 color{1.0f, 0.96f, 0.88f};
    float intensity = 1.0f;
    glm::vec3 ambientSky{0.50f, 0.56f, 0.66f};
    glm::vec3 ambientGround{0.36f, 0.33f, 0.26f};
    glm::vec3 rimColor{1.0f, 0.85f, 0.6f};

    static void Describe(TypeBuilder<Light>& t);
};

}  // namespace Engine
