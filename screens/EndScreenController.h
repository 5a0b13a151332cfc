// EndScreenController: the end screen "EndScreen_UI", shown after every run. It counts the run's
// distance and then its flies up in steps (CollectionSteps.h), crediting XP with each step, fills
// the level area and plays the level-up, keeps the record distance, shows the leaderboard
// position (or its waiting state), unlocks the spider types whose feats the run met, and offers a
// rewarded video whose bonus is counted up the same way and brings a random accessory.
//
// XP rule: every amount credited here counts twice (CollectXP adds 2 x xp), up to the last level
// threshold; the video bonus is twice its table value (GetRewardBonus).
//
// A collection is in progress while CollectionList() is not empty; the buttons and the back key
// do nothing then. Each show starts afresh: on its first frame the screen enters ("UIAnimation" 4)
// and the distance collection starts (or the flies', when no distance was made); the chain ends
// with CollectionFinished, which unlocks, resets the run's counts and saves the record.
//
// Elements are found by name below the screen on first use: "StatsPanel" (with "XP bar",
// "CurrentDistanceMade", "RecordDistance", "FliesSnapped", "LeaderBoardPosition",
// "#LeaderBoardPosition", "Loading"), the level texts, "UPGRADE_NOW", "UpgradeLevelup",
// "BannersPanel" (with "Banner_ExtraXP" and its amount children below "Reward", "Banner_Countdown",
// "Counter"), "Banner_MaxXp", "Reward_Message" and "Reward_Message2".
#pragma once

#include <memory>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Slider.h"
#include "shell/Models.h"
#include "shell/Notice.h"

namespace Wispmarsh {

class UIAnimationUtil;

class EndScreenController : public Engine::Behaviour<EndScreenController> {
public:
    // --- settings (scene) ---
    int collectionCycles = 20;                 // steps each total is split into, at least 1
    float collectionSpeedForDistance = 0.05f;  // pause after each distance and reward step
    float collectionSpeedForFly = 0.04f;       // pause after each fly step
    float collectionStartDelay = 0.3f;         // before the first distance and reward step
    float flyCollectionDelay = 0.2f;           // before the first fly step
    bool debug = false;                        // log the leaderboard-position decision
    // The video bonus table where no ad service holds one.
    std::shared_ptr<VideoAdsRewardModel> videoAdsRewardModel;

    // --- buttons ---
    void OnRestartClick();
    void OnMainMenuClick();
    void OnUpgradeClick();
    void OnRewardedVideoAdClick();

    // --- notices ---
    // The rewarded video was watched to the end.
    void OnRewardedVideoAdCompleted();
    void OnPlayerDataLoaded();
    void LeaderboardPositionLoaded();
    void OnEntryFinished() { _uiAnimationFinished = true; }

    // --- the collection ---
    int GetRewardBonus() const;
    void CollectXP(int xp);
    void CollectionFinished();
    void ReceiveReward();
    void SetBanners();
    void UpdateTimeLeftForRewardVideo();
    void PrepareEndScreen();
    void PrepareCollectDistance();
    void PrepareCollectFlies();
    void PrepareCollectReward();

    bool CollectionInProgress() const { return !_collectionList.empty(); }
    const std::vector<int>& CollectionList() const { return _collectionList; }
    bool EntryFinished() const { return _uiAnimationFinished; }

    void Awake() override;
    void OnShown() override;
    void OnHidden() override;
    void OnDestroy() override;
    void Update() override;

    static void Describe(Engine::TypeBuilder<EndScreenController>& t);

private:
    Engine::Task CollectDistance(std::vector<int> steps);
    Engine::Task CollectFlies(std::vector<int> steps);
    Engine::Task CollectReward(std::vector<int> steps);
    void StartCollection(std::vector<int> steps,
                         Engine::Task (EndScreenController::*collect)(std::vector<int>));
    void UpdateLevelArea();
    void ShowLeaderboardWaiting();
    void RequestLeaderboardPosition();
    void Subscribe(bool on);

    // Elements, found on first use.
    Engine::Node* Stats();
    Engine::Node* BannersPanel();

    Engine::Handle<UIAnimationUtil> _uiAnimationUtil;
    bool _uiAnimationFinished = false;
    bool _firstUpdate = false;
    float _updateTime = 1;
    std::vector<int> _collectionList;
    bool _subscribed = false;
    Notice* _adCompleted = nullptr;  // the ads' notice subscribed to while shown

    Engine::Handle<Engine::Text> _currentLevelText;
    Engine::Handle<Engine::Text> _nextLevelText;
    Engine::Handle<Engine::Text> _currentXP;
    Engine::Handle<Engine::Text> _currentLevelXP;
    Engine::Handle<Engine::Text> _nextLevelXP;
    Engine::Handle<Engine::Node> _stats;
    Engine::Handle<Engine::Slider> _xpSlider;
    Engine::Handle<Engine::Text> _currentDistanceMade;
    Engine::Handle<Engine::Text> _recordDistance;
    Engine::Handle<Engine::Text> _fliesSnapped;
    Engine::Handle<Engine::Text> _leaderBoardPosition;
    Engine::Handle<Engine::Node> _leaderBoardPositionText;
    Engine::Handle<Engine::Node> _leaderBoardLoading;
    Engine::Handle<Engine::Animator> _upgradeNowSignal;
    Engine::Handle<Engine::Node> _bannersPanel;
    Engine::Handle<Engine::Node> _bannerExtraXP;
    Engine::Handle<Engine::Node> _bannerExtraXPTimeLeft;
    Engine::Handle<Engine::Text> _bannerExtraXPTimeLeftTimer;
    Engine::Handle<Engine::Node> _bannerMaxXP;
    Engine::Handle<Engine::Node> _rewardMessagePanel;
    Engine::Handle<Engine::Node> _rewardMessagePanelNoXPBonus;
    Engine::Handle<Engine::Animator> _upgradeLevelUpAnimator;
};

}  // namespace Wispmarsh
