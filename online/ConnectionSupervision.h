// ConnectionSupervision: the connection check the communication thread runs every 100 ms,
// written as a decision over what the connector reports, so that it reads (and is tested) apart
// from the threads and sockets around it.
//
//   SupervisionStep step = CheckConnection(ConnectorState::Of(connector, sinceClosingMs), settings);
//   if (step.action == SupervisionStep::Action::Reconnect) ReconnectFailedConnection(step.reason);
//
// The checks, first match wins: silence beyond disconnectTimeout; a connected connector (keep-alive
// after pingInterval); a forced rebuild; a close older than reconnectionInterval; a ready
// connector; no connection within connectionWindow. A closed connector's stopwatches stand still,
// so a close counts from when supervision first saw it, or from the last package if that is older.
#pragma once

#include <string>

#include "online/PlayerServerSettings.h"

namespace Vantorel::Wispmarsh::Connectors {
class NetConnector;
}

namespace Wispmarsh {

struct ConnectorState {
    bool exists = false;
    bool udp = false;  // the transport named in the reasons
    bool connected = false;
    bool ready = false;
    bool closing = false;
    bool forceReconnect = false;
    std::string closingReason;
    double sincePackageMs = 0;    // time since the last package was received
    double sinceKeepAliveMs = 0;  // time since the last keep-alive was sent
    double sinceClosingMs = 0;    // time since supervision first saw Closing (0 while open)

    static ConnectorState Of(Vantorel::Wispmarsh::Connectors::NetConnector& connector, bool udp,
                             double sinceClosingMs);
};

struct SupervisionStep {
    enum class Action { None, SendKeepAlive, Reconnect };

    Action action = Action::None;
    std::string reason;   // for Reconnect
    std::string warning;  // logged before a reconnect; empty for none

    friend bool operator==(const SupervisionStep&, const SupervisionStep&) = default;
};

SupervisionStep CheckConnection(const ConnectorState& state, const PlayerServerSettings& settings);

}  // namespace Wispmarsh
