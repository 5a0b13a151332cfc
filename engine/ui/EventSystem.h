// EventSystem: routes presses, releases and drags of the mouse and of touches to the widgets
// under them (see PointerHandler for who receives what).
//
// Put one EventSystem component in the running scene; each frame it reads Input once. Code and
// tests can also feed pointers directly:
//   Engine::EventSystem::PointerDown(scene, 0, {540, 960});
//   Engine::EventSystem::PointerUp(scene, 0, {540, 960});     // a click if still over the button
// The mouse is pointer kMousePointer; touches use their finger id.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

class EventSystem : public Behaviour<EventSystem> {
public:
    static constexpr int kMousePointer = -1;
    static constexpr float kDefaultDragThreshold = 10.0f;

    float dragThreshold = kDefaultDragThreshold;  // pixels a press must move to become a drag

    void Awake() override;
    void Update() override;

    // Routes this frame's mouse button 0 and touches from Input.
    static void ProcessInput(Scene& scene);
    static void PointerDown(Scene& scene, int pointerId, glm::vec2 position);
    static void PointerMove(Scene& scene, int pointerId, glm::vec2 position);
    static void PointerUp(Scene& scene, int pointerId, glm::vec2 position);
    // Ends a pointer without a click (a cancelled touch).
    static void PointerCancel(Scene& scene, int pointerId, glm::vec2 position);
    static void ResetPointers();
    static void SetDragThreshold(float pixels);

    // The widget that holds the keyboard focus (an input field), or nullptr.
    static Component* Selected();
    // Deselects the previous one (its OnDeselect runs) unless it is the same.
    static void SetSelected(Component* component);

    static void Describe(TypeBuilder<EventSystem>& t);
};

}  // namespace Engine
