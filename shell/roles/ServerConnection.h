// ServerConnection: the game server connection as the shell and the player record use it (the
// online module implements it). Fallback: never connected; connecting does nothing.
#pragma once

#include <string>

namespace Wispmarsh {

class ServerConnection {
public:
    virtual ~ServerConnection() = default;

    virtual bool Connected() { return false; }
    // source names the caller in the connection log ("PlayerDataService Init").
    virtual void Connect(const std::string& source) {}
    // A planned disconnect, sending the current record.
    virtual void Disconnect() {}
};

}  // namespace Wispmarsh
