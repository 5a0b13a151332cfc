/*
 * Turns the pause menu's buttons into a click sound followed by calls to the run controller, the
 * scene service, the player record and the audio service. The handlers that leave the run call
 * EndRun before they navigate, while continue navigates first and resumes afterwards. The four
 * switch handlers share ShowSwitches, which reads the audio state back after each toggle, so this
 * class keeps no copy that could go stale.
 */
#include "screens/InGameMenuController.h"

#include "audio/AudioService.h"
#include "gameplay/InGameController.h"
#include "player/PlayerDataService.h"
#include "screens/ScreenActions.h"
#include "screens/ScreenLookup.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

namespace {

// Without a run controller nothing is ended, and the caller's navigation still goes ahead.
void EndRun() {
    if (InGameController* run = RunController()) run->EndGame();
}

}  // namespace

void InGameMenuController::OnShown() {
    ShowSwitches();
}

// Each pair gets a flag and its negation: with sound on and music off, soundMuteButton and
// musicUnMuteButton are the two shown.
void InGameMenuController::ShowSwitches() {
    const bool sound = AudioService::GetSoundOnOffStatus();
    const bool music = AudioService::GetMusicOnOffStatus();
    SetShown(soundMuteButton.Get(), sound);
    SetShown(soundUnMuteButton.Get(), !sound);
    SetShown(musicMuteButton.Get(), music);
    SetShown(musicUnMuteButton.Get(), !music);
}

void InGameMenuController::OnContinueButtonPressed() {
    PlayClick();
    SceneService::CallInGame();
    if (InGameController* run = RunController()) run->ResumeGame();
}

void InGameMenuController::OnRestartButtonPressed() {
    PlayClick();
    EndRun();
    SceneService::CallInGameAndStart();
}

void InGameMenuController::OnMainMenuButtonPressed() {
    PlayClick();
    EndRun();
    SceneService::CallMainMenu(false);
    SetCameraAnimation(0);
}

void InGameMenuController::OnTutorialButtonPressed() {
    PlayClick("ClickAudio2");
    // Cleared before the new run is started, so the flag is already false when that run begins.
    // Nothing is saved here.
    PlayerDataService::Data().TutorialCompleted = false;
    EndRun();
    SceneService::CallInGameAndStart();
}

// The click comes before the switch, so switching sound off still clicks.
void InGameMenuController::OnSoundMute() {
    PlayClick("ClickAudio2");
    AudioService::OnSetSoundOnOff();
    ShowSwitches();
}

void InGameMenuController::OnSoundUnMute() {
    PlayClick("ClickAudio2");
    // The same call as in OnSoundMute, with no target state passed, so the button on show has to
    // match the audio state; ShowSwitches restores that match after each toggle.
    AudioService::OnSetSoundOnOff();
    ShowSwitches();
}

void InGameMenuController::OnMusicMute() {
    PlayClick("ClickAudio2");
    AudioService::OnSetMusicOnOff();
    ShowSwitches();
}

void InGameMenuController::OnMusicUnMute() {
    PlayClick("ClickAudio2");
    AudioService::OnSetMusicOnOff();
    ShowSwitches();
}

void InGameMenuController::Describe(Engine::TypeBuilder<InGameMenuController>& t) {
    t.Field("soundMuteButton", &InGameMenuController::soundMuteButton)
        .Field("soundUnMuteButton", &InGameMenuController::soundUnMuteButton)
        .Field("musicMuteButton", &InGameMenuController::musicMuteButton)
        .Field("musicUnMuteButton", &InGameMenuController::musicUnMuteButton)
        .Operation("OnContinueButtonPressed", &InGameMenuController::OnContinueButtonPressed)
        .Operation("OnRestartButtonPressed", &InGameMenuController::OnRestartButtonPressed)
        .Operation("OnMainMenuButtonPressed", &InGameMenuController::OnMainMenuButtonPressed)
        .Operation("OnTutorialButtonPressed", &InGameMenuController::OnTutorialButtonPressed)
        .Operation("OnSoundMute", &InGameMenuController::OnSoundMute)
        .Operation("OnSoundUnMute", &InGameMenuController::OnSoundUnMute)
        .Operation("OnMusicMute", &InGameMenuController::OnMusicMute)
        .Operation("OnMusicUnMute", &InGameMenuController::OnMusicUnMute);
}

}  // namespace Wispmarsh
