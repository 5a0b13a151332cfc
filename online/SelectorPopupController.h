// SelectorPopupController: the chooser popup ("UI/SelectorPopup") that lists languages or
// countries in its child "ListPanel" (a scroll view's content). At most one is open; opening
// another closes the first, and choosing an entry or its close button destroys it. The entries
// are stacked top down, `spacing` apart, and the list grows to hold them.
//
//   if (auto* popup = SelectorPopupController::Open(screen))
//       for (...) LocationSelectorItemController::Create(*popup->ListPanel(), country);
//   SelectorPopupController::Close();
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class SelectorPopupController : public Engine::Behaviour<SelectorPopupController> {
public:
    static constexpr const char* kTemplatePath = "UI/SelectorPopup";

    float spacing = 10;

    // A new popup below parent; nullptr (logged) when the template is missing or has no controller.
    static SelectorPopupController* Open(Engine::Node& parent);
    static SelectorPopupController* Current() { return _selector; }
    // Destroys the open popup, if any.
    static void Close();

    // Where the entries go ("ListPanel"; the popup itself when it has none).
    Engine::Node* ListPanel();
    // Bound to the popup's close button.
    void OnClose() { Close(); }

    // Stacks the entries of the list (entries may arrive any time after the popup opened).
    void LayOutList();

    void Awake() override;
    void LateUpdate() override { LayOutList(); }
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<SelectorPopupController>& t);

private:
    static inline SelectorPopupController* _selector = nullptr;
    Engine::Handle<Engine::Node> _listPanel;
};

}  // namespace Wispmarsh
