// PointerHandler: what a widget implements to receive presses and drags routed by EventSystem.
//
// A press goes to the nearest node, from the top-most raycast hit upwards, with a component that
// handles presses; a drag goes to the nearest that handles drags (so a button inside a scroll view
// gets the press and the scroll view the drag). Once a drag starts elsewhere, the pressed widget
// gets its release at once and no click.
#pragma once

#include <glm/glm.hpp>

namespace Engine {

class Node;

struct PointerEvent {
    int pointerId = 0;
    glm::vec2 position{0.0f};       // screen pixels, now
    glm::vec2 pressPosition{0.0f};  // where the press began
    glm::vec2 delta{0.0f};          // movement since the last event of this pointer
    Node* pressHit = nullptr;       // top-most raycast target at the press
    Node* currentHit = nullptr;     // top-most raycast target now (release events)
};

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool HandlesPress() const { return false; }
    virtual bool HandlesDrag() const { return false; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    // Release over the same handler that got the press.
    virtual void OnPointerClick(const PointerEvent&) {}
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    // Another widget was pressed while this one was selected (an input field loses its focus).
    virtual void OnDeselect() {}
};

}  // namespace Engine
