// TutorialCircleUtil: keeps an interface element (the tutorial's "Circle" the player must press)
// over the point of the world where its parent node is seen by the run camera, so the circle
// marks a stem or a fly while the hand itself is a world object.
//
// Put it on the circle's node, which carries a RectTransform and lies below a root Canvas on the
// hand; `camera` is the run camera (when unset, the run controller's). The element is placed
// whenever it is shown and after every frame's movement.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/Camera.h"

namespace Wispmarsh {

class TutorialCircleUtil : public Engine::Behaviour<TutorialCircleUtil> {
public:
    Engine::Handle<Engine::Camera> camera;

    // Moves the element over its parent's screen point now; false when it cannot (no camera, no
    // rectangle, or the parent behind the camera).
    bool Pin();

    void OnShown() override { Pin(); }
    void LateUpdate() override { Pin(); }

    static void Describe(Engine::TypeBuilder<TutorialCircleUtil>& t) {
        t.Field("camera", &TutorialCircleUtil::camera);
    }
};

}  // namespace Wispmarsh
