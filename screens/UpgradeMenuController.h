// UpgradeMenuController: the upgrade menu "UpgradeMenu_UI", where the player spends upgrade
// points on the five upgrade elements. For every element it shows a bar of points: levels bought
// with points in colorActive, levels the worn accessory adds in colorBonus, the rest up to the
// maximum in colorInactive (points above the maximum appear only when the accessory carries the
// level past it). Plus and minus change the stored levels through the record's rules; the changes
// are saved when the screen is left (play, back) or by reset, which returns every point.
//
// Each element is a node named after it ("MaxEnergy", "SwingPower", "FlyEnergyBoost",
// "RestorationRate", "AutoTarget") holding "Point1".."Point20" (images) and its two buttons,
// "Button_Plus" and a minus button, as direct children. Both buttons pass themselves, as their
// path below the screen:
//   "onClick": {"target": "/", "operation": "OnUpgradeButtonClick", "argument":
//   "Elements/MaxEnergy/Button_Plus"}
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Slider.h"

namespace Wispmarsh {

class UIAnimationUtil;

class UpgradeMenuController : public Engine::Behaviour<UpgradeMenuController> {
public:
    Engine::Handle<UIAnimationUtil> uiAnimationUtil;  // the one on the screen node, taken on creation
    bool uiAnimationFinished = false;
    glm::vec4 colorActive{0.36f, 0.66f, 0.26f, 1.0f};
    glm::vec4 colorInactive{0.84f, 0.81f, 0.72f, 1.0f};
    glm::vec4 colorBonus{0.97f, 0.58f, 0.16f, 1.0f};

    // The button pressed: its parent names the element, "Button_Plus" increases, any other name decreases.
    void OnUpgradeButtonClick(Engine::Node& sender);
    // The bound form: the sender's path below the screen.
    void OnUpgradeButtonPathClick(std::string senderPath);  // by value: bound operations take copies
    void OnResetClick();
    void OnPlayClick();
    void OnMainMenuClick();
    void UpdateUI();
    void UpdateUpgradeElementBar(const std::string& anUpgradeElementName, int aLevel, int aBonus);
    void OnEntryFinished() { uiAnimationFinished = true; }

    void Awake() override;
    void OnShown() override;
    void OnHidden() override;
    void Update() override;

    static void Describe(Engine::TypeBuilder<UpgradeMenuController>& t);

private:
    Engine::Handle<Engine::Text> _upgradePoints;
    Engine::Handle<Engine::Text> _currentXP;
    Engine::Handle<Engine::Text> _currentLevelXP;
    Engine::Handle<Engine::Text> _nextLevelXP;
    Engine::Handle<Engine::Text> _currentLevelText;
    Engine::Handle<Engine::Text> _nextLevelText;
    Engine::Handle<Engine::Slider> _xpSlider;
    bool _subscribed = false;
};

}  // namespace Wispmarsh
