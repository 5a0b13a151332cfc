// Halo: a soft glow around its node, always facing the camera and added to what is behind it
// (the flies' warm light). Switch it off with `enabled` (or SetEnabled(false)) to dim the object
// without hiding it.
//
//   auto* halo = fly.FindPath("b_base/b_body")->GetComponent<Engine::Halo>();
//   halo->enabled = false;
#pragma once

#include <glm/glm.hpp>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/ShownList.h"

namespace Engine {

class Halo : public Drawable<Halo> {
public:
    glm::vec4 color{1.0f, 0.82f, 0.35f, 0.9f};
    float size = 1.0f;        // diameter in world units before the node's scale
    float pulse = 0.0f;       // 0 steady; otherwise the share by which the glow breathes
    float pulseSpeed = 3.0f;  // breaths per second

    static void Describe(TypeBuilder<Halo>& t);
};

}  // namespace Engine
