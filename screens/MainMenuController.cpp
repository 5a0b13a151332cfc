/*
 * Runs the main menu: it starts the music, listens for the end of the entry animation while shown,
 * sets the markers on the first frame after a show and sends each button to its screen. Play takes
 * one of two paths, chosen by the player record: straight into a run, or through the intro, where
 * the run starts only when FinishIntro is called. Most navigation handlers follow one pattern of
 * click, own leaving animation, camera move and scene call.
 */
#include "screens/MainMenuController.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Input.h"
#include "player/PlayerDataService.h"
#include "screens/AccessoriesService.h"
#include "screens/ScreenActions.h"
#include "screens/ScreenLookup.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

namespace {

using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;

// Built afresh for Subscribe and for Unsubscribe from the same method, object and label, so that
// both calls name the same subscription.
GameEventDelegate EntryFinished(MainMenuController* menu) {
    return GameEventDelegate::Of<&MainMenuController::OnEntryFinished>(menu, "MainMenuController");
}

void SetSignal(Engine::Animator* signal, bool on) {
    if (signal) signal->SetBool("Animate", on);
}

}  // namespace

void MainMenuController::Awake() {
    // Its own node's, even in a copy of a screen that was already awake.
    uiAnimationUtil = nullptr;
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        uiAnimationUtil = util->GetHandle<UIAnimationUtil>();
    Services::Get<Sounds>().PlayGlobalMusic("MenuMusic");
    Services::Get<Sounds>().PlaySound("Audio_Ambient");
}

void MainMenuController::Start() {
    AccessoriesService::SetAccessoryItem(PlayerDataService::Data().SelectedAccessory);
}

void MainMenuController::OnShown() {
    // The flag prevents a second subscription if the screen is shown twice without a hide. It
    // stays false when there is no UIAnimationUtil, so the next show tries again.
    if (UIAnimationUtil* util = uiAnimationUtil.Get(); util && !_subscribed) {
        util->uiAnimationUtilOnAnimationFinished.Subscribe(EntryFinished(this));
        _subscribed = true;
    }
    // Reset on each show, so the back key has to wait for this show's entry animation and not an
    // earlier one.
    uiAnimationFinished = false;

    // The markers' animators start over when they are shown, which comes after this screen's own
    // show step; they are set on the first frame instead.
    _markersPending = true;
    SetShown(CachedNode(_attention, &GetNode(), "Attention"), !PlayerDataService::Data().SpiderMenuChecked);

    if (SceneService* shell = SceneService::Instance()) shell->CheckForStoreReview();
}

void MainMenuController::OnHidden() {
    if (UIAnimationUtil* util = uiAnimationUtil.Get(); util && _subscribed)
        util->uiAnimationUtilOnAnimationFinished.Unsubscribe(EntryFinished(this));
    _subscribed = false;
}

void MainMenuController::SetMarkers() {
    // Dropped first, so the markers are set once per show. With three points left the upgrade
    // signal goes to false and then true; with none it stays false.
    _markersPending = false;
    SetSignal(upgradeNowSignal.Get(), false);
    if (PlayerDataService::UpgradePointsLeft() > 0) SetSignal(upgradeNowSignal.Get(), true);
    const auto& accessories = PlayerDataService::Data().Accessories;
    SetSignal(newAccessorySignal.Get(),
              std::find(accessories.begin(), accessories.end(), AccessoryStatus::New) != accessories.end());
}

void MainMenuController::Update() {
    // Done before the early return below, because the markers must appear even while the entry
    // animation is still running.
    if (_markersPending) SetMarkers();
    if (!uiAnimationFinished || !Engine::Input::GetKey(Engine::Key::Escape)) return;
    // Cleared so that a key still down on the next frame does not request the quit again.
    uiAnimationFinished = false;
    if (SceneService* shell = SceneService::Instance()) shell->GetTransform().SetShown(false);
    Engine::Platform::Lifecycle().RequestQuit();
}

void MainMenuController::OnPlayClick() {
    PlayClick();
    auto& record = PlayerDataService::Data();
    // A record with the intro played goes straight to the run; otherwise this method only starts
    // the animations and leaves the run to FinishIntro.
    if (record.IntroPlayed) {
        SceneService::CallInGameAndStart();
        return;
    }
    if (Engine::Node* intro = introAnimation.Get()) {
        // Sound and animator are checked separately, so a part may have either one alone. Without
        // introAnimation the loop is skipped, yet the menu and camera still move and IntroPlayed
        // is still saved.
        for (const auto& part : intro->Children()) {
            if (part->GetComponent<Engine::AudioSource>()) Services::Get<Sounds>().PlayObjectSound(*part, "");
            if (auto* animator = part->GetComponent<Engine::Animator>())
                animator->SetInteger("MenuAnimation", 1);
        }
    }
    SetUIAnimation(GetNode(), 1);
    SetCameraAnimation(1);
    record.IntroPlayed = true;
    PlayerDataService::SavePlayerData();
}

// Stops the sounds on the same parts that OnPlayClick started them on, so they do not run on into
// the game.
void MainMenuController::FinishIntro() {
    if (Engine::Node* intro = introAnimation.Get()) {
        for (const auto& part : intro->Children())
            if (part->GetComponent<Engine::AudioSource>()) Services::Get<Sounds>().StopObjectSound(*part, "");
    }
    SceneService::CallInGameAndStart();
}

void MainMenuController::OnWatchTutorial() {
    // The next run is the guided tutorial again.
    PlayerDataService::Data().TutorialCompleted = false;
    // Comes after the flag is cleared, since OnPlayClick may start the run at once. On the intro
    // path its save also writes the cleared flag; on the direct path nothing here saves it.
    OnPlayClick();
}

void MainMenuController::OnLeaderBoardClick() {
    PlayClick();
    SetUIAnimation(GetNode(), 2);
    SetCameraAnimation(2);
    SceneService::CallLeaderBoard(true);
}

void MainMenuController::OnUpgradeClick() {
    PlayClick();
    SetUIAnimation(GetNode(), 2);
    SetCameraAnimation(3);
    SceneService::CallUpgradeMenu(true);
}

void MainMenuController::OnSettingsClick() {
    PlayClick();
    SetUIAnimation(GetNode(), 2);
    SetCameraAnimation(3);
    SceneService::CallSettings(true);
}

// This handler and OnSpiderSelectorClick leave with "UIAnimation" 5 where the other menus use 2;
// the camera value then tells the two destinations apart.
void MainMenuController::OnSpiderAccessoriesClick() {
    PlayClick();
    SetUIAnimation(GetNode(), 5);
    SetCameraAnimation(11);
    SceneService::CallSpiderAccessories();
}

void MainMenuController::OnSpiderSelectorClick() {
    PlayClick();
    SetUIAnimation(GetNode(), 5);
    SetCameraAnimation(12);
    SceneService::CallSpiderSelector();
}

void MainMenuController::OnFacebookLinkClicked() {
    Engine::Platform::OpenUrl(facebookUrl);
}

void MainMenuController::OnTwitterLinkClicked() {
    Engine::Platform::OpenUrl(twitterUrl);
}

// Starts a run without the click or the intro check, and leaves IntroPlayed as it is.
void MainMenuController::StartGame() {
    SceneService::CallInGameAndStart();
}

void MainMenuController::Describe(Engine::TypeBuilder<MainMenuController>& t) {
    t.Field("introAnimation", &MainMenuController::introAnimation)
        .Field("facebookUrl", &MainMenuController::facebookUrl)
        .Field("twitterUrl", &MainMenuController::twitterUrl)
        .Field("upgradeNowSignal", &MainMenuController::upgradeNowSignal)
        .Field("newAccessorySignal", &MainMenuController::newAccessorySignal)
        .Operation("OnPlayClick", &MainMenuController::OnPlayClick)
        .Operation("OnWatchTutorial", &MainMenuController::OnWatchTutorial)
        .Operation("OnLeaderBoardClick", &MainMenuController::OnLeaderBoardClick)
        .Operation("OnUpgradeClick", &MainMenuController::OnUpgradeClick)
        .Operation("OnSettingsClick", &MainMenuController::OnSettingsClick)
        .Operation("OnSpiderAccessoriesClick", &MainMenuController::OnSpiderAccessoriesClick)
        .Operation("OnSpiderSelectorClick", &MainMenuController::OnSpiderSelectorClick)
        .Operation("OnFacebookLinkClicked", &MainMenuController::OnFacebookLinkClicked)
        .Operation("OnTwitterLinkClicked", &MainMenuController::OnTwitterLinkClicked)
        .Operation("StartGame", &MainMenuController::StartGame)
        .Operation("FinishIntro", &MainMenuController::FinishIntro);
}

}  // namespace Wispmarsh
