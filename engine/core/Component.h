// Component: behaviour attached to a node, with a Unity-like lifecycle.
//
//   Awake      once, when the component first becomes part of a shown node in a scene
//   OnShown    each time its node becomes shown in the hierarchy (right after Awake the first time)
//   OnHidden   each time its node stops being shown in the hierarchy (and before OnDestroy)
//   Start      once, at the start of the first frame after it was first shown
//   FixedUpdate / Update / LateUpdate   every fixed step / frame while shown, after Start
//   OnDestroy  when destroyed, if it was awake
//
// Derive from Behaviour<T> (below), which adds copying for templates. Resumable steps are started
// with StartCoroutine and stop when the node is hidden or the component destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/Handle.h"

namespace Engine {

class Node;
class Scene;
class CloneMap;
class Collider;

class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    // Copies only the component's own fields; engine bookkeeping starts fresh.
    Component(const Component&) : std::enable_shared_from_this<Component>() {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    Node& GetNode() const { return *_node; }
    Node* GetNodePtr() const { return _node; }
    Scene* GetScene() const;
    bool IsAwake() const { return _awake; }
    bool IsStarted() const { return _started; }
    // True while the component takes part in the frame (its node is shown in a scene).
    bool IsActive() const { return _active; }

    // The registered type name if any, otherwise the class name.
    std::string TypeName() const;

    template <class T>
    Handle<T> GetHandle() {
        return Handle<T>(std::dynamic_pointer_cast<T>(shared_from_this()));
    }

    // Runs the coroutine at once up to its first wait; the scene resumes it after Update.
    StepHandle StartCoroutine(Task task);
    void StopCoroutine(const StepHandle& step);
    void StopAllCoroutines();

    virtual void Awake() {}
    virtual void OnShown() {}
    virtual void OnHidden() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

    virtual std::shared_ptr<Component> Clone() const = 0;
    // After a tree was copied, references that pointed into the original point into the copy.
    virtual void RemapReferences(const CloneMap& map);

private:
    friend class Node;
    friend class Scene;

    Node* _node = nullptr;
    bool _awake = false;
    bool _started = false;
    bool _active = false;
    bool _destroyed = false;
    std::int32_t _updateSlot = -1;
    bool _pendingStart = false;
};

// Base class for concrete components: supplies Clone() by copy construction.
template <class T>
class Behaviour : public Component {
public:
    std::shared_ptr<Component> Clone() const override {
        return std::make_shared<T>(static_cast<const T&>(*this));
    }
};

}  // namespace Engine
