/*
 * Small helpers shared by the screens' button handlers, which look up their target on each call
 * and tolerate a missing animator or run controller.
 */
#include "screens/ScreenActions.h"

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "gameplay/InGameController.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

void PlayClick(const std::string& sound) {
    Services::Get<Sounds>().PlaySound(sound);
}

void SetUIAnimation(Engine::Node& screen, int value) {
    if (auto* animator = screen.GetComponent<Engine::Animator>()) {
        animator->SetInteger("UIAnimation", value);
        return;
    }
    Engine::Log::Warning("The component was not found in Hierarchy! Animator (on " + screen.Name() + ")");
}

void SetCameraAnimation(int value) {
    if (Engine::Animator* camera = SceneService::MainMenuCameraAnimator())
        camera->SetInteger("MenuAnimation", value);
}

// A controller of another type becomes nullptr here just as a missing one does, so callers test
// the result before use.
InGameController* RunController() {
    return dynamic_cast<InGameController*>(SceneService::InGameController());
}

}  // namespace Wispmarsh
