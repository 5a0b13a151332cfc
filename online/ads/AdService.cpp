/*
 * Passes class-level ad calls to the adapter found in Awake, and the adapter's two notices on to
 * the static ones. The state is shared through the static _singleton and _adapter, which Awake
 * sets and OnDestroy clears. Without a live adapter, loading and showing do nothing and the two
 * queries answer false.
 */
#include "online/ads/AdService.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "online/ads/AdNetworkService.h"
#include "shell/GameEvent.h"

namespace Wispmarsh {

AdNetworkService* AdService::Adapter() {
    return _adapter.Get();
}

void AdService::Awake() {
    _singleton = this;
    // Cleared before the search, so that a service that finds no adapter does not go on using the
    // one of an earlier service.
    _adapter = nullptr;
    AdNetworkService* adapter = GetNode().GetComponent<AdNetworkService>();
    // An adapter on the service's own node wins over one further down.
    if (!adapter) adapter = GetNode().GetComponentInChildren<AdNetworkService>(true);
    if (!adapter) {
        Engine::Log::Warning("AdService: no AdNetworkService below " + GetNode().Name() +
                             "; no rewarded videos");
        return;
    }
    _adapter = adapter->GetHandle<AdNetworkService>();
    adapter->rewardedVideoAdCompleted.Subscribe(
        GameEventDelegate::Of<&AdService::Completed>(this, "AdService"));
    adapter->rewardedVideoAdDismissed.Subscribe(
        GameEventDelegate::Of<&AdService::Dismissed>(this, "AdService"));
}

void AdService::Start() {
    LoadRewardedVideoAd();
}

void AdService::OnDestroy() {
    // The subscriptions hold this object's address, so an adapter that is still alive must drop
    // them before the service goes.
    if (AdNetworkService* adapter = _adapter.Get()) {
        adapter->rewardedVideoAdCompleted.Unsubscribe(GameEventDelegate::Of<&AdService::Completed>(this, ""));
        adapter->rewardedVideoAdDismissed.Unsubscribe(GameEventDelegate::Of<&AdService::Dismissed>(this, ""));
    }
    // A newer service may have replaced this one in its own Awake; its static state must then
    // survive the end of the older one.
    if (_singleton == this) {
        _singleton = nullptr;
        _adapter = nullptr;
    }
}

void AdService::LoadRewardedVideoAd() {
    if (_singleton && _singleton->writeLog) Engine::Log::Info("Adservice - Load Rewarded Video");
    if (AdNetworkService* adapter = _adapter.Get()) adapter->LoadRewardedVideo();
}

bool AdService::IsRewardedVideoAdLoaded() {
    AdNetworkService* adapter = _adapter.Get();
    return adapter && adapter->RewardedLoaded();
}

void AdService::ShowRewardedVideoAd() {
    if (AdNetworkService* adapter = _adapter.Get()) adapter->ShowRewardedVideo();
}

bool AdService::ShowingRewardedVideoAd() {
    AdNetworkService* adapter = _adapter.Get();
    return adapter && adapter->Showing();
}

std::shared_ptr<const VideoAdsRewardModel> AdService::RewardModel() {
    return _singleton ? _singleton->videoAdsRewardModel : nullptr;
}

void AdService::Describe(Engine::TypeBuilder<AdService>& t) {
    t.Field("videoAdsRewardModel", &AdService::videoAdsRewardModel).Field("writeLog", &AdService::writeLog);
}

}  // namespace Wispmarsh
