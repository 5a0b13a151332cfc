// GameConstants: values game and server share. ConnectionKey identifies the game to its server in
// the UDP connection request; it is 13 printable ASCII characters (17 bytes once encoded), and an
// installation may set its own before connecting or serving. DefaultCreatePlayerProof is the text
// a game encrypts with the server's key to create a player, unless the server is told another.
#pragma once

#include <string>
#include <string_view>

namespace Vantorel::Wispmarsh::Common::Constants {

class GameConstants {
public:
    static constexpr size_t ConnectionKeyLength = 13;
    static constexpr std::string_view DefaultConnectionKey = "WispmarshLink";
    static constexpr std::string_view DefaultCreatePlayerProof = "WispmarshCreatePlayer";

    static std::string ConnectionKey();
    // Throws std::invalid_argument unless the key is 13 printable ASCII characters.
    static void SetConnectionKey(std::string_view key);
    static bool IsValidConnectionKey(std::string_view key);
};

}  // namespace Vantorel::Wispmarsh::Common::Constants
