// GameServer: the network side of wispmarsh-server. One port, TCP and UDP:
//  - TCP: every connection is cut into keep-alives and command packages, answered in packages;
//  - UDP: a client first sends the connection key (17 bytes) and gets the endpoint to use (an
//    empty address and this port); its session is made when that endpoint sends its first
//    message, and then each client endpoint has its own reliable messaging.
// Clients get places in one table, TCP and UDP together, with a share per source address; one
// that does not identify itself within loginTimeout is dropped, and gives way earlier to a new
// client when the server is full. Incomplete commands share one memory budget.
// Each worker thread runs an event loop of its own, and each connection lives on one loop, so
// its work runs in order while the loops serve many connections at once. Connections are
// accepted on a thread of their own; UDP has one socket per loop on the shared port. New
// players are committed by the store's own thread, many in one commit; meanwhile the loop
// serves others, and the connection's later commands wait for the commit.
// Idle connections get keep-alives every pingInterval and are dropped after disconnectTimeout
// of silence.
//
//   GameServer server(config, store, keys);
//   server.Start();            // binds; throws std::system_error when the port is taken
//   ... server.Port() ...
//   server.Stop();             // stops accepting, finishes the commands in progress, joins
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "server/GameLogic.h"

namespace Wispmarsh::Server {

// What the transports did since start; refusals and drops are also summarized in the log.
struct TransportCounters {
    std::atomic<int64_t> tcpAccepted{0};
    std::atomic<int64_t> tcpRefused{0};             // all refused TCP clients, of which
    std::atomic<int64_t> tcpRefusedAddressFull{0};  //   their address had maxConnectionsPerAddress
    std::atomic<int64_t> tcpFramingErrors{0};
    std::atomic<int64_t> acceptErrors{0};              // failed accepts (e.g. out of open files)
    std::atomic<int64_t> udpHandshakes{0};             // answered
    std::atomic<int64_t> udpHandshakesRefused{0};      // not answered, of which
    std::atomic<int64_t> udpHandshakesRateLimited{0};  //   over handshakesPerSecond for their address
    std::atomic<int64_t> udpPendingPushedOut{0};       // answered, forgotten for room before they spoke again
    std::atomic<int64_t> udpPendingExpired{0};         // answered, silent for handshakeTimeout
    std::atomic<int64_t> udpSessionsOpened{0};         // answered clients that spoke again and got a session
    std::atomic<int64_t> udpSessionsRefused{0};        // answered clients refused a session, of which
    std::atomic<int64_t> udpRefusedAddressFull{0};     //   their address had maxConnectionsPerAddress
    std::atomic<int64_t> udpIgnoredDatagrams{0};
    std::atomic<int64_t> idleDrops{0};
    std::atomic<int64_t> loginTimeouts{0};        // dropped for not identifying within loginTimeout
    std::atomic<int64_t> unidentifiedGaveWay{0};  // unidentified clients dropped for new ones
    std::atomic<int64_t> inputBudgetDrops{0};     // dropped over maxBufferedInputBytes
};

class GameServer {
public:
    GameServer(const ServerConfig& config, PlayerStore& store, const ServerKeys& keys);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    void Start();
    void Stop();
    // Start without sockets, for tests and fuzzing: one loop, no port. Deliver hands the loop a
    // datagram as if it came from 127.0.0.1:senderPort and returns once the loop has taken it;
    // what the server sends goes to `sent` (from the loop or the retransmission timer's thread).
    using DatagramSink = std::function<void(uint16_t toPort, std::span<const uint8_t> datagram)>;
    void StartDetached(DatagramSink sent);
    void Deliver(uint16_t senderPort, std::span<const uint8_t> datagram);
    uint16_t Port() const;

    GameLogic& Logic();
    TransportCounters& Transport();
    size_t TcpSessionCount() const;
    size_t UdpSessionCount() const;
    // UDP clients answered and not heard from since (no session yet).
    size_t PendingHandshakeCount() const;
    // The connection limit in force after start: maxConnections, or less if open files are short.
    size_t MaxConnections() const;
    // Bytes of incomplete commands held, counted against maxBufferedInputBytes.
    size_t BufferedInputBytes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace Wispmarsh::Server
