/*
 * Passes each screen event and control press straight on to the run controller, which is looked up
 * again on every call, so no pointer to it is kept between calls.
 */
#include "gameplay/InGameScreenUtil.h"

#include "gameplay/InGameController.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

namespace {
InGameController* Controller() {
    // The cast gives null when there is no controller or it has another type; the callers then do
    // nothing.
    return dynamic_cast<InGameController*>(SceneService::InGameController());
}
}  // namespace

void InGameScreenUtil::OnShown() {
    if (InGameController* controller = Controller()) controller->OnInGameScreenShown();
}

void InGameScreenUtil::OnHidden() {
    if (InGameController* controller = Controller()) controller->OnInGameScreenHidden();
}

void InGameScreenUtil::OnClick() {
    if (InGameController* controller = Controller()) controller->OnClick();
}

void InGameScreenUtil::OnIngameMenuButtonPressed() {
    if (InGameController* controller = Controller()) controller->OnIngameMenuButtonPressed();
}

void InGameScreenUtil::CloseTutorialVideo() {
    if (InGameController* controller = Controller()) controller->CloseTutorialVideo();
}

}  // namespace Wispmarsh
