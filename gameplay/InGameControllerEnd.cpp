// The end of a run: the milestones passed, one announcement after another with its reward, the
// web-tutorial page some early runs offer, and the EndScreen event.
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/ui/Graphics.h"
#include "gameplay/InGameController.h"
#include "gameplay/MilestoneRewards.h"
#include "gameplay/WebTutorialOffer.h"
#include "player/PlayerDataService.h"
#include "player/roles/AccessoryCatalog.h"
#include "shell/Format.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/Models.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Ads.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

namespace {

// Runs the chain from a finished run's distance to the event that opens the end screen.
// CheckForMilestone fills _reachedMilestones, MilestoneReached announces the front entry and
// removes it, and MilestoneAnimationFinishedHandler repeats that until the list is empty.
// HandleAdsBeforeEndscreen then either waits for the web-tutorial page to close or goes straight
// to ShowEndscreen. The flags _announcing and _webTutorialPending mark the two waits, so a
// callback outside its wait changes nothing. Accessory statuses live in the player record, where
// an index beyond the stored list reads as NotAvailable.
AccessoryStatus StatusOf(const PlayerDataService::PlayerData& record, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < record.Accessories.size()
               ? record.Accessories[static_cast<std::size_t>(index)]
               : AccessoryStatus::NotAvailable;
}

// Makes an accessory available, growing a record that holds fewer statuses than the table.
void MakeNew(PlayerDataService::PlayerData& record, int index) {
    if (index < 0) return;
    const auto slot = static_cast<std::size_t>(index);
    // With 3 stored statuses and index 5 the list grows to 6: slots 3 and 4 become NotAvailable,
    // slot 5 New.
    if (record.Accessories.size() <= slot) record.Accessories.resize(slot + 1, AccessoryStatus::NotAvailable);
    // Overwrites any earlier status, so callers must first establish that the accessory is
    // NotAvailable.
    record.Accessories[slot] = AccessoryStatus::New;
}

// A missing node or one without a Text component is skipped, so the announcement goes on without
// that label.
void SetPanelText(Engine::Node& panel, std::string_view name, const std::string& text) {
    Engine::Node* node = Engine::FindNode(panel, name);
    if (auto* label = node ? node->GetComponent<Engine::Text>() : nullptr) label->SetText(text);
}

}  // namespace

void InGameController::CheckForMilestone() {
    auto& record = PlayerDataService::Data();
    _reachedMilestones.clear();
    _reachedMilestones =
        CollectReachedMilestones(GameService::Milestones()->values, Data().distanceMade, record.Milestone);
    // With nothing to announce, no finish callback would come, so the chain has to be continued
    // here.
    if (_reachedMilestones.empty()) {
        HandleAdsBeforeEndscreen();
        return;
    }
    PlayerDataService::SavePlayerData();
    _announcing = true;
    MilestoneReached();
}

void InGameController::MilestoneReached() {
    Engine::Node* panel = AchievementPanel();
    if (!panel || _reachedMilestones.empty()) {
        // Without the panel there is nothing to wait for; the rewards were still recorded.
        _announcing = false;
        HandleAdsBeforeEndscreen();
        return;
    }
    // Shown again after the last announcement hid it: the animator starts the show clip over.
    panel->SetShown(true);

    auto& record = PlayerDataService::Data();
    const std::vector<const AccessorieMasterData*> table = Services::Get<AccessoryCatalog>().AccessoryTable();
    const int reward = ChooseRewardAccessory(RewardPool(record.Accessories, table), Engine::Random::Source());
    _lastRewardAccessory = reward;
    // Only an index above 0 counts as a reward. One the player already has is still shown on the
    // panel, but its status stays as it is.
    if (reward > 0 && StatusOf(record, reward) == AccessoryStatus::NotAvailable) {
        MakeNew(record, reward);
        PlayerDataService::SavePlayerData();
    }

    Translation& translation = Services::Get<Translation>();
    SetPanelText(*panel, "TD_CongratMessage",
                 translation.Translate(std::string(ChooseCongratulationKey(Engine::Random::Source()))));
    const AccessorieMasterData* entry = reward > 0 && static_cast<std::size_t>(reward) < table.size()
                                            ? table[static_cast<std::size_t>(reward)]
                                            : nullptr;
    // The sprite is cleared when there is no table entry; otherwise the previous announcement's
    // picture would remain.
    if (Engine::Node* image = Engine::FindNode(*panel, "PropImage"))
        if (auto* picture = image->GetComponent<Engine::Image>())
            picture->sprite = entry ? entry->picture : std::string();
    SetPanelText(*panel, "PropName",
                 entry && entry->GetNodePtr() ? translation.TranslateAccessory(entry->GetNode().Name())
                                              : std::string());
    const std::vector<float>& milestones = GameService::Milestones()->values;
    const auto index = static_cast<std::size_t>(_reachedMilestones.front());
    const float distance = index < milestones.size() ? milestones[index] : 0.0f;
    SetPanelText(*panel, "TD_Milestone", Format(translation.Translate("#YouPassedInches"), {distance}));
    // Removed only after its distance was read above. With two milestones, the first call leaves
    // one, so the finish handler announces again; the second leaves none, and the handler moves
    // on.
    _reachedMilestones.erase(_reachedMilestones.begin());
}

void InGameController::MilestoneAnimationFinishedHandler() {
    if (!_announcing) return;
    if (Engine::Node* panel = AchievementPanel()) panel->SetShown(false);
    if (!_reachedMilestones.empty()) {
        MilestoneReached();
        return;
    }
    _announcing = false;
    HandleAdsBeforeEndscreen();
}

void InGameController::HandleAdsBeforeEndscreen() {
    auto& record = PlayerDataService::Data();
    const std::vector<const AccessorieMasterData*> table = Services::Get<AccessoryCatalog>().AccessoryTable();
    const bool giftInTable = static_cast<std::size_t>(kWebTutorialGiftAccessory) < table.size();
    // The table check comes first because StatusOf also answers NotAvailable for an index that no
    // accessory has.
    const bool giftMissing =
        giftInTable && StatusOf(record, kWebTutorialGiftAccessory) == AccessoryStatus::NotAvailable;
    const WebTutorialOffer offer =
        ChooseWebTutorialOffer(static_cast<float>(record.RecordDistance), Data().roundsPlayed, giftMissing);
    if (offer.page == 0) {
        ShowEndscreen();
        return;
    }
    if (offer.unlockGift) MakeNew(record, kWebTutorialGiftAccessory);
    // Set before the page opens, so that a close reported during that call would still be
    // accepted.
    _webTutorialPending = true;
    SceneService::ShowWebTutorial(offer.page);
    if (offer.unlockGift) PlayerDataService::SavePlayerData();
}

void InGameController::HandleWebTutorialonClosed() {
    // Lets one close lead to one end screen; a repeated close, or one for a page opened elsewhere,
    // stops here.
    if (!_webTutorialPending) return;
    _webTutorialPending = false;
    ShowEndscreen();
}

void InGameController::ShowEndscreen() {
    Services::Get<Ads>().LoadRewardedVideoAd();
    _endScreenStep = StartCoroutine(EndScreenAfterDelay());
}

Engine::Task InGameController::EndScreenAfterDelay() {
    co_await Engine::WaitSeconds(kEndScreenDelaySeconds);
    // Idle is set before the event, so listeners already see the run as over, and a run started by
    // one of them doesn't get its state overwritten.
    _state = RunState::Idle;
    GameEvent::RaiseByType(GameEventType::EndScreen);
}

}  // namespace Wispmarsh
