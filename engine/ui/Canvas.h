// Canvas, CanvasScaler, CanvasGroup and Mask: the top of an interface tree, its scale to the
// screen, and group-wide alpha/input switches and clipping.
//
// A root Canvas (no Canvas above it) covers the whole screen; a Canvas below another one is laid
// out like a plain RectTransform. With a CanvasScaler on the same node the scale factor follows
// the screen size:
//   ScaleWithScreenSize + MatchWidthOrHeight: 2^lerp(log2(w / refW), log2(h / refH), match)
//     (1080x1920 shown on 720x1280 gives 0.6667 for any match)
//   Expand: the smaller of both ratios; Shrink: the larger; ConstantPixelSize: scaleFactor.
// Root canvases are drawn (and hit) in order of sortingOrder, then tree order.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

class Canvas : public Behaviour<Canvas> {
public:
    int sortingOrder = 0;
    float scaleFactor = 1.0f;  // used without a CanvasScaler

    // Pixels per canvas unit now: from the node's CanvasScaler if any, else scaleFactor.
    float ScaleFactor() const;
    // True if no ancestor holds a Canvas.
    bool IsRootCanvas() const;

    static void Describe(TypeBuilder<Canvas>& t);
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class CanvasScaler : public Behaviour<CanvasScaler> {
public:
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    float scaleFactor = 1.0f;
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;  // 0 follows the width, 1 the height

    float ScaleFactorFor(glm::vec2 screenSize) const;
    float ScaleFactorNow() const;

    static void Describe(TypeBuilder<CanvasScaler>& t);
};

// Alpha for a whole subtree, and switches for its buttons and raycasts.
class CanvasGroup : public Behaviour<CanvasGroup> {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;

    // Product of every group's alpha from this node up.
    static float AlphaAt(const Node& node);
    static bool InteractableAt(const Node& node);

    static void Describe(TypeBuilder<CanvasGroup>& t);
};

// Clips its descendants to its own rectangle, for drawing and for raycasts (scroll viewports).
class Mask : public Behaviour<Mask> {
public:
    static void Describe(TypeBuilder<Mask>&) {}
};

}  // namespace Engine
