// ScreenLookup: the screens' cached lookups of their elements by name. The first call searches
// below the screen (hidden nodes included, warning on a miss); a hit is kept in the caller's
// handle until its node is destroyed, a miss is searched again next time.
//
//   Engine::Text* label = CachedComponent(_recordDistance, *stats, "RecordDistance");
//   Engine::Node* panel = CachedNode(_bannersPanel, GetNode(), "BannersPanel");
#pragma once

#include <string>
#include <string_view>

#include "engine/core/Handle.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Node.h"

namespace Wispmarsh {

inline Engine::Node* CachedNode(Engine::Handle<Engine::Node>& cache, Engine::Node* root,
                                std::string_view name) {
    if (Engine::Node* hit = cache.Get()) return hit;
    if (!root) return nullptr;
    Engine::Node* found = Engine::FindNode(*root, name);
    if (found) cache = found->GetHandle();
    return found;
}

// The component T on the node named `name` below root.
template <class T>
T* CachedComponent(Engine::Handle<T>& cache, Engine::Node* root, std::string_view name) {
    if (T* hit = cache.Get()) return hit;
    if (!root) return nullptr;
    Engine::Node* found = Engine::FindNode(*root, name);
    if (!found) return nullptr;
    T* component = found->GetComponent<T>();
    if (!component) {
        Engine::Log::Warning("The component was not found in Hierarchy! " +
                             Engine::TypeRegistry::NameOf<T>() + " (on " + found->Name() + ")");
        return nullptr;
    }
    cache = component->template GetHandle<T>();
    return component;
}

inline void SetShown(Engine::Node* node, bool shown) {
    if (node) node->SetShown(shown);
}

}  // namespace Wispmarsh
