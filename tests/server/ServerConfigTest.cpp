#include <gtest/gtest.h>

#include <fstream>

#include "server/ServerConfig.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace Wispmarsh::Server;

TEST(ServerConfig, StartsWithDefaultsAndPathsInTheDataFolder) {
    const auto config = ServerConfig::Load({}, {{"HOME", "/home/ana"}});
    EXPECT_EQ(config.port, ServerConfig::DefaultPort);
    EXPECT_EQ(config.host, "0.0.0.0");
    EXPECT_EQ(config.dataDir, "/home/ana/.local/share/wispmarsh-server");
    EXPECT_EQ(config.database, "/home/ana/.local/share/wispmarsh-server/wispmarsh.db");
    EXPECT_EQ(config.keyFile, "/home/ana/.local/share/wispmarsh-server/server-key.pem");
    EXPECT_EQ(ServerConfig::Load({}, {{"XDG_DATA_HOME", "/data"}, {"HOME", "/h"}}).dataDir,
              "/data/wispmarsh-server");
}

TEST(ServerConfig, FlagsBeatEnvironmentWhichBeatsTheFile) {
    const auto dir = WispmarshTest::TempDir("config");
    const auto file = dir / "server.conf";
    std::ofstream(file)
        << "# comment\nport = 4000\nthreads=3\nlogLevel = warning\nleaderboardSize = 50\ncacheRows = 5000\n";
    const auto config =
        ServerConfig::Load({"--config", file.string(), "--port=4002", "--dataDir", "/srv/w"},
                           {{"WISPMARSH_SERVER_PORT", "4001"}, {"WISPMARSH_SERVER_THREADS", "5"}});
    EXPECT_EQ(config.port, 4002);
    EXPECT_EQ(config.threads, 5);
    EXPECT_EQ(config.logLevel, "warning");
    EXPECT_EQ(config.leaderboardSize, 50);
    EXPECT_EQ(config.cacheRows, 5000);
    EXPECT_EQ(config.database, "/srv/w/wispmarsh.db");
    const auto fromEnv = ServerConfig::Load(
        {}, {{"WISPMARSH_SERVER_CONFIG", file.string()}, {"WISPMARSH_SERVER_DISCONNECT_TIMEOUT", "20000"}});
    EXPECT_EQ(fromEnv.port, 4000);
    EXPECT_EQ(fromEnv.disconnectTimeout, 20000);
    std::filesystem::remove_all(dir);
}

TEST(ServerConfig, BadInputIsAClearError) {
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"--port", "70000"}, {}, "port: expected a whole number from 0 to 65535"},
        {{"--port", "12ab"}, {}, "port: expected a whole number"},
        {{"--cacheRows", "0"}, {}, "cacheRows: expected a whole number from 1"},
        {{"--colour", "red"}, {}, "unknown setting \"colour\""},
        {{"--port"}, {}, "--port needs a value"},
        {{"stray"}, {}, "unexpected argument \"stray\""},
        {{}, {{"WISPMARSH_SERVER_THREADS", "-1"}}, "WISPMARSH_SERVER_THREADS: threads"},
        {{"--logLevel", "loud"}, {}, "logLevel: expected info, warning or error"},
        {{"--pingInterval", "20000"}, {}, "pingInterval must be shorter than disconnectTimeout"},
        {{"--config", "/nonexistent/x.conf"}, {}, "cannot read config file"},
        {{"--maxConnectionsPerAddress", "0"}, {}, "maxConnectionsPerAddress: expected a whole number from 1"},
        {{"--loginTimeout", "5"}, {}, "loginTimeout: expected a number from 100"},
        {{"--maxBufferedInputBytes", "1000"},
         {},
         "maxBufferedInputBytes: expected a whole number from 65536"},
        {{"--maxPendingHandshakes", "-3"}, {}, "maxPendingHandshakes: expected a whole number from 16"},
        {{},
         {{"WISPMARSH_SERVER_HANDSHAKE_TIMEOUT", "x"}},
         "WISPMARSH_SERVER_HANDSHAKE_TIMEOUT: handshakeTimeout"},
    };
    for (const auto& c : cases) {
        try {
            ServerConfig::Load(c.arguments, c.environment);
            ADD_FAILURE() << "accepted: " << c.expected;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(ServerConfig, HelpNamesEverySetting) {
    EXPECT_TRUE(ServerConfig::Load({"--help"}, {}).help);
    const auto text = ServerConfig::HelpText();
    for (const char* key :
         {"--host", "--port", "--dataDir", "--database", "--keyFile", "--threads", "--connectionKey",
          "--pingInterval", "--disconnectTimeout", "--maxConnections", "--handshakesPerSecond", "--cacheRows",
          "--config", "WISPMARSH_SERVER_", "--maxConnectionsPerAddress", "--loginTimeout",
          "--maxBufferedInputBytes", "--maxPendingHandshakes", "--handshakeTimeout"}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
}

}  // namespace
