/*
 * Runs the selector screen from showing to leaving. Showing it subscribes to two events, wires the
 * type buttons once and copies the saved spider into _selectedSpider, which then tracks the type
 * being looked at and may differ from the record. Button presses and finished unlocks both end in
 * SelectSpider, which changes the record only for an open type, and UpdateUI redraws everything
 * from _selectedSpider and the record's bits. The unlock buttons set a bit at once and leave the
 * announcement to a coroutine, whose event comes back through SpiderUnlocked while the screen is
 * subscribed.
 */
#include "screens/SpiderSelectorController.h"

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Input.h"
#include "gameplay/SpiderService.h"
#include "player/PlayerDataService.h"
#include "screens/AccessoriesService.h"
#include "screens/ScreenActions.h"
#include "screens/ScreenLookup.h"
#include "shell/Format.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/MainMenuSpiderModel.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/roles/Sounds.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

namespace {

using SpiderType = SpiderSelectorController::SpiderType;

// Subscribe and Unsubscribe both build their delegate through this helper, so the two calls name
// the same method, object and label.
GameEventDelegate EntryFinished(SpiderSelectorController* s) {
    return GameEventDelegate::Of<&SpiderSelectorController::OnEntryFinished>(s, "SpiderSelectorController");
}
GameEventDelegate Unlocked(SpiderSelectorController* s) {
    return GameEventDelegate::Of<&SpiderSelectorController::SpiderUnlocked>(s, "SpiderSelectorController");
}

// The type's name fills the {0} of the key before translation: "#{0}SpiderQuestText" with Friendly
// looks up "#FriendlySpiderQuestText".
std::string TypeText(const char* format, SpiderType type) {
    return Services::Get<Translation>().Translate(Format(format, {SpiderService::TypeName(type)}));
}

// A null node or one without an animator is skipped, so callers can pass a lookup result
// unchecked.
void Fire(Engine::Node* node, const char* trigger) {
    if (auto* animator = node ? node->GetComponent<Engine::Animator>() : nullptr)
        animator->SetTrigger(trigger);
}

void Paint(Engine::Node* node, glm::vec4 color) {
    if (auto* image = node ? node->GetComponent<Engine::Image>() : nullptr) image->color = color;
}

// The first child of the menu model: the pivot whose animator turns the spider.
Engine::Node* MenuModelPivot() {
    Wispmarsh::MainMenuSpiderModel* model = SpiderService::MainMenuSpiderModel();
    return model ? model->GetNode().Child(0) : nullptr;
}

}  // namespace

// Each type other than Vanilla is tested as a bit mask against Spiders, so its enumeration value
// must stay a distinct bit. Vanilla is open even when the set is 0.
bool SpiderSelectorController::IsOpen(SpiderType type) {
    return type == SpiderType::Vanilla ||
           (PlayerDataService::Data().Spiders & static_cast<int32_t>(type)) != 0;
}

void SpiderSelectorController::Awake() {
    // Its own node's, even in a copy of a screen that was already awake.
    uiAnimationUtil = nullptr;
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        uiAnimationUtil = util->GetHandle<UIAnimationUtil>();
}

void SpiderSelectorController::OnShown() {
    // The flag pairs each subscription with one removal in OnHidden; a repeated show without a
    // hide must not subscribe twice, or each event would be handled twice.
    if (!_subscribed) {
        GameEvent::Subscribe(GameEventType::SpiderUnlocked, Unlocked(this));
        if (UIAnimationUtil* util = uiAnimationUtil.Get())
            util->uiAnimationUtilOnAnimationFinished.Subscribe(EntryFinished(this));
        _subscribed = true;
    }
    // Escape is ignored until the entry animation reports its end again, on every showing.
    uiAnimationFinished = false;
    if (!_initialized) WireTypeButtons();
    // Starting from the record drops a locked type that was only being looked at when the screen
    // was last left.
    _selectedSpider = PlayerDataService::Data().SelectedSpider;
    UpdateUI();
}

void SpiderSelectorController::OnHidden() {
    // Hiding stops a pending announcement; the unlock itself stays in the record.
    _announcing = false;
    if (!_subscribed) return;
    GameEvent::Unsubscribe(GameEventType::SpiderUnlocked, Unlocked(this));
    if (UIAnimationUtil* util = uiAnimationUtil.Get())
        util->uiAnimationUtilOnAnimationFinished.Unsubscribe(EntryFinished(this));
    _subscribed = false;
}

void SpiderSelectorController::Update() {
    // Clearing the flag before leaving makes a key held over several frames trigger a single exit.
    if (!uiAnimationFinished || !Engine::Input::GetKey(Engine::Key::Escape)) return;
    uiAnimationFinished = false;
    OnMainMenuClick();
}

// The position in kTypes is also the slot in _typeNodes, so both arrays must keep the same order
// and length. A value not listed in kTypes gives null.
Engine::Node* SpiderSelectorController::TypeNode(SpiderType type) {
    for (std::size_t i = 0; i < kTypes.size(); ++i)
        if (kTypes[i] == type) return CachedNode(_typeNodes[i], &GetNode(), SpiderService::TypeName(type));
    return nullptr;
}

// Runs once per controller, because AddListener adds to what is there and a second pass would make
// each press count twice. A type without a node or button is passed over and not tried again
// later. The lambda copies type, so each button keeps its own.
void SpiderSelectorController::WireTypeButtons() {
    for (SpiderType type : kTypes) {
        Engine::Node* node = TypeNode(type);
        auto* button = node ? Engine::FindComponent<Engine::Button>(*node) : nullptr;
        if (!button) continue;
        button->onClick.AddListener([this, type] { OnSpiderButtonPressed(type); });
    }
    _initialized = true;
}

void SpiderSelectorController::UpdateUI() {
    for (SpiderType type : kTypes) {
        Engine::Node* node = TypeNode(type);
        if (!node) continue;
        // Showing the screen reaches this without SelectSpider, so the chosen entry gets its "In"
        // trigger here.
        if (type == _selectedSpider) Fire(node, "In");
        const bool open = IsOpen(type);
        Paint(node->FindChild("ImageContainer"), open ? kOpenColor : kLockedContainerColor);
        Paint(node->FindChild("PropImage"), open ? kOpenColor : kLockedPropColor);
        SetShown(node->FindChild("Locked"), !open);
    }
    Engine::Node* content = CachedNode(_content, &GetNode(), "Content");
    if (Engine::Text* name = CachedComponent(_spiderName, content, "SpiderName"))
        name->SetText(TypeText("#{0}Spider", _selectedSpider));
    if (Engine::Text* quest = CachedComponent(_questNode, content, "TD_Quest")) {
        // Vanilla is open from the start and has no quest to show.
        quest->GetNode().SetShown(_selectedSpider != SpiderType::Vanilla);
        quest->SetText(TypeText("#{0}SpiderQuestText", _selectedSpider));
    }
    if (Engine::Text* description = CachedComponent(_descriptionNode, content, "TD_Description"))
        description->SetText(TypeText("#{0}SpiderText", _selectedSpider));
    const bool locked = !IsOpen(_selectedSpider);
    SetShown(CachedNode(_locked, content, "Locked"), locked);
    SetShown(CachedNode(_unlocked, content, "Unlocked"), !locked);
    // The social page unlocks Friendly alone, so its button appears only while that type is chosen
    // and still locked.
    SetShown(CachedNode(_facebookButton, &GetNode(), "ButtonFacebook"),
             locked && _selectedSpider == SpiderType::Friendly);
}

void SpiderSelectorController::OnSpiderButtonPressed(SpiderType type) {
    PlayClick("ClickAudio2");
    // The check for a repeated press sits here and not in SelectSpider, because an unlock may
    // select the type already being looked at, which must then go on to become the player's
    // spider.
    if (type != _selectedSpider) SelectSpider(type);
}

// For a locked type the whole first block is skipped: only the highlight, _selectedSpider and the
// panel change. For an open one the old model is sent off before SetSelectedSpider, while the
// lookup still finds it, and the pivot is looked up afresh afterwards. The worn accessory is then
// applied again from the record.
void SpiderSelectorController::SelectSpider(SpiderType type) {
    if (IsOpen(type)) {
        // The old model leaves; it removes itself when its exit ends.
        if (Wispmarsh::MainMenuSpiderModel* old = SpiderService::MainMenuSpiderModel())
            Fire(&old->GetNode(), "SpiderOut");
        SpiderService::SetSelectedSpider(type);
        auto& record = PlayerDataService::Data();
        record.SelectedSpider = type;
        PlayerDataService::SavePlayerData();
        Fire(MenuModelPivot(), "SpiderRotateIn");
        AccessoriesService::SetAccessoryItem(record.SelectedAccessory);
        Services::Get<Sounds>().PlaySound("Swoosh");
    }
    // Must run before _selectedSpider is overwritten, since it names the entry that loses the
    // highlight.
    Fire(TypeNode(_selectedSpider), "Out");
    Fire(TypeNode(type), "In");
    _selectedSpider = type;
    UpdateUI();
}

// Reached from the content's button and from Escape in Update.
void SpiderSelectorController::OnMainMenuClick() {
    PlayClick();
    SetUIAnimation(GetNode(), 6);
    SetCameraAnimation(0);
    SceneService::CallMainMenuFromAccessories();
    Fire(MenuModelPivot(), "SpiderRotateOut");
}

void SpiderSelectorController::OnFacebookPressed() {
    Unlock(SpiderType::Friendly, facebookUrl);
}

void SpiderSelectorController::OnOstrellePressed() {
    Unlock(SpiderType::Zombie, otherGameUrl);
}

// The bit is set whether or not the address opens; a failure is only logged. Setting it again
// changes nothing. If both unlock buttons are pressed within the delay, both bits are set, but
// unlockedSpider holds the later type and the single announcement selects that one.
void SpiderSelectorController::Unlock(SpiderType type, const std::string& url) {
    if (url.empty() || !Engine::Platform::OpenUrl(url))
        Engine::Log::Warning("SpiderSelectorController: cannot open \"" + url + "\"");
    PlayerDataService::Data().Spiders |= static_cast<int32_t>(type);
    GameService::GameDataModel()->unlockedSpider = type;
    // A second press while the first is pending announces nothing more.
    if (_announcing) return;
    _announcing = true;
    StartCoroutine(AnnounceUnlock());
}

Engine::Task SpiderSelectorController::AnnounceUnlock() {
    co_await Engine::WaitSeconds(kAnnouncementDelay);
    // Cleared before the event is raised, so an unlock pressed from then on starts its own
    // announcement.
    _announcing = false;
    GameEvent::RaiseByType(GameEventType::SpiderUnlocked);
    UpdateUI();
}

// The handler receives no type, so it reads the one Unlock left in the game data model. Its bit is
// already set by then, which lets SelectSpider treat it as open and save the record.
void SpiderSelectorController::SpiderUnlocked() {
    SelectSpider(GameService::GameDataModel()->unlockedSpider);
}

// Content binds to these strings, so renaming one breaks the screens that use it. The type buttons
// are missing here because WireTypeButtons connects them in code.
void SpiderSelectorController::Describe(Engine::TypeBuilder<SpiderSelectorController>& t) {
    t.Field("facebookUrl", &SpiderSelectorController::facebookUrl)
        .Field("otherGameUrl", &SpiderSelectorController::otherGameUrl)
        .Operation("OnMainMenuClick", &SpiderSelectorController::OnMainMenuClick)
        .Operation("OnFacebookPressed", &SpiderSelectorController::OnFacebookPressed)
        .Operation("OnOstrellePressed", &SpiderSelectorController::OnOstrellePressed);
}

}  // namespace Wispmarsh
