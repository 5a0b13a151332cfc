// LeaderboardFreshness: a saved record makes the shown leaderboards stale (the online module's
// leaderboards screen implements it). Fallback: nothing to refresh.
#pragma once

namespace Wispmarsh {

class LeaderboardFreshness {
public:
    virtual ~LeaderboardFreshness() = default;

    virtual void LeaderboardsStale() {}
};

}  // namespace Wispmarsh
