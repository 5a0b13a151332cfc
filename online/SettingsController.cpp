/*
 * Drives the settings screen: sound and music switches, language and location choosers, links and
 * the way back to the main menu. OnShown subscribes to the selection events and brings buttons and
 * labels up to date; OnHidden unsubscribes. A chooser is filled here, but its result comes back
 * through OnLanguageSelected or OnLocationSelected, which apply the choice, close the popup and
 * refresh the labels. Button presses arrive through the operations named in Describe.
 */
#include "online/SettingsController.h"

#include "audio/AudioService.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Input.h"
#include "localisation/LanguageSelectorItemController.h"
#include "localisation/TranslationService.h"
#include "online/CachedLabel.h"
#include "online/LocationSelectorItemController.h"
#include "online/PlayerServerService.h"
#include "online/SelectorPopupController.h"
#include "player/HexaConverter.h"
#include "player/PlayerDataService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

namespace {

// Subscribe and Unsubscribe both get their delegate from these helpers, so the two sides name the
// same screen, method and label.
LanguageSelectedDelegate LanguageHandler(SettingsController* screen) {
    return LanguageSelectedDelegate::Of<&SettingsController::OnLanguageSelected>(screen,
                                                                                 "SettingsController");
}
LocationSelectedDelegate LocationHandler(SettingsController* screen) {
    return LocationSelectedDelegate::Of<&SettingsController::OnLocationSelected>(screen,
                                                                                 "SettingsController");
}
GameEventDelegate EntryFinishedHandler(SettingsController* screen) {
    return GameEventDelegate::Of<&SettingsController::OnEntryFinished>(screen, "SettingsController");
}

// A button that was not assigned, or is already gone, is skipped.
void Show(const Engine::Handle<Engine::Node>& node, bool shown) {
    if (Engine::Node* n = node.Get()) n->SetShown(shown);
}

void PlaySound(const std::string& name) {
    Services::Get<Sounds>().PlaySound(name);
}

}  // namespace

// The animation helper is optional; without it the handle stays empty and Subscribe leaves out
// that event.
void SettingsController::Awake() {
    _uiAnimationUtil = nullptr;
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        _uiAnimationUtil = util->GetHandle<UIAnimationUtil>();
}

// The flag makes repeated calls harmless: a second OnShown adds no second set of handlers, which
// would apply one choice twice. The selection events belong to the item classes, not to this
// screen, so handlers left in place would still be called while it is hidden.
void SettingsController::Subscribe(bool on) {
    if (on == _subscribed) return;
    _subscribed = on;
    UIAnimationUtil* util = _uiAnimationUtil.Get();
    if (on) {
        LanguageSelectorItemController::OnLanguageSelected.Subscribe(LanguageHandler(this));
        LocationSelectorItemController::OnLocationSelected.Subscribe(LocationHandler(this));
        if (util) util->uiAnimationUtilOnAnimationFinished.Subscribe(EntryFinishedHandler(this));
    } else {
        LanguageSelectorItemController::OnLanguageSelected.Unsubscribe(LanguageHandler(this));
        LocationSelectorItemController::OnLocationSelected.Unsubscribe(LocationHandler(this));
        if (util) util->uiAnimationUtilOnAnimationFinished.Unsubscribe(EntryFinishedHandler(this));
    }
}

void SettingsController::OnShown() {
    Subscribe(true);
    // Escape is ignored until this is set again, so the screen cannot be left by key while it is
    // still coming in.
    uiAnimationFinished = false;
    const bool sound = AudioService::GetSoundOnOffStatus();
    // The visible button offers the opposite of the current state: with sound on, the mute button
    // shows and the unmute button is hidden.
    Show(soundMuteButton, sound);
    Show(soundUnMuteButton, !sound);
    const bool music = AudioService::GetMusicOnOffStatus();
    Show(musicMuteButton, music);
    Show(musicUnMuteButton, !music);
    UpdateUI();
}

void SettingsController::OnHidden() {
    Subscribe(false);
}

void SettingsController::Update() {
    if (!uiAnimationFinished || !Engine::Input::GetKey(Engine::Key::Escape)) return;
    // Cleared before leaving, so an Escape key still held on the next frame does not trigger the
    // exit a second time.
    uiAnimationFinished = false;
    OnMainMenuClick();
}

void SettingsController::SetText(Engine::Handle<Engine::Text>& cache, const char* name,
                                 const std::string& text) {
    SetCachedText(GetNode(), cache, name, text);
}

// Fills the three labels from the current language and player record. It only reads, so it can be
// called after any change.
void SettingsController::UpdateUI() {
    // Stays empty when no listed language has the current code, which leaves the label blank.
    std::string language;
    for (const TranslationObject& entry : TranslationService::Languages())
        if (entry.key == TranslationService::LanguageCode()) language = entry.text;
    SetText(_languageText, "LanguageText", language);

    const auto& record = PlayerDataService::Data();
    // A guess is only shown: the record keeps no location until the player chooses one.
    const std::string code =
        record.CountryCode.empty() ? TranslationService::DetermineLocation() : record.CountryCode;
    const auto country = TranslationService::GetCountryTranslation(code);
    // A country without a translation is shown by its bare code.
    SetText(_locationText, "LocationText", country ? country->text : code);
    SetText(_playerId, "PlayerID", HexaConverter::ToHexa(record.Id));
}

// Popups go below the main menu's UI when there is one, otherwise below this screen.
Engine::Node& SettingsController::PopupParent() {
    if (Engine::Node* menu = SceneService::MainMenuUIParent()) return *menu;
    return GetNode();
}

// Open closes a popup that is already up, so pressing the button again starts a fresh list.
// Entries need no positions here, as the popup stacks them itself each frame.
void SettingsController::OpenLanguageSelector() {
    SelectorPopupController* popup = SelectorPopupController::Open(PopupParent());
    if (!popup) return;
    for (const TranslationObject& language : TranslationService::Languages())
        LanguageSelectorItemController::Create(*popup->ListPanel(), language);
}

// Works like OpenLanguageSelector, but over the countries; the entry's key later becomes the
// record's CountryCode.
void SettingsController::OpenLocationSelector() {
    SelectorPopupController* popup = SelectorPopupController::Open(PopupParent());
    if (!popup) return;
    for (const TranslationObject& country : TranslationService::CountryTranslations())
        LocationSelectorItemController::Create(*popup->ListPanel(), country);
}

// The language is set before anything is translated, or the tree would be translated into the old
// one. The item is an entry of the popup, so its code is read before Close destroys that popup.
void SettingsController::OnLanguageSelected(LanguageSelectorItemController& item) {
    TranslationService::SetLanguage(item.Code());
    // Every screen, shown or not, so none keeps the old language.
    if (Engine::Node* game = SceneService::Game())
        TranslationService::TranslateObjectAndChildren(*game);
    else
        TranslationService::TranslateObjectAndChildren(GetNode());
    SelectorPopupController::Close();
    // Comes after the translation, so the language and country names are looked up again under the
    // new language.
    UpdateUI();
}

// The record is changed first because neither the save nor the send takes the code as an argument.
// From here on CountryCode is filled, so UpdateUI shows the choice instead of a guess.
void SettingsController::OnLocationSelected(LocationSelectorItemController& item) {
    PlayerDataService::Data().CountryCode = item.Key();
    PlayerDataService::SavePlayerData();
    PlayerServerService::SendChangePlayerLocation();
    SelectorPopupController::Close();
    UpdateUI();
}

// OnSoundMute and OnSoundUnMute make the same argument-free call to the audio service and differ
// only in the buttons they set. The visible button therefore has to match the real state, which
// OnShown reads from the service.
void SettingsController::OnSoundMute() {
    Show(soundMuteButton, false);
    Show(soundUnMuteButton, true);
    AudioService::OnSetSoundOnOff();
    PlaySound("ClickAudio2");
}

void SettingsController::OnSoundUnMute() {
    Show(soundMuteButton, true);
    Show(soundUnMuteButton, false);
    AudioService::OnSetSoundOnOff();
    // Requested after the switch, so the click is played under the new setting.
    PlaySound("ClickAudio2");
}

// The music pair follows the sound pair with its own buttons and its own switch; the click still
// goes through PlaySound.
void SettingsController::OnMusicMute() {
    Show(musicMuteButton, false);
    Show(musicUnMuteButton, true);
    AudioService::OnSetMusicOnOff();
    PlaySound("ClickAudio2");
}

void SettingsController::OnMusicUnMute() {
    Show(musicMuteButton, true);
    Show(musicUnMuteButton, false);
    AudioService::OnSetMusicOnOff();
    PlaySound("ClickAudio2");
}

// The address is a described field, so it can be set from data without touching this code.
void SettingsController::OnPrivacyPolicyPressed() {
    Engine::Platform::OpenUrl(ppURL);
}

void SettingsController::OnTermsPressed() {
    Engine::Platform::OpenUrl(termsURL);
}

// Reached from the menu button and from Escape in Update. Both animators are optional; the change
// to the main menu happens without them too.
void SettingsController::OnMainMenuClick() {
    PlaySound("ClickAudio1");
    if (auto* animator = GetNode().GetComponent<Engine::Animator>()) animator->SetInteger("UIAnimation", 1);
    // A camera animator assigned to this screen takes precedence over the one SceneService knows.
    Engine::Animator* camera =
        mainMenuCameraAnimator ? mainMenuCameraAnimator.Get() : SceneService::MainMenuCameraAnimator();
    if (camera) camera->SetInteger("MenuAnimation", 0);
    SceneService::CallMainMenu(false);
}

// Fields and operations are registered under these strings, so renaming a member is harmless as
// long as its string stays the same, while changing a string breaks data that refers to it.
void SettingsController::Describe(Engine::TypeBuilder<SettingsController>& t) {
    t.Field("mainMenuCameraAnimator", &SettingsController::mainMenuCameraAnimator)
        .Field("soundMuteButton", &SettingsController::soundMuteButton)
        .Field("soundUnMuteButton", &SettingsController::soundUnMuteButton)
        .Field("musicMuteButton", &SettingsController::musicMuteButton)
        .Field("musicUnMuteButton", &SettingsController::musicUnMuteButton)
        .Field("ppURL", &SettingsController::ppURL)
        .Field("termsURL", &SettingsController::termsURL)
        .Operation("OpenLanguageSelector", &SettingsController::OpenLanguageSelector)
        .Operation("OpenLocationSelector", &SettingsController::OpenLocationSelector)
        .Operation("OnSoundMute", &SettingsController::OnSoundMute)
        .Operation("OnSoundUnMute", &SettingsController::OnSoundUnMute)
        .Operation("OnMusicMute", &SettingsController::OnMusicMute)
        .Operation("OnMusicUnMute", &SettingsController::OnMusicUnMute)
        .Operation("OnPrivacyPolicyPressed", &SettingsController::OnPrivacyPolicyPressed)
        .Operation("OnTermsPressed", &SettingsController::OnTermsPressed)
        .Operation("OnMainMenuClick", &SettingsController::OnMainMenuClick);
}

}  // namespace Wispmarsh
