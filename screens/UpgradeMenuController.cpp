/*
 * Draws the upgrade bars from the player record and turns button presses into changes of that
 * record. kElements serves both directions: UpdateUI walks it to read levels and colour the
 * points, and OnUpgradeButtonClick searches it by the pressed button's parent to pick the function
 * to call. No level is kept here; handlers change the record first and then redraw from it.
 * OnShown subscribes to the end of the entry animation, which makes Update listen for Escape, and
 * OnHidden undoes the subscription.
 */
#include "screens/UpgradeMenuController.h"

#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/ui/Input.h"
#include "player/PlayerDataService.h"
#include "player/roles/AccessoryCatalog.h"
#include "screens/ScreenActions.h"
#include "screens/ScreenLookup.h"
#include "shell/Format.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/UIService.h"

namespace Wispmarsh {

namespace {

using P = PlayerDataService;

struct Element {
    // Has to equal the node's name exactly: it is searched for below the screen and also compared
    // with the name of a button's parent.
    std::string_view name;
    int32_t (*level)();  // effective: stored plus the worn accessory's bonus
    std::size_t bonusIndex;
    void (*increase)();
    void (*decrease)();
};

constexpr Element kElements[] = {
    {"MaxEnergy", &P::GetMaximumEnergyLevel, 0, &P::IncreaseMaximumEnergyLevel,
     &P::DecreaseMaximumEnergyLevel},
    {"SwingPower", &P::GetSwingPowerLevel, 1, &P::IncreaseSwingPowerLevel, &P::DecreaseSwingPowerLevel},
    {"FlyEnergyBoost", &P::GetFlyEnergyBoostLevel, 2, &P::IncreaseFlyEnergyBoostLevel,
     &P::DecreaseFlyEnergyBoostLevel},
    {"RestorationRate", &P::GetRestorationRateLevel, 3, &P::IncreaseRestorationRate,
     &P::DecreaseRestorationRate},
    {"AutoTarget", &P::GetAutoTargetLevel, 4, &P::IncreaseAutoTargetLevel, &P::DecreaseAutoTargetLevel},
};
constexpr int kPointNodes = 20;

// The selected index may lie past the table or meet an empty slot; both count as a bonus of 0, so
// the bar is then drawn without bonus points.
int WornBonus(std::size_t attribute) {
    const auto table = Services::Get<AccessoryCatalog>().AccessoryTable();
    const std::size_t worn = P::Data().SelectedAccessory;
    return worn < table.size() && table[worn] ? table[worn]->AttributeBonus(attribute) : 0;
}

// Subscribe and Unsubscribe both take their delegate from here, so the two calls name the same
// method, object and label.
GameEventDelegate EntryFinished(UpgradeMenuController* menu) {
    return GameEventDelegate::Of<&UpgradeMenuController::OnEntryFinished>(menu, "UpgradeMenuController");
}

}  // namespace

void UpgradeMenuController::Awake() {
    // Its own node's, even in a copy of a screen that was already awake.
    uiAnimationUtil = nullptr;
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        uiAnimationUtil = util->GetHandle<UIAnimationUtil>();
}

void UpgradeMenuController::OnShown() {
    if (UIAnimationUtil* util = uiAnimationUtil.Get(); util && !_subscribed) {
        util->uiAnimationUtilOnAnimationFinished.Subscribe(EntryFinished(this));
        _subscribed = true;
    }
    // Cleared at each showing, so Escape waits for this showing's entry animation and not for an
    // earlier one.
    uiAnimationFinished = false;
    UpdateUI();
    if (SceneService* shell = SceneService::Instance()) shell->CheckForStoreReview();
}

void UpgradeMenuController::OnHidden() {
    if (UIAnimationUtil* util = uiAnimationUtil.Get(); util && _subscribed)
        util->uiAnimationUtilOnAnimationFinished.Unsubscribe(EntryFinished(this));
    // Reset even when the animation component is already gone, or a later OnShown would skip
    // subscribing.
    _subscribed = false;
}

void UpgradeMenuController::Update() {
    if (!uiAnimationFinished || !Engine::Input::GetKey(Engine::Key::Escape)) return;
    // Dropped before leaving, so that the next frames do not start the return, with its click and
    // save, a second time.
    uiAnimationFinished = false;
    OnMainMenuClick();
}

void UpgradeMenuController::UpdateUI() {
    for (const Element& e : kElements)
        UpdateUpgradeElementBar(std::string(e.name), e.level(), WornBonus(e.bonusIndex));
    Engine::Node* screen = &GetNode();
    if (Engine::Text* points = CachedComponent(_upgradePoints, screen, "UpgradePointsPointsText"))
        points->SetText(std::to_string(P::UpgradePointsLeft()));
    UIService::UpdateLevelArea(CachedComponent(_currentLevelText, screen, "TD_LevelCurrent"),
                               CachedComponent(_currentLevelXP, screen, "LevelCurrentXP"),
                               CachedComponent(_nextLevelText, screen, "TD_LevelNext"),
                               CachedComponent(_nextLevelXP, screen, "LevelNextXP"),
                               CachedComponent(_xpSlider, screen, "XP bar"),
                               CachedComponent(_currentXP, screen, "CurrentXP"));
}

void UpgradeMenuController::UpdateUpgradeElementBar(const std::string& anUpgradeElementName, int aLevel,
                                                    int aBonus) {
    Engine::Node* element = Engine::FindNode(GetNode(), anUpgradeElementName);
    if (!element) return;
    const int maximum = P::GetMaximumLevelOfUpgradeElement();
    for (int i = 1; i <= kPointNodes; ++i) {
        // Searched below the element and not the screen, because the elements use the same point
        // names.
        Engine::Node* point = Engine::FindNode(*element, Format("Point{0}", {i}));
        if (!point) continue;
        if (i <= maximum) {
            // aLevel already contains aBonus, so the bonus points are the topmost ones. With
            // aLevel 7, aBonus 2 and a maximum of 10, points 1 to 5 are active, 6 and 7 bonus, 8
            // to 10 inactive and 11 to 20 hidden; with aLevel 12, points 11 and 12 show as well.
            if (auto* image = point->GetComponent<Engine::Image>())
                image->color = i > aLevel ? colorInactive : i > aLevel - aBonus ? colorBonus : colorActive;
        }
        // Points past the maximum keep the colour the scene gives them.
        point->SetShown(i <= maximum || i <= aLevel);
    }
}

void UpgradeMenuController::OnUpgradeButtonClick(Engine::Node& sender) {
    PlayClick();
    const Engine::Node* parent = sender.Parent();
    const bool increase = sender.Name() == "Button_Plus";
    for (const Element& e : kElements) {
        // A button without a parent, or below an unlisted one, changes no level but still clicks
        // and redraws.
        if (!parent || parent->Name() != e.name) continue;
        (increase ? e.increase : e.decrease)();
        break;
    }
    // Saved when the screen is left.
    UpdateUI();
}

void UpgradeMenuController::OnUpgradeButtonPathClick(std::string senderPath) {
    Engine::Node* sender = senderPath.empty() ? nullptr : GetNode().FindPath(senderPath);
    if (!sender) {
        Engine::Log::Warning("Upgrade menu: no button at \"" + senderPath + "\"");
        return;
    }
    OnUpgradeButtonClick(*sender);
}

void UpgradeMenuController::OnResetClick() {
    PlayClick();
    P::ResetUpgradeElementLevels();
    UpdateUI();
    P::SavePlayerData();
}

void UpgradeMenuController::OnPlayClick() {
    PlayClick();
    P::SavePlayerData();
    GetNode().SetShown(false);
    SceneService::CallInGameAndStart();
}

void UpgradeMenuController::OnMainMenuClick() {
    PlayClick();
    P::SavePlayerData();
    SetUIAnimation(GetNode(), 1);
    SetCameraAnimation(0);
    SceneService::CallMainMenu(false);
}

void UpgradeMenuController::Describe(Engine::TypeBuilder<UpgradeMenuController>& t) {
    // Screen content refers to members by these strings, so renaming one breaks its bindings.
    // "OnUpgradeButtonClick" leads to the path form, since a binding can carry a string but not a
    // node.
    t.Field("colorActive", &UpgradeMenuController::colorActive)
        .Field("colorInactive", &UpgradeMenuController::colorInactive)
        .Field("colorBonus", &UpgradeMenuController::colorBonus)
        .Operation("OnUpgradeButtonClick", &UpgradeMenuController::OnUpgradeButtonPathClick)
        .Operation("OnResetClick", &UpgradeMenuController::OnResetClick)
        .Operation("OnPlayClick", &UpgradeMenuController::OnPlayClick)
        .Operation("OnMainMenuClick", &UpgradeMenuController::OnMainMenuClick);
}

}  // namespace Wispmarsh
