// AdsPackage: the ads layer the game's ad adapter (AdNetworkService) talks to - what a platform's
// ads library offers for rewarded videos. The package is initialised with the game's identifier,
// makes rewarded ad units by id, and each unit loads one video at a time, says whether it holds a
// loaded one, and shows it. Outcomes come back as the unit's notices, always on the main thread
// from inside Pump (never from inside the call that caused them):
//
//   loaded | failedToLoad(message)                       after Load
//   shown, then userRewarded(type, amount) if the video    after Show
//   was watched to its end, then closed | failedToShow(message)
//   clicked                                               whenever the player follows the ad
//
// A video closed before its end reports closed without userRewarded: nothing is earned.
//
//   auto package = AdsPackage::Create(adapterNode);
//   package->Initialise("house", [&] { unit = package->CreateRewardedAd("rewardedVideo", notices); },
//   onError);
//   ... every frame: package->Pump();
//
// The package in use comes from the installed factory: NullAdsPackage (never initialises, so no
// video is ever offered) unless the program installs another (HouseAdsPackage, AdsChoice.h).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Engine {
class Node;
}

namespace Wispmarsh {

struct RewardedAdNotices {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> failedToLoad;
    std::function<void()> shown;
    std::function<void()> closed;
    std::function<void()> clicked;
    std::function<void(const std::string& message)> failedToShow;
    std::function<void(const std::string& rewardType, int amount)> userRewarded;
};

class RewardedAdUnit {
public:
    virtual ~RewardedAdUnit() = default;

    virtual void Load() = 0;
    virtual bool IsLoaded() const = 0;
    // Shows the loaded video; a package may throw when it cannot.
    virtual void Show() = 0;
    // A video is on screen (from Show until closed or failedToShow).
    virtual bool IsShowing() const = 0;
};

class AdsPackage {
public:
    virtual ~AdsPackage() = default;

    using InitialisationFailed = std::function<void(const std::string& message)>;
    // Exactly one of the two is called later, from Pump, or neither (a package that never answers).
    virtual void Initialise(const std::string& gameId, std::function<void()> completed,
                            InitialisationFailed failed) = 0;
    // Only after initialisation completed; nullptr when the package cannot make the unit.
    virtual std::unique_ptr<RewardedAdUnit> CreateRewardedAd(const std::string& adUnitId,
                                                             RewardedAdNotices notices) = 0;
    // The package's note of each impression: the ad unit's id and what it knows of the showing.
    using ImpressionListener = std::function<void(const std::string& adUnitId, const std::string& data)>;
    virtual void SetImpressionListener(ImpressionListener listener) { _impression = std::move(listener); }
    // Delivers the notices that are due; the adapter calls it once per frame.
    virtual void Pump() {}

    // host: the adapter's node, below which a package may put what it shows.
    using Factory = std::function<std::unique_ptr<AdsPackage>(Engine::Node& host)>;
    static std::unique_ptr<AdsPackage> Create(Engine::Node& host);
    // nullptr puts the default (NullAdsPackage) back.
    static void SetFactory(Factory factory);

protected:
    ImpressionListener _impression;
};

// No ads network at all: initialisation never completes, so no unit is ever made.
class NullAdsPackage final : public AdsPackage {
public:
    void Initialise(const std::string&, std::function<void()>, InitialisationFailed) override {}
    std::unique_ptr<RewardedAdUnit> CreateRewardedAd(const std::string&, RewardedAdNotices) override {
        return nullptr;
    }
};

}  // namespace Wispmarsh
