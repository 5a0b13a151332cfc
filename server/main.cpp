// wispmarsh-server: the game server. Starts with no configuration (see --help).
#include <pthread.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "server/GameServer.h"
#include "server/ServerLog.h"
#include "server/SqlitePlayerStore.h"

using namespace Wispmarsh::Server;

// Returns 0 after the help text or a signalled stop, 2 when the settings fail to load, and 1 when
// set-up or the run throws.
int main(int argc, char** argv) {
    ServerConfig config;
    try {
        config = ServerConfig::Load(std::vector<std::string>(argv + 1, argv + argc), CurrentEnvironment());
    } catch (const ConfigError& e) {
        std::fprintf(stderr, "wispmarsh-server: %s\n", e.what());
        return 2;
    }
    if (config.help) {
        std::fputs(ServerConfig::HelpText().c_str(), stdout);
        return 0;
    }
    // A level name other than error or warning means Info.
    ServerLog::SetLevel(config.logLevel == "error"     ? ServerLogLevel::Error
                        : config.logLevel == "warning" ? ServerLogLevel::Warning
                                                       : ServerLogLevel::Info);
    // Every thread started from here on inherits the blocked signals; only sigwait sees them.
    sigset_t signals;
    // sigset_t starts with no defined content, so it is emptied before signals are added.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before the store and the server: a SIGTERM delivered to a thread that does not
    // block it would end the process at once, skipping the stop and the counters below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        // An empty key skips this test; only a key that was given must have the right form.
        if (!config.connectionKey.empty() &&
            !Vantorel::Wispmarsh::Common::Constants::GameConstants::IsValidConnectionKey(
                config.connectionKey)) {
            throw ConfigError("connectionKey must be 13 printable ASCII characters");
        }
        // Made before the store and the key file are opened, so that files kept under it find
        // their directory. An existing directory is no error, and mode 0700 keeps other users out.
        std::filesystem::create_directories(config.dataDir);
        ::chmod(config.dataDir.c_str(), 0700);
        SqlitePlayerStore store(config.database, 8, static_cast<size_t>(config.cacheRows));
        auto keys = ServerKeys::LoadOrCreate(config.keyFile);
        ServerLog::Info(std::string(keys.Created() ? "created" : "loaded") + " key " +
                        config.keyFile.string() + ", database " + config.database.string() + " (" +
                        std::to_string(store.PlayerCount()) + " players)");
        // Declared after the store and the keys, so it is destroyed before them and may use both
        // until its end.
        GameServer server(config, store, keys);
        server.Start();
        int received = 0;
        // Blocks the main thread until one of the two signals is pending. One that came in during
        // start-up has stayed pending, so it is taken at once and still leads to a full stop.
        sigwait(&signals, &received);
        ServerLog::Info(std::string("stopping on ") + (received == SIGTERM ? "SIGTERM" : "SIGINT"));
        server.Stop();
        auto& counters = server.Logic().Counters();
        // These four are passed to the store as this run's amounts, a delta per name; the other
        // counters go only to the log.
        store.AddToCounter("unknownCommands", counters.unknownCommands.load());
        store.AddToCounter("rejectedRequests", counters.rejectedRequests.load());
        store.AddToCounter("rejectedFields", counters.rejectedFields.load());
        store.AddToCounter("staleRecords", counters.staleRecords.load());
        ServerLog::Info("commands " + std::to_string(counters.commands.load()) + ", players created " +
                        std::to_string(counters.playersCreated.load()) + ", logins " +
                        std::to_string(counters.logins.load()) + ", unknown commands " +
                        std::to_string(counters.unknownCommands.load()));
        auto& transport = server.Transport();
        ServerLog::Info("tcp accepted " + std::to_string(transport.tcpAccepted.load()) + ", refused " +
                        std::to_string(transport.tcpRefused.load()) + ", framing errors " +
                        std::to_string(transport.tcpFramingErrors.load()) + "; udp handshakes " +
                        std::to_string(transport.udpHandshakes.load()) + ", refused " +
                        std::to_string(transport.udpHandshakesRefused.load()) + ", ignored datagrams " +
                        std::to_string(transport.udpIgnoredDatagrams.load()) + "; idle drops " +
                        std::to_string(transport.idleDrops.load()) + ", login timeouts " +
                        std::to_string(transport.loginTimeouts.load()) + ", unidentified gave way " +
                        std::to_string(transport.unidentifiedGaveWay.load()) + ", input budget drops " +
                        std::to_string(transport.inputBudgetDrops.load()) + ", accept errors " +
                        std::to_string(transport.acceptErrors.load()));
    } catch (const std::exception& e) {
        // Unwinding has already destroyed the server, the keys and the store, in that order, as
        // far as they were built.
        std::fprintf(stderr, "wispmarsh-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
