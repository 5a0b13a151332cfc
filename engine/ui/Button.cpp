/*
 * Decides whether a button may click, and describes both widgets to the type registry.
 */
#include "engine/ui/Button.h"

#include "engine/ui/Canvas.h"

namespace Engine {

bool Button::IsInteractable() const {
    // The node pointer is tested first because GetNode() is then used as a reference.
    return interactable && GetNodePtr() && CanvasGroup::InteractableAt(GetNode());
}

void Button::Press() {
    // Checked again at the click, so a button disabled or hidden after the press went down does
    // not fire.
    if (!IsInteractable() || !GetNode().IsShownInHierarchy()) return;
    onClick.Invoke();
}

void Button::Describe(TypeBuilder<Button>& t) {
    t.Field("interactable", &Button::interactable)
        .Field("onClick", &Button::onClick)
        .Operation("Press", &Button::Press);
}

void EventTrigger::Describe(TypeBuilder<EventTrigger>& t) {
    t.Field("onPointerDown", &EventTrigger::onPointerDown)
        .Field("onPointerUp", &EventTrigger::onPointerUp)
        .Field("onPointerClick", &EventTrigger::onPointerClick);
}

}  // namespace Engine
