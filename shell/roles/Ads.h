// Ads: rewarded videos as the shell, the run and the end screen use them: whether one can be
// offered, loading the next, showing it, its reward table, and the notices of its outcome (the
// online module's AdService implements it). Fallback: no ad is ever loaded, nothing is shown and
// the notices are never raised.
#pragma once

#include <memory>

#include "shell/Models.h"
#include "shell/Notice.h"

namespace Wispmarsh {

class Ads {
public:
    virtual ~Ads() = default;

    virtual bool IsRewardedVideoAdLoaded() { return false; }
    // Starts loading a rewarded video (the end of a run asks, so one may be ready on the end screen).
    virtual void LoadRewardedVideoAd() {}
    // Shows the loaded video, if there is one; the outcome comes as one of the notices below.
    virtual void ShowRewardedVideoAd() {}
    // A video is on screen (over the game, which keeps running below it).
    virtual bool ShowingRewardedVideoAd() { return false; }
    // The table of XP granted for one video, or nullptr.
    virtual std::shared_ptr<const VideoAdsRewardModel> RewardModel() { return nullptr; }

    // The player watched the video to its end and earned the reward.
    virtual Notice& RewardedVideoAdCompleted() { return _completed; }
    // The video could not be shown: nothing is earned.
    virtual Notice& RewardedVideoAdDismissed() { return _dismissed; }

private:
    Notice _completed;
    Notice _dismissed;
};

}  // namespace Wispmarsh
