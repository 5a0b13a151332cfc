// AdNetworkService: the thin adapter between the game's AdService and the ads layer
// (AdsPackage.h). Created with the boot scene, it starts the package's initialisation; once that
// completes it makes the rewarded ad unit "rewardedVideo" and keeps track of whether a video is
// loaded. A failed initialisation is logged and leaves the game without ads for this launch.
//
//   adapter.LoadRewardedVideo();         // nothing until the unit exists
//   if (adapter.RewardedLoaded()) adapter.ShowRewardedVideo();
//   adapter.rewardedVideoAdCompleted     // the player earned the reward
//   adapter.rewardedVideoAdDismissed     // the video could not be shown
//
// After each closing the next video is loaded at once. Main thread only; the package's notices
// are delivered from this component's Update.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "online/ads/AdsPackage.h"
#include "shell/Notice.h"

namespace Wispmarsh {

class AdNetworkService : public Engine::Behaviour<AdNetworkService> {
public:
    static constexpr std::string_view rewardedVideo = "rewardedVideo";

    // --- settings (scene): the game's identifiers at the ads network ---
    std::string gameIdAndroid;
    std::string gameIdIOS;
    bool writeLog = false;

    Notice rewardedVideoAdCompleted;
    Notice rewardedVideoAdDismissed;

    AdNetworkService() = default;
    // A copy has no package and no listeners; it initialises its own when it wakes.
    AdNetworkService(const AdNetworkService& other);
    ~AdNetworkService() override;

    bool RewardedLoaded() const { return _rewardedLoaded; }
    // A rewarded video is on screen.
    bool Showing() const { return _rewardedAd && _rewardedAd->IsShowing(); }
    bool Initialised() const { return _rewardedAd != nullptr; }
    void LoadRewardedVideo();
    void ShowRewardedVideo();
    AdsPackage* Package() const { return _package.get(); }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<AdNetworkService>& t);

private:
    void InitialisationCompleted();
    RewardedAdNotices Notices();
    void Log(const std::string& line) const;

    std::unique_ptr<AdsPackage> _package;
    std::unique_ptr<RewardedAdUnit> _rewardedAd;
    bool _rewardedLoaded = false;
};

}  // namespace Wispmarsh
