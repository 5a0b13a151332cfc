/*
 * Turns anchors, pivots and scales into rectangles on the screen. FrameOf climbs to the nearest
 * root canvas, or to the whole screen if there is none, and ChildFrame then applies one node at a
 * time on the way back down. Nothing is cached: each query repeats the climb, so it sees current
 * values but costs more the deeper the node lies.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace Engine {

UiRect UiRect::Intersect(const UiRect& o) const {
    UiRect r{glm::max(min, o.min), glm::min(max, o.max)};
    // Rectangles that don't meet would come out inverted: 0 to 10 and 20 to 30 give min 20 and max
    // 10. Raising max to 20 leaves a size of zero instead of a negative one.
    r.max = glm::max(r.max, r.min);
    return r;
}

glm::vec2 UiFrame::ToLocal(glm::vec2 screen) const {
    glm::vec2 d = screen - origin;
    return {scale.x != 0 ? d.x / scale.x : 0.0f, scale.y != 0 ? d.y / scale.y : 0.0f};
}

UiRect UiFrame::ScreenRect() const {
    glm::vec2 a = ToScreen(rect.min), b = ToScreen(rect.max);
    return {glm::min(a, b), glm::max(a, b)};  // a mirrored scale swaps the corners
}

void RectTransform::Place(const UiRect& parentRect, glm::vec2& pivotPosition, glm::vec2& size) const {
    glm::vec2 parentSize = parentRect.Size();
    glm::vec2 aMin = parentRect.min + anchorMin * parentSize;
    glm::vec2 aMax = parentRect.min + anchorMax * parentSize;
    size = glm::max(aMax - aMin + sizeDelta, glm::vec2(0.0f));
    // Per axis, with a parent from 0 to 200, anchors 0.25 and 0.75, sizeDelta 20, pivot 0.5 and
    // anchoredPosition 10: the anchor area is 50 to 150, the size 120 and the pivot lands at 110.
    pivotPosition = aMin + (aMax - aMin) * pivot + anchoredPosition;
}

UiRect RectTransform::GetRect() const {
    return FrameOf(GetNode()).rect;
}
UiRect RectTransform::GetScreenRect() const {
    return FrameOf(GetNode()).ScreenRect();
}
glm::vec2 RectTransform::ScreenToLocal(glm::vec2 screenPoint) const {
    return FrameOf(GetNode()).ToLocal(screenPoint);
}

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}

UiFrame ScreenFrame() {
    UiFrame f;
    f.rect = {glm::vec2(0.0f),
              glm::vec2(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()))};
    return f;
}

UiFrame ChildFrame(const UiFrame& parent, const Node& child) {
    const RectTransform* rt = child.GetComponent<RectTransform>();
    if (!rt) return parent;
    glm::vec2 pivotPosition, size;
    rt->Place(parent.rect, pivotPosition, size);
    UiFrame f;
    // The pivot becomes the local origin, which is why scaling leaves it in place. A size of 120
    // with pivot 0.5 gives a rect from -60 to 60.
    f.origin = parent.ToScreen(pivotPosition);
    f.scale = parent.scale * glm::vec2(child.LocalScale());
    f.rect = {-size * rt->pivot, size * (glm::vec2(1.0f) - rt->pivot)};
    return f;
}

UiFrame RootCanvasFrame(const Canvas& canvas) {
    float s = canvas.ScaleFactor();
    UiFrame f;
    f.scale = glm::vec2(s);
    // A 1080 by 1920 screen with a scale factor of 2 is 540 by 960 canvas units, and the frame's
    // scale of 2 maps it back to the full screen.
    f.rect = {glm::vec2(0.0f),
              glm::vec2(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())) / s};
    return f;
}

UiFrame FrameOf(const Node& node) {
    // Only a root canvas ends the climb; a nested one is placed by its RectTransform like any
    // other node.
    if (const Canvas* c = node.GetComponent<Canvas>(); c && c->IsRootCanvas()) return RootCanvasFrame(*c);
    UiFrame parent = node.Parent() ? FrameOf(*node.Parent()) : ScreenFrame();
    return ChildFrame(parent, node);
}

}  // namespace Engine
