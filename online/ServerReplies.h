// ServerReplies: what the game does with the server's answers once they are on the main thread -
// the player record (more XP wins, the secure id kept once), the leaderboard position and the
// leaderboards. A reply that cannot be read throws; the caller logs it and stops supervising.
//
//   ServerReplies::HandlePlayerData(reader, logReceive);   // reader is past the command byte
#pragma once

#include <cstddef>

#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"

namespace Wispmarsh {

class ServerReplies {
public:
    using PlayerData = Vantorel::Wispmarsh::Common::DTOs::PlayerData;
    using Reader = Vantorel::Commands::CommandObjectReader;

    // A secure id is a short token; a longer text is not one.
    static constexpr int32_t maxSecureIdLength = 128;

    // The record, then (after a create request) the secure id; ends with Ready and PlayerDataLoaded.
    static void HandlePlayerData(Reader& reader, bool logReceive);
    static void HandleLeaderboardPosition(Reader& reader);
    static void HandleLeaderboards(Reader& reader);

    // Keeps a record from the socket within what the game can index: at least as many accessory
    // statuses as the accessory table has (unknown states locked), a worn accessory inside the
    // table, and upgrade levels no higher than the game allows.
    static void MendReceivedRecord(PlayerData& record, size_t accessoryCount);
};

}  // namespace Wispmarsh
