/*
 * Drives one rewarded ad unit through the package and turns its callbacks into a loaded flag and
 * two notices. Awake creates the package and starts initialisation, the completion callback makes
 * the unit, and Update pumps the package so that due callbacks arrive. The callbacks capture a
 * handle instead of this, so one that comes after the component is gone finds null and leaves it
 * alone. Closing a video requests the next one.
 */
#include "online/ads/AdNetworkService.h"

#include <exception>

#include "engine/core/Log.h"

namespace Wispmarsh {

// Written by hand because the unique_ptr members rule out a defaulted copy. A new setting has to
// be added to this list as well, or copies silently lose it.
AdNetworkService::AdNetworkService(const AdNetworkService& other)
    : Behaviour<AdNetworkService>(other),
      gameIdAndroid(other.gameIdAndroid),
      gameIdIOS(other.gameIdIOS),
      writeLog(other.writeLog) {}

AdNetworkService::~AdNetworkService() = default;

void AdNetworkService::Log(const std::string& line) const {
    if (writeLog) Engine::Log::Info(line);
}

void AdNetworkService::Awake() {
    _package = AdsPackage::Create(GetNode());
    Log("AdNetworkService - initialise with game id " + gameIdAndroid);
    auto handle = GetHandle<AdNetworkService>();
    // Set before Initialise, so the listener is in place before a unit can exist.
    _package->SetImpressionListener([handle](const std::string& adUnitId, const std::string& data) {
        if (AdNetworkService* self = handle.Get())
            self->Log("AdNetworkService - impression " + adUnitId + ": " + data);
    });
    _package->Initialise(
        gameIdAndroid,
        [handle] {
            if (AdNetworkService* self = handle.Get()) self->InitialisationCompleted();
        },
        [](const std::string& message) {
            // No ads for this launch: the end screen never offers a video.
            Engine::Log::Warning("Ads initialisation failed: " + message);
        });
}

void AdNetworkService::InitialisationCompleted() {
    Log("AdNetworkService - initialisation complete");
    // From here Initialised() is true and LoadRewardedVideo has a unit to act on. If the package
    // returns nullptr, both go on as they did before initialisation.
    _rewardedAd = _package->CreateRewardedAd(std::string(rewardedVideo), Notices());
    if (!_rewardedAd) Engine::Log::Warning("Ads: the package made no rewarded ad unit");
}

RewardedAdNotices AdNetworkService::Notices() {
    RewardedAdNotices n;
    auto handle = GetHandle<AdNetworkService>();
    n.loaded = [handle] {
        if (AdNetworkService* self = handle.Get()) {
            self->_rewardedLoaded = true;
            self->Log("AdNetworkService - rewarded video loaded");
        }
    };
    n.failedToLoad = [handle](const std::string& message) {
        if (AdNetworkService* self = handle.Get()) self->_rewardedLoaded = false;
        Engine::Log::Warning("Rewarded video failed to load: " + message);
    };
    n.shown = [handle] {
        if (AdNetworkService* self = handle.Get()) self->Log("AdNetworkService - rewarded video shown");
    };
    n.clicked = [handle] {
        if (AdNetworkService* self = handle.Get()) self->Log("AdNetworkService - rewarded video clicked");
    };
    n.closed = [handle] {
        AdNetworkService* self = handle.Get();
        if (!self) return;
        self->Log("AdNetworkService - rewarded video closed");
        // The closed video is used up and ShowRewardedVideo has cleared the flag, so
        // RewardedLoaded() stays false until this load brings the loaded notice.
        self->LoadRewardedVideo();
    };
    n.failedToShow = [handle](const std::string& message) {
        Engine::Log::Warning("Rewarded video failed to show: " + message);
        if (AdNetworkService* self = handle.Get()) self->rewardedVideoAdDismissed.Invoke();
    };
    n.userRewarded = [handle](const std::string& type, int amount) {
        AdNetworkService* self = handle.Get();
        if (!self) return;
        self->Log("AdNetworkService - user rewarded " + std::to_string(amount) + " " + type);
        // Type and amount reach only the log line; subscribers get a bare notice and must take the
        // size of the reward from elsewhere.
        self->rewardedVideoAdCompleted.Invoke();
    };
    return n;
}

void AdNetworkService::LoadRewardedVideo() {
    if (!_rewardedAd) return;  // initialisation not finished (or failed)
    _rewardedAd->Load();
}

void AdNetworkService::ShowRewardedVideo() {
    // Asks the unit itself and not _rewardedLoaded, which only mirrors the notices delivered so
    // far.
    if (_rewardedAd && _rewardedAd->IsLoaded()) {
        try {
            _rewardedAd->Show();
        } catch (const std::exception& e) {
            Log(std::string("AdNetworkService - show refused: ") + e.what());
        }
    }
    _rewardedLoaded = false;
}

void AdNetworkService::Update() {
    // The package is null before Awake and again after OnDestroy.
    if (_package) _package->Pump();
}

void AdNetworkService::OnDestroy() {
    // The unit goes before the package that made it, so it never outlives its maker.
    _rewardedAd.reset();
    _package.reset();
    _rewardedLoaded = false;
}

void AdNetworkService::Describe(Engine::TypeBuilder<AdNetworkService>& t) {
    t.Field("gameIdAndroid", &AdNetworkService::gameIdAndroid)
        .Field("gameIdIOS", &AdNetworkService::gameIdIOS)
        .Field("writeLog", &AdNetworkService::writeLog);
}

}  // namespace Wispmarsh
