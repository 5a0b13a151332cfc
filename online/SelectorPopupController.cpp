/*
 * Runs a chooser popup of which one at a time is current, tracked by the static _selector. Open
 * clones the template, attaches and translates it, and callers then add entries below ListPanel.
 * LateUpdate stacks those entries through LayOutList, so callers never position them. Close and
 * OnDestroy both give up the static pointer.
 */
#include "online/SelectorPopupController.h"

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/ui/RectTransform.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

// The old popup is closed before the template is loaded, so a failed Open leaves none open.
SelectorPopupController* SelectorPopupController::Open(Engine::Node& parent) {
    Close();
    // The loader keeps the template after its first load.
    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(kTemplatePath);
    if (!templ) return nullptr;
    std::shared_ptr<Engine::Node> popup = templ->Clone();
    auto* controller = popup->GetComponentInChildren<SelectorPopupController>(true);
    if (!controller) {
        Engine::Log::Error(std::string(kTemplatePath) + " has no SelectorPopupController");
        return nullptr;
    }
    parent.AddChild(popup);
    // Made after the game tree was translated.
    Services::Get<Translation>().TranslateObjectAndChildren(*popup);
    // Awake sets the same pointer; setting it here makes Current() right on return, whether or not
    // Awake has run.
    _selector = controller;
    return controller;
}

// The pointer is cleared before the node is destroyed, so a second Close in the meantime finds
// nothing to do.
void SelectorPopupController::Close() {
    SelectorPopupController* open = _selector;
    _selector = nullptr;
    if (!open) return;
    Engine::Node& node = open->GetNode();
    node.SetShown(false);
    if (Engine::Scene* scene = node.GetScene()) scene->Destroy(node);
}

Engine::Node* SelectorPopupController::ListPanel() {
    if (Engine::Node* hit = _listPanel.Get()) return hit;
    Engine::Node* found = Engine::FindNode(GetNode(), "ListPanel");
    if (!found) {
        Engine::Log::Warning("The gameobject was not found in hierarchy! ListPanel");
        // The fallback is not cached, so a ListPanel added later is still found.
        return &GetNode();
    }
    _listPanel = found->GetHandle();
    return found;
}

// Hidden entries take no room. Two entries 80 high with spacing 10 land at 0 and -90, and the list
// becomes 180 high, as the last entry adds its spacing too.
void SelectorPopupController::LayOutList() {
    Engine::Node* list = ListPanel();
    auto* listRT = list ? list->GetComponent<Engine::RectTransform>() : nullptr;
    // When ListPanel fell back to the popup itself, stacking would rearrange the popup's own
    // parts.
    if (!listRT || list == &GetNode()) return;
    float y = 0;
    for (size_t i = 0; i < list->ChildCount(); ++i) {
        Engine::Node* entry = list->Child(i);
        auto* rect = entry ? entry->GetComponent<Engine::RectTransform>() : nullptr;
        if (!rect || !entry->IsShown()) continue;
        rect->anchorMin = {0.0f, 1.0f};
        rect->anchorMax = {1.0f, 1.0f};
        rect->pivot = {0.5f, 1.0f};
        rect->anchoredPosition = {0.0f, -y};
        y += rect->sizeDelta.y + spacing;
    }
    listRT->sizeDelta.y = y;
}

void SelectorPopupController::Awake() {
    _selector = this;
}

// A closed popup may be destroyed after its successor has opened, and must not clear the
// successor's pointer.
void SelectorPopupController::OnDestroy() {
    if (_selector == this) _selector = nullptr;
}

void SelectorPopupController::Describe(Engine::TypeBuilder<SelectorPopupController>& t) {
    t.Field("spacing", &SelectorPopupController::spacing)
        .Operation("OnClose", &SelectorPopupController::OnClose);
}

}  // namespace Wispmarsh
