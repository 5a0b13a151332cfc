/*
 * Enters into the engine's type registry the types that the shell's content refers to by name.
 * RegisterShellTypes first runs the registration functions of the engine and of the shell's models
 * and placeholders, then adds the shell's own components one by one.
 */
#include "shell/ShellRegistration.h"

#include "engine/animation/Animator.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/UiTypes.h"
#include "shell/AsyncActionService.h"
#include "shell/GUIScalerUtil.h"
#include "shell/GameService.h"
#include "shell/MainMenuSpiderModel.h"
#include "shell/Models.h"
#include "shell/SceneService.h"
#include "shell/UIAnimationUtil.h"
#include "shell/placeholders/Placeholders.h"

namespace Wispmarsh {

void RegisterShellTypes() {
    // The shell's scenes use animators and widgets; register them even if the linker dropped the engine's own
    // start-up registration.
    Engine::RegisterAnimationTypes();
    Engine::RegisterUiTypes();
    RegisterModelTypes();
    RegisterPlaceholderTypes();
    // The string is the name content uses for the type, separate from the C++ class name. Renaming
    // a class is harmless to content, but changing its string leaves every scene that uses the old
    // name without a match.
    Engine::TypeRegistry::RegisterComponent<SceneService>("SceneService");
    Engine::TypeRegistry::RegisterComponent<GameService>("GameService");
    Engine::TypeRegistry::RegisterComponent<AsyncActionService>("AsyncActionService");
    Engine::TypeRegistry::RegisterComponent<LoadGameController>("LoadGameController");
    Engine::TypeRegistry::RegisterComponent<MainCameraAnimationUtil>("MainCameraAnimationUtil");
    Engine::TypeRegistry::RegisterComponent<UIAnimationUtil>("UIAnimationUtil");
    Engine::TypeRegistry::RegisterComponent<RateUsUtil>("RateUsUtil");
    Engine::TypeRegistry::RegisterComponent<GUIScalerUtil>("GUIScalerUtil");
    Engine::TypeRegistry::RegisterComponent<MainMenuSpiderModel>("MainMenuSpiderModel");
}

}  // namespace Wispmarsh
