// The connectors' own behaviour against scripted peers on loopback: connect outcomes, closing
// reasons, keep-alives, the UDP handshake and its redirect, and the communication worker.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "net/Vantorel.Serialization/Serializer.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "net/connectors/NetCommunicator.h"
#include "net/connectors/TcpConnector.h"
#include "net/connectors/UdpConnector.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace Vantorel::Wispmarsh::Connectors;
using asio::ip::tcp;
using asio::ip::udp;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using Vantorel::Wispmarsh::Common::Enums::Command;
using WispmarshTest::Eventually;

const auto Loopback = asio::ip::make_address("127.0.0.1");
// The low fifteen bits, so every level flag among them is on; the default that Make passes is 0.
constexpr int32_t AllLogs = 32767;

// Keeps every log line of the connectors while alive.
class LogCapture {
public:
    // The sink holds this and is shared by the connectors, so only one capture should be alive at
    // a time. Connectors may log from other threads, hence the lock.
    LogCapture() {
        ConnectorLog::SetSink([this](LogLevel level, const std::string& text) {
            std::lock_guard lock(_lock);
            _lines.emplace_back(level, text);
        });
    }
    // Takes the sink away before the lines it writes to are gone. Tests declare the capture ahead
    // of the connectors, so it outlives them.
    ~LogCapture() { ConnectorLog::SetSink({}); }
    bool Has(LogLevel level, const std::string& text) {
        std::lock_guard lock(_lock);
        for (const auto& [l, t] : _lines) {
            if (l == level && t == text) return true;
        }
        return false;
    }

private:
    std::mutex _lock;
    std::vector<std::pair<LogLevel, std::string>> _lines;
};

struct Recorder : Vantorel::Commands::ICommandHandler {
    std::atomic<int> commands{0};
    bool HandleCommand(Vantorel::Commands::CommandObjectReader&, void*) override {
        ++commands;
        return true;
    }
};

// Collects what a connector reports through its callbacks. These hold this, so a probe must be
// declared before the connectors it makes and outlive them; connectors made by one probe share its
// counts.
struct Probe {
    Recorder handler;
    std::atomic<int> connected{0};
    std::mutex lock;
    std::vector<std::string> errors;

    template <class C>
    std::shared_ptr<C> Make(int32_t receiveBuffer, int32_t logLevel = 0) {
        return std::make_shared<C>(
            "playerserver", receiveBuffer, 1024, handler, &Vantorel::Serialization::EnumInfoOf<Command>(),
            [this](NetConnector&, const std::exception& e) {
                std::lock_guard guard(lock);
                errors.emplace_back(e.what());
            },
            [this] { ++connected; }, logLevel);
    }
    size_t ErrorCount() {
        std::lock_guard guard(lock);
        return errors.size();
    }
    bool HasError(const std::string& text) {
        std::lock_guard guard(lock);
        return std::find(errors.begin(), errors.end(), text) != errors.end();
    }
};

// A scripted peer: one thread running its own context.
class Peer {
public:
    // The work guard keeps io.run() from returning while nothing is pending; without it the thread
    // could end before the test starts an operation. io is declared before _work and _thread, so
    // it exists before either uses it.
    Peer() : _work(asio::make_work_guard(io)) {
        _thread = std::thread([this] { io.run(); });
    }
    // stop() makes run() return even with a receive still pending, and the join must come before
    // io is destroyed.
    ~Peer() {
        _work.reset();
        io.stop();
        _thread.join();
    }
    asio::io_context io;

private:
    asio::executor_work_guard<asio::io_context::executor_type> _work;
    std::thread _thread;
};

// The third argument of Connect names the connector the call is meant for. A different one marks
// the call as out of date: though the acceptor would take the connection, it ends with an error
// and no connected callback.
TEST(TcpConnector, ConnectCarryingAnotherConnectorIsObsolete) {
    Peer peer;
    tcp::acceptor acceptor(peer.io, tcp::endpoint(Loopback, 0));
    Probe probe;
    auto connector = probe.Make<TcpConnector>(100000);
    auto other = probe.Make<TcpConnector>(100000);
    connector->Connect("127.0.0.1", acceptor.local_endpoint().port(), other.get(), {});
    ASSERT_TRUE(Eventually([&] { return connector->Closing.load(); }));
    // Read as soon as Closing shows, so the connector must store the reason, and report the error,
    // before it sets Closing. Other tests here lean on the same order for the reason.
    EXPECT_EQ(connector->ClosingReason.Get(), "obsolete");
    EXPECT_TRUE(probe.HasError("playerserver_obsolate_conn"));
    EXPECT_EQ(probe.connected.load(), 0);
    EXPECT_FALSE(connector->Connected());
}

TEST(TcpConnector, RefusedConnectReportsErrorCodeAsReason) {
    // A port that was free a moment ago: nothing listens there.
    uint16_t port = 0;
    {
        asio::io_context io;
        tcp::acceptor probeAcceptor(io, tcp::endpoint(Loopback, 0));
        port = probeAcceptor.local_endpoint().port();
    }
    Probe probe;
    auto connector = probe.Make<TcpConnector>(100000);
    connector->Connect("127.0.0.1", port, connector.get(), {});
    ASSERT_TRUE(Eventually([&] { return connector->Closing.load(); }));
    // The reason is the system's error number as text, "111" on Linux.
    EXPECT_EQ(connector->ClosingReason.Get(), std::to_string(ECONNREFUSED));
    EXPECT_EQ(probe.connected.load(), 0);
}

TEST(TcpConnector, StreamClosedByServerClosesWithCloseComm) {
    Peer peer;
    tcp::acceptor acceptor(peer.io, tcp::endpoint(Loopback, 0));
    Probe probe;
    auto connector = probe.Make<TcpConnector>(100000);
    connector->Connect("127.0.0.1", acceptor.local_endpoint().port(), connector.get(), {});
    tcp::socket accepted(peer.io);
    acceptor.accept(accepted);
    // accept returns when the peer's side is up; the connector may still be finishing its own, so
    // its callback is awaited before anything is checked.
    ASSERT_TRUE(Eventually([&] { return probe.connected.load() == 1; }));
    EXPECT_TRUE(connector->Connected());
    accepted.close();
    ASSERT_TRUE(Eventually([&] { return connector->Closing.load(); }));
    EXPECT_EQ(connector->ClosingReason.Get(), "closecomm");
    EXPECT_FALSE(connector->Connected());
    EXPECT_FALSE(connector->PackageReceivedTimer.IsRunning());
}

TEST(TcpConnector, KeepAliveIsOneByteAndFramingErrorReachesCallback) {
    Peer peer;
    tcp::acceptor acceptor(peer.io, tcp::endpoint(Loopback, 0));
    Probe probe;
    auto connector = probe.Make<TcpConnector>(100000);
    connector->Connect("127.0.0.1", acceptor.local_endpoint().port(), connector.get(), {});
    tcp::socket accepted(peer.io);
    acceptor.accept(accepted);
    ASSERT_TRUE(Eventually([&] { return probe.connected.load() == 1; }));
    // Lets KeepAliveTimer run up to about 100 ms, so that a restart shows as a smaller reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double sinceReady = connector->KeepAliveTimer.ElapsedMilliseconds();
    connector->SendKeepAlive();
    EXPECT_LT(connector->KeepAliveTimer.ElapsedMilliseconds(), sinceReady);
    uint8_t bytes[8] = {};
    const size_t n = accepted.read_some(asio::buffer(bytes));
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(bytes[0], 1);

    // The server's keep-alive restarts the liveness timer; a byte that is no package type ends
    // receiving through the exception callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double silent = connector->PackageReceivedTimer.ElapsedMilliseconds();
    const uint8_t keepAlive = 1;
    asio::write(accepted, asio::buffer(&keepAlive, 1));
    // A timer left running only grows, so a reading below the earlier one proves a restart.
    ASSERT_TRUE(Eventually([&] { return connector->PackageReceivedTimer.ElapsedMilliseconds() < silent; }));
    const uint8_t bad = 9;
    asio::write(accepted, asio::buffer(&bad, 1));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard guard(probe.lock);
        return !probe.errors.empty();
    }));
    EXPECT_EQ(probe.handler.commands.load(), 0);
}

// Without Connect there is no connection to send on; the call must return without throwing and
// leave a warning, for which the logs are switched on.
TEST(Connectors, SendWithoutConnectionSendsNothingAndWarns) {
    LogCapture log;
    Probe probe;
    auto tcpConnector = probe.Make<TcpConnector>(100000, AllLogs);
    tcpConnector->SendCommand(Command::ServerTime, {0.5f});
    EXPECT_TRUE(log.Has(LogLevel::Warning, "playerserver_send_wo_conn N_N_N_NA_0"));

    auto udpConnector = probe.Make<UdpConnector>(508, AllLogs);
    udpConnector->SendKeepAlive();
    EXPECT_TRUE(log.Has(LogLevel::Warning, "playerserver_send_wo_conn UDP N_N_N_0"));
    tcpConnector->Close("test");
    EXPECT_FALSE(tcpConnector->Connected());
    EXPECT_EQ(tcpConnector->ClosingReason.Get(), "test");
}

// A UDP peer that answers the handshake with the given reply bytes.
struct UdpPeer {
    // Receive stores the sender in client and Reply sends there, so a test must receive the
    // request before it can answer. peer comes first because socket is built on its context.
    Peer peer;
    udp::socket socket{peer.io, udp::endpoint(Loopback, 0)};
    udp::endpoint client;
    std::array<uint8_t, 2048> buffer{};

    uint16_t Port() { return socket.local_endpoint().port(); }
    // Waits for one datagram, received on the peer's thread: gives its length, 0 for an empty one
    // or an error, SIZE_MAX on timeout.
    size_t Receive(int timeoutMs = 2000) {
        std::promise<size_t> done;
        auto future = done.get_future();
        socket.async_receive_from(asio::buffer(buffer), client,
                                  [&](std::error_code ec, size_t n) { done.set_value(ec ? 0 : n); });
        if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
            // The handler refers to done on this stack. cancel() ends the pending receive, and
            // waiting for the handler keeps it from touching done after the return.
            socket.cancel();
            future.wait();
            return SIZE_MAX;
        }
        return future.get();
    }
    void Reply(std::vector<uint8_t> bytes) { socket.send_to(asio::buffer(bytes), client); }
    // A text with a four-byte length, then a four-byte port, low byte first: an empty address and
    // port 9 give 0 0 0 0 9 0 0 0.
    static std::vector<uint8_t> HandshakeReply(const std::string& address, uint16_t port) {
        Vantorel::Serialization::Serializer w;
        w.Put(std::string_view(address));
        w.Put(int32_t{port});
        return w.CopyData();
    }
};

TEST(UdpConnector, HandshakeIsTheKeyAndEmptyReplyAddressMeansSameHost) {
    UdpPeer server;
    Probe probe;
    auto connector = probe.Make<UdpConnector>(508);
    connector->SendCommand(Command::ServerTime, {0.5f});  // before the reply: dropped
    connector->Connect("127.0.0.1", server.Port(), connector.get(), {});
    // Four bytes of length and thirteen of key. Had the command sent before Connect gone out
    // first, this datagram would differ.
    ASSERT_EQ(server.Receive(), 17u);
    const std::string key = Vantorel::Wispmarsh::Common::Constants::GameConstants::ConnectionKey();
    EXPECT_EQ(server.buffer[0], 13);
    EXPECT_EQ(std::string(server.buffer.begin() + 4, server.buffer.begin() + 17), key);
    EXPECT_FALSE(connector->Connected());
    server.Reply(UdpPeer::HandshakeReply("", server.Port()));
    ASSERT_TRUE(Eventually([&] { return connector->Connected(); }));
    EXPECT_EQ(probe.connected.load(), 1);
    EXPECT_EQ(connector->RemoteEndPoint(), "127.0.0.1:" + std::to_string(server.Port()));

    // A server ping restarts the liveness timer and gets no pong.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double silent = connector->PackageReceivedTimer.ElapsedMilliseconds();
    server.Reply({1, 0, 0, 0, 7, 0, 0, 1, 244});
    ASSERT_TRUE(Eventually([&] { return connector->PackageReceivedTimer.ElapsedMilliseconds() < silent; }));
    // Silence is the expected result, so a passing run waits the full time, which is why it is
    // kept to 200 ms.
    EXPECT_EQ(server.Receive(200), SIZE_MAX) << "the client answered a ping";

    // The planned disconnect: one unreliable datagram 04, the command, the record.
    PlayerData record;
    record.Xp = 77;
    record.Name = "Ola";
    connector->SetPlayerRecordSource([record] { return record; });
    connector->Disconnect();
    const size_t n = server.Receive();
    ASSERT_GT(n, 2u);
    // A timeout gives SIZE_MAX, which is also greater than 2, so it has to be ruled out
    // separately.
    ASSERT_NE(n, SIZE_MAX);
    EXPECT_EQ(server.buffer[0], 4);
    EXPECT_EQ(server.buffer[1], static_cast<uint8_t>(Command::Disconnect));
    Vantorel::Serialization::Serializer reader(std::span<const uint8_t>(server.buffer.data() + 2, n - 2));
    PlayerData sent;
    reader.DeserializeData(sent);
    EXPECT_EQ(sent, record);
    EXPECT_EQ(connector->Manager().MessageHandler->OutboundMessageCount(), 0);
}

TEST(UdpConnector, LeftoversFromOtherPortsOfTheServersHostDoNotEndTheHandshake) {
    UdpPeer server;
    UdpPeer other;  // e.g. a session of an earlier connection that had this local port
    Probe probe;
    auto connector = probe.Make<UdpConnector>(508);
    connector->Connect("127.0.0.1", server.Port(), connector.get(), {});
    ASSERT_EQ(server.Receive(), 17u);
    // Read as replies, low byte first, the first has a text of length 3 that uses up 9 0 1 and
    // leaves no port; the second has a text of length 1 and the port 0xF4010000, negative as a
    // signed number. The last is well formed but names a multicast address.
    const std::vector<std::vector<uint8_t>> leftovers = {
        {3, 0, 0, 0, 9, 0, 1},                    // an acknowledgement: too short for a reply
        {1, 0, 0, 0, 7, 0, 0, 1, 244},            // a ping: reads as a port out of range
        {},                                       // an empty datagram
        UdpPeer::HandshakeReply("224.0.0.1", 9),  // a reply no datagram should follow
    };
    for (const auto& bytes : leftovers) {
        other.socket.send_to(asio::buffer(bytes), server.client);
    }
    // Time for a wrongly accepted datagram to take effect; an empty one from the server's own port
    // would close the connector.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(connector->Closing.load());
    server.Reply(UdpPeer::HandshakeReply("", server.Port()));
    ASSERT_TRUE(Eventually([&] { return connector->Connected(); }));
    EXPECT_EQ(connector->RemoteEndPoint(), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(probe.ErrorCount(), 0u);

    // From the port the request went to, a bad reply is still an error.
    UdpPeer second;
    Probe secondProbe;
    auto refused = secondProbe.Make<UdpConnector>(508);
    refused->Connect("127.0.0.1", second.Port(), refused.get(), {});
    ASSERT_EQ(second.Receive(), 17u);
    // The same bytes as the first leftover; what differs is the port they come from. A probe of
    // its own keeps the error count apart.
    second.Reply({3, 0, 0, 0, 9, 0, 1});
    ASSERT_TRUE(Eventually([&] { return secondProbe.ErrorCount() > 0; }));
    EXPECT_FALSE(refused->Connected());
}

TEST(UdpConnector, ReplyNamingAnotherEndpointRedirectsTraffic) {
    UdpPeer server;
    UdpPeer redirected;
    Probe probe;
    auto connector = probe.Make<UdpConnector>(508);
    connector->Connect("127.0.0.1", server.Port(), connector.get(), {});
    ASSERT_EQ(server.Receive(), 17u);
    server.Reply(UdpPeer::HandshakeReply("127.0.0.1", redirected.Port()));
    ASSERT_TRUE(Eventually([&] { return connector->Connected(); }));
    connector->SendKeepAlive();
    EXPECT_EQ(redirected.Receive(), 9u);
    EXPECT_EQ(redirected.buffer[0], 1);
    // Datagrams from the old endpoint no longer count.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    server.Reply({2, 0, 0, 0, 1});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // About 80 ms of sleep have passed since the keep-alive. Had the datagram from the old
    // endpoint counted, the timer would have restarted and read about 50, so 70 tells the two
    // apart.
    EXPECT_GE(connector->PackageReceivedTimer.ElapsedMilliseconds(), 70);
}

// An empty datagram means two things: before the handshake reply it closes with reinit and no
// connected callback, after it with closecomm and without asking for a reconnect.
TEST(UdpConnector, EmptyDatagramsCloseWithReinitOrCloseComm) {
    {
        UdpPeer server;
        Probe probe;
        auto connector = probe.Make<UdpConnector>(508);
        connector->Connect("127.0.0.1", server.Port(), connector.get(), {});
        ASSERT_EQ(server.Receive(), 17u);
        server.Reply({});
        ASSERT_TRUE(Eventually([&] { return connector->Closing.load(); }));
        EXPECT_EQ(connector->ClosingReason.Get(), "reinit");
        EXPECT_EQ(probe.connected.load(), 0);
    }
    {
        UdpPeer server;
        Probe probe;
        auto connector = probe.Make<UdpConnector>(508);
        connector->Connect("127.0.0.1", server.Port(), connector.get(), {});
        ASSERT_EQ(server.Receive(), 17u);
        server.Reply(UdpPeer::HandshakeReply("", server.Port()));
        ASSERT_TRUE(Eventually([&] { return connector->Connected(); }));
        server.Reply({});
        ASSERT_TRUE(Eventually([&] { return connector->Closing.load(); }));
        EXPECT_EQ(connector->ClosingReason.Get(), "closecomm");
        EXPECT_FALSE(connector->ForceReconnect.load());
    }
}

TEST(UdpConnector, UnacknowledgedCommandEndsInRetransmissionTimeout) {
    UdpPeer server;
    Probe probe;
    auto connector = probe.Make<UdpConnector>(508);
    connector->Connect("127.0.0.1", server.Port(), connector.get(), {});
    ASSERT_EQ(server.Receive(), 17u);
    server.Reply(UdpPeer::HandshakeReply("", server.Port()));
    ASSERT_TRUE(Eventually([&] { return connector->Connected(); }));
    connector->SendCommand(Command::ServerTime, {0.5f});
    // The server never acknowledges, so the connector has to run into its timeout, hence the
    // longer wait. ForceReconnect is awaited but Closing and the reason are checked at once, so
    // the connector must set those two first.
    ASSERT_TRUE(Eventually([&] { return connector->ForceReconnect.load(); }, 8000));
    EXPECT_TRUE(connector->Closing.load());
    EXPECT_EQ(connector->ClosingReason.Get(), "RetransmissionTimeout");
    // Once the socket is closed, no message may stay queued for an acknowledgement that cannot
    // come.
    connector->CloseSocket(connector->ClosingReason.Get());
    EXPECT_EQ(connector->Manager().MessageHandler->OutboundMessageCount(), 0);
}

TEST(Connectors, ServerDropsSilentClientAndSendsKeepAlivesBefore) {
    LogCapture log;
    // With a ping interval a quarter of the drop limit, a keep-alive goes out before the server
    // gives up on the client. The test sends nothing from the client itself.
    WispmarshTest::TestServer server([](auto& c) {
        c.pingInterval = 100;
        c.disconnectTimeout = 400;
    });
    Probe probe;
    auto connector = probe.Make<TcpConnector>(100000, static_cast<int32_t>(NetConnectorLogLevels::KeepAlive));
    connector->Connect("127.0.0.1", server.Port(), connector.get(), {});
    ASSERT_TRUE(Eventually([&] { return probe.connected.load() == 1; }));
    ASSERT_TRUE(Eventually([&] { return connector->Closing.load(); }, 3000));
    EXPECT_EQ(connector->ClosingReason.Get(), "closecomm");
    EXPECT_TRUE(log.Has(LogLevel::Info, "playerserver, KeepAlive received"));
    EXPECT_GE(server.Server().Transport().idleDrops.load(), 1);
}

std::atomic<int> communicatorRuns{0};
void CountRun() {
    ++communicatorRuns;
}

TEST(NetCommunicator, RegistersAnActionOnceAndStops) {
    communicatorRuns = 0;
    NetCommunicator::Start(&CountRun);
    NetCommunicator::Start(&CountRun);
    // The same function given twice is kept once. The count of 1 also needs no other action to be
    // registered by then.
    EXPECT_EQ(NetCommunicator::ActionCount(), 1u);
    ASSERT_TRUE(Eventually([] { return communicatorRuns.load() >= 2; }, 2000));
    NetCommunicator::Stop();
    EXPECT_FALSE(NetCommunicator::Running());
    // Read after Stop has returned, so Stop must not leave a run in progress; a late one would
    // raise the count past this value.
    const int after = communicatorRuns.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(communicatorRuns.load(), after);
}

}  // namespace
