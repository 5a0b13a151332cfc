// UIRaycast: which interface elements lie under a screen point, top-most first.
//
// Draw order is tree order: later siblings cover earlier ones and children cover their parents;
// root canvases are ordered by sortingOrder, then tree order. Only nodes shown in the hierarchy
// under a root Canvas count, only Image/Text (any Graphic) with raycastTarget, only inside every
// Mask above them, and nothing below a CanvasGroup with blocksRaycasts off.
//
//   Engine::Node* hit = Engine::UIRaycast(Engine::Input::MousePosition());
//   bool onCircle = hit && hit->Name() == "Circle";
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Scene.h"

namespace Engine {

std::vector<Node*> UIRaycastAll(Scene& scene, glm::vec2 screenPoint);
// One tree only (shown state and canvas placement still come from the node's ancestors).
std::vector<Node*> UIRaycastAll(Node& root, glm::vec2 screenPoint);
Node* UIRaycast(Scene& scene, glm::vec2 screenPoint);
// In Scene::Current(); nullptr without a scene.
Node* UIRaycast(glm::vec2 screenPoint);
std::vector<Node*> UIRaycastAll(glm::vec2 screenPoint);

}  // namespace Engine
