// AdService: the game's single entry point for rewarded videos. It keeps one video ready through
// the ads adapter below its node (AdNetworkService), tells whether one is ready, shows it on
// request, and passes the adapter's notices on as its own: the player earned the reward
// (rewardedVideoAdCompleted) or the video could not be shown (rewardedVideoAdDismissed). The
// reward table (VideoAdsRewardModel) is a setting of the service object.
//
//   AdService::LoadRewardedVideoAd();                 // at start and after every run
//   if (AdService::IsRewardedVideoAdLoaded()) AdService::ShowRewardedVideoAd();
//   AdService::rewardedVideoAdCompleted.Subscribe(...);
//
// One service object lives on the boot scene; the operations are class-level and do nothing
// while there is none. The shell and the end screen reach it through the Ads role. Main thread.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"
#include "shell/Models.h"
#include "shell/Notice.h"

namespace Wispmarsh {

class AdNetworkService;

class AdService : public Engine::Behaviour<AdService> {
public:
    // --- settings (scene) ---
    std::shared_ptr<VideoAdsRewardModel> videoAdsRewardModel;
    bool writeLog = false;

    static void LoadRewardedVideoAd();
    static bool IsRewardedVideoAdLoaded();
    static void ShowRewardedVideoAd();
    // A rewarded video is on screen.
    static bool ShowingRewardedVideoAd();
    // The reward table of the service object, or nullptr while there is none.
    static std::shared_ptr<const VideoAdsRewardModel> RewardModel();

    static inline Notice rewardedVideoAdCompleted;
    static inline Notice rewardedVideoAdDismissed;

    static AdService* Instance() { return _singleton; }
    static AdNetworkService* Adapter();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<AdService>& t);

private:
    void Completed() { rewardedVideoAdCompleted.Invoke(); }
    void Dismissed() { rewardedVideoAdDismissed.Invoke(); }

    static inline AdService* _singleton = nullptr;
    static inline Engine::Handle<AdNetworkService> _adapter;
};

}  // namespace Wispmarsh
