// MowerTriggerCollider: the mower's cutting volume (a trigger on the same node). Cutting the stem
// the web holds drops the web, so the spider falls; touching the spider's body drops the web, pins
// the spider's push to back-and-down until the run ends and tells the run controller the spider
// was caught (no revive after that).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {
class Collider;
}

namespace Wispmarsh {

class MowerTriggerCollider : public Engine::Behaviour<MowerTriggerCollider> {
public:
    static constexpr glm::vec3 kCaughtForce{-1000.0f, -1000.0f, 0.0f};

    // Settings: the aiming volume's node (the web's own node when unset).
    Engine::Handle<Engine::Node> mouseClickCollider;

    void OnTriggerEnter(Engine::Collider& other) override;

    static void Describe(Engine::TypeBuilder<MowerTriggerCollider>& t) {
        t.Field("mouseClickCollider", &MowerTriggerCollider::mouseClickCollider);
    }
};

}  // namespace Wispmarsh
