// LanguageSelectorItemController: one entry of the language chooser - a copy of the template
// "UI/LanguageItem" per offered language, below the chooser popup's list.
//
// The entry shows the language's display name in the first text label below it and its child
// "Background_Selected" exactly when the language is the current one. Its button calls
// OnSelected, which plays "ClickAudio1" and tells the class-level OnLanguageSelected who was
// pressed; the screen that opened the chooser applies the language.
//
//   for (const TranslationObject& language : TranslationService::Languages())
//       LanguageSelectorItemController::Create(*listPanel, language);
//   LanguageSelectorItemController::OnLanguageSelected.Subscribe(...);
#pragma once

#include <memory>

#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "localisation/SelectionNotice.h"
#include "localisation/TranslationObject.h"

namespace Wispmarsh {

class LanguageSelectorItemController;
using LanguageSelectedNotice = SelectionNotice<LanguageSelectorItemController>;
using LanguageSelectedDelegate = LanguageSelectedNotice::Delegate;

class LanguageSelectorItemController : public Engine::Behaviour<LanguageSelectorItemController> {
public:
    static constexpr const char* kTemplatePath = "UI/LanguageItem";

    // Raised with the pressed entry.
    static LanguageSelectedNotice OnLanguageSelected;

    // The entry template (the content loader keeps it after the first load); nullptr, logged,
    // when it is missing.
    static std::shared_ptr<Engine::Node> Template();
    // A copy of the template below parent, showing the language; nullptr (logged) if the template
    // is missing or carries no controller.
    static LanguageSelectorItemController* Create(Engine::Node& parent, const TranslationObject& language);

    // The language this entry stands for (key = code, text = display name); shows it at once.
    void SetLanguage(const TranslationObject& language);
    const TranslationObject& Language() const { return _translationObject; }
    const std::string& Code() const { return _translationObject.key; }

    // Shows "Background_Selected" exactly when this entry's code is the current language.
    void UpdateSelected();
    // Bound to the entry's button.
    void OnSelected();

    static void Describe(Engine::TypeBuilder<LanguageSelectorItemController>& t);

private:
    Engine::Node* Selected();

    TranslationObject _translationObject;
    Engine::Handle<Engine::Node> _selected;  // "Background_Selected", found on first use
};

}  // namespace Wispmarsh
