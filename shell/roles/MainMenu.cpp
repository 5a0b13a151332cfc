/*
 * Gives the shell a working intro end without a menu screen: the call is logged and nothing else
 * changes.
 */
#include "shell/roles/MainMenu.h"

#include "engine/core/Log.h"

namespace Wispmarsh {

void MainMenu::FinishIntro() {
    Engine::Log::Info("FinishIntro: no main menu installed");
}

}  // namespace Wispmarsh
