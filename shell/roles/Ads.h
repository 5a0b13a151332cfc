// Ads: whether a rewarded video can be offered (the online module's AdService implements it).
// Fallback: no ad is ever loaded.
#pragma once

namespace Wispmarsh {

class Ads {
public:
    virtual ~Ads() = default;

    virtual bool IsRewardedVideoAdLoaded() { return false; }
};

}  // namespace Wispmarsh
