// The load generator against a real server on loopback: what it records as confirmed is in the
// store after the server stops, also with UDP through the lossy relay; and lost flows are
// counted under the reason the server gave.
#include <gtest/gtest.h>

#include <set>

#include "../connectors/TestServer.h"
#include "tools/loadgen/FailureReason.h"
#include "tools/loadgen/LoadRun.h"
#include "tools/soak/AckCheck.h"
#include "tools/soak/LossyRelay.h"

namespace {

using Vantorel::Wispmarsh::Connectors::Testing::FlowResult;
using Vantorel::Wispmarsh::Connectors::Testing::Transport;
using Wispmarsh::LoadGen::FailureReason;
using Wispmarsh::LoadGen::LoadOptions;
using Wispmarsh::LoadGen::LoadRun;

TEST(LoadRun, EveryChangeTheRepliesConfirmedIsStoredAfterTheServerStops) {
    WispmarshTest::TestServer server;
    Wispmarsh::Soak::LossyRelay relay(
        {.serverPort = static_cast<uint16_t>(server.Port()), .dropPercent = 10});
    LoadOptions options;
    options.port = server.Port();
    options.udpPort = relay.Port();
    options.bothTransports = true;
    options.clients = 12;
    options.flows = 360;
    options.returning = 0;  // create the players first, then only visits of known ones
    options.maxPlayers = 30;
    options.restMs = 100;
    const auto summary = LoadRun(options).Run();
    EXPECT_GT(summary.ok, 300) << summary.Report();
    EXPECT_EQ(summary.regressed, 0);
    EXPECT_EQ(static_cast<int64_t>(summary.players.size()), options.maxPlayers);
    // Known players came back, and their visits confirmed the earlier ones' progress.
    EXPECT_GT(summary.arrived, 200);
    EXPECT_GT(summary.confirmed, summary.arrived);
    const auto database = server.Config().database;
    server.Stop();
    const auto check = Wispmarsh::Soak::CheckAcknowledgements(database, summary.players);
    EXPECT_TRUE(check.Passed()) << check.Report();
    EXPECT_EQ(check.changesChecked, summary.confirmed);
    EXPECT_EQ(check.players, options.maxPlayers);
}

// Each refusal the server can make, and the reason the summary gives for the lost flows.
TEST(LoadRun, FlowsTheServerDoesNotAdmitAreCountedUnderTheirReason) {
    struct Case {
        const char* what;
        Transport transport;
        std::function<void(Wispmarsh::Server::ServerConfig&)> adjust;
        std::set<std::string> reasons;  // every lost flow has one of these
        int64_t lostAtLeast;
    };
    const Case cases[] = {
        // Answered handshakes, but no place for a session: the first command is never acknowledged.
        {"udp, server full",
         Transport::Udp,
         [](auto& c) { c.maxConnections = 0; },
         {"connection refused"},
         6},
        // Handshakes beyond the address's allowance get no answer at all.
        {"udp, handshakes rate-limited",
         Transport::Udp,
         [](auto& c) { c.handshakesPerSecond = 0.001; },
         {"handshake refused"},
         5},
        // Closed at once; the client reads the close or a reset (which its connector does not
        // report, so that flow waits until its time is up).
        {"tcp, server full",
         Transport::Tcp,
         [](auto& c) { c.maxConnections = 0; },
         {"connection refused", "timed out"},
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WispmarshTest::TestServer server(c.adjust);
        LoadOptions options;
        options.port = server.Port();
        options.transport = c.transport;
        options.clients = 3;
        options.flows = 6;
        options.flowTimeoutMs = 4000;
        const auto summary = LoadRun(options).Run();
        EXPECT_GE(summary.failed, c.lostAtLeast) << summary.Report();
        int64_t counted = 0;
        for (const auto& [reason, count] : summary.failures) {
            EXPECT_TRUE(c.reasons.count(reason)) << reason;
            EXPECT_NE(summary.Report().find(reason + " " + std::to_string(count)), std::string::npos);
            counted += count;
        }
        EXPECT_EQ(counted, summary.failed);
    }
    // No server at all: the system refuses the connection.
    uint16_t closedPort = 0;
    {
        WispmarshTest::TestServer gone;
        closedPort = static_cast<uint16_t>(gone.Port());
    }
    LoadOptions options;
    options.port = closedPort;
    options.clients = 2;
    options.flows = 4;
    const auto summary = LoadRun(options).Run();
    EXPECT_EQ(summary.failures, (std::map<std::string, int64_t>{{"connection refused", 4}}))
        << summary.Report();
}

TEST(FailureReason, NamesWhatTheFlowSawOfTheServer) {
    struct Case {
        Transport transport;
        const char* error;
        const char* stage;
        int errorCode;
        const char* closingReason;
        const char* reason;
    };
    const Case cases[] = {
        {Transport::Udp, "timeout waiting for connect", "connect", 0, "", "handshake refused"},
        {Transport::Tcp, "connector error: Connection refused", "connect", ECONNREFUSED, "111",
         "connection refused"},
        {Transport::Tcp, "closed waiting for StartSecureCall", "StartSecureCall", 0, "closecomm",
         "connection refused"},
        {Transport::Tcp, "timeout waiting for connect", "connect", 0, "", "timed out"},
        {Transport::Tcp, "timeout waiting for GetPlayerData", "GetPlayerData", 0, "", "timed out"},
        {Transport::Udp, "closed waiting for GetLeaderboards", "GetLeaderboards", 0, "RetransmissionTimeout",
         "timed out"},
        {Transport::Tcp, "connector error: Broken pipe", "StartSecureCall", EPIPE, "", "connection refused"},
        {Transport::Udp, "closed waiting for StartSecureCall", "StartSecureCall", 0, "RetransmissionTimeout",
         "connection refused"},
        {Transport::Tcp, "closed waiting for GetLeaderboards", "GetLeaderboards", 0, "closecomm",
         "closed by the server"},
        {Transport::Udp, "reply GetPlayerData: truncated", "GetPlayerData", 0, "", "failed"},
        {Transport::Udp, "connector error: handshake reply with port 0", "connect", 0, "", "failed"},
    };
    for (const auto& c : cases) {
        FlowResult result;
        result.error = c.error;
        result.stage = c.stage;
        result.errorCode = c.errorCode;
        result.closingReason = c.closingReason;
        EXPECT_EQ(FailureReason(result, c.transport), c.reason) << c.error;
    }
}

}  // namespace
