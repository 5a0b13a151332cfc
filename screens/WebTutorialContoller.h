// WebTutorialContoller: the popup "WebTutorial_UI" the run controller shows at the end of some
// early runs (which of its "Message1".."Message3" is chosen there). Its buttons open the tutorial
// video page, open the accessories screen, or close it. Closing it normally (the video button and
// the close button) gives the onClosed notice, on which the run goes on to the end screen; leaving
// to the accessories gives none, so that run goes without its end screen.
#pragma once

#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"
#include "shell/Notice.h"

namespace Wispmarsh {

class WebTutorialContoller : public Engine::Behaviour<WebTutorialContoller> {
public:
    std::string webTutorialUrl;
    // The menu camera's animator; the shell's camera when the content leaves it empty.
    Engine::Handle<Engine::Animator> mainMenuCameraAnimator;

    // The run controller's subscription point (shared with it, so the run needs no screens).
    static Notice& onClosed();

    void OnWebTutorialButtonClicked();
    void OnAccessoryMenuClicked();
    void OnClosed();

    static void Describe(Engine::TypeBuilder<WebTutorialContoller>& t);
};

}  // namespace Wispmarsh
