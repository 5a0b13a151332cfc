// Button and EventTrigger: widgets that turn a press into a notice.
//
// A Button clicks when a press is released over the same button while it is interactable (its own
// flag and every CanvasGroup above it). In content:
//   {"type": "Button", "onClick": {"target": "Scene", "operation": "CallMainMenu", "argument": false}}
// In code: button->onClick.AddListener([] { ... });
// An EventTrigger reports the press itself (onPointerDown), the release and the click, for screens
// that act at the moment of the press.
#pragma once

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/UiEvent.h"

namespace Engine {

class Button : public Behaviour<Button>, public PointerHandler {
public:
    bool interactable = true;
    UiEvent<> onClick;

    bool IsInteractable() const;
    // Clicks as a press would: nothing happens while not interactable or hidden.
    void Press();
    // Held down right now (for the pressed look).
    bool IsPressed() const { return _pressed; }

    bool HandlesPress() const override { return true; }
    void OnPointerDown(const PointerEvent&) override { _pressed = IsInteractable(); }
    void OnPointerUp(const PointerEvent&) override { _pressed = false; }
    void OnPointerClick(const PointerEvent&) override { Press(); }
    void OnHidden() override { _pressed = false; }

    static void Describe(TypeBuilder<Button>& t);

private:
    bool _pressed = false;
};

class EventTrigger : public Behaviour<EventTrigger>, public PointerHandler {
public:
    UiEvent<> onPointerDown;
    UiEvent<> onPointerUp;
    UiEvent<> onPointerClick;

    bool HandlesPress() const override { return true; }
    void OnPointerDown(const PointerEvent&) override { onPointerDown.Invoke(); }
    void OnPointerUp(const PointerEvent&) override { onPointerUp.Invoke(); }
    void OnPointerClick(const PointerEvent&) override { onPointerClick.Invoke(); }

    static void Describe(TypeBuilder<EventTrigger>& t);
};

}  // namespace Engine
