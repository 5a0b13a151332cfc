// Anchors in the game tree for components that other modules fill in: the main menu. It exists now
// so that the shell's lookups find it in the content; each one moves to its own module, with the
// same type name, when that module is built (and is then removed from here and from
// RegisterPlaceholderTypes). Nothing else lives here.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

// The main menu screen on "MainMenu_UI".
class MainMenuController : public Engine::Behaviour<MainMenuController> {};

void RegisterPlaceholderTypes();

}  // namespace Wispmarsh
