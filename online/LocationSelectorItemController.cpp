/*
 * Builds the chooser's entries from a prefab and reports presses on them. Create clones the
 * template, attaches the copy and fills it through SetLocation, which stores the country, writes
 * the label and refreshes the selected mark. The mark is compared with the player record only when
 * UpdateSelected runs, so code that changes the record's country has to call it again on the
 * entries. A press goes out through one static notice shared by all entries, with the pressed
 * entry as its argument.
 */
#include "online/LocationSelectorItemController.h"

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/ui/Graphics.h"
#include "player/PlayerDataService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

LocationSelectedNotice LocationSelectorItemController::OnLocationSelected;

LocationSelectorItemController* LocationSelectorItemController::Create(Engine::Node& parent,
                                                                       const TranslationObject& country) {
    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(kTemplatePath);
    if (!templ) return nullptr;
    std::shared_ptr<Engine::Node> item = templ->Clone();
    auto* controller = item->GetComponentInChildren<LocationSelectorItemController>(true);
    // Checked before the copy is attached, so a faulty template leaves the parent's list
    // unchanged.
    if (!controller) {
        Engine::Log::Error(std::string(kTemplatePath) + " has no LocationSelectorItemController");
        return nullptr;
    }
    parent.AddChild(item);
    controller->SetLocation(country);
    return controller;
}

void LocationSelectorItemController::SetLocation(const TranslationObject& country) {
    _translationObject = country;
    if (auto* label = GetNode().GetComponentInChildren<Engine::Text>(true))
        label->SetText(_translationObject.text);
    else
        Engine::Log::Error("Location item " + GetNode().Name() + " has no text label");
    UpdateSelected();
}

Engine::Node* LocationSelectorItemController::Selected() {
    if (!_selected) {
        // An entry without this child shows no mark and is searched again next time.
        if (Engine::Node* found = Engine::FindNode(GetNode(), "Background_Selected"))
            _selected = found->GetHandle();
    }
    return _selected.Get();
}

void LocationSelectorItemController::UpdateSelected() {
    if (Engine::Node* selected = Selected())
        selected->SetShown(Key() == PlayerDataService::Data().CountryCode);
}

void LocationSelectorItemController::OnSelected() {
    Services::Get<Sounds>().PlaySound("ClickAudio1");
    OnLocationSelected.Invoke(*this);
}

void LocationSelectorItemController::Describe(Engine::TypeBuilder<LocationSelectorItemController>& t) {
    t.Operation("OnSelected", &LocationSelectorItemController::OnSelected);
}

}  // namespace Wispmarsh
