// LocationSelectorItemController: one entry of the location chooser - a copy of the template
// "UI/LocationItem" per country, below the chooser popup's list. It shows the country's name in
// its first text label and its child "Background_Selected" when the country is the record's.
// Its button calls OnSelected, which plays "ClickAudio1" and tells the class-level
// OnLocationSelected which entry was pressed; the screen shown (leaderboards or settings) is the
// one subscribed, and it applies the choice.
//
//   for (const TranslationObject& country : TranslationService::CountryTranslations())
//       LocationSelectorItemController::Create(*popup->ListPanel(), country);
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "localisation/SelectionNotice.h"
#include "localisation/TranslationObject.h"

namespace Wispmarsh {

class LocationSelectorItemController;
using LocationSelectedNotice = SelectionNotice<LocationSelectorItemController>;
using LocationSelectedDelegate = LocationSelectedNotice::Delegate;

class LocationSelectorItemController : public Engine::Behaviour<LocationSelectorItemController> {
public:
    static constexpr const char* kTemplatePath = "UI/LocationItem";

    static LocationSelectedNotice OnLocationSelected;

    // A copy of the template below parent showing the country; nullptr (logged) without a template.
    static LocationSelectorItemController* Create(Engine::Node& parent, const TranslationObject& country);

    void SetLocation(const TranslationObject& country);
    const TranslationObject& Location() const { return _translationObject; }
    const std::string& Key() const { return _translationObject.key; }

    // Shows "Background_Selected" exactly when this entry is the record's country.
    void UpdateSelected();
    void OnSelected();

    static void Describe(Engine::TypeBuilder<LocationSelectorItemController>& t);

private:
    Engine::Node* Selected();

    TranslationObject _translationObject;
    Engine::Handle<Engine::Node> _selected;
};

}  // namespace Wispmarsh
