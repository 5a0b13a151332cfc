// Slider: a value between minValue and maxValue (0-1 by default), e.g. the XP bar.
//
// The value is always kept inside the range (NaN counts as the minimum). When set, the fill node's
// anchors follow the value along the slider's direction (fill from the start to the value) and the
// handle node's anchors sit at the value, so a renderer only draws rectangles. Presses and drags
// on an interactable slider set the value from the pointer's place along it.
//   slider->SetValue(0.25f);               // notifies onValueChanged when it changed
//   slider->SetValueWithoutNotify(1.0f);
#pragma once

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/UiEvent.h"

namespace Engine {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Behaviour<Slider>, public PointerHandler {
public:
    float value = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    bool interactable = true;
    SliderDirection direction = SliderDirection::LeftToRight;
    Handle<Node> fillRect;
    Handle<Node> handleRect;
    UiEvent<float> onValueChanged;

    float Value() const { return Clamp(value); }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // 0 at minValue, 1 at maxValue (0 for an empty range).
    float NormalizedValue() const;
    void SetNormalizedValue(float n);

    void Awake() override;
    // Animation tracks may drive the field directly: the range and the fill are kept up each frame.
    void LateUpdate() override;

    bool HandlesPress() const override { return true; }
    bool HandlesDrag() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override { SetFromPointer(e.position); }
    void OnDrag(const PointerEvent& e) override { SetFromPointer(e.position); }

    static void Describe(TypeBuilder<Slider>& t);

private:
    float Clamp(float v) const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    void SetFromPointer(glm::vec2 screenPoint);
};

}  // namespace Engine
