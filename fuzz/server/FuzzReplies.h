// The server's replies read as the client reads them: each must decode to exactly its bytes.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"

namespace FuzzServer {

// The reply check and the fuzzers' own readers take this same pointer, so they all read the
// command byte against one enum.
inline const Vantorel::Serialization::EnumInfo* CommandInfo() {
    return &Vantorel::Serialization::EnumInfoOf<Vantorel::Wispmarsh::Common::Enums::Command>();
}

// A command body (command byte first) as the server sent it.
inline void CheckReply(std::span<const uint8_t> body) {
    using Command = Vantorel::Wispmarsh::Common::Enums::Command;
    using namespace Vantorel::Wispmarsh::Common;
    Vantorel::Commands::CommandObjectReader reader(CommandInfo(), body);
    // Rebuilds the reply from the decoded values; the command byte goes first because body starts
    // with it too.
    Vantorel::Serialization::Serializer again;
    again.Put(reader.Command());
    // The argument only picks the type: its default value is overwritten by the reader, then
    // written back. Calls must follow the order of the values in the reply.
    auto one = [&](auto value) {
        reader.DeserializeData(value);
        again.SerializeData(value);
    };
    try {
        switch (reader.CommandAs<Command>()) {
            case Command::StartSecureCall:
                one(Utils::RSAParameters{});
                break;
            case Command::GetPlayerData:
                one(DTOs::PlayerData{});
                // Read only when bytes remain after the record, so a reply with the record alone
                // passes too.
                if (reader.AvailableBytes() > 0) one(std::string{});  // the new player's secure id
                break;
            case Command::GetLeaderboardPosition:
                one(int32_t{});
                break;
            case Command::GetLeaderboards:
                one(std::vector<DTOs::Leaderboard>{});
                break;
            // A new kind of reply needs its own case above, or even a well-formed one aborts here.
            default:
                std::fprintf(stderr, "reply %d to a command the client never asks\n", reader.Command());
                std::abort();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reply %d unreadable: %s\n", reader.Command(), e.what());
        std::abort();
    }
    const auto bytes = again.CopyData();
    // Leftover bytes mean the reply holds more than the client reads. The four-iterator equal also
    // compares lengths, and catches values that decode but encode differently.
    if (reader.AvailableBytes() != 0 || !std::equal(bytes.begin(), bytes.end(), body.begin(), body.end())) {
        std::fprintf(stderr, "reply %d changed when read\n", reader.Command());
        std::abort();
    }
}

}  // namespace FuzzServer
