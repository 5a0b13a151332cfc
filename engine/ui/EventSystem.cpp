/*
 * Turns mouse and touch input into calls on PointerHandler widgets. Each held pointer has an entry
 * in one table shared by the EventSystem components: PointerDown makes it, and PointerUp,
 * PointerCancel or ResetPointers removes it. Moves and releases without an entry are ignored. The
 * press and drag handlers are picked at the press, so later events go to them wherever the pointer
 * has moved. Handlers run inside these calls and may feed pointers themselves, so the table is
 * updated before they are called.
 */
#include "engine/ui/EventSystem.h"

#include <cmath>
#include <map>

#include "engine/core/Time.h"
#include "engine/ui/Input.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Raycast.h"

namespace Engine {
namespace {

// What one held pointer remembers between events. Widgets are kept as handles and looked up again
// at each event, since one may be gone before the release.
struct PointerState {
    Handle<Component> press;
    Handle<Component> drag;
    Handle<Node> pressHit;
    glm::vec2 pressPosition{0.0f};
    glm::vec2 lastPosition{0.0f};
    bool dragging = false;
};

struct RouterState {
    std::map<int, PointerState> pointers;
    Handle<Component> selected;
    float dragThreshold = EventSystem::kDefaultDragThreshold;
    // The largest value means no frame has been routed yet, so frame 0 is not skipped.
    std::uint64_t lastFrame = ~std::uint64_t{0};
};

RouterState& R() {
    static RouterState r;
    return r;
}

// The bound on pointers guards against a backend inventing finger ids without end.
constexpr std::size_t kMaxPointers = 32;

// PointerHandler is a base beside Component, not below it, so only a dynamic_cast can cross from
// one to the other.
PointerHandler* AsHandler(Component* c) {
    return c ? dynamic_cast<PointerHandler*>(c) : nullptr;
}

// The nearest node wins, and within a node the first matching component. Press and drag are
// searched separately, so a button inside a draggable panel can take the press while the panel
// takes the drag.
Component* FindHandler(Node* from, bool drag) {
    for (Node* n = from; n; n = n->Parent())
        for (const auto& c : n->Components()) {
            PointerHandler* h = dynamic_cast<PointerHandler*>(c.get());
            if (h && (drag ? h->HandlesDrag() : h->HandlesPress())) return c.get();
        }
    return nullptr;
}

Handle<Component> HandleOf(Component* c) {
    return c ? c->GetHandle<Component>() : Handle<Component>();
}

PointerEvent MakeEvent(int id, const PointerState& s, glm::vec2 position) {
    PointerEvent e;
    e.pointerId = id;
    e.position = position;
    e.pressPosition = s.pressPosition;
    e.delta = position - s.lastPosition;
    e.pressHit = s.pressHit.Get();
    return e;
}

// Exceptions from widget code are logged, never thrown into the frame loop's input step.
template <class F>
void Call(Component* c, const char* step, F&& fn) {
    Scene::Guard(c, step, std::forward<F>(fn));
}

}  // namespace

void EventSystem::Awake() {
    // Copies the field into the shared state once; writing the field later does not change the
    // threshold in use.
    SetDragThreshold(dragThreshold);
}

void EventSystem::Update() {
    RouterState& r = R();
    if (r.lastFrame == Time::FrameCount()) return;  // two event systems in a scene route once
    r.lastFrame = Time::FrameCount();
    if (Scene* scene = GetScene()) ProcessInput(*scene);
}

void EventSystem::ProcessInput(Scene& scene) {
    glm::vec2 mouse = Input::MousePosition();
    // Down, move, up in this order lets a press and release within one frame still make a full
    // click. The mouse is followed only while its button has an entry.
    if (Input::GetMouseButtonDown(0)) PointerDown(scene, kMousePointer, mouse);
    if (R().pointers.count(kMousePointer)) PointerMove(scene, kMousePointer, mouse);
    if (Input::GetMouseButtonUp(0)) PointerUp(scene, kMousePointer, mouse);
    for (const Touch& t : Input::Touches()) {
        switch (t.phase) {
            case TouchPhase::Began:
                PointerDown(scene, t.fingerId, t.position);
                break;
            case TouchPhase::Moved:
                PointerMove(scene, t.fingerId, t.position);
                break;
            case TouchPhase::Ended:
                PointerUp(scene, t.fingerId, t.position);
                break;
            case TouchPhase::Canceled:
                PointerCancel(scene, t.fingerId, t.position);
                break;
            case TouchPhase::Stationary:
                break;
        }
    }
}

void EventSystem::PointerDown(Scene& scene, int pointerId, glm::vec2 position) {
    RouterState& r = R();
    if (r.pointers.count(pointerId)) PointerCancel(scene, pointerId, position);  // a lost release
    // A press over the limit gets no entry, so its later moves and release are ignored too.
    if (r.pointers.size() >= kMaxPointers) return;
    Node* hit = UIRaycast(scene, position);
    PointerState s;
    s.pressHit = hit ? hit->GetHandle() : Handle<Node>();
    s.pressPosition = s.lastPosition = position;
    Component* press = FindHandler(hit, false);
    s.press = HandleOf(press);
    s.drag = HandleOf(FindHandler(hit, true));
    r.pointers[pointerId] = s;
    // Pressing anything but the selected widget, empty space included, takes the focus away.
    if (Component* sel = r.selected.Get(); sel && sel != press) SetSelected(nullptr);
    if (PointerHandler* h = AsHandler(press)) {
        PointerEvent e = MakeEvent(pointerId, s, position);
        Call(press, "OnPointerDown", [&] { h->OnPointerDown(e); });
    }
}

void EventSystem::PointerMove(Scene& scene, int pointerId, glm::vec2 position) {
    RouterState& r = R();
    auto it = r.pointers.find(pointerId);
    if (it == r.pointers.end()) return;
    PointerState& s = it->second;
    // A pointer that rests sends no OnDrag.
    if (position == s.lastPosition) return;
    // The state is brought up to date before any widget code runs: a handler may end this pointer.
    PointerEvent e = MakeEvent(pointerId, s, position);
    s.lastPosition = position;
    Component* drag = s.drag.Get();
    PointerHandler* dh = AsHandler(drag);
    // Without a drag handler the press is kept however far the pointer moves; the release point
    // alone decides the click.
    if (!dh) return;
    if (s.dragging) {
        Call(drag, "OnDrag", [&] { dh->OnDrag(e); });
        return;
    }
    // Measured in a straight line from the press, not along the path; a distance equal to the
    // threshold already starts the drag.
    if (glm::length(position - s.pressPosition) < r.dragThreshold) return;
    s.dragging = true;
    Component* press = s.press.Get();
    // A component that handles both keeps its press through the drag and gets OnPointerUp at the
    // release.
    if (press == drag) press = nullptr;
    if (press) s.press = Handle<Component>();
    Handle<Component> dragHandle = s.drag;
    if (press) {
        // The drag takes the pointer over: the pressed widget is released without a click.
        PointerHandler* ph = AsHandler(press);
        Call(press, "OnPointerUp", [&] { ph->OnPointerUp(e); });
    }
    // The drag starts where the press was, so nothing of the threshold distance is lost.
    PointerEvent begin = e;
    begin.position = e.pressPosition;
    begin.delta = glm::vec2(0.0f);
    // The handler called just before may have destroyed the drag widget, so the handle is asked
    // again.
    if (!dragHandle.Get()) return;
    Call(drag, "OnBeginDrag", [&] { dh->OnBeginDrag(begin); });
    // The first OnDrag covers the whole way from the press: pressed at x = 100, moved to 105 and
    // then 112 with threshold 10, it gets 12, not 7.
    e.delta = position - e.pressPosition;
    if (!dragHandle.Get()) return;
    Call(drag, "OnDrag", [&] { dh->OnDrag(e); });
}

void EventSystem::PointerUp(Scene& scene, int pointerId, glm::vec2 position) {
    RouterState& r = R();
    if (!r.pointers.count(pointerId)) return;
    // Moving first lets a release that jumps past the threshold count as a drag instead of a
    // click.
    PointerMove(scene, pointerId, position);
    auto it = r.pointers.find(pointerId);  // the move's handlers may have changed the table
    if (it == r.pointers.end()) return;
    PointerState s = it->second;
    // Removed before the handlers run, so one of them can start a new press under the same id.
    r.pointers.erase(it);
    PointerEvent e = MakeEvent(pointerId, s, position);
    Node* hit = UIRaycast(scene, position);
    e.currentHit = hit;
    if (Component* press = s.press.Get()) {
        PointerHandler* ph = AsHandler(press);
        Call(press, "OnPointerUp", [&] { ph->OnPointerUp(e); });
        // Compares the handlers found, not the nodes hit, so pressing a button's label and
        // releasing on its background still clicks.
        if (FindHandler(hit, false) == press) Call(press, "OnPointerClick", [&] { ph->OnPointerClick(e); });
    }
    if (s.dragging)
        if (Component* drag = s.drag.Get()) {
            PointerHandler* dh = AsHandler(drag);
            Call(drag, "OnEndDrag", [&] { dh->OnEndDrag(e); });
        }
}

// Like PointerUp, but with no final move, no raycast and no click; the widgets still get
// OnPointerUp and OnEndDrag so they can drop their held state.
void EventSystem::PointerCancel(Scene& scene, int pointerId, glm::vec2 position) {
    RouterState& r = R();
    auto it = r.pointers.find(pointerId);
    if (it == r.pointers.end()) return;
    PointerState s = it->second;
    r.pointers.erase(it);
    PointerEvent e = MakeEvent(pointerId, s, position);
    if (Component* press = s.press.Get()) {
        PointerHandler* ph = AsHandler(press);
        Call(press, "OnPointerUp", [&] { ph->OnPointerUp(e); });
    }
    if (s.dragging)
        if (Component* drag = s.drag.Get()) {
            PointerHandler* dh = AsHandler(drag);
            Call(drag, "OnEndDrag", [&] { dh->OnEndDrag(e); });
        }
}

// Forgets everything silently: no OnPointerUp, OnEndDrag or OnDeselect is sent. The drag threshold
// stays, and the current frame may be routed again.
void EventSystem::ResetPointers() {
    R().pointers.clear();
    R().selected = Handle<Component>();
    R().lastFrame = ~std::uint64_t{0};
}

void EventSystem::SetDragThreshold(float pixels) {
    R().dragThreshold = std::isfinite(pixels) && pixels >= 0 ? pixels : kDefaultDragThreshold;
}

Component* EventSystem::Selected() {
    return R().selected.Get();
}

void EventSystem::SetSelected(Component* component) {
    RouterState& r = R();
    Component* previous = r.selected.Get();
    if (previous == component) return;
    // Stored before OnDeselect runs, so a handler that asks Selected() sees the new widget. The
    // new one is not notified.
    r.selected = HandleOf(component);
    if (PointerHandler* h = AsHandler(previous)) Call(previous, "OnDeselect", [&] { h->OnDeselect(); });
}

void EventSystem::Describe(TypeBuilder<EventSystem>& t) {
    t.Field("dragThreshold", &EventSystem::dragThreshold);
}

}  // namespace Engine
