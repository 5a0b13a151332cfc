// SettingsController: the settings screen "Settings_UI" - the current language, the player's
// location and player id, the language and location choosers (the shared popup of
// SelectorPopupController), the sound and music switches, and the privacy policy and terms pages.
//
// A location chosen here is saved and sent to the server at once (the server keeps it even while
// disconnected: the record carries it with the next planned disconnect); a language chosen here
// re-translates the whole game interface. The switches are not stored.
//
// Elements: the texts "LanguageText", "LocationText" and "PlayerID" below the screen; the four
// switch buttons are fields (one of each pair shows). Buttons call OpenLanguageSelector,
// OpenLocationSelector, OnSoundMute, OnSoundUnMute, OnMusicMute, OnMusicUnMute,
// OnPrivacyPolicyPressed, OnTermsPressed and OnMainMenuClick.
#pragma once

#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"

namespace Wispmarsh {

class UIAnimationUtil;
class LanguageSelectorItemController;
class LocationSelectorItemController;

class SettingsController : public Engine::Behaviour<SettingsController> {
public:
    Engine::Handle<Engine::Animator> mainMenuCameraAnimator;  // empty: the shell's menu camera
    Engine::Handle<Engine::Node> soundMuteButton;
    Engine::Handle<Engine::Node> soundUnMuteButton;
    Engine::Handle<Engine::Node> musicMuteButton;
    Engine::Handle<Engine::Node> musicUnMuteButton;
    std::string ppURL;
    std::string termsURL;
    bool uiAnimationFinished = false;

    void UpdateUI();
    void OpenLanguageSelector();
    void OpenLocationSelector();
    void OnLanguageSelected(LanguageSelectorItemController& item);
    void OnLocationSelected(LocationSelectorItemController& item);
    void OnSoundMute();
    void OnSoundUnMute();
    void OnMusicMute();
    void OnMusicUnMute();
    void OnPrivacyPolicyPressed();
    void OnTermsPressed();
    void OnMainMenuClick();
    void OnEntryFinished() { uiAnimationFinished = true; }

    void Awake() override;
    void OnShown() override;
    void OnHidden() override;
    void Update() override;
    static void Describe(Engine::TypeBuilder<SettingsController>& t);

private:
    void SetText(Engine::Handle<Engine::Text>& cache, const char* name, const std::string& text);
    // The popup goes below the main menu's interface, or this screen without one.
    Engine::Node& PopupParent();
    void Subscribe(bool on);

    Engine::Handle<UIAnimationUtil> _uiAnimationUtil;
    Engine::Handle<Engine::Text> _languageText;
    Engine::Handle<Engine::Text> _locationText;
    Engine::Handle<Engine::Text> _playerId;
    bool _subscribed = false;
};

}  // namespace Wispmarsh
