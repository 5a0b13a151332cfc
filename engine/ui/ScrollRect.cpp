/*
 * Scrolls a content node behind a view by changing its anchoredPosition. Dragging places the
 * content directly, and LateUpdate does the rest: it glides on with the remaining velocity,
 * springs or clamps back to the edges, measures the drag's speed and reports movement. Edges are
 * compared in screen pixels, while positions and velocity are in the units of the content's
 * parent, so ContentUnit converts between the two. Offset is the shared edge test: the pixels
 * needed to bring the content back over the view.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"

namespace Engine {
namespace {

// Resistance of an elastic pull: grows with the distance past the edge, never passes the view size.
float RubberDelta(float overStretching, float viewSize) {
    // A pull of 100 pixels in a view of 500 gives about 49.5: 1 - 1 / 1.11 is 0.099, times 500.
    // The result has the sign of the pull.
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
           (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring towards target (the usual game-engine smooth damp).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    // Approximates exp(-x) and stays between 0 and 1 for any positive step, so a long frame can't
    // make the spring blow up. From 0 towards 100 at rest, with smoothTime 0.1 and dt 0.05, x is
    // 1, decay about 0.368 and the result about 26.3.
    float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    if ((target - current > 0) == (output > target)) {  // never overshoot
        output = target;
        velocity = 0;
    }
    return output;
}

constexpr float kSnapDistance = 0.5f;

// A zero scale yields no movement instead of an infinite position.
float SafeDiv(float a, float b) {
    return b != 0 ? a / b : 0.0f;
}

}  // namespace

RectTransform* ScrollRect::ContentTransform() const {
    Node* n = content.Get();
    return n ? n->GetComponent<RectTransform>() : nullptr;
}

Node* ScrollRect::ViewNode() const {
    Node* v = viewport.Get();
    // Without a viewport the widget's own node serves as the view.
    return v ? v : GetNodePtr();
}

glm::vec2 ScrollRect::ContentUnit() const {
    Node* n = content.Get();
    if (!n || !n->Parent()) return glm::vec2(1.0f);
    // anchoredPosition is measured in the parent's space, so it is the parent's scale that counts,
    // not the content's own.
    return FrameOf(*n->Parent()).scale;
}

glm::vec2 ScrollRect::ContentPosition() const {
    RectTransform* rt = ContentTransform();
    return rt ? rt->anchoredPosition : glm::vec2(0.0f);
}

void ScrollRect::SetContentPosition(glm::vec2 p) {
    // Non-finite values are dropped here, as one stored NaN would carry over into every later
    // position.
    if (RectTransform* rt = ContentTransform(); rt && std::isfinite(p.x) && std::isfinite(p.y))
        rt->anchoredPosition = p;
}

// Tests the content as if already moved by delta pixels. A view from 0 to 100 and content from 10
// to 310 give -10; content that covers the view gives 0, as does an axis that doesn't scroll.
glm::vec2 ScrollRect::Offset(glm::vec2 delta) const {
    glm::vec2 offset(0.0f);
    Node* c = content.Get();
    Node* v = ViewNode();
    if (movementType == MovementType::Unrestricted || !c || !v || !ContentTransform()) return offset;
    UiRect cr = FrameOf(*c).ScreenRect();
    UiRect vr = FrameOf(*v).ScreenRect();
    glm::vec2 pivot = ContentTransform()->pivot;
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal : vertical)) continue;
        float cMin = cr.min[axis] + delta[axis], cMax = cr.max[axis] + delta[axis];
        float vMin = vr.min[axis], vMax = vr.max[axis];
        // For a view of 0 to 100, content from 30 to 70 with pivot 0.5 has an excess of 60 and is
        // treated as 0 to 100, so it rests where it is. Once widened, the content is at least
        // view-sized and can miss only one edge at a time.
        float excess = (vMax - vMin) - (cMax - cMin);
        if (excess > 0) {
            // Smaller than the view: the content counts as view-sized around its pivot.
            cMin -= excess * pivot[axis];
            cMax += excess * (1 - pivot[axis]);
        }
        if (cMin > vMin)
            offset[axis] = vMin - cMin;
        else if (cMax < vMax)
            offset[axis] = vMax - cMax;
    }
    return offset;
}

// Per axis, 0 means the lower or left edges meet and 1 the upper or right ones. Values outside
// that range occur while the content is pulled past an edge.
glm::vec2 ScrollRect::NormalizedPosition() const {
    glm::vec2 n(0.0f);
    Node* c = content.Get();
    Node* v = ViewNode();
    if (!c || !v) return n;
    UiRect cr = FrameOf(*c).ScreenRect();
    UiRect vr = FrameOf(*v).ScreenRect();
    for (int axis = 0; axis < 2; ++axis) {
        float cs = cr.max[axis] - cr.min[axis], vs = vr.max[axis] - vr.min[axis];
        if (cs <= vs)
            n[axis] = vr.min[axis] > cr.min[axis] ? 1.0f : 0.0f;
        else
            n[axis] = (vr.min[axis] - cr.min[axis]) / (cs - vs);
    }
    return n;
}

void ScrollRect::SetNormalizedPosition(glm::vec2 p) {
    SetNormalizedPosition(p.x, 0);
    SetNormalizedPosition(p.y, 1);
}

void ScrollRect::SetNormalizedPosition(float position, int axis) {
    Node* c = content.Get();
    Node* v = ViewNode();
    if (!c || !v || axis < 0 || axis > 1 || !std::isfinite(position)) return;
    UiRect cr = FrameOf(*c).ScreenRect();
    UiRect vr = FrameOf(*v).ScreenRect();
    float cs = cr.max[axis] - cr.min[axis], vs = vr.max[axis] - vr.min[axis];
    // The inverse of NormalizedPosition: 0.25 with content 200 pixels larger than the view puts
    // the content's min 50 pixels below the view's. The position is not clamped here; LateUpdate
    // brings the content back if the movement type asks for it.
    float wantedMin = vr.min[axis] - position * (cs - vs);
    glm::vec2 delta(0.0f);
    delta[axis] = SafeDiv(wantedMin - cr.min[axis], ContentUnit()[axis]);
    MoveBy(delta);
    // Otherwise a glide still under way would carry the content off the position just set.
    _velocity[axis] = 0;
}

void ScrollRect::MoveBy(glm::vec2 d) {
    if (RectTransform* rt = ContentTransform()) SetContentPosition(rt->anchoredPosition + d);
}

void ScrollRect::OnBeginDrag(const PointerEvent& e) {
    if (!ContentTransform()) return;
    _pointerStart = e.position;
    _contentStart = ContentPosition();
    _previousPosition = _contentStart;
    // Grabbing moving content stops it; LateUpdate builds up a new velocity during the drag.
    _velocity = glm::vec2(0.0f);
    _dragging = true;
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    if (!_dragging || !ContentTransform()) return;
    glm::vec2 unit = ContentUnit();
    // Measured from the start of the drag and not from the last event, so resistance and rounding
    // don't add up and the content returns with the pointer.
    glm::vec2 pointerDelta = e.position - _pointerStart;  // pixels
    if (!horizontal) pointerDelta.x = 0;
    if (!vertical) pointerDelta.y = 0;
    glm::vec2 current = ContentPosition();
    glm::vec2 target =
        _contentStart + glm::vec2(SafeDiv(pointerDelta.x, unit.x), SafeDiv(pointerDelta.y, unit.y));
    glm::vec2 movePixels = (target - current) * unit;
    glm::vec2 offset = Offset(movePixels);
    // Adding the offset stops the move exactly at the edge, which is the final result for Clamped.
    // Unrestricted gets a zero offset.
    glm::vec2 pixels = movePixels + offset;
    if (movementType == MovementType::Elastic) {
        Node* v = ViewNode();
        glm::vec2 viewSize = v ? FrameOf(*v).ScreenRect().Size() : glm::vec2(0.0f);
        for (int axis = 0; axis < 2; ++axis)
            if (offset[axis] != 0) pixels[axis] -= RubberDelta(offset[axis], viewSize[axis]);
    }
    MoveBy(glm::vec2(SafeDiv(pixels.x, unit.x), SafeDiv(pixels.y, unit.y)));
}

void ScrollRect::OnEndDrag(const PointerEvent&) {
    // The velocity is kept, and LateUpdate uses it for the glide.
    _dragging = false;
}

void ScrollRect::OnHidden() {
    // A widget hidden in the middle of a drag must not still count as dragged when it is shown
    // again.
    _dragging = false;
}

void ScrollRect::LateUpdate() {
    if (!ContentTransform()) return;
    float dt = Time::RealDeltaTime();
    glm::vec2 unit = ContentUnit();
    glm::vec2 offsetPixels = Offset(glm::vec2(0.0f));
    glm::vec2 offset(SafeDiv(offsetPixels.x, unit.x), SafeDiv(offsetPixels.y, unit.y));
    // A drag owns the position, so spring and glide wait until it ends.
    if (!_dragging && dt > 0 && (offset != glm::vec2(0.0f) || _velocity != glm::vec2(0.0f))) {
        glm::vec2 position = ContentPosition();
        for (int axis = 0; axis < 2; ++axis) {
            // Past an edge the spring replaces the glide but starts from its velocity, so a fast
            // throw runs on a little before it turns back.
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float target = position[axis] + offset[axis];
                position[axis] = SmoothDamp(position[axis], target, _velocity[axis], elasticity, dt);
                if (std::abs(_velocity[axis]) < 1) _velocity[axis] = 0;
                // The damped spring only nears the edge; the last fraction of a unit is snapped.
                if (_velocity[axis] == 0 && std::abs(target - position[axis]) < kSnapDistance)
                    position[axis] = target;
            } else if (inertia) {
                // decelerationRate is the share of velocity left after one second, whatever the
                // frame rate: at 0.25, a speed of 800 is 400 after half a second.
                _velocity[axis] *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
                // Decay alone never reaches zero; the cut lets the content come to rest.
                if (std::abs(_velocity[axis]) < 1) _velocity[axis] = 0;
                position[axis] += _velocity[axis] * dt;
            } else {
                _velocity[axis] = 0;
            }
        }
        SetContentPosition(position);
        if (movementType == MovementType::Clamped) {
            // Measured again because the glide has just moved the content, perhaps past an edge.
            glm::vec2 back = Offset(glm::vec2(0.0f));
            MoveBy(glm::vec2(SafeDiv(back.x, unit.x), SafeDiv(back.y, unit.y)));
            for (int axis = 0; axis < 2; ++axis)
                if (back[axis] != 0) _velocity[axis] = 0;  // stopped by the edge
        }
    }
    if (_dragging && inertia && dt > 0) {
        glm::vec2 now = (ContentPosition() - _previousPosition) / dt;
        // Blends over several frames so that one uneven frame doesn't decide the throw. With dt
        // 0.02 the weight is 0.2, so a steady 500 units per second reads as 100 after the first
        // frame; from dt 0.1 on, the new speed replaces the old.
        _velocity = glm::mix(_velocity, now, std::min(1.0f, dt * 10));
    }
    // Must follow the velocity step, which needs the position of the previous frame.
    _previousPosition = ContentPosition();
    NotifyIfMoved();
}

void ScrollRect::NotifyIfMoved() {
    glm::vec2 p = ContentPosition();
    if (_hasNotified && p == _notifiedPosition) return;
    // The first call only records the starting position, so listeners hear about movement and not
    // about the initial layout.
    bool first = !_hasNotified;
    _hasNotified = true;
    // Stored before Invoke, so if a listener moves the content, the next LateUpdate sees a
    // difference and reports it.
    _notifiedPosition = p;
    if (!first) onValueChanged.Invoke(NormalizedPosition());
}

void ScrollRect::Describe(TypeBuilder<ScrollRect>& t) {
    t.Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("onValueChanged", &ScrollRect::onValueChanged);
}

}  // namespace Engine
