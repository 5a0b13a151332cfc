// Node: one element of the scene tree - name, tag, parent, ordered children, shown flag,
// transform and components.
//
// Nodes are owned by their parent (roots by their Scene); keep a Handle<Node> to refer to one that
// may be destroyed. A node that is not in a scene (a template loaded from a prefab file, or a copy
// not yet placed) runs no component steps until it is added to a scene.
//
// Showing a node that is already shown, or hiding one already hidden, changes nothing and runs no
// steps. Otherwise every component on it and on its descendants whose shown-in-hierarchy state
// changes runs OnShown (after Awake, the first time) or OnHidden, in depth-first pre-order.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace Engine {

class Scene;

class Node : public std::enable_shared_from_this<Node> {
public:
    static std::shared_ptr<Node> Create(std::string name = "Node");
    explicit Node(std::string name);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    const std::string& Tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return _tag == tag; }

    // --- tree ---
    Node* Parent() const { return _parent; }
    Scene* GetScene() const { return _scene; }
    Node& Root();
    const std::vector<std::shared_ptr<Node>>& Children() const { return _children; }
    std::size_t ChildCount() const { return _children.size(); }
    Node* Child(std::size_t index) const {
        return index < _children.size() ? _children[index].get() : nullptr;
    }
    // Direct child by exact name, or nullptr.
    Node* FindChild(std::string_view name) const;
    // Path of child names separated by '/', relative to this node ("" or "." is this node).
    Node* FindPath(std::string_view path);
    Node& AddChild(std::shared_ptr<Node> child);
    std::shared_ptr<Node> CreateChild(std::string name);
    // Moves this node below newParent (nullptr: keeps it where it is). Keeps the local transform
    // unless worldPositionStays is set.
    void SetParent(Node* newParent, bool worldPositionStays = false);
    std::size_t SiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    bool IsDescendantOf(const Node& ancestor) const;

    // --- shown flag ---
    bool IsShown() const { return _shown; }
    bool IsShownInHierarchy() const;
    void SetShown(bool shown);

    // --- transform ---
    const glm::vec3& LocalPosition() const { return _position; }
    const glm::quat& LocalRotation() const { return _rotation; }
    const glm::vec3& LocalScale() const { return _scale; }
    void SetLocalPosition(const glm::vec3& p) { _position = p; }
    void SetLocalRotation(const glm::quat& r) { _rotation = r; }
    void SetLocalEulerDegrees(const glm::vec3& degrees);
    glm::vec3 LocalEulerDegrees() const;
    void SetLocalScale(const glm::vec3& s) { _scale = s; }
    glm::mat4 LocalMatrix() const;
    glm::mat4 WorldMatrix() const;
    glm::vec3 WorldPosition() const;
    void SetWorldPosition(const glm::vec3& p);
    glm::quat WorldRotation() const;
    void SetWorldRotation(const glm::quat& r);
    glm::vec3 LossyScale() const;
    glm::vec3 Forward() const { return WorldRotation() * glm::vec3(0, 0, 1); }
    glm::vec3 Right() const { return WorldRotation() * glm::vec3(1, 0, 0); }
    glm::vec3 Up() const { return WorldRotation() * glm::vec3(0, 1, 0); }

    // --- components ---
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AddComponent(std::move(c));
        return raw;
    }
    Component* AddComponent(std::shared_ptr<Component> component);
    const std::vector<std::shared_ptr<Component>>& Components() const { return _components; }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_destroyed) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_destroyed) out.push_back(t);
        return out;
    }
    // First component of type T on this node or below, depth-first pre-order; hidden nodes only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeHidden = false) {
        if (!includeHidden && !IsShownInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (const auto& child : _children)
            if (T* t = child->GetComponentInChildren<T>(includeHidden)) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInParent() {
        for (Node* n = this; n; n = n->_parent)
            if (T* t = n->GetComponent<T>()) return t;
        return nullptr;
    }

    Handle<Node> GetHandle() { return Handle<Node>(shared_from_this()); }
    bool IsDestroyPending() const { return _destroyPending; }

    // Deep copy of this subtree (names, tags, flags, transforms, components), not in any scene.
    // References between nodes and components of the subtree point into the copy.
    std::shared_ptr<Node> Clone() const;

private:
    friend class Scene;
    friend class Component;

    void AttachToScene(Scene* scene);
    void RefreshActive();
    void Propagate(bool active);
    std::shared_ptr<Node> DetachFromParent();
    std::shared_ptr<Node> CloneInto(class CloneMap& map) const;

    std::string _name;
    std::string _tag;
    Node* _parent = nullptr;
    Scene* _scene = nullptr;
    std::vector<std::shared_ptr<Node>> _children;
    std::vector<std::shared_ptr<Component>> _components;
    glm::vec3 _position{0.0f};
    glm::quat _rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 _scale{1.0f};
    bool _shown = true;
    bool _active = false;  // shown in the hierarchy of a scene: its components take part in frames
    bool _destroyPending = false;
};

// Original-to-copy table filled while a subtree is copied.
class CloneMap {
public:
    void Add(const Node* original, const std::shared_ptr<Node>& copy) { _nodes[original] = copy; }
    void Add(const Component* original, const std::shared_ptr<Component>& copy) {
        _components[original] = copy;
    }
    // A reference to something inside the copied subtree becomes a reference to its copy.
    template <class T>
    void Remap(Handle<T>& handle) const {
        T* target = handle.Get();
        if (!target) return;
        if constexpr (std::is_base_of_v<Node, T>) {
            auto it = _nodes.find(target);
            if (it != _nodes.end()) handle = Handle<T>(std::static_pointer_cast<T>(it->second.lock()));
        } else {
            auto it = _components.find(target);
            if (it != _components.end()) handle = Handle<T>(std::dynamic_pointer_cast<T>(it->second.lock()));
        }
    }

private:
    std::unordered_map<const Node*, std::weak_ptr<Node>> _nodes;
    std::unordered_map<const Component*, std::weak_ptr<Component>> _components;
};

}  // namespace Engine
