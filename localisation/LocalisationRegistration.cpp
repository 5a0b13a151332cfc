/*
 * Connects the shell's translation role to the static functions of TranslationService through an
 * adapter that holds no state of its own, and registers the chooser entry's component type by
 * name.
 */
#include "localisation/LocalisationRegistration.h"

#include "engine/core/TypeRegistry.h"
#include "localisation/LanguageSelectorItemController.h"
#include "localisation/TranslationService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

namespace {

class TranslationByTables final : public Translation {
public:
    void SetLanguage(const std::string& language) override { TranslationService::SetLanguage(language); }
    void TranslateObjectAndChildren(Engine::Node& root) override {
        TranslationService::TranslateObjectAndChildren(root);
    }
    std::string Translate(const std::string& key) override { return TranslationService::Translate(key); }
    std::string TranslateAccessory(const std::string& name) override {
        // The lookup returns a whole translation object, but the role hands out only its text.
        return TranslationService::GetAccessoryTranslation(name).text;
    }
};

}  // namespace

void RegisterLocalisationTypes() {
    Engine::TypeRegistry::RegisterComponent<LanguageSelectorItemController>("LanguageSelectorItemController");

    // Static so that the adapter outlives this call; a plain local would be destroyed on return
    // while still registered.
    static TranslationByTables translation;
    Services::Register<Translation>(translation);
}

}  // namespace Wispmarsh
