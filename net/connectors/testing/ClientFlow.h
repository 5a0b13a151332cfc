// ClientFlow: one game client's whole visit to the server, driven by the server's replies on
// the connector's I/O threads: connect, ServerTime and StartSecureCall together (as the game
// sends them; ServerTime gets no answer), CreatePlayer (or GetPlayerData with a known secure
// id), GetLeaderboardPosition, GetLeaderboards, Disconnect.
// Used by the end-to-end tests, the load generator and the server benchmark.
//
//   ClientFlow::Options options{.transport = Transport::Udp, .host = "127.0.0.1", .port = port};
//   FlowResult result = ClientFlow::Run(options, 5000);   // blocks; or Start(options, onDone)
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/Vantorel.UDP/OutboundGroup.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "net/connectors/NetConnector.h"

namespace Vantorel::Wispmarsh::Connectors::Testing {

enum class Transport { Tcp, Udp };

// Milliseconds from sending each request to its reply.
struct FlowTimings {
    double connect = 0;
    double secureCall = 0;
    double login = 0;  // CreatePlayer or GetPlayerData
    double position = 0;
    double leaderboards = 0;
    double total = 0;
};

struct FlowResult {
    bool ok = false;
    std::string error;
    Common::DTOs::PlayerData record;  // as the server sent it
    std::string secureId;             // after a create
    int32_t position = 0;
    std::vector<Common::DTOs::Leaderboard> boards;
    FlowTimings timings;
    // Where a flow ended and how its connection did, to tell why it failed.
    std::string stage;          // the reply it was waiting for ("connect" before the connection)
    int errorCode = 0;          // the socket error number the connector reported, if any
    std::string closingReason;  // the connector's, when it had closed ("closecomm": by the server)
};

class ClientFlow : public Commands::ICommandHandler, public std::enable_shared_from_this<ClientFlow> {
public:
    struct Options {
        Transport transport = Transport::Tcp;
        std::string host = "127.0.0.1";
        int32_t port = 0;
        std::string secureId;  // empty: create a new player
        std::string createPlayerProof{Common::Constants::GameConstants::DefaultCreatePlayerProof};
        std::string name;
        std::string country;
        // Changes the received record into the one Disconnect sends (progress made in play).
        std::function<void(Common::DTOs::PlayerData&)> play;
        bool sendDisconnect = true;
        int32_t logLevel = 0;
        // UDP: the group of the connection's reliable messaging (null: the process-wide one).
        // A load generator simulating many games in one process gives them groups of their own,
        // as if each ran in its own process.
        UDP::OutboundGroup* outboundGroup = nullptr;
    };
    using Done = std::function<void(const FlowResult&)>;

    static std::shared_ptr<ClientFlow> Start(Options options, Done done);
    static FlowResult Run(Options options, double timeoutMs);

    // Ends the flow as failed (e.g. on a timeout); no effect once finished.
    void Abort(const std::string& why);
    bool Finished() const { return _finished.load(); }
    // The connection closed under the flow (the server hung up, the connector gave up); the
    // flow then waits for nothing and may be aborted at once.
    bool ConnectionClosed();

    bool HandleCommand(Commands::CommandObjectReader& reader, void* commandRef) override;

private:
    explicit ClientFlow(Options options, Done done);
    void Begin();
    void OnConnected();
    void Finish(bool ok, const std::string& error);
    double Lap();

    Options _options;
    Done _done;
    std::recursive_mutex _lock;  // the connector may call back into the flow while a send holds it
    std::shared_ptr<NetConnector> _connector;
    FlowResult _result;
    std::chrono::steady_clock::time_point _start;
    std::chrono::steady_clock::time_point _lap;
    std::atomic<bool> _finished{false};
    std::atomic<const char*> _waitingFor{"connect"};  // for the failure text
    std::atomic<int> _errorCode{0};
};

}  // namespace Vantorel::Wispmarsh::Connectors::Testing
