/*
 * Makes the screens' component types known to the type registry by name and installs two role
 * objects through which other modules reach this one. MainMenuOfGameTree passes calls on to the
 * menu controller and spider model found at the time of the call, and AccessoryTableOfService does
 * the same for the accessory table. Neither keeps a pointer, so a rebuilt game tree needs no new
 * registration.
 */
#include "screens/ScreensRegistration.h"

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "gameplay/SpiderService.h"
#include "player/roles/AccessoryCatalog.h"
#include "screens/AccessoriesService.h"
#include "screens/EndScreenController.h"
#include "screens/InGameMenuController.h"
#include "screens/MainMenuController.h"
#include "screens/SpiderAccessoriesController.h"
#include "screens/SpiderAccessoryController.h"
#include "screens/SpiderSelectorController.h"
#include "screens/SpiderUnlockedController.h"
#include "screens/UpgradeMenuController.h"
#include "screens/WebTutorialContoller.h"
#include "shell/MainMenuSpiderModel.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/MainMenu.h"

namespace Wispmarsh {

namespace {

// The shell reaches the main menu of the game tree through this role.
class MainMenuOfGameTree final : public MainMenu {
public:
    void FinishIntro() override {
        // The cast also fails on a null or differently typed controller, and the role's default
        // behaviour then takes over.
        if (auto* menu = dynamic_cast<MainMenuController*>(SceneService::MainMenuController()))
            menu->FinishIntro();
        else
            MainMenu::FinishIntro();
    }
    Engine::Node* MainMenuSpiderModel() override {
        // The type has to be qualified, because inside this class the plain name means this
        // method.
        Wispmarsh::MainMenuSpiderModel* model = SpiderService::MainMenuSpiderModel();
        return model ? &model->GetNode() : nullptr;
    }
};

// The player record's accessory table: the boot scene's AccessoriesService.
class AccessoryTableOfService final : public AccessoryCatalog {
public:
    std::vector<const AccessorieMasterData*> AccessoryTable() override {
        // Without a service instance the base role answers, so the static table is not asked for
        // before the service exists.
        if (!AccessoriesService::Instance()) return AccessoryCatalog::AccessoryTable();
        return AccessoriesService::Accessories();
    }
};

}  // namespace

void RegisterScreensTypes() {
    // Content refers to these strings, so a renamed class must keep its string unless the content
    // changes too.
    Engine::TypeRegistry::RegisterComponent<MainMenuController>("MainMenuController");
    Engine::TypeRegistry::RegisterComponent<InGameMenuController>("InGameMenuController");
    Engine::TypeRegistry::RegisterComponent<EndScreenController>("EndScreenController");
    Engine::TypeRegistry::RegisterComponent<UpgradeMenuController>("UpgradeMenuController");
    Engine::TypeRegistry::RegisterComponent<WebTutorialContoller>("WebTutorialContoller");
    Engine::TypeRegistry::RegisterComponent<AccessoriesService>("AccessoriesService");
    Engine::TypeRegistry::RegisterComponent<SpiderAccessoriesController>("SpiderAccessoriesController");
    Engine::TypeRegistry::RegisterComponent<SpiderAccessoryController>("SpiderAccessoryController");
    Engine::TypeRegistry::RegisterComponent<SpiderSelectorController>("SpiderSelectorController");
    Engine::TypeRegistry::RegisterComponent<SpiderUnlockedController>("SpiderUnlockedController");

    // Function-local statics are built once and last until the program ends, so the role objects
    // outlive this call.
    static MainMenuOfGameTree mainMenu;
    Services::Register<MainMenu>(mainMenu);
    static AccessoryTableOfService accessories;
    Services::Register<AccessoryCatalog>(accessories);
}

}  // namespace Wispmarsh
