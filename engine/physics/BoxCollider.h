// BoxCollider: a box of `size` (node-local units) around `center`.
//
//   node.AddComponent<Engine::BoxCollider>()->size = {2, 0.5f, 1};
#pragma once

#include "engine/physics/Collider.h"

namespace Engine {

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};

    ColliderShape Shape(const glm::vec3& scale) const override;
    std::shared_ptr<Component> Clone() const override;
    static void Describe(TypeBuilder<BoxCollider>& t);
};

}  // namespace Engine
