// The soak's relay between real UDP sockets on loopback: a stand-in server answers handshakes
// as the game server does and counts what reaches it.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <set>
#include <thread>

#include "tests/connectors/TestServer.h"
#include "tools/soak/LossyRelay.h"

namespace {

using asio::ip::udp;
using Wispmarsh::Soak::LossyRelay;
using Wispmarsh::Soak::RelayOptions;

// Receives with a deadline; false when nothing came.
bool ReceiveWithin(udp::socket& socket, std::vector<uint8_t>& into, udp::endpoint& from, int ms) {
    socket.non_blocking(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    into.resize(2048);
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        const size_t n = socket.receive_from(asio::buffer(into), from, 0, ec);
        if (!ec) {
            into.resize(n);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct Rig {
    explicit Rig(double dropPercent, int32_t jitterMs = 0)
        : server(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          relay(RelayOptions{.serverPort = server.local_endpoint().port(),
                             .dropPercent = dropPercent,
                             .delayMs = 0,
                             .jitterMs = jitterMs,
                             .seed = 3}) {}

    udp::endpoint RelayEndpoint() const {
        return udp::endpoint(asio::ip::make_address("127.0.0.1"), relay.Port());
    }
    std::unique_ptr<udp::socket> Client() {
        auto socket =
            std::make_unique<udp::socket>(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        return socket;
    }
    // The client's handshake through the relay and the server's answer back; the endpoint the
    // server saw it from.
    udp::endpoint Connect(udp::socket& client, std::vector<uint8_t>* reply = nullptr) {
        client.send_to(asio::buffer(WispmarshTest::HandshakeRequest()), RelayEndpoint());
        std::vector<uint8_t> got;
        udp::endpoint seen;
        EXPECT_TRUE(ReceiveWithin(server, got, seen, 2000));
        EXPECT_EQ(got, WispmarshTest::HandshakeRequest());
        const uint16_t port = server.local_endpoint().port();
        const uint8_t answer[8] = {0, 0, 0, 0, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8),
                                   0, 0};
        server.send_to(asio::buffer(answer), seen);
        std::vector<uint8_t> back;
        udp::endpoint from;
        EXPECT_TRUE(ReceiveWithin(client, back, from, 2000));
        if (reply) *reply = back;
        return seen;
    }

    asio::io_context io;
    udp::socket server;
    LossyRelay relay;
};

TEST(LossyRelay, HandshakeReplyPointsTheClientAtTheRelayEvenWhenEverythingElseIsDropped) {
    Rig rig(100);
    auto client = rig.Client();
    std::vector<uint8_t> reply;
    rig.Connect(*client, &reply);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply[4] | (reply[5] << 8), rig.relay.Port());
    EXPECT_EQ(reply[0] | reply[1] | reply[2] | reply[3], 0);  // still the empty address

    // After the handshake the loss model decides: at 100% nothing passes.
    const uint8_t data[20] = {7};
    for (int i = 0; i < 50; ++i) client->send_to(asio::buffer(data), rig.RelayEndpoint());
    std::vector<uint8_t> got;
    udp::endpoint from;
    EXPECT_FALSE(ReceiveWithin(rig.server, got, from, 200));
    EXPECT_EQ(rig.relay.Counts().dropped, 50);
}

TEST(LossyRelay, EachClientAndEachNewHandshakeGetsAnEndpointOfItsOwnAtTheServer) {
    Rig rig(0);
    auto a = rig.Client();
    auto b = rig.Client();
    const auto seenA = rig.Connect(*a);
    const auto seenB = rig.Connect(*b);
    EXPECT_NE(seenA, seenB);
    EXPECT_NE(seenA.address(), seenB.address());  // loopback: an address of its own each
    // The same client port starting over (the system reuses a gone client's port): the server
    // must not take the new connection for the old one.
    const auto again = rig.Connect(*a);
    EXPECT_NE(again, seenA);
    EXPECT_EQ(rig.relay.Counts().handshakes, 3);
    EXPECT_EQ(rig.relay.Counts().clients, 3);
}

// Datagrams after the handshake, each way: about the given share is dropped, every other one
// arrives intact (in any order: the jitter reorders them).
TEST(LossyRelay, DropsAboutTheGivenShareEachWayAndDeliversTheRestIntact) {
    struct Case {
        double dropPercent;
        int low;
        int high;  // of 1000 datagrams arriving
    };
    for (const Case c : {Case{0, 1000, 1000}, Case{10, 860, 940}, Case{50, 440, 560}}) {
        SCOPED_TRACE(c.dropPercent);
        Rig rig(c.dropPercent, 5);
        auto client = rig.Client();
        const auto seen = rig.Connect(*client);
        // Received while being sent, and sent at most a window ahead of what arrived or was
        // dropped: a socket's buffer holds only a few hundred datagrams, and on a loaded machine
        // the receiving thread may be off the processor for long enough to overflow it.
        auto run = [&](udp::socket& from, const udp::endpoint& to, udp::socket& at) {
            std::set<int> arrived;
            std::atomic<int> arrivedCount{0};
            std::atomic<bool> sent{false};
            const int64_t droppedBefore = rig.relay.Counts().dropped;
            std::thread receiver([&] {
                std::vector<uint8_t> got;
                udp::endpoint sender;
                while (ReceiveWithin(at, got, sender, 300) || !sent) {
                    if (got.size() == 4 && got[2] == 0xAB && got[3] == 0xCD) {
                        if (arrived.insert(got[0] | (got[1] << 8)).second) ++arrivedCount;
                    } else if (!got.empty()) {
                        ADD_FAILURE() << "a datagram of " << got.size() << " bytes came changed";
                    }
                    got.clear();
                }
            });
            for (int i = 0; i < 1000; ++i) {
                // A datagram lost on the way (which the counts below report) holds the window
                // for half a second at most.
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                while (i - arrivedCount - (rig.relay.Counts().dropped - droppedBefore) > 64 &&
                       std::chrono::steady_clock::now() < giveUp) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                const uint8_t bytes[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0xAB, 0xCD};
                from.send_to(asio::buffer(bytes), to);
            }
            sent = true;
            receiver.join();
            return static_cast<int>(arrived.size());
        };
        const int up = run(*client, rig.RelayEndpoint(), rig.server);
        EXPECT_GE(up, c.low);
        EXPECT_LE(up, c.high);
        const int down = run(rig.server, seen, *client);
        EXPECT_GE(down, c.low);
        EXPECT_LE(down, c.high);
        const auto counts = rig.relay.Counts();
        EXPECT_EQ(counts.dropped, 2000 - up - down);
    }
}

}  // namespace
