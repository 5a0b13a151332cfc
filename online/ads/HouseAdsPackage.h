// HouseAdsPackage: the desktop build's ads layer. Instead of an ads network it serves one house
// ad - the game's own promotional clip (an in-engine clip, "Video/HouseAd") - and behaves towards
// the adapter as a network's package does: initialisation and loading answer on a later frame,
// a clip that is missing or unreadable fails to load, and a showing reports shown, then - when
// the player closes the full-screen player (HouseAdScreen, laid out in "UI/HouseAd" and put below
// the adapter's node when initialised) - the reward if the clip had played to its end, and closed.
//
//   AdsPackage::SetFactory([](Engine::Node& host) { return std::make_unique<HouseAdsPackage>(host); });
//
// The clip plays on the real clock through the engine's video player, so a headless program (the
// null video backend) sees it end after its length, as a window would.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "online/ads/AdsPackage.h"

namespace Wispmarsh {

class HouseAdScreen;

struct HouseAdSettings {
    std::string clip = "Video/HouseAd";  // resource path of the clip file
    std::string screen = "UI/HouseAd";   // the full-screen player's layout
    // The reward the package names; the game grants its own table's amount.
    std::string rewardType = "XP";
    int rewardAmount = 1;
};

class HouseAdsPackage final : public AdsPackage {
public:
    explicit HouseAdsPackage(Engine::Node& host, HouseAdSettings settings = {});
    ~HouseAdsPackage() override;

    void Initialise(const std::string& gameId, std::function<void()> completed,
                    InitialisationFailed failed) override;
    std::unique_ptr<RewardedAdUnit> CreateRewardedAd(const std::string& adUnitId,
                                                     RewardedAdNotices notices) override;
    void Pump() override;

    // The full-screen player, once initialised.
    HouseAdScreen* Screen() const;
    // The clip's length in seconds as its file states it, or an error text.
    static bool ReadClipLength(const std::string& clip, double& length, std::string& error);

    struct Shared;  // what the units and the package's queue share

private:
    std::shared_ptr<Shared> _shared;
};

}  // namespace Wispmarsh
