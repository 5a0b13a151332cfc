// FailureReason: why a client flow was lost, in the words of the load generator's summary.
// The server refuses without saying so, so the reason is read from what the flow saw:
//  - "handshake refused": a UDP flow got no answer to its handshake (the soak's relay never
//    drops handshakes, so only the server can have left it unanswered);
//  - "connection refused": the system refused the TCP connection (no listener, backlog full);
//    or the server closed or reset a TCP connection before answering StartSecureCall; or it
//    answered a UDP handshake but never acknowledged the client's first command (it made no
//    session for it). A TCP connection the server resets can also look like a time-out: the
//    connector does not report a reset it reads;
//  - "timed out": the flow's time ran out while waiting for a reply, or a UDP connection's
//    resends of a later command went unacknowledged;
//  - "closed by the server": the server hung up in the middle of the flow;
//  - "failed": anything else (a reply that could not be read, another socket error).
// The server counts the same refusals on its side (GameServer's TransportCounters): handshake
// refused is udpHandshakesRefused; connection refused is tcpRefused, or udpSessionsRefused; a
// client dropped for not identifying in time (loginTimeouts), to make room
// (unidentifiedGaveWay) or over the input budget (inputBudgetDrops) is closed by the server
// over TCP and times out over UDP.
#pragma once

#include <cerrno>
#include <string>

#include "net/connectors/testing/ClientFlow.h"

namespace Wispmarsh::LoadGen {

inline std::string FailureReason(const Vantorel::Wispmarsh::Connectors::Testing::FlowResult& result,
                                 Vantorel::Wispmarsh::Connectors::Testing::Transport transport) {
    using Vantorel::Wispmarsh::Connectors::Testing::Transport;
    const bool timedOut = result.error.rfind("timeout", 0) == 0;
    const bool closedByServer = result.closingReason == "closecomm";
    if (result.stage == "connect") {
        if (transport == Transport::Udp) {
            return timedOut ? "handshake refused" : "failed";
        }
        if (result.errorCode == ECONNREFUSED || closedByServer) return "connection refused";
        return timedOut ? "timed out" : "failed";
    }
    if (result.stage == "StartSecureCall") {
        const bool reset = result.errorCode == ECONNRESET || result.errorCode == EPIPE;
        if (transport == Transport::Tcp ? (closedByServer || reset)
                                        : result.closingReason == "RetransmissionTimeout") {
            return "connection refused";
        }
    }
    if (timedOut || result.closingReason == "RetransmissionTimeout") return "timed out";
    if (closedByServer) return "closed by the server";
    return "failed";
}

}  // namespace Wispmarsh::LoadGen
