// Enumerations shared by game and server: the protocol's command identifiers, the spider types
// (flag values, so a set of unlocked spiders fits one int) and the per-accessory states.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "net/Vantorel.Serialization/EnumTraits.h"

namespace Vantorel::Wispmarsh::Common::Enums {

// Each value is written out, so inserting or reordering names cannot shift the others. A new
// command also needs a row in the EnumTraits table below, which the compiler does not check
// against this list.
enum class Command : int32_t {
    ServerTime = 0,
    MultipleLoginError = 1,
    ServerOutOfSync = 2,
    Disconnect = 3,
    DuplicateLogin = 4,
    ServerMaintenance = 5,
    PlayerMaintenance = 6,
    StartSecureCall = 7,
    GetPlayerData = 8,
    CreatePlayer = 9,
    SyncPlayerData = 10,
    ChangePlayerName = 11,
    ChangePlayerLocation = 12,
    // 13 is reserved and never sent.
    GetLeaderboardPosition = 14,
    GetLeaderboards = 15,
    SupportMessage = 16,
    ServerCommand = 17,
    OutdatedClientVersion = 18,
};

// Each type except Vanilla has its own bit: Friendly and King together make 9. Vanilla is 0 and
// sets no bit, so a bit test cannot detect it. The next free bit is 32.
enum class SpiderType : int32_t {
    Vanilla = 0,
    Friendly = 1,
    Catchy = 2,
    Challenge = 4,
    King = 8,
    Zombie = 16,
};

// Consecutive states rather than flags; a zero-initialized status is NotAvailable.
enum class AccessoryStatus : int32_t {
    NotAvailable = 0,
    New = 1,
    Checked = 2,
};

}  // namespace Vantorel::Wispmarsh::Common::Enums

namespace Vantorel::Serialization {

// Pairs each name with its number.
template <>
struct EnumTraits<Wispmarsh::Common::Enums::Command> {
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.Enums.Command";
    // There are 18 rows although the values reach 18, since 13 has none. From there a row's index
    // is one below its value: GetLeaderboardPosition is at index 13 with value 14. Too small a
    // size fails to compile, but too large a one silently adds empty rows.
    static constexpr std::array<EnumMember, 18> Members{{
        {"ServerTime", 0},
        {"MultipleLoginError", 1},
        {"ServerOutOfSync", 2},
        {"Disconnect", 3},
        {"DuplicateLogin", 4},
        {"ServerMaintenance", 5},
        {"PlayerMaintenance", 6},
        {"StartSecureCall", 7},
        {"GetPlayerData", 8},
        {"CreatePlayer", 9},
        {"SyncPlayerData", 10},
        {"ChangePlayerName", 11},
        {"ChangePlayerLocation", 12},
        {"GetLeaderboardPosition", 14},
        {"GetLeaderboards", 15},
        {"SupportMessage", 16},
        {"ServerCommand", 17},
        {"OutdatedClientVersion", 18},
    }};
};

template <>
struct EnumTraits<Wispmarsh::Common::Enums::SpiderType> {
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.Enums.SpiderType";
    // Lists single flags only; a combination such as 9 has no row of its own.
    static constexpr std::array<EnumMember, 6> Members{{
        {"Vanilla", 0},
        {"Friendly", 1},
        {"Catchy", 2},
        {"Challenge", 4},
        {"King", 8},
        {"Zombie", 16},
    }};
};

template <>
struct EnumTraits<Wispmarsh::Common::Enums::AccessoryStatus> {
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.Enums.AccessoryStatus";
    static constexpr std::array<EnumMember, 3> Members{{
        {"NotAvailable", 0},
        {"New", 1},
        {"Checked", 2},
    }};
};

}  // namespace Vantorel::Serialization
