/*
 * Turns a number into anchor positions, and a pointer position back into a number. The setters run
 * Clamp, then UpdateVisuals, and SetValue notifies only if the stored value changed; Awake and
 * LateUpdate run the same two steps silently, which picks up direct writes to the public fields.
 * Pointer input goes the other way: screen point, local point, 0-1 share, SetNormalizedValue,
 * SetValue.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace Engine {
namespace {
float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
}  // namespace

// Limits that are not finite fall back to 0 and 1, and reversed limits are swapped because
// std::clamp is undefined when lo exceeds hi. NaN needs its own test, since std::clamp would let
// it through.
float Slider::Clamp(float v) const {
    float lo = Finite(minValue, 0.0f), hi = Finite(maxValue, 1.0f);
    if (lo > hi) std::swap(lo, hi);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) {
        // Limits 0.5 and 3.2 allow the whole numbers 1 to 3, so 3.2 becomes 3; limits 0.2 and 0.8
        // give first 1 and last 0.
        float first = std::ceil(lo), last = std::floor(hi);
        // A range without a whole number in it keeps the plain clamped value.
        if (first <= last) v = std::clamp(std::round(v), first, last);
    }
    return v;
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::Set(float v, bool notify) {
    float before = value;
    value = Clamp(v);
    UpdateVisuals();
    if (notify && value != before) onValueChanged.Invoke(value);
}

float Slider::NormalizedValue() const {
    float lo = Finite(minValue, 0.0f), hi = Finite(maxValue, 1.0f);
    if (lo > hi) std::swap(lo, hi);
    if (hi - lo <= 0) return 0.0f;
    return (Value() - lo) / (hi - lo);
}

void Slider::SetNormalizedValue(float n) {
    float lo = Finite(minValue, 0.0f), hi = Finite(maxValue, 1.0f);
    if (lo > hi) std::swap(lo, hi);
    SetValue(lo + (hi - lo) * std::clamp(Finite(n, 0.0f), 0.0f, 1.0f));
}

void Slider::Awake() {
    value = Clamp(value);
    UpdateVisuals();
}

void Slider::LateUpdate() {
    value = Clamp(value);
    UpdateVisuals();
}

// Writes only the anchors on the slider's axis. At n = 0.25, RightToLeft fills from 0.75 to 1 and
// puts the handle at 0.75.
void Slider::UpdateVisuals() {
    float n = NormalizedValue();
    int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    if (Node* fill = fillRect.Get())
        if (auto* rt = fill->GetComponent<RectTransform>()) {
            rt->anchorMin[axis] = reversed ? 1 - n : 0;
            rt->anchorMax[axis] = reversed ? 1 : n;
        }
    if (Node* handle = handleRect.Get())
        if (auto* rt = handle->GetComponent<RectTransform>())
            rt->anchorMin[axis] = rt->anchorMax[axis] = reversed ? 1 - n : n;
}

void Slider::SetFromPointer(glm::vec2 screenPoint) {
    if (!interactable || !CanvasGroup::InteractableAt(GetNode())) return;
    UiFrame f = FrameOf(GetNode());
    glm::vec2 local = f.ToLocal(screenPoint);
    int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    float size = f.rect.max[axis] - f.rect.min[axis];
    if (size <= 0) return;
    // In a rect from -100 to 100, local 50 gives 0.75, or 0.25 when reversed. A drag past an end
    // stays at that end, as SetNormalizedValue clamps n.
    float n = (local[axis] - f.rect.min[axis]) / size;
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) n = 1 - n;
    SetNormalizedValue(n);
}

void Slider::Describe(TypeBuilder<Slider>& t) {
    t.Field("value", &Slider::value)
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("interactable", &Slider::interactable)
        .Field("direction", &Slider::direction)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("onValueChanged", &Slider::onValueChanged)
        .Operation("SetValue", &Slider::SetValue);
}

}  // namespace Engine
