/*
 * Fills the unlock message from the type held in the game data model each time it is shown, and on
 * a button press moves the player on to the spider selector. The list of types and the text keys
 * are the selector's, so a new type needs an entry in both screens.
 */
#include "screens/SpiderUnlockedController.h"

#include "engine/animation/Animator.h"
#include "engine/core/Node.h"
#include "gameplay/SpiderService.h"
#include "screens/ScreenActions.h"
#include "screens/SpiderSelectorController.h"
#include "shell/Format.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

namespace {

void SetTextOf(Engine::Node& entry, const char* child, const std::string& text) {
    Engine::Node* node = entry.FindChild(child);
    if (auto* label = node ? node->GetComponent<Engine::Text>() : nullptr) label->SetText(text);
}

}  // namespace

void SpiderUnlockedController::OnShown() {
    Engine::Node* entries = GetNode().Child(0);
    if (!entries) return;
    const auto unlocked = GameService::GameDataModel()->unlockedSpider;
    auto& texts = Services::Get<Translation>();
    for (const auto& entry : entries->Children()) {
        // Entries are matched by name, so their order is free, and a child named like no type
        // keeps its state. Texts are set on hidden entries too; with Zombie unlocked, only
        // "Zombie" stays shown.
        for (auto type : SpiderSelectorController::kTypes) {
            const std::string_view name = SpiderService::TypeName(type);
            if (entry->Name() != name) continue;
            entry->SetShown(type == unlocked);
            SetTextOf(*entry, "SpiderName", texts.Translate(Format("#{0}Spider", {name})));
            SetTextOf(*entry, "TD_Quest", texts.Translate(Format("#{0}SpiderQuestText", {name})));
        }
    }
}

void SpiderUnlockedController::OnSpiderSelectorButtonPressed() {
    // The screens behind the message leave towards a deeper one.
    if (Engine::Node* parent = GetNode().Parent()) {
        for (const auto& other : parent->Children()) {
            // The message itself is left out because it closes through its own "out" trigger
            // below; hidden siblings have nothing to animate.
            if (other.get() == &GetNode() || !other->IsShown()) continue;
            if (auto* animator = other->GetComponent<Engine::Animator>())
                animator->SetInteger("UIAnimation", 2);
        }
    }
    SetCameraAnimation(12);
    if (auto* animator = GetNode().GetComponent<Engine::Animator>()) animator->SetTrigger("out");
    SceneService::CallSpiderSelector();
}

}  // namespace Wispmarsh
