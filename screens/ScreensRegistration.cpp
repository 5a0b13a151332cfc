#include "screens/ScreensRegistration.h"

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "gameplay/SpiderService.h"
#include "screens/EndScreenController.h"
#include "screens/InGameMenuController.h"
#include "screens/MainMenuController.h"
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
        if (auto* menu = dynamic_cast<MainMenuController*>(SceneService::MainMenuController()))
            menu->FinishIntro();
        else
            MainMenu::FinishIntro();
    }
    Engine::Node* MainMenuSpiderModel() override {
        Wispmarsh::MainMenuSpiderModel* model = SpiderService::MainMenuSpiderModel();
        return model ? &model->GetNode() : nullptr;
    }
};

}  // namespace

void RegisterScreensTypes() {
    Engine::TypeRegistry::RegisterComponent<MainMenuController>("MainMenuController");
    Engine::TypeRegistry::RegisterComponent<InGameMenuController>("InGameMenuController");
    Engine::TypeRegistry::RegisterComponent<EndScreenController>("EndScreenController");
    Engine::TypeRegistry::RegisterComponent<UpgradeMenuController>("UpgradeMenuController");
    Engine::TypeRegistry::RegisterComponent<WebTutorialContoller>("WebTutorialContoller");

    static MainMenuOfGameTree mainMenu;
    Services::Register<MainMenu>(mainMenu);
}

}  // namespace Wispmarsh
