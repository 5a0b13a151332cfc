// Ads: whether a rewarded video can be offered, and asking for one to be loaded (the online
// module's AdService implements it). Fallback: no ad is ever loaded.
#pragma once

namespace Wispmarsh {

class Ads {
public:
    virtual ~Ads() = default;

    virtual bool IsRewardedVideoAdLoaded() { return false; }
    // Starts loading a rewarded video (the end of a run asks, so one may be ready on the end screen).
    virtual void LoadRewardedVideoAd() {}
};

}  // namespace Wispmarsh
