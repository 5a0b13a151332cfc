// ScrollRect: a scroll view - drags move the content node inside the viewport.
//
//   content       the node that moves (its RectTransform's anchoredPosition is the offset)
//   viewport      the visible area (default: this node); put a Mask on it to clip the content
//   horizontal / vertical   which axes move
//   movementType  Unrestricted; Elastic (may be pulled past the edges with growing resistance and
//                 springs back within about `elasticity` seconds); Clamped (never past the edges)
//   inertia / decelerationRate   the content glides on after a drag, slowing by that factor per second
//
// Content smaller than the viewport rests at the side its pivot names (a top pivot: at the top).
// NormalizedPosition is 0-1 per axis (0 = left/bottom edge shown, 1 = right/top edge shown).
// onValueChanged reports the normalized position whenever the content moved in a frame.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/UiEvent.h"

namespace Engine {

class RectTransform;

enum class MovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Behaviour<ScrollRect>, public PointerHandler {
public:
    Handle<Node> content;
    Handle<Node> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    UiEvent<glm::vec2> onValueChanged;

    glm::vec2 ContentPosition() const;
    void SetContentPosition(glm::vec2 anchoredPosition);
    glm::vec2 NormalizedPosition() const;
    void SetNormalizedPosition(glm::vec2 position);
    void SetNormalizedPosition(float position, int axis);
    glm::vec2 Velocity() const { return _velocity; }
    void StopMovement() { _velocity = glm::vec2(0.0f); }
    bool IsDragging() const { return _dragging; }
    // How far (screen pixels) the content must move to sit inside the viewport; zero when it does.
    glm::vec2 OutOfBounds() const { return Offset(glm::vec2(0.0f)); }

    void LateUpdate() override;
    void OnHidden() override;

    bool HandlesDrag() const override { return true; }
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;

    static void Describe(TypeBuilder<ScrollRect>& t);

private:
    RectTransform* ContentTransform() const;
    Node* ViewNode() const;
    // Pixels per anchored unit of the content (its parent's scale).
    glm::vec2 ContentUnit() const;
    // Screen-pixel move that brings the content, moved by `delta` pixels, back inside (0 if unrestricted).
    glm::vec2 Offset(glm::vec2 delta) const;
    void MoveBy(glm::vec2 anchoredDelta);
    void NotifyIfMoved();

    glm::vec2 _pointerStart{0.0f};
    glm::vec2 _contentStart{0.0f};
    glm::vec2 _velocity{0.0f};  // anchored units per second
    glm::vec2 _previousPosition{0.0f};
    glm::vec2 _notifiedPosition{0.0f};
    bool _dragging = false;
    bool _hasNotified = false;
};

}  // namespace Engine
