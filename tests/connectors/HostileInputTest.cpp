// Hostile peers against the real server: each is closed or ignored, and a well-behaved client
// on the same server still completes its whole flow.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <random>

#include "net/connectors/testing/ClientFlow.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace WispmarshTest;
using asio::ip::tcp;
using asio::ip::udp;
using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::Transport;

// Runs raw sockets against an in-process server and judges the outcome by its counters, its
// session counts and what comes back on the wire. Each test builds its own TestServer, so counters
// start fresh and exact totals can be compared. The server works on its own threads, so tests poll
// with Eventually before they read a result that has no other signal. ClosedByServer watches a TCP
// stream for its end, and FlowStillWorks plays a complete client session, used after the bad
// traffic to show that others are still served.
const auto Loopback = asio::ip::make_address("127.0.0.1");

bool FlowStillWorks(int32_t port, Transport transport) {
    ClientFlow::Options o;
    o.transport = transport;
    o.port = port;
    const auto result = ClientFlow::Run(o, 5000);
    if (!result.ok) {
        // Records the flow's own error text, which the caller's EXPECT_TRUE would not show.
        // ADD_FAILURE is not fatal, so the function still returns false to the caller.
        ADD_FAILURE() << result.error;
    }
    return result.ok;
}

// True when the server closes the stream within the time.
bool ClosedByServer(tcp::socket& socket, int timeoutMs = 2000) {
    // With a blocking read, a quiet connection would hold the loop past its deadline. The socket
    // stays non-blocking after the call.
    socket.non_blocking(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t byte = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        const size_t n = socket.read_some(asio::buffer(&byte, 1), ec);
        // An orderly close reads as eof. A close while the server still has unread input can
        // arrive as a reset, so both count as closed.
        if (ec == asio::error::eof || ec == asio::error::connection_reset) {
            return true;
        }
        if (!ec && n > 0) {
            continue;  // a keep-alive
        }
        // Reached when nothing is waiting to be read, and also on other errors, which do not count
        // as a close.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct TcpCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST(HostileInput, TcpFramingViolationsCloseOnlyThatConnection) {
    TestServer server;
    // The first byte is the package type and the next four are a signed size, low byte first: FF
    // FF FF 7F reads as 2147483647 and 00 00 00 80 as -2147483648.
    const std::vector<TcpCase> cases = {
        {"unknown package type", {7}},
        {"size field above the limit", {2, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"negative size field", {2, 0x00, 0x00, 0x00, 0x80}},
        {"zero size field", {2, 0, 0, 0, 0}},
    };
    asio::io_context io;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new socket for each case, since the server is expected to have closed the one before.
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(Loopback, static_cast<uint16_t>(server.Port())));
        asio::write(socket, asio::buffer(c.bytes));
        EXPECT_TRUE(ClosedByServer(socket));
    }
    // One error per case, so exactly 4. It is read without polling, which relies on the server
    // counting an error before the close becomes visible to the client.
    EXPECT_EQ(server.Server().Transport().tcpFramingErrors.load(), static_cast<int64_t>(cases.size()));
    EXPECT_TRUE(FlowStillWorks(server.Port(), Transport::Tcp));
}

TEST(HostileInput, MalformedCommandsAreRefusedWithoutClosing) {
    TestServer server;
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(Loopback, static_cast<uint16_t>(server.Port())));
    // CreatePlayer whose text claims more bytes than the package holds; then a command the
    // server does not know; then a Disconnect without an identified player.
    const std::vector<uint8_t> bytes = {2, 5, 0, 0, 0, 9,  0xFF, 0xFF, 0, 0,  //
                                        2, 1, 0, 0, 0, 99,                    //
                                        2, 1, 0, 0, 0, 3};
    asio::write(socket, asio::buffer(bytes));
    // Fatal, because the counts below mean nothing until all three commands have been handled: 1
    // unknown and 2 rejected make up the 3.
    ASSERT_TRUE(Eventually([&] { return server.Server().Logic().Counters().commands.load() == 3; }));
    EXPECT_EQ(server.Server().Logic().Counters().unknownCommands.load(), 1);
    EXPECT_EQ(server.Server().Logic().Counters().rejectedRequests.load(), 2);
    // Staying open is the expected result, so the whole wait is spent on every run; hence 200 ms
    // instead of the default 2000.
    EXPECT_FALSE(ClosedByServer(socket, 200));
    EXPECT_EQ(server.Store().PlayerCount(), 0);
}

TEST(HostileInput, UdpWrongKeyAndGarbageAreIgnored) {
    TestServer server;
    asio::io_context io;
    const udp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    udp::socket attacker(io, udp::endpoint(Loopback, 0));
    // Lets the receive below report would_block at once when no reply is queued, instead of
    // waiting for one.
    attacker.non_blocking(true);

    auto send = [&](std::vector<uint8_t> bytes) { attacker.send_to(asio::buffer(bytes), target); };
    // The same shape as HandshakeRequest, a four-byte length and then the text. 13 is the true
    // length of the text below, so only the key itself is wrong.
    std::vector<uint8_t> wrongKey = {13, 0, 0, 0};
    for (char c : std::string("NotTheGameKey")) wrongKey.push_back(static_cast<uint8_t>(c));
    send(wrongKey);
    // A fixed seed gives the same datagrams on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i) {
        // Between 1 and 600 bytes. An empty datagram is never built, and the second loop needs
        // that when it writes garbage[0].
        std::vector<uint8_t> garbage(1 + random() % 600);
        for (auto& b : garbage) b = static_cast<uint8_t>(random());
        send(garbage);
    }
    // Ignoring a datagram gives no signal to poll for, so the server simply gets time to work
    // through them before the silence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::array<uint8_t, 64> reply{};
    udp::endpoint from;
    std::error_code ec;
    attacker.receive_from(asio::buffer(reply), from, 0, ec);
    EXPECT_EQ(ec, asio::error::would_block) << "the server answered a stranger";
    EXPECT_EQ(server.Server().UdpSessionCount(), 0u);
    EXPECT_EQ(server.Server().Transport().udpHandshakes.load(), 0);

    // After a proper handshake, garbage on the session is ignored and the session lives on.
    const std::vector<uint8_t> key = HandshakeRequest();
    // Sent from the same socket as the garbage, so the endpoint is still allowed to connect after
    // 201 ignored datagrams.
    send(key);
    ASSERT_TRUE(Eventually([&] { return server.Server().Transport().udpHandshakes.load() == 1; }));
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> garbage(1 + random() % 600);
        for (auto& b : garbage) b = static_cast<uint8_t>(random());
        garbage[0] = static_cast<uint8_t>(1 + random() % 6);  // mostly known types with bad bodies
        send(garbage);
    }
    EXPECT_TRUE(FlowStillWorks(server.Port(), Transport::Udp));
    // The one player is the one the flow created; no garbage datagram led to another.
    EXPECT_EQ(server.Store().PlayerCount(), 1);
}

TEST(HostileInput, UdpHandshakesAreRateLimitedPerAddress) {
    TestServer server([](auto& c) { c.handshakesPerSecond = 5; });
    asio::io_context io;
    const udp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    const std::vector<uint8_t> key = HandshakeRequest();
    std::vector<std::unique_ptr<udp::socket>> sockets;
    for (int i = 0; i < 60; ++i) {
        // The sockets are kept open so that each request comes from a different port of one
        // address. The limit therefore has to count by address, not by endpoint.
        sockets.push_back(std::make_unique<udp::socket>(io, udp::endpoint(Loopback, 0)));
        sockets.back()->send_to(asio::buffer(key), target);
    }
    // Every request must have been either accepted or refused before the two counts are compared
    // with their bounds.
    ASSERT_TRUE(Eventually([&] {
        auto& t = server.Server().Transport();
        return t.udpHandshakes.load() + t.udpHandshakesRefused.load() == 60;
    }));
    // A burst of twice the rate, plus what refills while the burst arrives.
    EXPECT_LE(server.Server().Transport().udpHandshakes.load(), 12);
    // The other side of the bound above: 60 requests less at most 12 accepted leaves at least 48
    // refused. At a rate of 5 the burst is 10, which leaves room for 2 refilled during the
    // sending.
    EXPECT_GE(server.Server().Transport().udpHandshakesRefused.load(), 48);
}

TEST(HostileInput, UdpClientThatNeverAcknowledgesIsCutOff) {
    TestServer server;
    asio::io_context io;
    const udp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    udp::socket client(io, udp::endpoint(Loopback, 0));
    const std::vector<uint8_t> key = HandshakeRequest();
    client.send_to(asio::buffer(key), target);
    ASSERT_TRUE(Eventually([&] { return server.Server().Transport().udpHandshakes.load() == 1; }));
    // Reliable single-fragment GetLeaderboardPosition requests; the replies are never acknowledged.
    // The first makes the session.
    for (int32_t id = 1; id <= 400; ++id) {
        std::vector<uint8_t> fragment = {5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 14, 10, 0, 0, 0};
        // The id goes into bytes 1 to 4, high byte first, unlike the little-endian TCP sizes: id
        // 300 becomes 0, 0, 1, 44. Each request gets a new id, so none is a repeat of an earlier
        // one.
        fragment[1] = static_cast<uint8_t>(id >> 24);
        fragment[2] = static_cast<uint8_t>(id >> 16);
        fragment[3] = static_cast<uint8_t>(id >> 8);
        fragment[4] = static_cast<uint8_t>(id);
        client.send_to(asio::buffer(fragment), target);
        // Waits for the session once, so that the other 399 requests meet an existing session and
        // the later check for 0 cannot pass merely because none was made yet.
        if (id == 1) {
            ASSERT_TRUE(Eventually([&] { return server.Server().UdpSessionCount() == 1; }));
        }
    }
    // The client neither closes its socket nor says goodbye, so a count of 0 means the server
    // ended the session itself.
    EXPECT_TRUE(Eventually([&] { return server.Server().UdpSessionCount() == 0; }, 2000));
    EXPECT_TRUE(FlowStillWorks(server.Port(), Transport::Udp));
}

// A new connection from the endpoint of a live session (a reused port, or a NAT handing the
// public port to another phone) must hear nothing of the old session: its resent replies would
// read as the new connection's own.
TEST(HostileInput, ANewHandshakeSilencesTheOldSessionOfItsEndpoint) {
    TestServer server;
    asio::io_context io;
    const udp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    udp::socket client(io, udp::endpoint(Loopback, 0));
    client.non_blocking(true);
    const std::vector<uint8_t> key = HandshakeRequest();
    // Datagrams that arrive within the time, by size.
    auto receive = [&](std::chrono::milliseconds within) {
        std::vector<size_t> sizes;
        std::array<uint8_t, 2048> buffer{};
        const auto end = std::chrono::steady_clock::now() + within;
        // Runs for the full time even after a datagram has arrived, so resends are collected too
        // and a short list means real silence.
        while (std::chrono::steady_clock::now() < end) {
            udp::endpoint from;
            std::error_code ec;
            const size_t n = client.receive_from(asio::buffer(buffer), from, 0, ec);
            if (!ec) {
                sizes.push_back(n);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return sizes;
    };
    client.send_to(asio::buffer(key), target);
    // The handshake reply is 8 bytes, and nothing else may come before the first request.
    ASSERT_EQ(receive(std::chrono::milliseconds(300)), std::vector<size_t>{8});
    // A reliable GetLeaderboardPosition whose reply is never acknowledged: the server resends it.
    const std::vector<uint8_t> fragment = {5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 14, 10, 0, 0, 0};
    client.send_to(asio::buffer(fragment), target);
    const auto before = receive(std::chrono::milliseconds(1200));
    ASSERT_GE(before.size(), 2u) << "the reply was not resent, so the test shows nothing";

    client.send_to(asio::buffer(key), target);
    const auto after = receive(std::chrono::milliseconds(1500));
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), 8u) << "the handshake reply";
    // The 1500 ms window is longer than the 1200 ms in which resends were seen above, so a
    // surviving old session would show up here.
    EXPECT_EQ(after.size(), 1u) << "the old session went on sending to the new connection";
    // The old session is gone, and the new handshake has no session yet, as the first fragment
    // after it makes one.
    EXPECT_TRUE(Eventually([&] { return server.Server().UdpSessionCount() == 0; }));
}

TEST(HostileInput, ConnectionLimitRefusesNewClients) {
    TestServer server([](auto& c) {
        c.maxConnections = 2;
        c.loginTimeout = 600000;  // the held clients never give way within the test
    });
    asio::io_context io;
    // Holds the two connections open; destroying a socket would free its place under the limit.
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<tcp::socket>(io));
        held.back()->connect(tcp::endpoint(Loopback, static_cast<uint16_t>(server.Port())));
    }
    // connect() can return before the server has accepted the connection. Without this wait the
    // third client might be counted before the first two.
    ASSERT_TRUE(Eventually([&] { return server.Server().TcpSessionCount() == 2; }));
    tcp::socket third(io);
    // Connecting still succeeds; the refusal shows as a close right after it.
    third.connect(tcp::endpoint(Loopback, static_cast<uint16_t>(server.Port())));
    EXPECT_TRUE(ClosedByServer(third));
    EXPECT_EQ(server.Server().Transport().tcpRefused.load(), 1);
}

}  // namespace
