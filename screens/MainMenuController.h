// MainMenuController: the hub on "MainMenu_UI". Its buttons start a run (the first time after the
// intro), open the upgrade menu, the leaderboards, the settings, the accessories and the spider
// selector, and link to the game's social pages; markers point at unspent upgrade points, new
// accessories and the unvisited spider selector. The back key quits, once the entry clip is done.
//
// Buttons bind to the operations by name (content):
//   "onClick": {"target": "/", "operation": "OnPlayClick"}
// The intro: every child of introAnimation gets "MenuAnimation" 1 (and plays its sound), the menu
// leaves with "UIAnimation" 1 and the camera plays its intro, whose clip ends with the camera's
// OnFinishIntro -> FinishIntro, which starts the run. The record's IntroPlayed is saved at once,
// so a second press during the intro starts the run straight away.
#pragma once

#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class UIAnimationUtil;

class MainMenuController : public Engine::Behaviour<MainMenuController> {
public:
    Engine::Handle<UIAnimationUtil> uiAnimationUtil;  // the one on the screen node, taken on creation
    bool uiAnimationFinished = false;
    Engine::Handle<Engine::Node> introAnimation;  // parent of the intro's animated parts; may be empty
    std::string facebookUrl;
    std::string twitterUrl;
    Engine::Handle<Engine::Animator> upgradeNowSignal;    // bool "Animate"
    Engine::Handle<Engine::Animator> newAccessorySignal;  // bool "Animate"

    void OnPlayClick();
    void OnWatchTutorial();
    void OnLeaderBoardClick();
    void OnUpgradeClick();
    void OnSettingsClick();
    void OnSpiderAccessoriesClick();
    void OnSpiderSelectorClick();
    void OnFacebookLinkClicked();
    void OnTwitterLinkClicked();
    void StartGame();
    void FinishIntro();
    void OnEntryFinished() { uiAnimationFinished = true; }

    void Awake() override;
    // The first frame: the spiders put on the worn accessory.
    void Start() override;
    void OnShown() override;
    void OnHidden() override;
    void Update() override;

    static void Describe(Engine::TypeBuilder<MainMenuController>& t);

private:
    void SetMarkers();

    Engine::Handle<Engine::Node> _attention;
    bool _subscribed = false;
    bool _markersPending = false;
};

}  // namespace Wispmarsh
