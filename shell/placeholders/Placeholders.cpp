#include "shell/placeholders/Placeholders.h"

namespace Wispmarsh {

void RegisterPlaceholderTypes() {
    Engine::TypeRegistry::RegisterComponent<InGameController>("InGameController");
    Engine::TypeRegistry::RegisterComponent<MouseClickTriggering>("MouseClickTriggering");
    Engine::TypeRegistry::RegisterComponent<Mower>("Mower");
    Engine::TypeRegistry::RegisterComponent<MainMenuController>("MainMenuController");
}

}  // namespace Wispmarsh
