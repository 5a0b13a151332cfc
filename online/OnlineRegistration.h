// The online module's part of start-up: its component types, the roles it answers for the shell
// and the player record (the server connection, the record requests, leaderboard freshness), the
// record the connectors send on a planned disconnect, and the connectors' log going to the game's.
#pragma once

namespace Wispmarsh {

void RegisterOnlineTypes();

}  // namespace Wispmarsh
