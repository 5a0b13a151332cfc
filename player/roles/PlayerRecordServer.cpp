/*
 * Fallback bodies for both record requests: each logs the same warning and returns, so no server
 * answer follows from here.
 */
#include "player/roles/PlayerRecordServer.h"

#include "engine/core/Log.h"

namespace Wispmarsh {

namespace {
void NoServer() {
    Engine::Log::Warning("No server connection service installed: the player record is not requested");
}
}  // namespace

void PlayerRecordServer::SendCreatePlayer() {
    NoServer();
}

void PlayerRecordServer::SendGetPlayerData(const std::string&) {
    NoServer();
}

}  // namespace Wispmarsh
