/*
 * Settles a finished run on screen: it updates the record distance, shows or requests the
 * leaderboard position, and counts distance and flies step by step into XP. OnShown subscribes and
 * fills the labels, then the first Update starts the count as a chain of coroutines, distance
 * before flies, which ends in CollectionFinished with unlocks, cleared run counters and the save.
 * A completed video leaves a flag and an amount in the shared run data; the next Update turns them
 * into one more count through the same ending. The button handlers return early while a collection
 * is in progress.
 */
#include "screens/EndScreenController.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Random.h"
#include "engine/ui/Input.h"
#include "gameplay/InGameController.h"
#include "gameplay/MilestoneRewards.h"
#include "player/PlayerDataService.h"
#include "player/roles/AccessoryCatalog.h"
#include "screens/CollectionSteps.h"
#include "screens/ScreenActions.h"
#include "screens/ScreenLookup.h"
#include "shell/Format.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/UIService.h"
#include "shell/roles/Ads.h"
#include "shell/roles/ServerConnection.h"
#include "shell/roles/Sounds.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

namespace {

using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;

// How long a position from the server is shown without asking again.
constexpr int kPositionFreshSeconds = 300;

// Dereferences without a test, so GameService must already hold the run's model when this screen
// is used.
GameDataModel& RunData() {
    return *GameService::GameDataModel();
}

// The enum value is itself the mask tested and set in record.Spiders; nothing is shifted, so it
// must not be treated as a bit index.
int Bit(SpiderType type) {
    return static_cast<int>(type);
}

void PlaySound(const std::string& name) {
    Services::Get<Sounds>().PlaySound(name);
}

// A missing label is skipped, so a screen layout may leave one out.
void SetText(Engine::Text* text, std::string value) {
    if (text) text->SetText(std::move(value));
}

// The amount a "Reward" child stands for, read from its name.
bool AmountOf(const Engine::Node& child, int& amount) {
    const std::string& name = child.Name();
    // The whole name has to be digits with at most a minus sign: "40" gives 40, while "40 XP",
    // "+40" and an empty name fail. A failed call may still have written amount, so the caller
    // must test the result first.
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), amount);
    return error == std::errc() && end == name.data() + name.size();
}

}  // namespace

// ---- showing --------------------------------------------------------------------------------

void EndScreenController::Awake() {
    // Its own node's, even in a copy of a screen that was already awake.
    _uiAnimationUtil = nullptr;
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        _uiAnimationUtil = util->GetHandle<UIAnimationUtil>();
}

// Repeating the current state does nothing, so OnHidden followed by OnDestroy unsubscribes once
// and a second OnShown does not register the handlers twice. The delegates are built anew in each
// call, so the one passed to Unsubscribe must have the same method, object and name as the one
// subscribed.
void EndScreenController::Subscribe(bool on) {
    if (on == _subscribed) return;
    _subscribed = on;
    const auto entry =
        GameEventDelegate::Of<&EndScreenController::OnEntryFinished>(this, "EndScreenController");
    const auto loaded =
        GameEventDelegate::Of<&EndScreenController::OnPlayerDataLoaded>(this, "EndScreenController");
    const auto position =
        GameEventDelegate::Of<&EndScreenController::LeaderboardPositionLoaded>(this, "EndScreenController");
    const auto watched =
        GameEventDelegate::Of<&EndScreenController::OnRewardedVideoAdCompleted>(this, "EndScreenController");
    UIAnimationUtil* util = _uiAnimationUtil.Get();
    if (on) {
        if (util) util->uiAnimationUtilOnAnimationFinished.Subscribe(entry);
        GameEvent::Subscribe(GameEventType::PlayerDataLoaded, loaded);
        GameEvent::Subscribe(GameEventType::LeaderboardPositionLoaded, position);
        // The event's address is kept so that unsubscribing reaches the same event even if another
        // Ads service has been registered meanwhile.
        _adCompleted = &Services::Get<Ads>().RewardedVideoAdCompleted();
        _adCompleted->Subscribe(watched);
    } else {
        if (util) util->uiAnimationUtilOnAnimationFinished.Unsubscribe(entry);
        GameEvent::Unsubscribe(GameEventType::PlayerDataLoaded, loaded);
        GameEvent::Unsubscribe(GameEventType::LeaderboardPositionLoaded, position);
        if (_adCompleted) _adCompleted->Unsubscribe(watched);
        _adCompleted = nullptr;
    }
}

void EndScreenController::OnShown() {
    // Subscribed before PrepareEndScreen sends its requests, so that their answers find a
    // listener.
    Subscribe(true);
    _collectionList.clear();
    _uiAnimationFinished = false;
    _firstUpdate = false;
    // Starting at the limit makes the first Update refresh the video countdown at once instead of
    // a second later.
    _updateTime = 1;

    if (Engine::Text* position = CachedComponent(_leaderBoardPosition, Stats(), "LeaderBoardPosition"))
        position->GetNode().SetShown(false);
    SetText(CachedComponent(_currentDistanceMade, Stats(), "CurrentDistanceMade"), "0''");
    SetText(CachedComponent(_fliesSnapped, Stats(), "FliesSnapped"), "0");
    // Needs the run's distance, which CollectionFinished later sets to 0.
    PrepareEndScreen();
    UpdateLevelArea();
    SetBanners();
}

void EndScreenController::OnHidden() {
    Subscribe(false);
}

void EndScreenController::OnDestroy() {
    Subscribe(false);
}

void EndScreenController::Update() {
    GameDataModel& run = RunData();
    // Distance goes first and leads on to the flies itself, so only one count is started here. A
    // distance of 0.4 yields no steps, but CollectDistance still runs and passes on to the flies.
    if (!_firstUpdate) {
        SetUIAnimation(GetNode(), 4);
        if (run.distanceMade > 0)
            PrepareCollectDistance();
        else if (run.fliesSnapped > 0)
            PrepareCollectFlies();
        _firstUpdate = true;
    }
    // The video's handler only stores its result; the count starts here. Clearing the flag
    // afterwards keeps one video from being counted again in the next frame.
    if (run.rewardedVideoAdCompleted) {
        SetBanners();
        PrepareCollectReward();
        run.rewardedVideoAdCompleted = false;
    }
    // Refreshes the countdown about once a second rather than every frame; DeltaTime is summed up
    // in the frames between.
    if (_updateTime >= 1) {
        UpdateTimeLeftForRewardVideo();
        _updateTime = 0;
    } else {
        _updateTime += Engine::Time::DeltaTime();
    }
    // A video on screen takes the back key for itself.
    if (_uiAnimationFinished && !CollectionInProgress() && Engine::Input::GetKey(Engine::Key::Escape) &&
        !Services::Get<Ads>().ShowingRewardedVideoAd())
        OnMainMenuClick();
}

// Runs again after each XP step, hence the widgets kept in members instead of a new search by name
// each time.
void EndScreenController::UpdateLevelArea() {
    Engine::Node* screen = &GetNode();
    UIService::UpdateLevelArea(CachedComponent(_currentLevelText, screen, "TD_LevelCurrent"),
                               CachedComponent(_currentLevelXP, screen, "LevelCurrentXP"),
                               CachedComponent(_nextLevelText, screen, "TD_LevelNext"),
                               CachedComponent(_nextLevelXP, screen, "LevelNextXP"),
                               CachedComponent(_xpSlider, Stats(), "XP bar"),
                               CachedComponent(_currentXP, screen, "CurrentXP"));
}

Engine::Node* EndScreenController::Stats() {
    return CachedNode(_stats, &GetNode(), "StatsPanel");
}

Engine::Node* EndScreenController::BannersPanel() {
    return CachedNode(_bannersPanel, &GetNode(), "BannersPanel");
}

// ---- record and leaderboard position ---------------------------------------------------------

void EndScreenController::PrepareEndScreen() {
    auto& record = PlayerDataService::Data();
    GameDataModel& run = RunData();
    // A distance of 350.8 against a record of 300 stores 350. The record changes in memory here,
    // before any request is sent; CollectionFinished saves it once the counting is done.
    const bool newRecord = run.distanceMade > static_cast<float>(record.RecordDistance);
    if (newRecord) record.RecordDistance = static_cast<int32_t>(std::trunc(run.distanceMade));

    ServerConnection& server = Services::Get<ServerConnection>();
    // The else branch covers two cases: without a connection one is requested, unless a request is
    // already under way; with a connection but scenes not ready, only the waiting state is shown.
    if (server.Connected() && SceneService::Ready()) {
        if (newRecord) {
            // The request carries the new record distance, which the server ranks.
            if (debug) Engine::Log::Info("Leaderboard position - new record - post and load");
            RequestLeaderboardPosition();
        } else if (server.LeaderboardPositionOlderThan(kPositionFreshSeconds)) {
            if (debug) Engine::Log::Info("Leaderboard position - current value loading");
            RequestLeaderboardPosition();
        } else {
            if (debug) Engine::Log::Info("Leaderboard position - offline value shown");
            // Called directly, as if an answer had just come, to show the position already held in
            // the run data.
            LeaderboardPositionLoaded();
        }
    } else {
        // The position follows the record once the connection delivers it (OnPlayerDataLoaded).
        if (!server.Connected() && !server.ConnectionRequest()) server.Connect("EndScreen");
        ShowLeaderboardWaiting();
    }
    // Written after the comparison above, so a new record already appears here.
    SetText(CachedComponent(_recordDistance, Stats(), "RecordDistance"),
            Format("{0}''", {record.RecordDistance}));
}

void EndScreenController::RequestLeaderboardPosition() {
    // The answer shows the position (LeaderboardPositionLoaded); until then the screen waits.
    Services::Get<ServerConnection>().SendGetLeaderboardPosition();
    ShowLeaderboardWaiting();
}

// The exact opposite of LeaderboardPositionLoaded: loading sign on, number and caption off. A
// widget added to one of the two belongs in the other as well.
void EndScreenController::ShowLeaderboardWaiting() {
    SetShown(CachedNode(_leaderBoardLoading, Stats(), "Loading"), true);
    if (Engine::Text* position = CachedComponent(_leaderBoardPosition, Stats(), "LeaderBoardPosition"))
        position->GetNode().SetShown(false);
    SetShown(CachedNode(_leaderBoardPositionText, Stats(), "#LeaderBoardPosition"), false);
}

void EndScreenController::OnPlayerDataLoaded() {
    // No age test here: each record that loads while the screen is subscribed asks for the
    // position again.
    RequestLeaderboardPosition();
}

void EndScreenController::LeaderboardPositionLoaded() {
    if (Engine::Text* position = CachedComponent(_leaderBoardPosition, Stats(), "LeaderBoardPosition")) {
        // Reads the run data, not an argument, so the position must be stored there before the
        // event is raised. Position 12 is shown as "12.".
        position->SetText(Format("{0}.", {RunData().leaderboardPosition}));
        position->GetNode().SetShown(true);
    }
    SetShown(CachedNode(_leaderBoardLoading, Stats(), "Loading"), false);
    SetShown(CachedNode(_leaderBoardPositionText, Stats(), "#LeaderBoardPosition"), true);
}

// ---- banners ---------------------------------------------------------------------------------

int EndScreenController::GetRewardBonus() const {
    // The ad service's table; the screen's own where the game runs without one.
    std::shared_ptr<const VideoAdsRewardModel> model = Services::Get<Ads>().RewardModel();
    if (!model) model = videoAdsRewardModel;
    // Looked up with the record's present XP, so the result can change as XP is counted up. A
    // table value of 50 gives a bonus of 100; without a model it is 0.
    const int table = model ? model->GetReward(PlayerDataService::Data().Xp) : 0;
    return 2 * table;
}

// The banner number picks the content: 3 the countdown, 2 the video offer, 1 the maximum XP
// notice. At 0 the panel is hidden and its children stay as they were.
void EndScreenController::SetBanners() {
    const int banner = RunData().banner;
    Engine::Node* panel = BannersPanel();
    Engine::Node* extra = CachedNode(_bannerExtraXP, panel, "Banner_ExtraXP");
    Engine::Node* countdown = CachedNode(_bannerExtraXPTimeLeft, panel, "Banner_Countdown");
    Engine::Node* maxXp = CachedNode(_bannerMaxXP, &GetNode(), "Banner_MaxXp");
    if (banner == 3) {
        SetShown(extra, false);
        SetShown(countdown, true);
        SetShown(maxXp, false);
    } else if (banner == 2) {
        SetShown(extra, true);
        SetShown(countdown, false);
        SetShown(maxXp, false);
        // Each child is a ready-made picture of one amount, named after it. With a bonus of 100
        // the child "100" is shown and "50" hidden; if no name matches, none is shown. A name that
        // is not a number is logged and hidden.
        if (Engine::Node* amounts = extra ? Engine::FindNode(*extra, "Reward") : nullptr) {
            const int bonus = GetRewardBonus();
            for (const auto& child : amounts->Children()) {
                int amount = 0;
                const bool named = AmountOf(*child, amount);
                if (!named)
                    Engine::Log::Warning("End screen: the reward amount \"" + child->Name() +
                                         "\" is not a number");
                child->SetShown(named && amount == bonus);
            }
        }
    } else if (banner == 1) {
        SetShown(extra, false);
        SetShown(countdown, false);
        SetShown(maxXp, true);
    }
    SetShown(panel, banner > 0);
}

void EndScreenController::UpdateTimeLeftForRewardVideo() {
    GameDataModel& run = RunData();
    // Only the countdown state has anything to update; for the other banners the tick ends here.
    if (run.banner != 3) return;
    Engine::Node* panel = BannersPanel();
    if (PlayerDataService::GetRemainingTimeToRewardVideo() > 0) {
        SetText(CachedComponent(_bannerExtraXPTimeLeftTimer, panel, "Counter"),
                PlayerDataService::GetFormattedRemainingTimeToRewardVideo());
        return;
    }
    // The offer's amount stays as it was chosen when the screen was shown.
    SetShown(CachedNode(_bannerExtraXP, panel, "Banner_ExtraXP"), true);
    SetShown(CachedNode(_bannerExtraXPTimeLeft, panel, "Banner_Countdown"), false);
    SetShown(CachedNode(_bannerMaxXP, &GetNode(), "Banner_MaxXp"), false);
    // Moves the state on from countdown to offer, so later ticks return at the top and a later
    // SetBanners shows the offer too.
    run.banner = 2;
}

// ---- the collection --------------------------------------------------------------------------

void EndScreenController::StartCollection(std::vector<int> steps,
                                          Engine::Task (EndScreenController::*collect)(std::vector<int>)) {
    // Copied before the move in the next line, which would leave nothing to copy. The list stays
    // filled through the start delay and the whole count, until the coroutine clears it.
    _collectionList.insert(_collectionList.end(), steps.begin(), steps.end());
    StartCoroutine((this->*collect)(std::move(steps)));
}

void EndScreenController::PrepareCollectDistance() {
    // Only whole units are counted, for the label as well as for XP: 1234.9 counts as 1234.
    const int total = static_cast<int>(std::trunc(RunData().distanceMade));
    StartCollection(SplitIntoSteps(total, collectionCycles), &EndScreenController::CollectDistance);
}

void EndScreenController::PrepareCollectFlies() {
    StartCollection(SplitIntoSteps(RunData().fliesSnapped, collectionCycles),
                    &EndScreenController::CollectFlies);
}

void EndScreenController::PrepareCollectReward() {
    StartCollection(SplitIntoSteps(RunData().rewardedVideoAdReward, collectionCycles),
                    &EndScreenController::CollectReward);
}

// The steps are taken by value because the coroutine keeps running after its caller has returned;
// a reference would dangle at the first wait.
Engine::Task EndScreenController::CollectDistance(std::vector<int> steps) {
    co_await Engine::WaitSeconds(collectionStartDelay);
    int sum = 0;
    for (int step : steps) {
        // The label shows the running sum. Since the steps add up to the total, the last one lands
        // exactly on the truncated distance.
        sum += step;
        SetText(CachedComponent(_currentDistanceMade, Stats(), "CurrentDistanceMade"),
                Format("{0:f0}''", {sum}));
        PlaySound("Bleep_XP");
        CollectXP(step);
        co_await Engine::WaitSeconds(collectionSpeedForDistance);
    }
    // Must come before PrepareCollectFlies, which fills the list again; clearing afterwards would
    // drop the flies' steps while they are still being counted.
    _collectionList.clear();
    if (RunData().fliesSnapped >= 1)
        PrepareCollectFlies();
    else
        CollectionFinished();
}

Engine::Task EndScreenController::CollectFlies(std::vector<int> steps) {
    co_await Engine::WaitSeconds(flyCollectionDelay);
    int count = 0;
    for (int step : steps) {
        count += step;
        SetText(CachedComponent(_fliesSnapped, Stats(), "FliesSnapped"), std::to_string(count));
        PlaySound("Bleep_Fly");
        // Flies are converted to XP per step: with a flyXpReward of 5, a step of 3 flies passes 15
        // to CollectXP.
        CollectXP(step * GameService::GameConfigModel()->flyXpReward);
        co_await Engine::WaitSeconds(collectionSpeedForFly);
    }
    // Emptied before the ending runs, so CollectionFinished starts with no steps pending.
    _collectionList.clear();
    CollectionFinished();
}

// Has no label of its own to count up; the steps show through the sound and the level area, at the
// same pace as the distance.
Engine::Task EndScreenController::CollectReward(std::vector<int> steps) {
    co_await Engine::WaitSeconds(collectionStartDelay);
    for (int step : steps) {
        PlaySound("Bleep_XP");
        CollectXP(step);
        co_await Engine::WaitSeconds(collectionSpeedForDistance);
    }
    _collectionList.clear();
    CollectionFinished();
}

void EndScreenController::CollectXP(int xp) {
    if (PlayerDataService::MaximumLevelReached()) return;
    // Taken before XP is added, to detect a level change below.
    const int level = PlayerDataService::GetCurrentLevel();
    auto& record = PlayerDataService::Data();
    // Each unit counts double: a distance step of 62 adds 124 XP.
    record.Xp += 2 * xp;
    // XP stops at the last threshold.
    if (PlayerDataService::MaximumLevelReached())
        record.Xp = static_cast<int32_t>(std::trunc(GameService::LevelXp()->GetMaxValue()));
    // Compares levels rather than thresholds, so a step that crosses two levels still plays the
    // animation and sound once.
    if (PlayerDataService::GetCurrentLevel() != level) {
        if (Engine::Animator* levelUp =
                CachedComponent(_upgradeLevelUpAnimator, &GetNode(), "UpgradeLevelup"))
            levelUp->SetBool("LevelUp", true);
        PlaySound("LevelUpSound");
    }
    UpdateLevelArea();
}

void EndScreenController::CollectionFinished() {
    // Set in both directions, so a signal still running from an earlier count stops once no points
    // are left.
    if (Engine::Animator* signal = CachedComponent(_upgradeNowSignal, &GetNode(), "UPGRADE_NOW"))
        signal->SetBool("Animate", PlayerDataService::UpgradePointsLeft() > 0);

    auto& record = PlayerDataService::Data();
    GameDataModel& run = RunData();
    const GameConfigModel& config = *GameService::GameConfigModel();
    const bool noUpgrades =
        PlayerDataService::GetMaximumEnergyLevel() == 0 && PlayerDataService::GetSwingPowerLevel() == 0 &&
        PlayerDataService::GetFlyEnergyBoostLevel() == 0 &&
        PlayerDataService::GetRestorationRateLevel() == 0 && PlayerDataService::GetAutoTargetLevel() == 0;
    // The feats are evaluated here, while the run's distance and flies are still intact; they are
    // set to 0 further down. The Challenge spider needs both its distance and all five upgrade
    // levels at 0.
    const struct {
        SpiderType type;
        bool feat;
    } unlocks[] = {
        {SpiderType::Catchy, run.fliesSnapped >= config.catchySpiderUnlockValue},
        {SpiderType::Challenge,
         run.distanceMade >= static_cast<float>(config.challengeSpiderUnlockValue) && noUpgrades},
        {SpiderType::Zombie, run.deaths >= 50},
        {SpiderType::King, PlayerDataService::MaximumLevelReached()},
    };
    for (const auto& unlock : unlocks) {
        // Spiders already in the record are skipped, so a later run with the same feat raises no
        // second event.
        if (!unlock.feat || (record.Spiders & Bit(unlock.type)) != 0) continue;
        record.Spiders |= Bit(unlock.type);
        // Stored before the event so that its handlers can read which spider it was. Two feats in
        // one run raise two events, and afterwards the field holds the later one.
        run.unlockedSpider = unlock.type;
        GameEvent::RaiseByType(GameEventType::SpiderUnlocked);
    }

    // The run has been paid out. With both at 0, showing the screen again starts no new count, and
    // the pass after a video sees no distance or flies.
    run.distanceMade = 0;
    run.fliesSnapped = 0;
    // Above 0 only when a video has been completed, which tells this pass from the one after
    // distance and flies. The amount is cleared after ReceiveReward, which prints it in the
    // message.
    if (run.rewardedVideoAdReward > 0) {
        ReceiveReward();
        run.rewardedVideoAdReward = 0;
    }
    // Comes last so that one save covers the record distance, XP, spiders and a won accessory.
    PlayerDataService::SavePlayerData();
}

void EndScreenController::ReceiveReward() {
    // Judged after the reward has been counted: if it lifted the player to the maximum level, the
    // message without an XP amount appears.
    const bool maxLevel = PlayerDataService::MaximumLevelReached();
    Engine::Node* message = maxLevel ? CachedNode(_rewardMessagePanelNoXPBonus, &GetNode(), "Reward_Message2")
                                     : CachedNode(_rewardMessagePanel, &GetNode(), "Reward_Message");
    if (!message) return;
    if (!maxLevel) {
        if (Engine::Node* xp = message->FindPath("Panel/XP/XP"); xp && xp->GetComponent<Engine::Text>())
            xp->GetComponent<Engine::Text>()->SetText(std::to_string(RunData().rewardedVideoAdReward));
    }
    message->SetShown(true);

    auto& record = PlayerDataService::Data();
    const auto table = Services::Get<AccessoryCatalog>().AccessoryTable();
    // The draw returns an index into the table, the same number the record uses for that
    // accessory.
    const int k = ChooseRewardAccessory(RewardPool(record.Accessories, table), Engine::Random::Source());
    // A negative index means no accessory was drawn; the message is already on screen and stays
    // there.
    if (k < 0 || static_cast<std::size_t>(k) >= table.size()) return;
    // The record's list can be shorter than the table. With 3 entries and k = 5 it grows to 6, and
    // the gap is filled as not available.
    if (record.Accessories.size() <= static_cast<std::size_t>(k))
        record.Accessories.resize(static_cast<std::size_t>(k) + 1, AccessoryStatus::NotAvailable);
    auto& status = record.Accessories[static_cast<std::size_t>(k)];
    // Only a missing accessory becomes new; any other status is kept.
    if (status == AccessoryStatus::NotAvailable) status = AccessoryStatus::New;

    // The table can hold null for an entry without data. The status above is already set by then;
    // only picture and name are left out.
    const AccessorieMasterData* accessory = table[static_cast<std::size_t>(k)];
    if (!accessory) return;
    if (Engine::Node* picture = message->FindPath("Panel/Accessory/Image/PropImage"))
        if (auto* image = picture->GetComponent<Engine::Image>()) image->sprite = accessory->picture;
    if (Engine::Node* name = message->FindPath("Panel/Accessory/PropName"))
        if (auto* text = name->GetComponent<Engine::Text>())
            text->SetText(Services::Get<Translation>().TranslateAccessory(accessory->GetNode().Name()));
}

// ---- rewarded video --------------------------------------------------------------------------

void EndScreenController::OnRewardedVideoAdCompleted() {
    // Flag and amount are stored before the event is raised, so its handlers can read both. XP is
    // not touched here; that waits for the next Update.
    GameDataModel& run = RunData();
    run.rewardedVideoAdCompleted = true;
    run.rewardedVideoAdReward = GetRewardBonus();
    GameEvent::RaiseByType(GameEventType::RewardedVideoAdDone);
}

// ---- buttons ---------------------------------------------------------------------------------

void EndScreenController::OnRestartClick() {
    // Leaving is refused during a count, because the coroutine still has XP to add and the save
    // comes only at its end.
    if (CollectionInProgress()) return;
    PlayClick();
    SceneService::CallInGameAndStart();
}

void EndScreenController::OnMainMenuClick() {
    if (CollectionInProgress()) return;
    PlayClick();
    // Ends the run before the scene changes; the controller may be absent. The back key in Update
    // takes this same route.
    if (InGameController* run = RunController()) run->EndGame();
    SetUIAnimation(GetNode(), 1);
    SetCameraAnimation(0);
    SceneService::CallMainMenu(false);
}

// Same order as OnMainMenuClick, with other animations and another destination.
void EndScreenController::OnUpgradeClick() {
    if (CollectionInProgress()) return;
    PlayClick();
    if (InGameController* run = RunController()) run->EndGame();
    SetUIAnimation(GetNode(), 2);
    SetCameraAnimation(3);
    SceneService::CallUpgradeMenu(true);
}

// Grants nothing itself: closing the video early must leave XP and accessories as they are.
void EndScreenController::OnRewardedVideoAdClick() {
    if (CollectionInProgress()) return;
    PlayClick();
    // Watched to its end, the video comes back as OnRewardedVideoAdCompleted.
    Services::Get<Ads>().ShowRewardedVideoAd();
}

void EndScreenController::Describe(Engine::TypeBuilder<EndScreenController>& t) {
    // The quoted names are separate from the C++ identifiers: renaming a member does not rename
    // its key, and changing a key cuts off data that uses it.
    t.Field("collectionCycles", &EndScreenController::collectionCycles)
        .Field("collectionSpeedForDistance", &EndScreenController::collectionSpeedForDistance)
        .Field("collectionSpeedForFly", &EndScreenController::collectionSpeedForFly)
        .Field("collectionStartDelay", &EndScreenController::collectionStartDelay)
        .Field("flyCollectionDelay", &EndScreenController::flyCollectionDelay)
        .Field("debug", &EndScreenController::debug)
        .Field("videoAdsRewardModel", &EndScreenController::videoAdsRewardModel)
        .Operation("OnRestartClick", &EndScreenController::OnRestartClick)
        .Operation("OnMainMenuClick", &EndScreenController::OnMainMenuClick)
        .Operation("OnUpgradeClick", &EndScreenController::OnUpgradeClick)
        .Operation("OnRewardedVideoAdClick", &EndScreenController::OnRewardedVideoAdClick)
        .Operation("OnRewardedVideoAdCompleted", &EndScreenController::OnRewardedVideoAdCompleted);
}

}  // namespace Wispmarsh
