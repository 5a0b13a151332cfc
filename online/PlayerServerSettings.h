// PlayerServerSettings: where the game server is and how its connection is kept - the
// installation settings of the connection service, with the defaults that reach the local server
// `./wispmarsh play` starts (127.0.0.1:27800).
//
// The boot scene's service object gives the first values; then, each overriding the one before:
//   1. the config file "server.json" in the config folder: {"host": "example.org", "port": 27800,
//      "netProtocol": "TCP", ...} - any field below by its name;
//   2. the preferences "serverHost", "serverPort", "serverProtocol", "serverFallbackIpv4",
//      "serverFallbackIpv6";
//   3. the environment variable WISPMARSH_SERVER_ADDRESS ("host:port", "host" or "[v6]:port");
//   4. the command line: --server host:port.
// A broken source is warned about and skipped; the rest still apply.
//
//   PlayerServerSettings s = component.settings;
//   ApplyOverrides(s, OverrideSources::Current());
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/NetProtocol.h"

namespace Engine {
class PreferenceStore;
}

namespace Wispmarsh {

struct PlayerServerSettings {
    static constexpr int32_t defaultPort = 27800;

    NetProtocol netProtocol = NetProtocol::Initial;
    std::string host = "127.0.0.1";
    std::string fallbackIpv4 = "127.0.0.1";
    std::string fallbackIpv6 = "::1";
    int32_t port = defaultPort;

    bool logConnection = false;
    bool logSend = false;
    bool logSendProblem = false;
    bool logReceive = false;
    bool logKeepalive = false;
    bool logError = true;

    float pingInterval = 3000;          // ms between keep-alives
    float disconnectTimeout = 10000;    // ms of silence after which the connection is dead
    float connectionWindow = 3000;      // ms a new connection may take to become ready
    float reconnectionInterval = 2000;  // ms to wait after a close before reconnecting
    int32_t maxReconnectionAttempts = 5;

    // The connectors' log bit set made from the six switches.
    int32_t LogMask() const;
};

// "host:port", "[v6]:port", "host" or a bare IPv6 literal; the port, when given, is 1-65535.
struct ServerAddress {
    std::string host;
    std::optional<int32_t> port;

    static std::optional<ServerAddress> Parse(std::string_view text);
};

struct OverrideSources {
    std::filesystem::path configFile;  // empty: none
    const Engine::PreferenceStore* preferences = nullptr;
    std::string environmentAddress;  // WISPMARSH_SERVER_ADDRESS, empty when unset
    std::string commandLineAddress;  // --server, empty when not given

    // The running game's sources: ConfigFolder()/"server.json", the preference store, the
    // environment and what ParseOnlineOptions took from the command line.
    static OverrideSources Current();
};

void ApplyOverrides(PlayerServerSettings& settings, const OverrideSources& sources);

// Takes the options it knows (--server host:port, --ads house|none) out of args; false with a
// message for a bad one.
bool ParseOnlineOptions(std::vector<std::string>& args, std::string& error);
std::string OnlineOptionsHelp();
// What --server gave (empty when not given); tests set it directly.
const std::string& CommandLineServerAddress();
void SetCommandLineServerAddress(std::string address);

}  // namespace Wispmarsh
