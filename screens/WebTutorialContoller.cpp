/*
 * Handles the popup's buttons. The video button ends in OnClosed, so hiding and giving the notice
 * are written once for both ways of closing, while the accessories button hides the popup itself
 * and bypasses that path.
 */
#include "screens/WebTutorialContoller.h"

#include "engine/platform/Platform.h"
#include "gameplay/WebTutorialClosed.h"
#include "player/PlayerDataService.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

Notice& WebTutorialContoller::onClosed() {
    return WebTutorialClosed::Notice();
}

void WebTutorialContoller::OnWebTutorialButtonClicked() {
    // Saved with the record's next save.
    PlayerDataService::Data().VideoWatched = true;
    Engine::Platform::OpenUrl(webTutorialUrl);
    OnClosed();
}

void WebTutorialContoller::OnClosed() {
    // Hidden before the notice, so subscribers run with the popup already gone.
    GetNode().SetShown(false);
    onClosed().Invoke();
}

void WebTutorialContoller::OnAccessoryMenuClicked() {
    GetNode().SetShown(false);
    SceneService::CallSpiderAccessories();
    Engine::Animator* camera = mainMenuCameraAnimator.Get();
    if (!camera) camera = SceneService::MainMenuCameraAnimator();
    // With neither camera at hand the accessories are still called; just the animation is skipped.
    if (camera) camera->SetInteger("MenuAnimation", 11);
}

void WebTutorialContoller::Describe(Engine::TypeBuilder<WebTutorialContoller>& t) {
    t.Field("webTutorialUrl", &WebTutorialContoller::webTutorialUrl)
        .Field("mainMenuCameraAnimator", &WebTutorialContoller::mainMenuCameraAnimator)
        .Operation("OnWebTutorialButtonClicked", &WebTutorialContoller::OnWebTutorialButtonClicked)
        .Operation("OnAccessoryMenuClicked", &WebTutorialContoller::OnAccessoryMenuClicked)
        .Operation("OnClosed", &WebTutorialContoller::OnClosed);
}

}  // namespace Wispmarsh
