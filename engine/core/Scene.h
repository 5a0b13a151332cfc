// Scene: the root nodes of the running game and the frame that drives their components.
//
// Frame order (RunFrame): fixed steps of 0.02 s of game time (FixedUpdate, then systems' FixedStep)
// -> Start of newly shown components -> Update -> resumable steps -> systems' Animate -> LateUpdate
// -> destruction of what was destroyed this frame -> systems' Render and Audio.
// A failing component step is logged as an error and the frame goes on.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/FrameSystem.h"
#include "engine/core/Node.h"

namespace Engine {

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene the game runs in; set by the frame loop (and by tests).
    static Scene* Current();
    static void SetCurrent(Scene* scene);

    Node& AddRoot(std::shared_ptr<Node> node);
    Node& CreateRoot(std::string name);
    const std::vector<std::shared_ptr<Node>>& Roots() const { return _roots; }
    Node* FindRoot(std::string_view name) const;

    // Copies a template (a node of any tree, e.g. a loaded prefab) below parent, or as a root.
    Node& Instantiate(const Node& templ, Node* parent = nullptr);

    // Destruction happens at the end of the current frame.
    void Destroy(Node& node);
    void Destroy(Component& component);
    // Destroys everything now (OnHidden, OnDestroy), e.g. when the game shuts down.
    void Clear();

    void RunFrame(float realDelta);
    // The phases of RunFrame, for tests that step them one by one.
    void RunFixedSteps();
    void RunStart();
    void RunUpdate();
    void RunSteps() { _steps.Run(); }
    void RunAnimate();
    void RunLateUpdate();
    void RunDestroy();
    void RunRender();

    StepScheduler& Steps() { return _steps; }

    // Game time carried toward the next fixed step (0 <= phase < FixedDeltaTime). Which frames run
    // a physics step depends on it, so a replayed run starts at the phase it was recorded at.
    double FixedStepPhase() const { return _fixedAccumulator; }
    void SetFixedStepPhase(double phase) { _fixedAccumulator = phase; }

    template <class T>
    T& System() {
        auto it = _systems.find(std::type_index(typeid(T)));
        if (it == _systems.end()) {
            auto sys = std::make_unique<T>();
            T& ref = *sys;
            _systemOrder.push_back(sys.get());
            _systems.emplace(std::type_index(typeid(T)), std::move(sys));
            return ref;
        }
        return static_cast<T&>(*it->second);
    }
    template <class T>
    T* FindSystem() const {
        auto it = _systems.find(std::type_index(typeid(T)));
        return it == _systems.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    std::size_t UpdatingCount() const { return _updating.size() - _updatingHoles; }

    // Calls fn, logging anything it throws as an error naming the component and the step.
    template <class F>
    static void Guard(Component* c, const char* step, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            ReportFailure(c, step, e.what());
        } catch (...) {
            ReportFailure(c, step, "unknown error");
        }
    }
    static void ReportFailure(Component* c, const char* step, const char* what);

private:
    friend class Node;
    friend class Component;

    void ActivateComponent(Component& c);
    void DeactivateComponent(Component& c);
    void AddUpdating(Component& c);
    void RemoveUpdating(Component& c);
    void DestroyNow(Node& node);
    void DestroyNow(Component& c);
    void CallDestroy(Node& node);
    void CompactUpdating();

    std::vector<std::shared_ptr<Node>> _roots;
    std::vector<Component*> _updating;  // shown and started; holes are nullptr until compacted
    std::size_t _updatingHoles = 0;
    std::vector<Component*> _pendingStart;
    std::vector<std::weak_ptr<Node>> _destroyNodes;
    std::vector<std::weak_ptr<Component>> _destroyComponents;
    StepScheduler _steps;
    std::unordered_map<std::type_index, std::unique_ptr<FrameSystem>> _systems;
    std::vector<FrameSystem*> _systemOrder;
    double _fixedAccumulator = 0;
    bool _clearing = false;
};

}  // namespace Engine
