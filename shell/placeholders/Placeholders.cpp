#include "shell/placeholders/Placeholders.h"

namespace Wispmarsh {

void RegisterPlaceholderTypes() {
    Engine::TypeRegistry::RegisterComponent<MainMenuController>("MainMenuController");
}

}  // namespace Wispmarsh
