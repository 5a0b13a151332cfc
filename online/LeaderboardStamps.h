// LeaderboardStamps: how old the cached leaderboards and the cached leaderboard position are
// (UTC; the smallest date-time until a reply arrives). The server replies set them; every save of
// the player record makes the leaderboards stale again, so the next showing asks the server.
//
//   if (LeaderboardStamps::LeaderboardsUpdateTime().AddSeconds(30) < DateTime::UtcNow()) ... ask again
//
// Main thread only.
#pragma once

#include "net/Vantorel.Serialization/DateTime.h"

namespace Wispmarsh {

class LeaderboardStamps {
public:
    using DateTime = Vantorel::Serialization::DateTime;

    static DateTime LeaderboardsUpdateTime() { return _leaderboardsUpdateTime; }
    static void SetLeaderboardsUpdateTime(DateTime time) { _leaderboardsUpdateTime = time; }
    static DateTime LeaderboardPositionUpdateTime() { return _leaderboardPositionUpdateTime; }
    static void SetLeaderboardPositionUpdateTime(DateTime time) { _leaderboardPositionUpdateTime = time; }
    static void Reset() {
        _leaderboardsUpdateTime = DateTime::MinValue();
        _leaderboardPositionUpdateTime = DateTime::MinValue();
    }

private:
    static inline DateTime _leaderboardsUpdateTime = DateTime::MinValue();
    static inline DateTime _leaderboardPositionUpdateTime = DateTime::MinValue();
};

}  // namespace Wispmarsh
