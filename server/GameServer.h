// GameServer: the network side of wispmarsh-server. One port, TCP and UDP:
//  - TCP: every connection is cut into keep-alives and command packages, answered in packages;
//  - UDP: a client first sends the connection key (17 bytes) and gets the endpoint to use (an
//    empty address and this port); then each client endpoint has its own reliable messaging.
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

struct TransportCounters {
    std::atomic<int64_t> tcpAccepted{0};
    std::atomic<int64_t> tcpRefused{0};
    std::atomic<int64_t> tcpFramingErrors{0};
    std::atomic<int64_t> udpHandshakes{0};
    std::atomic<int64_t> udpHandshakesRefused{0};
    std::atomic<int64_t> udpIgnoredDatagrams{0};
    std::atomic<int64_t> idleDrops{0};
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

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace Wispmarsh::Server
