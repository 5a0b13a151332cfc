/*
 * Builds chooser entries by cloning a shared template, fills in the language and reports presses
 * through one notice shared by the whole class. An entry keeps its own copy of the language, and
 * both its label and its highlight are derived from that copy.
 */
#include "localisation/LanguageSelectorItemController.h"

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/ui/Graphics.h"
#include "localisation/TranslationService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

LanguageSelectedNotice LanguageSelectorItemController::OnLanguageSelected;

std::shared_ptr<Engine::Node> LanguageSelectorItemController::Template() {
    return Engine::Content::LoadPrefab(kTemplatePath);
}

LanguageSelectorItemController* LanguageSelectorItemController::Create(Engine::Node& parent,
                                                                       const TranslationObject& language) {
    std::shared_ptr<Engine::Node> templ = Template();
    if (!templ) return nullptr;
    std::shared_ptr<Engine::Node> item = templ->Clone();
    // Checked before the clone is attached, so a template without a controller leaves the parent
    // unchanged.
    auto* controller = item->GetComponentInChildren<LanguageSelectorItemController>(true);
    if (!controller) {
        Engine::Log::Error(std::string(kTemplatePath) + " has no LanguageSelectorItemController");
        return nullptr;
    }
    parent.AddChild(item);
    controller->SetLanguage(language);
    return controller;
}

void LanguageSelectorItemController::SetLanguage(const TranslationObject& language) {
    // Stored first because the label and UpdateSelected, through Code(), read this copy.
    _translationObject = language;
    if (auto* label = GetNode().GetComponentInChildren<Engine::Text>(true))
        label->SetText(_translationObject.text);
    else
        Engine::Log::Error("Language item " + GetNode().Name() + " has no text label");
    UpdateSelected();
}

Engine::Node* LanguageSelectorItemController::Selected() {
    // Only a successful search is kept. While the child is missing, each call searches again, and
    // UpdateSelected then does nothing.
    if (!_selected) {
        if (Engine::Node* found = Engine::FindNode(GetNode(), "Background_Selected"))
            _selected = found->GetHandle();
    }
    return _selected.Get();
}

// Nothing here watches the current language, so after a change this has to be called again on each
// entry, both the old choice and the new one.
void LanguageSelectorItemController::UpdateSelected() {
    if (Engine::Node* selected = Selected()) selected->SetShown(Code() == TranslationService::LanguageCode());
}

void LanguageSelectorItemController::OnSelected() {
    Services::Get<Sounds>().PlaySound("ClickAudio1");
    OnLanguageSelected.Invoke(*this);
}

void LanguageSelectorItemController::Describe(Engine::TypeBuilder<LanguageSelectorItemController>& t) {
    // The operation's text name is separate from the C++ name, so renaming the method does not
    // change it.
    t.Operation("OnSelected", &LanguageSelectorItemController::OnSelected);
}

}  // namespace Wispmarsh
