// FailureReason: why a client flow was lost, in the words of the load generator's summary.
// The server refuses without saying so: a UDP handshake it does not admit gets no answer, a
// TCP connection it does not admit is accepted and closed before any reply. So:
//  - "handshake refused": a UDP flow got no answer to its handshake (the soak's relay never
//    drops handshakes, so only the server can have left it unanswered);
//  - "connection refused": the system refused the TCP connection (no listener, backlog full),
//    or the server closed it before answering StartSecureCall;
//  - "timed out": the flow's time ran out while waiting for a reply (a UDP connection whose
//    resends went unacknowledged too);
//  - "closed by the server": the server hung up in the middle of the flow;
//  - "failed": anything else (a reply that could not be read, a socket error).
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
    if (transport == Transport::Tcp && closedByServer && result.stage == "StartSecureCall") {
        return "connection refused";
    }
    if (timedOut || result.closingReason == "RetransmissionTimeout") return "timed out";
    if (closedByServer) return "closed by the server";
    return "failed";
}

}  // namespace Wispmarsh::LoadGen
