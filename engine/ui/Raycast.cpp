/*
 * Finds the raycast targets under a screen point by walking the node tree with the same frames
 * that layout uses. Root canvases are gathered, sorted by order and walked in draw order, and the
 * hits are reversed at the end so that the top-most comes first. Hidden and non-blocking subtrees
 * are skipped before a walk enters them, so Walk expects its caller to have checked the starting
 * node. The overloads without a scene use the current one.
 */
#include "engine/ui/Raycast.h"

#include <algorithm>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"

namespace Engine {
namespace {

bool BlocksNothing(const Node& n) {
    const CanvasGroup* g = n.GetComponent<CanvasGroup>();
    return g && !g->blocksRaycasts;
}

bool IsTarget(const Node& n) {
    for (const auto& c : n.Components())
        if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
    return false;
}

// Collects the hits of one canvas subtree in draw order (bottom first).
void Walk(Node& node, const UiFrame& frame, const UiRect& clip, glm::vec2 p, std::vector<Node*>& out) {
    // The clip narrows on the way down and is passed by value to each child, so a mask affects its
    // own subtree but not its siblings.
    UiRect inside = clip;
    if (node.GetComponent<Mask>()) inside = inside.Intersect(frame.ScreenRect());
    // A node is added before its children, which puts it below them; a hit does not end the walk.
    if (IsTarget(node) && inside.Contains(p) && frame.ScreenRect().Contains(p)) out.push_back(&node);
    for (const auto& child : node.Children()) {
        if (!child->IsShown() || BlocksNothing(*child)) continue;
        Walk(*child, ChildFrame(frame, *child), inside, p, out);
    }
}

struct CanvasEntry {
    Node* node;
    int order;
};

// Root canvases below (and including) node, in tree order, skipping hidden and blocked subtrees.
void FindCanvases(Node& node, std::vector<CanvasEntry>& out) {
    if (!node.IsShown() || BlocksNothing(node)) return;
    if (const Canvas* c = node.GetComponent<Canvas>()) {
        out.push_back({&node, c->sortingOrder});
        // Stops at the outermost canvas. Canvases nested in it are walked as ordinary nodes of its
        // tree, and their sortingOrder is not used.
        return;
    }
    for (const auto& child : node.Children()) FindCanvases(*child, out);
}

bool AncestorsAllow(const Node& node) {
    // Starts at the parent; the node itself is tested by FindCanvases or by the caller.
    for (const Node* n = node.Parent(); n; n = n->Parent())
        if (!n->IsShown() || BlocksNothing(*n)) return false;
    return true;
}

// Large enough that intersecting it with an ordinary screen rectangle gives that rectangle back
// unchanged.
const UiRect kEverywhere{glm::vec2(-1e30f), glm::vec2(1e30f)};

std::vector<Node*> Collect(std::vector<CanvasEntry> canvases, glm::vec2 p) {
    // The sort must be stable, as equal orders fall back to tree order. Canvases A, B, C with
    // orders 1, 0, 1 are walked as B, A, C, so after the reversal C's hits come first.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const CanvasEntry& a, const CanvasEntry& b) { return a.order < b.order; });
    std::vector<Node*> hits;
    for (const CanvasEntry& e : canvases) {
        const Canvas* canvas = e.node->GetComponent<Canvas>();
        Walk(*e.node, RootCanvasFrame(*canvas), kEverywhere, p, hits);
    }
    std::reverse(hits.begin(), hits.end());
    return hits;
}

}  // namespace

std::vector<Node*> UIRaycastAll(Scene& scene, glm::vec2 screenPoint) {
    std::vector<CanvasEntry> canvases;
    for (const auto& root : scene.Roots()) FindCanvases(*root, canvases);
    return Collect(std::move(canvases), screenPoint);
}

std::vector<Node*> UIRaycastAll(Node& root, glm::vec2 screenPoint) {
    if (!AncestorsAllow(root)) return {};
    Node* canvasNode = nullptr;
    // There is no early exit, so this ends with the outermost canvas above root; below, it only
    // matters whether there is one.
    for (Node* n = root.Parent(); n; n = n->Parent())
        if (n->GetComponent<Canvas>()) canvasNode = n;
    if (!canvasNode) {
        std::vector<CanvasEntry> canvases;
        FindCanvases(root, canvases);
        return Collect(std::move(canvases), screenPoint);
    }
    // Inside a canvas: walk just this subtree in its place; masks above it still clip.
    if (!root.IsShown() || BlocksNothing(root)) return {};
    UiRect clip = kEverywhere;
    // Walk starts at root and never passes the masks above it, so their rectangles are gathered
    // here first.
    for (const Node* n = root.Parent(); n; n = n->Parent())
        if (n->GetComponent<Mask>()) clip = clip.Intersect(FrameOf(*n).ScreenRect());
    std::vector<Node*> hits;
    Walk(root, FrameOf(root), clip, screenPoint, hits);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

Node* UIRaycast(Scene& scene, glm::vec2 screenPoint) {
    auto hits = UIRaycastAll(scene, screenPoint);
    return hits.empty() ? nullptr : hits.front();
}

Node* UIRaycast(glm::vec2 screenPoint) {
    Scene* scene = Scene::Current();
    return scene ? UIRaycast(*scene, screenPoint) : nullptr;
}

std::vector<Node*> UIRaycastAll(glm::vec2 screenPoint) {
    Scene* scene = Scene::Current();
    return scene ? UIRaycastAll(*scene, screenPoint) : std::vector<Node*>{};
}

}  // namespace Engine
