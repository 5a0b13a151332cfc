// The connection check over timer values: which step wins when several could, and the reason
// each reconnect reports.
#include <gtest/gtest.h>

#include "online/ConnectionSupervision.h"

namespace {

using Wispmarsh::CheckConnection;
using Wispmarsh::ConnectorState;
using Wispmarsh::PlayerServerSettings;
using Wispmarsh::SupervisionStep;
using Action = SupervisionStep::Action;

// Hands made-up connector states to CheckConnection and compares the step it returns. Elapsed
// times are plain millisecond values in the state, so no test waits for a clock. The small
// builders fill just the fields that matter for one situation and leave the others at their
// defaults. One test walks a table against the default settings, the other repeats the main
// thresholds with settings of its own.
struct Case {
    const char* name;
    ConnectorState state;
    SupervisionStep expected;
};

// The time since the last package is measured against the timeout, the time since the last
// keep-alive against the ping interval. The udp flag stays unset, which the reasons report as tcp.
ConnectorState Connected(double sincePackage, double sinceKeepAlive) {
    ConnectorState s;
    s.exists = s.connected = s.ready = true;
    s.sincePackageMs = sincePackage;
    s.sinceKeepAliveMs = sinceKeepAlive;
    return s;
}

// The closing reason ends up as the tail of the reported one: "closecomm" over tcp gives
// "closed_tcp_closecomm".
ConnectorState Closing(double sincePackage, double sinceClosing, std::string reason, bool udp = false) {
    ConnectorState s;
    s.exists = s.closing = true;
    s.ready = true;  // a connection that was up and then closed keeps its ready flag
    s.udp = udp;
    s.closingReason = std::move(reason);
    s.sincePackageMs = sincePackage;
    s.sinceClosingMs = sinceClosing;
    return s;
}

// Neither connected nor ready, the state to which the connection window applies.
ConnectorState Connecting(double sincePackage, bool udp) {
    ConnectorState s;
    s.exists = true;
    s.udp = udp;
    s.sincePackageMs = sincePackage;
    return s;
}

ConnectorState Forced(double sincePackage) {
    // Both times, 50 and 0 in the table, lie far below the 2000 ms interval, so only the force
    // flag can cause the reconnect.
    ConnectorState s = Closing(sincePackage, 0, "RetransmissionTimeout", true);
    s.forceReconnect = true;
    return s;
}

TEST(Supervision, ChecksInOrderOverTimerValues) {
    // Defaults: ping 3000, timeout 10000, window 3000, reconnection interval 2000 (ms).
    const PlayerServerSettings settings;
    // An empty step means that nothing is to be done. Limits must be exceeded, not just reached: a
    // keep-alive is due at 3001 but not at 3000. The values sit close to the default settings, so
    // changing a default means revisiting these rows.
    const Case cases[] = {
        {"quiet but alive", Connected(9999, 100), {}},
        {"keep-alive due", Connected(500, 3001), {Action::SendKeepAlive, {}, {}}},
        {"keep-alive exactly at the interval waits", Connected(500, 3000), {}},
        {"silence beyond the timeout beats a connected connector",
         Connected(10001, 5000),
         {Action::Reconnect, "timeout_tcp", "PlayerServer Keepalive timeout"}},
        {"silence on udp",
         [] {
             auto s = Connected(10500, 0);
             s.udp = true;
             return s;
         }(),
         {Action::Reconnect, "timeout_udp", "PlayerServer Keepalive timeout"}},
        {"forced rebuild at once", Forced(50), {Action::Reconnect, "RetransmissionTimeout_udp", {}}},
        {"fresh close waits", Closing(100, 1999, "closecomm"), {}},
        {"close older than the interval",
         Closing(100, 2001, "closecomm"),
         {Action::Reconnect, "closed_tcp_closecomm", "Player Server got closed"}},
        {"close after long silence counts from the last package",
         Closing(2500, 0, "111"),
         {Action::Reconnect, "closed_tcp_111", "Player Server got closed"}},
        {"still connecting inside the window", Connecting(2999, true), {}},
        {"no connection within the window",
         Connecting(3001, true),
         {Action::Reconnect, "noconnection_udp", "Player Server no connection"}},
        {"ready but not yet connected is left alone",
         [] {
             // 5000 ms is past the 3000 ms window; without this flag the state would be reported
             // as having no connection.
             auto s = Connecting(5000, false);
             s.ready = true;
             return s;
         }(),
         {}},
        {"no connector",
         ConnectorState{},
         {Action::Reconnect, "noconnector_tcp", "PlayerServer no connector"}},
    };
    for (const Case& c : cases) {
        // Compares action, reason and message together, so a right action with a wrong reason
        // still fails.
        EXPECT_EQ(CheckConnection(c.state, settings), c.expected) << c.name;
    }
}

// Each time is 1 ms over its shortened limit and far below the default one, such as 201 against
// 200 instead of 3000. A limit fixed in the code rather than read from the settings would fail
// here.
TEST(Supervision, TimingsComeFromTheSettings) {
    PlayerServerSettings settings;
    settings.pingInterval = 200;
    settings.disconnectTimeout = 1000;
    settings.connectionWindow = 300;
    settings.reconnectionInterval = 250;
    EXPECT_EQ(CheckConnection(Connected(100, 201), settings).action, Action::SendKeepAlive);
    EXPECT_EQ(CheckConnection(Connected(1001, 0), settings).reason, "timeout_tcp");
    EXPECT_EQ(CheckConnection(Connecting(301, false), settings).reason, "noconnection_tcp");
    EXPECT_EQ(CheckConnection(Closing(10, 251, "disconn"), settings).reason, "closed_tcp_disconn");
}

}  // namespace
