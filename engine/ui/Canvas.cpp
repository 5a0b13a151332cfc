/*
 * Works out how many pixels one canvas unit takes, and combines group settings along the chain of
 * parent nodes. Canvas asks a CanvasScaler on its own node first, and the scaler compares the
 * current screen with its reference resolution. Nothing is cached: each call reads the fields and
 * walks the parents anew.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Screen.h"

namespace Engine {
namespace {
// Pixels per unit must stay positive and finite, whatever the content file says.
float SaneScale(float s) {
    // Zero, negative, tiny, infinite and NaN values all become 1.
    return std::isfinite(s) && s > 1e-4f ? s : 1.0f;
}
}  // namespace

float Canvas::ScaleFactor() const {
    if (const CanvasScaler* scaler = GetNode().GetComponent<CanvasScaler>()) return scaler->ScaleFactorNow();
    return SaneScale(scaleFactor);
}

bool Canvas::IsRootCanvas() const {
    // Starts at the parent, so the canvas does not find itself.
    for (const Node* n = GetNode().Parent(); n; n = n->Parent())
        if (n->GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::Describe(TypeBuilder<Canvas>& t) {
    t.Field("sortingOrder", &Canvas::sortingOrder).Field("scaleFactor", &Canvas::scaleFactor);
}

float CanvasScaler::ScaleFactorFor(glm::vec2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return SaneScale(scaleFactor);
    glm::vec2 ref = referenceResolution;
    // The negated test also catches NaN; a zero size would otherwise reach the division or the
    // logarithm.
    if (!(ref.x > 0 && ref.y > 0 && screen.x > 0 && screen.y > 0)) return 1.0f;
    float rx = screen.x / ref.x, ry = screen.y / ref.y;
    float s = 1.0f;
    switch (screenMatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight: {
            // Interpolating the logarithms keeps a 2x wider and a 2x taller screen symmetric.
            float m = std::clamp(std::isfinite(matchWidthOrHeight) ? matchWidthOrHeight : 0.0f, 0.0f, 1.0f);
            // With rx = 2, ry = 0.5 and m = 0.5 the logarithms 1 and -1 cancel to give 1, where a
            // plain average would give 1.25.
            s = std::exp2(std::log2(rx) * (1 - m) + std::log2(ry) * m);
            break;
        }
        case ScreenMatchMode::Expand:
            s = std::min(rx, ry);
            break;
        case ScreenMatchMode::Shrink:
            s = std::max(rx, ry);
            break;
    }
    return SaneScale(s);
}

float CanvasScaler::ScaleFactorNow() const {
    return ScaleFactorFor({static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())});
}

void CanvasScaler::Describe(TypeBuilder<CanvasScaler>& t) {
    t.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

float CanvasGroup::AlphaAt(const Node& node) {
    float a = 1.0f;
    // Starts at the node itself; two nested groups of 0.5 give 0.25, and clamping each one keeps
    // an alpha above 1 from brightening a faded parent.
    for (const Node* n = &node; n; n = n->Parent())
        if (const CanvasGroup* g = n->GetComponent<CanvasGroup>()) a *= std::clamp(g->alpha, 0.0f, 1.0f);
    return a;
}

bool CanvasGroup::InteractableAt(const Node& node) {
    // One group switched off anywhere above wins; a nearer group cannot switch its subtree back
    // on.
    for (const Node* n = &node; n; n = n->Parent())
        if (const CanvasGroup* g = n->GetComponent<CanvasGroup>(); g && !g->interactable) return false;
    return true;
}

void CanvasGroup::Describe(TypeBuilder<CanvasGroup>& t) {
    t.Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

}  // namespace Engine
