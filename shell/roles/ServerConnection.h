// ServerConnection: the game server connection as the shell, the player record and the end screen
// use it (the online module implements it). Fallback: never connected; connecting and asking do
// nothing, and no leaderboard position is ever known.
#pragma once

#include <string>

namespace Wispmarsh {

class ServerConnection {
public:
    virtual ~ServerConnection() = default;

    virtual bool Connected() { return false; }
    // A connection attempt is under way.
    virtual bool ConnectionRequest() { return false; }
    // source names the caller in the connection log ("PlayerDataService Init").
    virtual void Connect(const std::string& source) {}
    // A planned disconnect, sending the current record.
    virtual void Disconnect() {}

    // Asks for the player's world position with the record distance; the answer raises the game
    // event LeaderboardPositionLoaded with GameDataModel::leaderboardPosition set.
    virtual void SendGetLeaderboardPosition() {}
    // The stored position is older than that (or none has arrived yet).
    virtual bool LeaderboardPositionOlderThan(int seconds) { return true; }
};

}  // namespace Wispmarsh
