/*
 * Searches a node tree by recursion and words the warnings for lookups that miss or turn out
 * ambiguous. FindNode stops at the first match, while FindAll visits the whole subtree and returns
 * its matches in the order visited. The returned pointers own nothing and stay usable only while
 * those nodes exist.
 */
#include "engine/core/Lookup.h"

namespace Engine {
namespace {

Node* FindFirst(Node& n, std::string_view name) {
    if (n.Name() == name) return &n;
    for (const auto& child : n.Children())
        if (Node* hit = FindFirst(*child, name)) return hit;
    return nullptr;
}

void CollectMatches(Node& n, std::string_view name, bool matchOnly, std::vector<Node*>& out) {
    // Without matchOnly this is a substring test: "#" hits "Score#1", and an empty name hits every
    // node.
    bool hit = matchOnly ? n.Name() == name : n.Name().find(name) != std::string::npos;
    if (hit) out.push_back(&n);
    for (const auto& child : n.Children()) CollectMatches(*child, name, matchOnly, out);
}

}  // namespace

Node* FindNode(Node& root, std::string_view name, bool logMessage) {
    Node* hit = FindFirst(root, name);
    if (!hit && logMessage) Log::Warning("The gameobject was not found in hierarchy! " + std::string(name));
    return hit;
}

std::vector<Node*> FindAll(Node& root, std::string_view name, bool matchOnly, bool logMessage) {
    std::vector<Node*> out;
    CollectMatches(root, name, matchOnly, out);
    if (out.empty() && logMessage)
        Log::Warning("The obejct name was not found in hierarchy! " + std::string(name));
    return out;
}

namespace detail {
void WarnComponents(const Node& root, const std::string& typeName, const std::vector<Node*>& owners) {
    if (owners.empty()) {
        Log::Warning("The component was not found in Hierarchy! " + typeName);
        return;
    }
    std::string locations;
    // owners holds one entry per component, so a node carrying two of them is listed twice.
    for (const Node* n : owners) locations += n->Name() + " ";
    Log::Warning("More than one component was found! Object: " + root.Name() + " Component: " + typeName +
                 " Locations: " + locations);
}
}  // namespace detail

}  // namespace Engine
