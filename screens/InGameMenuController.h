// InGameMenuController: the pause menu of a run ("InGameMenu_UI"). Continue resumes the paused run;
// restart, main menu and tutorial end it first (the run controller's EndGame) and then navigate;
// the sound and music switches each have a pair of buttons of which exactly one is shown.
//
// Buttons bind to the operations by name ("onClick": {"target": "/", "operation":
// "OnContinueButtonPressed"}).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class InGameMenuController : public Engine::Behaviour<InGameMenuController> {
public:
    // Shown while the switch is on (pressing it switches off) ...
    Engine::Handle<Engine::Node> soundMuteButton;
    Engine::Handle<Engine::Node> musicMuteButton;
    // ... and while it is off.
    Engine::Handle<Engine::Node> soundUnMuteButton;
    Engine::Handle<Engine::Node> musicUnMuteButton;

    void OnContinueButtonPressed();
    void OnRestartButtonPressed();
    void OnMainMenuButtonPressed();
    void OnTutorialButtonPressed();
    void OnSoundMute();
    void OnSoundUnMute();
    void OnMusicMute();
    void OnMusicUnMute();

    void OnShown() override;

    static void Describe(Engine::TypeBuilder<InGameMenuController>& t);

private:
    void ShowSwitches();
};

}  // namespace Wispmarsh
