/*
 * Drives components through their life and runs the phases of a frame. ActivateComponent wakes a
 * component and queues it in _pendingStart, RunStart moves it on to _updating, and
 * DeactivateComponent takes it out again; flags on the component record how far it has come. Both
 * lists hold raw pointers, so entries are nulled while a walk may be in progress and must be gone
 * before a component is freed. Destroy only queues its target, and RunDestroy carries it out once
 * the update phases are over.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Engine {
namespace {
Scene* g_current = nullptr;
// A slow frame runs at most this many fixed steps; the rest of the time is dropped, so the game
// slows down instead of spiralling.
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

Scene::Scene() = default;

Scene::~Scene() {
    // Clear comes first so that OnDestroy steps can still reach this scene through Current if it
    // was the current one.
    Clear();
    if (g_current == this) g_current = nullptr;
}

Scene* Scene::Current() {
    return g_current;
}
void Scene::SetCurrent(Scene* scene) {
    g_current = scene;
}

void Scene::ReportFailure(Component* c, const char* step, const char* what) {
    std::string owner = c ? c->TypeName() : std::string("(engine)");
    std::string where = c && c->GetNodePtr() ? " on " + c->GetNodePtr()->Name() : std::string();
    Log::Error(owner + "." + step + where + " failed: " + what);
}

Node& Scene::AddRoot(std::shared_ptr<Node> node) {
    Node& ref = *node;
    if (node->_scene == this && !node->_parent) return ref;
    if (node->_scene && node->_scene != this) node->Propagate(false);
    if (node->_parent || node->_scene) {
        if (auto self = node->DetachFromParent()) node = self;
    }
    _roots.push_back(std::move(node));
    ref.AttachToScene(this);
    ref.RefreshActive();
    return ref;
}

Node& Scene::CreateRoot(std::string name) {
    return AddRoot(Node::Create(std::move(name)));
}

Node* Scene::FindRoot(std::string_view name) const {
    for (const auto& r : _roots)
        if (r->Name() == name) return r.get();
    return nullptr;
}

Node& Scene::Instantiate(const Node& templ, Node* parent) {
    // Clone has already redirected the references, so Awake and OnShown see a complete copy when
    // it is attached.
    auto copy = templ.Clone();
    return parent ? parent->AddChild(std::move(copy)) : AddRoot(std::move(copy));
}

void Scene::ActivateComponent(Component& c) {
    if (c._destroyed || c._active) return;
    if (!c._awake) {
        // Set before the call, so a nested activation from within Awake does not run it a second
        // time.
        c._awake = true;
        Guard(&c, "Awake", [&] { c.Awake(); });
        // Awake may have hidden the node. OnShown then waits for the next activation, which skips
        // Awake.
        if (c._destroyed || !c._node || !c._node->_active) return;
    }
    c._active = true;
    Guard(&c, "OnShown", [&] { c.OnShown(); });
    if (!c._active) return;  // hidden again by its own step
    if (c._started) {
        // A component that has started before rejoins the updates at once; Start runs only once.
        AddUpdating(c);
    } else if (!c._pendingStart) {
        // The flag prevents a second queue entry when a component is hidden and shown again before
        // its Start.
        c._pendingStart = true;
        _pendingStart.push_back(&c);
    }
}

void Scene::DeactivateComponent(Component& c) {
    if (!c._active) return;
    // A _pendingStart entry is left in the queue; RunStart drops it if the component is still
    // inactive by then.
    c._active = false;
    RemoveUpdating(c);
    _steps.StopAllOf(&c);
    Guard(&c, "OnHidden", [&] { c.OnHidden(); });
}

void Scene::AddUpdating(Component& c) {
    if (c._updateSlot >= 0) return;
    c._updateSlot = static_cast<std::int32_t>(_updating.size());
    _updating.push_back(&c);
}

void Scene::RemoveUpdating(Component& c) {
    if (c._updateSlot < 0) return;
    // A hole keeps the other slots valid for a walk in progress. Removing B from A B C leaves A,
    // null, C, and CompactUpdating later moves C from slot 2 to 1.
    _updating[static_cast<std::size_t>(c._updateSlot)] = nullptr;
    c._updateSlot = -1;
    ++_updatingHoles;
}

void Scene::CompactUpdating() {
    if (_updatingHoles == 0) return;
    std::size_t out = 0;
    for (Component* c : _updating) {
        if (!c) continue;
        c->_updateSlot = static_cast<std::int32_t>(out);
        // Writing in place works because out never passes the read position; the update order is
        // kept.
        _updating[out++] = c;
    }
    _updating.resize(out);
    _updatingHoles = 0;
}

void Scene::RunFrame(float realDelta) {
    Scene* previous = g_current;
    g_current = this;
    Time::BeginFrame(realDelta);
    RunFixedSteps();
    RunStart();
    RunUpdate();
    RunSteps();
    RunAnimate();
    RunLateUpdate();
    RunDestroy();
    RunRender();
    // A nested frame gives the outer scene back; without an outer one, this scene stays current
    // after the frame.
    g_current = previous ? previous : this;
}

void Scene::RunFixedSteps() {
    const float fixed = Time::FixedDeltaTime();
    _fixedAccumulator += Time::DeltaTime();
    int steps = 0;
    // With a step of 0.02, a carried 0.015 plus a delta of 0.03 gives 0.045: two steps run and
    // 0.005 is carried on.
    while (_fixedAccumulator >= fixed) {
        _fixedAccumulator -= fixed;
        // With 0.3 accumulated, eight steps use 0.16 and the ninth pass drops the rest.
        if (++steps > kMaxFixedStepsPerFrame) {
            _fixedAccumulator = 0;
            break;
        }
        Time::BeginFixedStep();
        // The count is fixed up front, so components added during the pass wait for the next one.
        const std::size_t count = _updating.size();
        for (std::size_t i = 0; i < count; ++i) {
            Component* c = _updating[i];
            if (c) Guard(c, "FixedUpdate", [c] { c->FixedUpdate(); });
        }
        // By index: trigger callbacks run inside FixedStep and may create the first system of a kind.
        for (std::size_t i = 0; i < _systemOrder.size(); ++i) _systemOrder[i]->FixedStep(fixed);
        Time::EndFixedStep();
    }
}

void Scene::RunStart() {
    // Components shown during a Start wait for the next frame's Start.
    const std::size_t count = _pendingStart.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = _pendingStart[i];
        if (!c) continue;
        c->_pendingStart = false;
        // Nulled instead of erased, so the indices of this loop stay valid.
        _pendingStart[i] = nullptr;
        if (!c->_active || c->_started) continue;  // hidden before its first frame: starts when shown again
        // Set before Start, so hiding and showing from within it leads to AddUpdating, not to
        // another queue entry.
        c->_started = true;
        Guard(c, "Start", [c] { c->Start(); });
        if (c->_active) AddUpdating(*c);
    }
    // Entries queued during the loop are not null and stay for the next frame.
    _pendingStart.erase(std::remove(_pendingStart.begin(), _pendingStart.end(), nullptr),
                        _pendingStart.end());
}

void Scene::RunUpdate() {
    const std::size_t count = _updating.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = _updating[i];
        if (c) Guard(c, "Update", [c] { c->Update(); });
    }
}

void Scene::RunAnimate() {
    const float dt = Time::DeltaTime();
    for (FrameSystem* s : _systemOrder) s->Animate(dt);
}

void Scene::RunLateUpdate() {
    const std::size_t count = _updating.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = _updating[i];
        if (c) Guard(c, "LateUpdate", [c] { c->LateUpdate(); });
    }
}

void Scene::RunRender() {
    for (FrameSystem* s : _systemOrder) s->Render();
    for (FrameSystem* s : _systemOrder) s->Audio();
}

void Scene::Destroy(Node& node) {
    if (node._destroyPending) return;
    // The node stays in the tree and keeps running until RunDestroy, but RefreshActive and cloning
    // already treat it as leaving.
    node._destroyPending = true;
    _destroyNodes.push_back(node.weak_from_this());
}

void Scene::Destroy(Component& component) {
    if (component._destroyed) return;
    _destroyComponents.push_back(component.weak_from_this());
}

void Scene::CallDestroy(Node& node) {
    for (std::size_t i = 0; i < node._components.size(); ++i) {
        auto c = node._components[i];
        if (c->_destroyed) continue;
        c->_destroyed = true;
        // DeactivateComponent returns early for an inactive component, so its resumable steps are
        // stopped here as well.
        _steps.StopAllOf(c.get());
        // A component that was never activated has not run Awake and gets no OnDestroy either.
        if (c->_awake) Guard(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
    }
    for (std::size_t i = 0; i < node._children.size(); ++i) {
        auto child = node._children[i];
        CallDestroy(*child);
    }
}

void Scene::DestroyNow(Node& node) {
    // Detaching drops the tree's owning pointer, so this one keeps the node alive to the end of
    // the function.
    auto keep = node.shared_from_this();
    node._destroyPending = true;
    // OnHidden and OnDestroy run while the node still has its parent and scene; only then is it
    // detached.
    node.Propagate(false);
    CallDestroy(node);
    node.DetachFromParent();
    node.AttachToScene(nullptr);
    for (auto& c : node._components)
        if (c->_pendingStart)
            std::replace(_pendingStart.begin(), _pendingStart.end(), c.get(), (Component*)nullptr);
    // Pending-start entries of descendants are cleared the same way.
    std::vector<Node*> stack;
    for (auto& ch : node._children) stack.push_back(ch.get());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (auto& c : n->_components)
            if (c->_pendingStart)
                std::replace(_pendingStart.begin(), _pendingStart.end(), c.get(), (Component*)nullptr);
        for (auto& ch : n->_children) stack.push_back(ch.get());
    }
}

void Scene::DestroyNow(Component& c) {
    auto keep = c.shared_from_this();
    Node* node = c._node;
    DeactivateComponent(c);
    c._destroyed = true;
    _steps.StopAllOf(&c);
    if (c._awake) Guard(&c, "OnDestroy", [&] { c.OnDestroy(); });
    // The queue holds raw pointers, so the entry must go before the component can be freed.
    if (c._pendingStart) std::replace(_pendingStart.begin(), _pendingStart.end(), &c, (Component*)nullptr);
    if (node) {
        auto& list = node->_components;
        list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; }),
                   list.end());
    }
}

void Scene::RunDestroy() {
    // OnDestroy may destroy more; keep going until nothing is left for this frame.
    while (!_destroyNodes.empty() || !_destroyComponents.empty()) {
        // The queue is moved out first, so requests made by OnDestroy land in a fresh list instead
        // of growing the one being walked.
        auto components = std::move(_destroyComponents);
        _destroyComponents.clear();
        for (auto& w : components)
            if (auto c = w.lock(); c && !c->_destroyed) DestroyNow(*c);
        auto nodes = std::move(_destroyNodes);
        _destroyNodes.clear();
        for (auto& w : nodes)
            if (auto n = w.lock()) DestroyNow(*n);
    }
    CompactUpdating();
}

void Scene::Clear() {
    // An OnDestroy step that calls Clear again returns here.
    if (_clearing) return;
    _clearing = true;
    while (!_roots.empty()) {
        auto root = _roots.back();
        // DestroyNow takes the root out of _roots, which is what ends the loop; roots added by
        // OnDestroy are removed too.
        DestroyNow(*root);
    }
    _destroyNodes.clear();
    _destroyComponents.clear();
    _steps.StopAll();
    CompactUpdating();
    _pendingStart.clear();
    _clearing = false;
}

}  // namespace Engine
