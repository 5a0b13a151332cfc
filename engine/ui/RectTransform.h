// RectTransform: the interface layout of a node - a rectangle placed in its parent's rectangle by
// anchors, pivot, anchored position and size delta, the way common game UIs do it.
//
//   anchorMin/anchorMax  corners of the anchor area, as fractions (0-1) of the parent's rectangle
//   pivot                the point (fractions of the own rectangle) that anchoredPosition places
//   anchoredPosition     offset of the pivot from the anchor reference point (canvas units)
//   sizeDelta            size minus the anchor area's size (the plain size when both anchors agree)
//
// The parent rectangle is the one of the nearest ancestor with a RectTransform or a Canvas; nodes
// without either are transparent to layout. A root Canvas covers the screen in canvas units
// (pixels / scale factor). The node's local scale (x, y) scales the rectangle and its children
// about the pivot; its position and rotation play no part in interface layout.
//
//   auto* rt = node.GetComponent<Engine::RectTransform>();
//   Engine::UiRect r = rt->GetScreenRect();    // pixels, origin bottom-left
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

class Canvas;

struct UiRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};

    glm::vec2 Size() const { return max - min; }
    float Width() const { return max.x - min.x; }
    float Height() const { return max.y - min.y; }
    glm::vec2 Center() const { return (min + max) * 0.5f; }
    // Edges count as inside.
    bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    UiRect Intersect(const UiRect& o) const;
};

// Where a node's interface rectangle lies: its rect in its own local space (origin at the pivot)
// and the mapping of that space to screen pixels (screen = origin + scale * local).
struct UiFrame {
    glm::vec2 origin{0.0f};
    glm::vec2 scale{1.0f};
    UiRect rect;

    glm::vec2 ToScreen(glm::vec2 local) const { return origin + scale * local; }
    // A zero scale has no inverse; such a rectangle covers no pixel anyway.
    glm::vec2 ToLocal(glm::vec2 screen) const;
    UiRect ScreenRect() const;
};

class RectTransform : public Behaviour<RectTransform> {
public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    // The own rectangle in local space (relative to the pivot), canvas units.
    UiRect GetRect() const;
    glm::vec2 Size() const { return GetRect().Size(); }
    UiRect GetScreenRect() const;
    glm::vec2 ScreenToLocal(glm::vec2 screenPoint) const;

    // The placement of a rectangle inside parentRect (both in the parent's local space): the pivot's
    // position and the size. Negative sizes count as 0.
    void Place(const UiRect& parentRect, glm::vec2& pivotPosition, glm::vec2& size) const;

    static void Describe(TypeBuilder<RectTransform>& t);
};

// The whole screen, one unit per pixel.
UiFrame ScreenFrame();
// The frame of `child` given its parent's frame (child's own RectTransform and scale applied; a
// child without RectTransform shares the parent's frame). A Canvas on the child is not looked at.
UiFrame ChildFrame(const UiFrame& parent, const Node& child);
// The frame of any node, computed from the nearest root canvas (or the screen).
UiFrame FrameOf(const Node& node);
// The frame of a root canvas: the screen in canvas units.
UiFrame RootCanvasFrame(const Canvas& canvas);

}  // namespace Engine
