// Name and component lookups below a node, in depth-first pre-order (the node itself first, then
// each child subtree in child order), hidden nodes included. Names match exactly (case-sensitive).
//
//   Node* ui = Engine::FindNode(game, "UI");                 // warns on a miss
//   auto* c = Engine::FindComponent<InGameController>(*ui);  // warns on none and on several
//   auto labels = Engine::FindAll(*ui, "#", false, false);   // every name containing "#"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

Node* FindNode(Node& root, std::string_view name, bool logMessage = true);

std::vector<Node*> FindAll(Node& root, std::string_view name, bool matchOnly, bool logMessage);

namespace detail {
void WarnComponents(const Node& root, const std::string& typeName, const std::vector<Node*>& owners);

template <class T>
void CollectComponents(Node& n, std::vector<T*>& found, std::vector<Node*>& owners) {
    for (T* c : n.GetComponents<T>()) {
        found.push_back(c);
        owners.push_back(&n);
    }
    for (const auto& child : n.Children()) CollectComponents(*child, found, owners);
}
}  // namespace detail

// The first component of type T on root or below. With logMessage, warns when several exist and
// when none does.
template <class T>
T* FindComponent(Node& root, bool logMessage = true) {
    std::vector<T*> found;
    std::vector<Node*> owners;
    detail::CollectComponents<T>(root, found, owners);
    if (logMessage && found.size() != 1) detail::WarnComponents(root, TypeRegistry::NameOf<T>(), owners);
    return found.empty() ? nullptr : found.front();
}

}  // namespace Engine
