// Fuzzes what a client or server does with a received command body: wrap it in a reader and read
// the objects that command carries. Every failure must be a clean exception.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Wispmarsh.Common/CreationTimeObject.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"

using namespace Vantorel;
using Wispmarsh::Common::Enums::Command;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // Building the reader and asking for the command's name stay outside the try block, so an
    // exception from either escapes and counts as a crash, whatever command value the input holds.
    Commands::CommandObjectReader reader(&Serialization::EnumInfoOf<Command>(),
                                         std::span<const uint8_t>(data, size));
    (void)reader.CommandName();
    try {
        switch (reader.CommandAs<Command>()) {
            case Command::StartSecureCall:
                FuzzNet::TryRead<Wispmarsh::Common::Utils::RSAParameters>(reader);
                break;
            case Command::GetPlayerData:
            case Command::Disconnect:
                // TryRead returns false when the record fails to decode, so the string is tried
                // only when the reader stands just behind a complete record.
                if (FuzzNet::TryRead<Wispmarsh::Common::DTOs::PlayerData>(reader)) {
                    FuzzNet::TryRead<std::string>(reader);  // the optional secure id
                }
                break;
            case Command::GetLeaderboards:
                FuzzNet::TryRead<std::vector<Wispmarsh::Common::DTOs::Leaderboard>>(reader);
                break;
            case Command::SupportMessage:
                FuzzNet::TryRead<Wispmarsh::Common::DTOs::SupportMessage>(reader);
                break;
            // These reads bypass TryRead: nothing is encoded again, and an exception jumps to the
            // handler below, skipping the reads that follow it.
            case Command::ChangePlayerName:
            case Command::ChangePlayerLocation:
                (void)reader.GetString(15);
                (void)reader.GetStringArray(8);
                break;
            case Command::ServerTime:
                (void)reader.GetFloat();
                (void)reader.GetFloatArray();
                break;
            // Runs differently typed reads one after another on the same reader, each going on
            // from where the last one left it; GetRemainingBytes is reached only if the three
            // before it do not throw.
            default:
                (void)reader.GetInt();
                (void)reader.GetBytesWithLength();
                (void)reader.GetLongArray();
                (void)reader.GetRemainingBytes();
                break;
        }
    } catch (const std::exception&) {
        // Short or hostile input: rejected, as it must be.
    }
    return 0;
}
