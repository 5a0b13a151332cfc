// ServerConfig: every setting of wispmarsh-server with its default, so the server starts with
// no configuration at all. Later sources override earlier ones: defaults, then the config file
// (key = value lines), then environment variables (WISPMARSH_SERVER_<KEY>), then flags
// (--key value or --key=value). The keys are the field names below.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"

namespace Wispmarsh::Server {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerConfig {
    // Below the usual ephemeral range (32768-60999), so outgoing sockets never hold it.
    static constexpr int32_t DefaultPort = 27800;

    std::string host = "0.0.0.0";
    int32_t port = DefaultPort;
    std::filesystem::path dataDir;   // empty: the user's data folder (see DefaultDataDir)
    std::filesystem::path database;  // empty: <dataDir>/wispmarsh.db
    std::filesystem::path keyFile;   // empty: <dataDir>/server-key.pem
    int32_t threads = 0;             // 0: one per core the server may run on
    std::string connectionKey;       // empty: the game's built-in key
    std::string createPlayerProof{
        Vantorel::Wispmarsh::Common::Constants::GameConstants::DefaultCreatePlayerProof};
    double pingInterval = 3000;        // ms between the server's keep-alives
    double disconnectTimeout = 10000;  // ms of silence after which a client is dropped
    int32_t maxConnections = 10000;    // lowered at start to what the open-file limit allows
    // One public address can carry a whole carrier's NAT of phones.
    int32_t maxConnectionsPerAddress = 1000;
    // ms a client has to identify itself (CreatePlayer or GetPlayerData) before it is dropped;
    // after a tenth of it, an unidentified client gives way to a new one when the server is full.
    double loginTimeout = 15000;
    int32_t maxMessageBytes = 64 * 1024;
    // Incomplete commands of all connections together; beyond it the oldest are dropped.
    int32_t maxBufferedInputBytes = 64 << 20;
    double handshakesPerSecond = 500;  // per source address, with a burst of twice that
    // UDP clients answered but not yet heard from again: how many are remembered, and how long.
    int32_t maxPendingHandshakes = 65536;
    double handshakeTimeout = 5000;  // ms
    int32_t leaderboardSize = 100;
    int32_t cacheRows = 100000;     // players kept in memory for look-ups
    std::string logLevel = "info";  // info, warning or error

    // The parsed command line asked for the help text.
    bool help = false;

    // Builds the configuration from all sources; throws ConfigError with a clear message.
    static ServerConfig Load(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment);
    static std::string HelpText();
    static std::filesystem::path DefaultDataDir(const std::map<std::string, std::string>& environment);
    // Fills the empty paths from dataDir.
    void ResolvePaths(const std::map<std::string, std::string>& environment);
    // Sets one key from text; throws ConfigError for an unknown key or a bad value.
    void Set(const std::string& key, const std::string& value);
};

std::map<std::string, std::string> CurrentEnvironment();

}  // namespace Wispmarsh::Server
