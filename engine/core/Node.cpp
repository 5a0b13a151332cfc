/*
 * Keeps the tree links, the active state and the transforms of nodes in step with each other. A
 * structural change detaches the node from its old owner, links it to the new one, then calls
 * AttachToScene and RefreshActive in that order, because the active state depends on the scene
 * pointer. Propagate carries that state down the subtree and hands components to the Scene, whose
 * steps may change the tree during the walk. Only local transforms are stored; world values are
 * computed through the parents on request.
 */
#include "engine/core/Node.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "engine/core/Scene.h"

namespace Engine {

std::shared_ptr<Node> Node::Create(std::string name) {
    return std::make_shared<Node>(std::move(name));
}

Node::Node(std::string name) : _name(std::move(name)) {}

Node::~Node() {
    // Children go first so that their parent pointer never dangles while they are torn down.
    for (auto& child : _children) child->_parent = nullptr;
    // A component held elsewhere can outlive the node, so its back pointer is cleared.
    for (auto& c : _components) c->_node = nullptr;
}

Node& Node::Root() {
    Node* n = this;
    while (n->_parent) n = n->_parent;
    return *n;
}

Node* Node::FindChild(std::string_view name) const {
    for (const auto& c : _children)
        if (c->_name == name) return c.get();
    return nullptr;
}

Node* Node::FindPath(std::string_view path) {
    Node* n = this;
    while (!path.empty() && n) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // Empty parts and "." stay on the current node, so "UI//./Panel" resolves like "UI/Panel".
        // A missing name makes n null, which ends the loop.
        if (!part.empty() && part != ".") n = n->FindChild(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return n;
}

Node& Node::AddChild(std::shared_ptr<Node> child) {
    Node& ref = *child;
    // Adding a node to itself or below its own descendant would form a cycle, so such a call
    // changes nothing.
    if (child->_parent == this || child.get() == this || IsDescendantOf(ref)) return ref;
    // This has to run while the child still points at its old scene, since Propagate deactivates
    // components through that pointer.
    if (child->_scene && child->_scene != _scene) child->Propagate(false);  // leaving its scene
    if (child->_parent || child->_scene) {
        // Moving an attached node: detach it first so it is owned in exactly one place.
        if (auto self = child->DetachFromParent()) child = self;
    }
    child->_parent = this;
    _children.push_back(std::move(child));
    ref.AttachToScene(_scene);
    ref.RefreshActive();
    return ref;
}

std::shared_ptr<Node> Node::CreateChild(std::string name) {
    auto child = Create(std::move(name));
    AddChild(child);
    return child;
}

// Returns the owning pointer taken from the parent's list or the scene's roots, or null if neither
// held the node. The scene pointer stays as it was, so the caller must attach the node elsewhere
// or clear it.
std::shared_ptr<Node> Node::DetachFromParent() {
    std::shared_ptr<Node> self;
    if (_parent) {
        auto& siblings = _parent->_children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
        if (it != siblings.end()) {
            self = *it;
            siblings.erase(it);
        }
        _parent = nullptr;
    } else if (_scene) {
        auto& roots = _scene->_roots;
        auto it = std::find_if(roots.begin(), roots.end(), [&](auto& c) { return c.get() == this; });
        if (it != roots.end()) {
            self = *it;
            roots.erase(it);
        }
    }
    return self;
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
    if (!newParent || newParent == _parent || newParent == this || newParent->IsDescendantOf(*this)) return;
    // Taken before the move, because the result depends on the current parent chain.
    glm::mat4 world = WorldMatrix();
    auto self = DetachFromParent();
    if (!self) self = shared_from_this();
    newParent->AddChild(self);
    if (worldPositionStays) {
        // Since world = parent * local, a node at world x 12 under an unrotated, unscaled parent
        // at x 10 gets local x 2. Skew and perspective are discarded.
        glm::mat4 local = glm::inverse(newParent->WorldMatrix()) * world;
        glm::vec3 skew;
        glm::vec4 perspective;
        glm::decompose(local, _scale, _rotation, _position, skew, perspective);
    }
}

std::size_t Node::SiblingIndex() const {
    if (!_parent) return 0;
    const auto& s = _parent->_children;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return i;
    return 0;
}

void Node::SetSiblingIndex(std::size_t index) {
    if (!_parent) return;
    auto& s = _parent->_children;
    std::size_t from = SiblingIndex();
    auto self = s[from];
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(from));
    // The limit applies after the removal: in A B C D, moving A to 2 gives B C A D, and index 99
    // is cut to 3, the end.
    index = std::min(index, s.size());
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

bool Node::IsDescendantOf(const Node& ancestor) const {
    for (const Node* n = _parent; n; n = n->_parent)
        if (n == &ancestor) return true;
    return false;
}

bool Node::IsShownInHierarchy() const {
    for (const Node* n = this; n; n = n->_parent)
        if (!n->_shown) return false;
    return true;
}

void Node::SetShown(bool shown) {
    if (_shown == shown) return;
    _shown = shown;
    RefreshActive();
}

void Node::AttachToScene(Scene* scene) {
    if (_scene == scene) return;
    _scene = scene;
    for (auto& child : _children) child->AttachToScene(scene);
}

void Node::RefreshActive() {
    bool want = _scene && _shown && (_parent ? _parent->_active : true) && !_destroyPending;
    Propagate(want);
}

void Node::Propagate(bool active) {
    if (_active == active) return;
    _active = active;
    // Keep ourselves alive: a step may destroy or move this node while we walk it.
    auto keep = shared_from_this();
    if (active) {
        // Loops go by index because a step may add components or children, and the reallocation
        // would invalidate iterators.
        for (std::size_t i = 0; i < _components.size(); ++i) {
            if (!_active) return;  // hidden again by one of the steps
            auto c = _components[i];
            _scene->ActivateComponent(*c);
        }
    } else {
        for (std::size_t i = 0; i < _components.size(); ++i) {
            // Shown again by one of the steps: the nested Propagate call has taken over the
            // subtree, so this walk must not continue with the old state.
            if (_active) return;
            auto c = _components[i];
            if (_scene) _scene->DeactivateComponent(*c);
        }
    }
    for (std::size_t i = 0; i < _children.size(); ++i) {
        if (_active != active) return;
        auto child = _children[i];
        // A child hidden by its own flag stays inactive under an active parent.
        child->Propagate(active && child->_shown && !child->_destroyPending);
    }
}

Component* Node::AddComponent(std::shared_ptr<Component> component) {
    Component* raw = component.get();
    raw->_node = this;
    _components.push_back(std::move(component));
    // On an inactive node no step runs yet; Propagate activates the component once the node
    // becomes active.
    if (_active && _scene) _scene->ActivateComponent(*raw);
    return raw;
}

void Node::SetLocalEulerDegrees(const glm::vec3& degrees) {
    _rotation = glm::quat(glm::radians(degrees));
}
glm::vec3 Node::LocalEulerDegrees() const {
    return glm::degrees(glm::eulerAngles(_rotation));
}

glm::mat4 Node::LocalMatrix() const {
    // A point is scaled first, then rotated, then moved: with scale 2, no rotation and position x
    // 5, x 1 maps to 7.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), _position);
    m *= glm::mat4_cast(_rotation);
    return glm::scale(m, _scale);
}

glm::mat4 Node::WorldMatrix() const {
    return _parent ? _parent->WorldMatrix() * LocalMatrix() : LocalMatrix();
}

glm::vec3 Node::WorldPosition() const {
    // A node's own rotation and scale do not move its origin, so the parent's matrix is enough; w
    // = 1 lets its translation apply.
    return _parent ? glm::vec3(_parent->WorldMatrix() * glm::vec4(_position, 1.0f)) : _position;
}

void Node::SetWorldPosition(const glm::vec3& p) {
    _position = _parent ? glm::vec3(glm::inverse(_parent->WorldMatrix()) * glm::vec4(p, 1.0f)) : p;
}

glm::quat Node::WorldRotation() const {
    return _parent ? _parent->WorldRotation() * _rotation : _rotation;
}

void Node::SetWorldRotation(const glm::quat& r) {
    _rotation = _parent ? glm::inverse(_parent->WorldRotation()) * r : r;
}

glm::vec3 Node::LossyScale() const {
    return _parent ? _parent->LossyScale() * _scale : _scale;
}

std::shared_ptr<Node> Node::CloneInto(CloneMap& map) const {
    auto copy = Create(_name);
    copy->_tag = _tag;
    copy->_shown = _shown;
    copy->_position = _position;
    copy->_rotation = _rotation;
    copy->_scale = _scale;
    map.Add(this, copy);
    for (const auto& c : _components) {
        if (c->_destroyed) continue;
        auto cc = c->Clone();
        // Linked directly instead of through AddComponent: the copy is in no scene, so there is
        // nothing to activate.
        cc->_node = copy.get();
        map.Add(c.get(), cc);
        copy->_components.push_back(std::move(cc));
    }
    for (const auto& child : _children) {
        if (child->_destroyPending) continue;
        auto cc = child->CloneInto(map);
        cc->_parent = copy.get();
        copy->_children.push_back(std::move(cc));
    }
    return copy;
}

std::shared_ptr<Node> Node::Clone() const {
    CloneMap map;
    auto copy = CloneInto(map);
    // Second pass: every reference that pointed into the original now points into the copy.
    std::vector<Node*> stack{copy.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        // The map must be complete before this pass, since a component may refer to a node that is
        // copied after it. Handles to targets outside the subtree keep their target.
        for (auto& c : n->_components) c->RemapReferences(map);
        for (auto& child : n->_children) stack.push_back(child.get());
    }
    return copy;
}

}  // namespace Engine
