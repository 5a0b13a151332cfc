/*
 * Copies a connector's flags and timers into a snapshot, then chooses one step from it and the
 * settings alone. CheckConnection touches no connector and keeps no state, so carrying out the
 * step is left to its caller.
 */
#include "online/ConnectionSupervision.h"

#include <algorithm>

#include "net/connectors/NetConnector.h"

namespace Wispmarsh {

ConnectorState ConnectorState::Of(Vantorel::Wispmarsh::Connectors::NetConnector& connector, bool udp,
                                  double sinceClosingMs) {
    ConnectorState state;
    state.exists = true;
    state.udp = udp;
    state.connected = connector.Connected();
    state.ready = connector.ConnectionReady.load();
    state.closing = connector.Closing.load();
    state.forceReconnect = connector.ForceReconnect.load();
    state.closingReason = connector.ClosingReason.Get();
    state.sincePackageMs = connector.PackageReceivedTimer.ElapsedMilliseconds();
    state.sinceKeepAliveMs = connector.KeepAliveTimer.ElapsedMilliseconds();
    state.sinceClosingMs = sinceClosingMs;
    return state;
}

SupervisionStep CheckConnection(const ConnectorState& s, const PlayerServerSettings& settings) {
    using Action = SupervisionStep::Action;
    const std::string transport = s.udp ? "udp" : "tcp";
    if (!s.exists) {
        return {Action::Reconnect, "noconnector_" + transport, "PlayerServer no connector"};
    }
    // Tested before connected, so a connector that still reports a connection is replaced after
    // long silence.
    if (s.sincePackageMs > settings.disconnectTimeout) {
        return {Action::Reconnect, "timeout_" + transport, "PlayerServer Keepalive timeout"};
    }
    if (s.connected) {
        if (s.sinceKeepAliveMs > settings.pingInterval) return {Action::SendKeepAlive, {}, {}};
        return {};
    }
    if (s.forceReconnect) {
        // The closing reason leads here, as in "closecomm_udp", while a plain close gives
        // "closed_udp_closecomm".
        return {Action::Reconnect, s.closingReason + "_" + transport, {}};
    }
    // Either timer may pass the limit: with an interval of 5000, a last package 2000 ms ago and a
    // close seen 5100 ms ago give 5100 and a reconnect.
    if (s.closing && std::max(s.sincePackageMs, s.sinceClosingMs) > settings.reconnectionInterval) {
        return {Action::Reconnect, "closed_" + transport + "_" + s.closingReason, "Player Server got closed"};
    }
    if (s.ready) return {};
    if (s.sincePackageMs > settings.connectionWindow) {
        return {Action::Reconnect, "noconnection_" + transport, "Player Server no connection"};
    }
    return {};
}

}  // namespace Wispmarsh
