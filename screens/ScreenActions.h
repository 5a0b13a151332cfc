// ScreenActions: what the screens' buttons do around the shell's navigation - the click sounds,
// the screen's own "UIAnimation", the menu camera's "MenuAnimation" and the run controller.
//
//   PlayClick();                          // "ClickAudio1"
//   SetUIAnimation(GetNode(), 2);         // leave towards a deeper screen
//   SetCameraAnimation(3);                // the camera moves to the upgrade menu
//   if (InGameController* run = RunController()) run->EndGame();
#pragma once

#include <string>

#include "engine/core/Node.h"

namespace Wispmarsh {

class InGameController;

void PlayClick(const std::string& sound = "ClickAudio1");
// Sets "UIAnimation" on the screen's own animator (a warning if it has none).
void SetUIAnimation(Engine::Node& screen, int value);
// Sets "MenuAnimation" on the menu camera's animator, when there is one.
void SetCameraAnimation(int value);
// The run controller of the game tree, or nullptr (with the lookup's warning).
InGameController* RunController();

}  // namespace Wispmarsh
