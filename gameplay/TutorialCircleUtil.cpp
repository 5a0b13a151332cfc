#include "gameplay/TutorialCircleUtil.h"

#include "engine/core/Node.h"
#include "engine/scene/Camera.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/InGameController.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

bool TutorialCircleUtil::Pin() {
    Engine::Camera* cam = camera.Get();
    if (!cam)
        if (auto* controller = dynamic_cast<InGameController*>(SceneService::InGameController()))
            cam = controller->MainCamera();
    Engine::Node* parent = GetNode().Parent();
    auto* rect = GetNode().GetComponent<Engine::RectTransform>();
    if (!cam || !parent || !rect) return false;
    const glm::vec3 seen = cam->WorldToScreenPoint(parent->WorldPosition());
    if (seen.z <= 0) return false;
    // Anchored at the parent rectangle's lower-left corner, the offset is the point in the
    // parent's own units from that corner.
    const Engine::UiFrame frame = Engine::FrameOf(*parent);
    rect->anchorMin = rect->anchorMax = glm::vec2(0.0f);
    rect->anchoredPosition = frame.ToLocal(glm::vec2(seen)) - frame.rect.min;
    return true;
}

}  // namespace Wispmarsh
