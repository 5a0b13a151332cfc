// NetProtocol: the transport of the next connection to the game server. Initial means nothing
// has been chosen yet; the first connection then goes over UDP, and every reconnection over TCP.
#pragma once

#include <optional>
#include <string_view>

namespace Wispmarsh {

enum class NetProtocol { Initial = 0, UDP = 1, TCP = 2 };

constexpr std::string_view NetProtocolName(NetProtocol protocol) {
    switch (protocol) {
        case NetProtocol::UDP:
            return "UDP";
        case NetProtocol::TCP:
            return "TCP";
        default:
            return "Initial";
    }
}

// "UDP", "TCP" or "Initial", in any letter case; nullopt for anything else.
std::optional<NetProtocol> NetProtocolFromName(std::string_view name);

}  // namespace Wispmarsh
