// PlayerRecordServer: the record requests the player module sends once a secure call has started
// (the online module's PlayerServerService implements it). Fallback: a warning, no request.
#pragma once

#include <string>

namespace Wispmarsh {

class PlayerRecordServer {
public:
    virtual ~PlayerRecordServer() = default;

    // A new player: the server answers with a record and a secure id.
    virtual void SendCreatePlayer();
    // A known player: the server answers with its copy of the record.
    virtual void SendGetPlayerData(const std::string& secureId);
};

}  // namespace Wispmarsh
