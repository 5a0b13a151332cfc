// SpiderSelectorController: the spider selector "SpiderSelector_UI". Lists the six spider types,
// shows the chosen type's name, description and quest in the panel "Content", switches the
// player's spider to any unlocked type (menu model, in-run spider, worn accessory, saved record),
// and offers the two unlocks done from the screen: the social page (Friendly) and the maker's
// other game (Zombie), each opening its address in the browser and announcing the new spider one
// second later.
//
// Content: one node per type named like the type ("Vanilla" ... "Zombie"), each with a button
// somewhere below it, an animator with the triggers "In" and "Out", and the children
// "ImageContainer", "PropImage" and "Locked"; "Content" holds "SpiderName", "TD_Quest",
// "TD_Description", "Locked" and "Unlocked"; "ButtonFacebook" is the social-page button:
//   "onClick": {"target": "/", "operation": "OnFacebookPressed"}
//
// A locked type can be looked at (its quest and lock are shown) without changing the player's
// spider or saving.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "player/PlayerDataService.h"  // the record and its SpiderType

namespace Wispmarsh {

class UIAnimationUtil;

class SpiderSelectorController : public Engine::Behaviour<SpiderSelectorController> {
public:
    using SpiderType = Wispmarsh::SpiderType;
    // In the enumeration's declaration order.
    static constexpr std::array<SpiderType, 6> kTypes = {SpiderType::Vanilla, SpiderType::Friendly,
                                                         SpiderType::Catchy,  SpiderType::Challenge,
                                                         SpiderType::King,    SpiderType::Zombie};
    static constexpr glm::vec4 kOpenColor{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr glm::vec4 kLockedContainerColor{1.0f, 246.0f / 255.0f, 144.0f / 255.0f, 1.0f};
    static constexpr glm::vec4 kLockedPropColor{1.0f, 237.0f / 255.0f, 0.0f, 1.0f};
    static constexpr float kAnnouncementDelay = 1.0f;  // seconds of game time

    // Settings: where the two unlock buttons lead.
    std::string facebookUrl;
    std::string otherGameUrl;

    Engine::Handle<UIAnimationUtil> uiAnimationUtil;  // the one on the screen node, taken on creation
    bool uiAnimationFinished = false;

    // Open: Vanilla, or its bit is in the record's unlocked set.
    static bool IsOpen(SpiderType type);
    SpiderType SelectedSpider() const { return _selectedSpider; }

    void OnSpiderButtonPressed(SpiderType type);
    void SelectSpider(SpiderType type);
    void UpdateUI();
    void OnMainMenuClick();
    void OnFacebookPressed();
    void OnOstrellePressed();
    // The game event SpiderUnlocked while the selector is shown: the new type becomes the spider.
    void SpiderUnlocked();
    void OnEntryFinished() { uiAnimationFinished = true; }

    void Awake() override;
    void OnShown() override;
    void OnHidden() override;
    void Update() override;

    static void Describe(Engine::TypeBuilder<SpiderSelectorController>& t);

private:
    void WireTypeButtons();
    void Unlock(SpiderType type, const std::string& url);
    Engine::Task AnnounceUnlock();
    Engine::Node* TypeNode(SpiderType type);

    bool _initialized = false;
    bool _subscribed = false;
    bool _announcing = false;
    Engine::Handle<Engine::Node> _content;
    Engine::Handle<Engine::Text> _questNode;
    Engine::Handle<Engine::Text> _descriptionNode;
    Engine::Handle<Engine::Node> _locked;
    Engine::Handle<Engine::Node> _unlocked;
    Engine::Handle<Engine::Text> _spiderName;
    Engine::Handle<Engine::Node> _facebookButton;
    std::array<Engine::Handle<Engine::Node>, kTypes.size()> _typeNodes;
    SpiderType _selectedSpider = SpiderType::Vanilla;
};

}  // namespace Wispmarsh
