// Who gets in when the server is under pressure: the place table, the table of answered UDP
// endpoints, the input budget and the refusal summary on their own, then the real server on
// loopback against floods from many source addresses (127.0.0.x are all this host), clients
// that hold places without ever identifying, clients sharing one address, and half-sent commands.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <thread>

#include "net/connectors/testing/ClientFlow.h"
#include "server/AdmissionTable.h"
#include "server/InputBudget.h"
#include "server/LogSummary.h"
#include "server/PendingHandshakes.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace WispmarshTest;
using namespace std::chrono_literals;
using asio::ip::make_address;
using asio::ip::tcp;
using asio::ip::udp;
using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::Transport;
using Clock = std::chrono::steady_clock;

// ---- the place table -------------------------------------------------------------------------

struct FakeClient : AdmissionTable::Member {
    std::atomic<int> toldToGo{0};
    // Only counts the call and does not leave the table, so a test can tell one notice from two.
    void GiveWay() override { ++toldToGo; }
};

// Each case fills a fresh table, lets one newcomer in and checks both the verdict and who was told
// to go. Identified clients are never the victim, and neither is one younger than the 100 ms
// grace, even if that means refusing the newcomer.
TEST(AdmissionTable, FullTableTakesTheOldestUnidentifiedPastItsGraceOrRefuses) {
    const auto t0 = Clock::now();
    const auto a = make_address("10.0.0.1"), b = make_address("10.0.0.2");
    struct Case {
        const char* name;
        // Admitted before the newcomer: address (a or b), age at the newcomer, identified.
        struct Old {
            bool fromA;
            std::chrono::milliseconds age;
            bool identified;
        };
        // Listed oldest first, because they are admitted in this order at now - age. Each must
        // find room by itself, so a case may hold at most 3 entries and 2 per address.
        std::vector<Old> old;
        bool newcomerFromA;
        AdmissionTable::Verdict verdict;
        int victim;  // index into old, -1: none
    };
    // Limits: 3 in all, 2 per address, grace 100 ms.
    const std::vector<Case> cases = {
        {"room left", {{true, 500ms, false}}, true, AdmissionTable::Verdict::Admitted, -1},
        {"full, oldest unidentified goes",
         {{false, 900ms, true}, {false, 800ms, false}, {true, 700ms, false}},
         false,
         AdmissionTable::Verdict::AdmittedInPlaceOfAnother,
         1},
        {"full of players",
         {{true, 900ms, true}, {false, 900ms, true}, {false, 900ms, true}},
         true,
         AdmissionTable::Verdict::RefusedFull,
         -1},
        {"full, unidentified all in their grace",
         {{true, 50ms, false}, {false, 40ms, false}, {false, 30ms, false}},
         true,
         AdmissionTable::Verdict::RefusedFull,
         -1},
        {"address full, its own unidentified goes, not an older one of another address",
         {{false, 900ms, false}, {true, 800ms, false}, {true, 700ms, false}},
         true,
         AdmissionTable::Verdict::AdmittedInPlaceOfAnother,
         1},
        {"address full of players while there is room overall",
         {{true, 900ms, true}, {true, 900ms, true}},
         true,
         AdmissionTable::Verdict::RefusedAddressFull,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdmissionTable table({3, 2, 100ms});
        // One second past t0 leaves room for the largest age, 900 ms, without a time before t0.
        const auto now = t0 + 1s;
        std::vector<std::shared_ptr<FakeClient>> clients;
        for (const auto& o : c.old) {
            clients.push_back(std::make_shared<FakeClient>());
            const auto place = table.Admit(o.fromA ? a : b, clients.back(), now - o.age);
            ASSERT_TRUE(place.Admitted());
            if (o.identified) {
                table.Identified(place.id);
            }
        }
        auto newcomer = std::make_shared<FakeClient>();
        // With the address full, the victim must come from that address. In the fifth case the
        // newcomer is from a, which holds 2 of 2: taking the 900 ms client of b would leave a with
        // three, so the 800 ms one of a goes, index 1.
        const auto place = table.Admit(c.newcomerFromA ? a : b, newcomer, now);
        EXPECT_EQ(place.verdict, c.verdict);
        EXPECT_EQ(place.Admitted(), c.verdict == AdmissionTable::Verdict::Admitted ||
                                        c.verdict == AdmissionTable::Verdict::AdmittedInPlaceOfAnother);
        for (size_t i = 0; i < clients.size(); ++i) {
            // A victim of -1 equals no index, so in those cases every client must have been told
            // nothing.
            EXPECT_EQ(clients[i]->toldToGo.load(), static_cast<int>(i) == c.victim ? 1 : 0) << "client " << i;
        }
    }
}

// IPv6 addresses are counted by their first 64 bits: 2001:db8:1:2::1 and 2001:db8:1:2:ffff::9
// share one count, while 2001:db8:1:3::1 has its own. Places are told apart by id, so one client
// object can stand behind all of them.
TEST(AdmissionTable, LeavingFreesThePlaceAndIpv6CountsByNetwork) {
    AdmissionTable table({10, 2, 0ms});
    auto client = std::make_shared<FakeClient>();
    const auto now = Clock::now();
    const auto first = table.Admit(make_address("2001:db8:1:2::1"), client, now);
    const auto second = table.Admit(make_address("2001:db8:1:2:ffff::9"), client, now);
    ASSERT_TRUE(first.Admitted() && second.Admitted());
    // With a grace of 0 ms an unidentified client could be replaced at once. Both are identified
    // so that the third from this network is refused instead.
    table.Identified(first.id);
    table.Identified(second.id);
    EXPECT_EQ(table.Admit(make_address("2001:db8:1:2::77"), client, now).verdict,
              AdmissionTable::Verdict::RefusedAddressFull);
    EXPECT_TRUE(table.Admit(make_address("2001:db8:1:3::1"), client, now).Admitted()) << "another /64";
    table.Leave(first.id);
    // The address asked about never connected itself; it gets the count of its network, where one
    // of two places is left.
    EXPECT_EQ(table.CountOf(make_address("2001:db8:1:2::5")), 1u);
    EXPECT_TRUE(table.Admit(make_address("2001:db8:1:2::77"), client, now).Admitted());
    EXPECT_EQ(table.CountOf(make_address("::ffff:10.1.1.1")), 0u);
    // Left are the second client, the one of the other network and the one admitted after the
    // leave.
    EXPECT_EQ(table.Count(), 3u);
}

// ---- answered UDP endpoints ------------------------------------------------------------------

TEST(PendingHandshakes, BoundedOldestFirstAndForgottenAfterTheTimeout) {
    PendingHandshakes pending(3, 1s);
    const auto t0 = Clock::now();
    const auto local = make_address("127.0.0.1");
    // The address is the same for all and only the port differs, so entries must be kept by the
    // whole endpoint.
    auto client = [](int i) {
        return udp::endpoint(make_address("10.0.0.1"), static_cast<uint16_t>(1000 + i));
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pending.Add(client(i), local, t0).pushedOut, 0u);
    }
    pending.Add(client(0), local, t0 + 10ms);  // repeated: renewed, now the newest
    // After the renewal of client 0 the order is 1, 2, 0, so client 1 makes room for client 3 and
    // the size stays at 3.
    EXPECT_EQ(pending.Add(client(3), local, t0 + 20ms).pushedOut, 1u);
    EXPECT_EQ(pending.Size(), 3u);
    EXPECT_FALSE(pending.Take(client(1), t0 + 30ms)) << "the oldest was pushed out";
    // Take gives back the local address stored by Add and removes the entry, which is why the next
    // call finds nothing.
    EXPECT_EQ(pending.Take(client(0), t0 + 30ms), local);
    EXPECT_FALSE(pending.Take(client(0), t0 + 30ms)) << "taken once";
    EXPECT_FALSE(pending.Take(client(2), t0 + 1500ms)) << "past the timeout";
    // Only client 3 is left to expire, at an age of 1480 ms: the failed Take above had already
    // removed the late entry of client 2.
    EXPECT_EQ(pending.Expire(t0 + 1500ms), 1u);
    EXPECT_EQ(pending.Size(), 0u);
}

// ---- the input budget ------------------------------------------------------------------------

struct FakeHolder : InputBudget::Holder {
    std::atomic<int> told{0};
    void OverBudget() override { ++told; }
};

// The raw pointer names the holder in Set and Leave, and Set replaces that holder's amount instead
// of adding to it. The return value is how many holders were told to give way by this call.
TEST(InputBudget, OldestIncompleteInputGivesWayUntilTheRestFits) {
    InputBudget budget(1000);
    std::vector<std::shared_ptr<FakeHolder>> holders;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(std::make_shared<FakeHolder>());
    }
    EXPECT_EQ(budget.Set(holders[0].get(), holders[0], 400), 0u);
    EXPECT_EQ(budget.Set(holders[1].get(), holders[1], 400), 0u);
    EXPECT_EQ(budget.Set(holders[2].get(), holders[2], 100), 0u);
    // An amount of 0 takes the holder out of the running: although it came second, it is not told
    // to go later on.
    budget.Set(holders[1].get(), holders[1], 0);  // its command completed
    EXPECT_EQ(budget.Set(holders[3].get(), holders[3], 500), 0u);
    // 400 + 100 + 500 reaches the budget exactly, which is still allowed; only going over it makes
    // someone give way.
    EXPECT_EQ(budget.Held(), 1000u);
    // Growing past the budget: the oldest incomplete input goes first, then the next, once each.
    EXPECT_EQ(budget.Set(holders[2].get(), holders[2], 500), 1u);
    EXPECT_EQ(holders[0]->told.load(), 1);
    // Holder 2 has grown to 500, so 500 + 600 is over 1000 even without holder 0. Holder 2 is now
    // the oldest incomplete one and goes, while holder 0 is not told a second time.
    EXPECT_EQ(budget.Set(holders[3].get(), holders[3], 600), 1u);
    EXPECT_EQ(holders[2]->told.load(), 1);
    EXPECT_EQ(holders[0]->told.load(), 1);
    EXPECT_EQ(holders[1]->told.load() + holders[3]->told.load(), 0);
    budget.Leave(holders[0].get());
    budget.Leave(holders[2].get());
    EXPECT_EQ(budget.Held(), 600u);
}

// ---- the refusal summary ---------------------------------------------------------------------

TEST(LogSummary, FirstOfAKindAtOnceRepeatsAsOneLinePerInterval) {
    // The level must let warnings through while stderr is captured; it is set to Error again
    // before the checks.
    ServerLog::SetLevel(ServerLogLevel::Info);
    LogSummary summary(ServerLogLevel::Warning);
    testing::internal::CaptureStderr();
    // The first note is written at once and the other 999 are only counted, for Flush to report in
    // one line.
    for (int i = 0; i < 1000; ++i) {
        summary.Note("refused things");
    }
    summary.Note("other things");
    // One line, for the repeated kind. "other things" was noted once and already written, so it
    // has nothing to report.
    EXPECT_EQ(summary.Flush(10), 1);
    EXPECT_EQ(summary.Flush(10), 0);
    // After a flush with nothing to report the kind counts as new, so this note is written at once
    // again.
    summary.Note("refused things");
    const std::string log = testing::internal::GetCapturedStderr();
    ServerLog::SetLevel(ServerLogLevel::Error);
    auto lines = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    // Two first notes, one summary and the note after the flushes make four lines.
    EXPECT_EQ(lines("\n"), 4u) << log;
    EXPECT_EQ(lines("refused things (999 more in the last 10 s)"), 1u) << log;
    EXPECT_EQ(lines("other things"), 1u) << log;
}

// ---- the server under attack -----------------------------------------------------------------

const auto Loopback = make_address("127.0.0.1");

// The i-th of many loopback source addresses, none of them 127.0.0.1.
asio::ip::address SourceAddress(int i) {
    return asio::ip::address_v4(0x7F000000u | static_cast<uint32_t>(0x10000 + i % 4000));
}

// Runs whole client flows at once; how many succeeded.
int RunFlows(int32_t port, Transport transport, int count, std::string* firstError = nullptr) {
    // The threads capture these locals by reference, so all of them are joined before the function
    // returns. The count is atomic, and the mutex guards the error string.
    std::atomic<int> ok{0};
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            ClientFlow::Options o;
            o.transport = transport;
            o.port = port;
            const auto result = ClientFlow::Run(o, 8000);
            if (result.ok) {
                ++ok;
            } else if (firstError) {
                std::lock_guard guard(lock);
                // Only the first failure is kept, and a string already filled by an earlier call
                // is left as it is.
                if (firstError->empty()) *firstError = result.error;
            }
        });
    }
    for (auto& t : threads) t.join();
    return ok.load();
}

// Reads and discards whatever arrives until the end of the stream or a reset shows that the peer
// is gone. A false result costs the whole waiting time.
bool ClosedByServer(tcp::socket& socket, std::chrono::milliseconds within) {
    // Without this a quiet but open connection would block the read past the deadline. The socket
    // stays non-blocking for the caller.
    socket.non_blocking(true);
    const auto end = Clock::now() + within;
    uint8_t bytes[64];
    while (Clock::now() < end) {
        std::error_code ec;
        socket.read_some(asio::buffer(bytes), ec);
        if (ec == asio::error::eof || ec == asio::error::connection_reset) {
            return true;
        }
        if (ec == asio::error::would_block) {
            std::this_thread::sleep_for(5ms);
        }
    }
    return false;
}

TEST(Admission, HandshakeFloodFromManyAddressesLeavesRoomForPlayers) {
    TestServer server([](auto& c) {
        c.maxConnections = 50;
        c.maxPendingHandshakes = 4000;
    });
    const udp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    const auto request = HandshakeRequest();
    auto& t = server.Server().Transport();
    // Handshakes from thousands of endpoints that never speak again: a burst of more than the
    // table holds, then a steady stream while players come and go.
    std::atomic<bool> flooding{true};
    // A new socket bound to port 0 in each round gives a new endpoint, even when the address
    // repeats. The first 6000 go out in blocks of 500 with 1 ms between them; after that a pause
    // of 500 µs follows each one, at most 2000 a second.
    std::thread flood([&] {
        asio::io_context io;
        for (int i = 0; flooding; ++i) {
            udp::socket socket(io, udp::endpoint(SourceAddress(i), 0));
            std::error_code ignored;
            socket.send_to(asio::buffer(request), target, 0, ignored);
            if (i >= 6000 || i % 500 == 499) std::this_thread::sleep_for(i >= 6000 ? 500us : 1ms);
        }
    });
    ASSERT_TRUE(Eventually([&] { return t.udpHandshakes.load() >= 6000; }, 20000)) << t.udpHandshakes.load();
    EXPECT_LE(server.Server().PendingHandshakeCount(), 4000u);
    // 6000 answered less the 4000 that fit leaves at least 2000 pushed out.
    EXPECT_GE(t.udpPendingPushedOut.load(), 2000);
    EXPECT_EQ(server.Server().UdpSessionCount(), 0u) << "answered endpoints that never spoke got sessions";
    std::string error;
    EXPECT_EQ(RunFlows(server.Port(), Transport::Tcp, 4, &error), 4) << error;
    EXPECT_EQ(RunFlows(server.Port(), Transport::Udp, 4, &error), 4) << error;
    // The loop in the thread ends only on this flag, so it must be cleared before the join.
    flooding = false;
    flood.join();
    EXPECT_EQ(t.tcpRefused.load(), 0);
    // The four UDP flows account for every session, so the flood opened none.
    EXPECT_EQ(t.udpSessionsOpened.load(), 4);
    EXPECT_LE(server.Server().PendingHandshakeCount(), 4000u);
}

TEST(Admission, ManyPlayersBehindOneAddressAllGetIn) {
    TestServer server;  // the defaults
    std::string error;
    auto& t = server.Server().Transport();
    // With no settings changed, the default limits per address and per second must let 64 clients
    // through at once. The counters in the message tell at which stage a failed run got stuck.
    EXPECT_EQ(RunFlows(server.Port(), Transport::Udp, 64, &error), 64)
        << error << "; sessions opened " << t.udpSessionsOpened.load() << ", answered "
        << t.udpHandshakes.load() << ", expired " << t.udpPendingExpired.load() << ", ignored "
        << t.udpIgnoredDatagrams.load();
    EXPECT_EQ(RunFlows(server.Port(), Transport::Tcp, 64, &error), 64) << error;
    EXPECT_EQ(server.Server().Transport().udpHandshakesRefused.load(), 0);
    EXPECT_EQ(server.Server().Transport().tcpRefused.load(), 0);
}

TEST(Admission, HandshakesOverTheRateAreCountedByReason) {
    TestServer server([](auto& c) { c.handshakesPerSecond = 5; });
    asio::io_context io;
    const udp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    const auto request = HandshakeRequest();
    udp::socket fromOne(io, udp::endpoint(SourceAddress(1), 0));
    for (int i = 0; i < 40; ++i) fromOne.send_to(asio::buffer(request), target);
    udp::socket fromAnother(io, udp::endpoint(SourceAddress(2), 0));
    fromAnother.send_to(asio::buffer(request), target);
    auto& t = server.Server().Transport();
    // Each of the 40 + 1 requests ends up either answered or refused, so a sum of 41 means the
    // server has dealt with them all.
    ASSERT_TRUE(Eventually([&] { return t.udpHandshakes.load() + t.udpHandshakesRefused.load() == 41; }));
    // At most 12 of the 40 may pass. That is more than 5, leaving room for a burst and for time
    // going by while they are sent.
    EXPECT_GE(t.udpHandshakesRateLimited.load(), 28);
    EXPECT_EQ(t.udpHandshakesRateLimited.load(), t.udpHandshakesRefused.load());
    // The other address was not held back by the first one's flood.
    std::array<uint8_t, 16> reply{};
    udp::endpoint from;
    fromAnother.receive_from(asio::buffer(reply), from);
    // The reply carries the port in bytes 4 and 5, low byte first: 5055 would be 0xBF, 0x13.
    EXPECT_EQ(reply[4] | reply[5] << 8, server.Port());
}

// Connections from one address that only ever send keep-alives.
struct KeepAliveHolders {
    // Binding before connecting sets the source address the server counts by, and port 0 lets the
    // system choose the port. Only connected sockets are kept, but a connection can succeed here
    // and still be turned away by the server afterwards.
    KeepAliveHolders(asio::io_context& io, const tcp::endpoint& target, const asio::ip::address& from,
                     int count) {
        for (int i = 0; i < count; ++i) {
            auto s = std::make_unique<tcp::socket>(io);
            s->open(tcp::v4());
            s->bind(tcp::endpoint(from, 0));
            std::error_code ec;
            s->connect(target, ec);
            if (!ec) sockets.push_back(std::move(s));
        }
    }
    void Tick() {
        const uint8_t keepAlive = 1;
        for (auto& s : sockets) {
            std::error_code ignored;
            // The server may have closed some of these already, so a failed write must not keep
            // the others from being served.
            s->write_some(asio::buffer(&keepAlive, 1), ignored);
        }
    }
    std::vector<std::unique_ptr<tcp::socket>> sockets;
};

TEST(Admission, ConnectionsThatNeverIdentifyGiveWayAndAreDropped) {
    TestServer server([](auto& c) {
        c.maxConnections = 30;
        c.maxConnectionsPerAddress = 10;
        c.loginTimeout = 1500;  // may give way after 150 ms
        c.pingInterval = 200;   // the deadline is checked every 100 ms
    });
    asio::io_context io;
    const tcp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    auto& t = server.Server().Transport();
    std::vector<std::unique_ptr<KeepAliveHolders>> attackers;
    attackers.push_back(std::make_unique<KeepAliveHolders>(io, target, SourceAddress(1), 25));
    ASSERT_TRUE(Eventually([&] { return t.tcpAccepted.load() + t.tcpRefused.load() >= 25; }));
    EXPECT_LE(server.Server().TcpSessionCount(), 10u) << "one address holds more than its share";
    // 25 tried and at most 10 may stay, so 15 were turned away or replaced. Which of the two
    // depends on whether the earlier ones had passed their 150 ms when the later ones came.
    EXPECT_GE(t.tcpRefusedAddressFull.load() + t.unidentifiedGaveWay.load(), 15);
    // Three more addresses with 10 each bring the demand to 40 against 30 places, so the table is
    // full before the players come.
    for (int a = 2; a <= 4; ++a) {
        attackers.push_back(std::make_unique<KeepAliveHolders>(io, target, SourceAddress(a), 10));
    }
    for (auto& a : attackers) a->Tick();
    std::this_thread::sleep_for(200ms);  // past the grace of all of them
    for (auto& a : attackers) a->Tick();
    std::string error;
    EXPECT_EQ(RunFlows(server.Port(), Transport::Tcp, 3, &error), 3) << error;
    EXPECT_EQ(RunFlows(server.Port(), Transport::Udp, 2, &error), 2) << error;
    EXPECT_GE(t.unidentifiedGaveWay.load(), 1);
    // Keep-alives do not keep them: every holder is dropped after loginTimeout.
    EXPECT_TRUE(Eventually(
        [&] {
            // The keep-alives go on during the wait, so the sessions do not end for mere silence.
            for (auto& a : attackers) a->Tick();
            return server.Server().TcpSessionCount() == 0;
        },
        5000));
    EXPECT_GE(t.loginTimeouts.load(), 1);
    int serverClosed = 0;
    for (auto& a : attackers) {
        for (auto& s : a->sockets) serverClosed += ClosedByServer(*s, 2000ms) ? 1 : 0;
    }
    int held = 0;
    for (auto& a : attackers) held += static_cast<int>(a->sockets.size());
    // Every socket that connected must have been closed from the server's side, including those
    // refused or replaced early on.
    EXPECT_EQ(serverClosed, held);
}

TEST(Admission, UdpSessionsThatNeverIdentifyGiveWayAndAreDropped) {
    TestServer server([](auto& c) {
        c.maxConnections = 30;
        c.loginTimeout = 1500;
        c.pingInterval = 200;
    });
    asio::io_context io;
    const udp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    const auto request = HandshakeRequest();
    const std::vector<uint8_t> ping = {1, 0, 0, 0, 1, 0, 0, 1, 0xF4};
    auto& t = server.Server().Transport();
    // Endpoints that answer the handshake with a ping, so they get sessions, and say nothing more.
    std::vector<std::unique_ptr<udp::socket>> squatters;
    // Each socket has its own source address, so it is the overall limit of 30 that is met here
    // and not the one per address.
    for (int i = 0; i < 40; ++i) {
        squatters.push_back(std::make_unique<udp::socket>(io, udp::endpoint(SourceAddress(i), 0)));
        squatters.back()->send_to(asio::buffer(request), target);
    }
    // All answers are awaited before the first ping, because a session opens only for an endpoint
    // that has been answered.
    ASSERT_TRUE(Eventually([&] { return t.udpHandshakes.load() == 40; }));
    for (auto& s : squatters) s->send_to(asio::buffer(ping), target);
    ASSERT_TRUE(Eventually([&] { return t.udpSessionsOpened.load() + t.udpSessionsRefused.load() == 40; }));
    // 40 want a session and 30 places exist, so the table is exactly full when the players arrive.
    EXPECT_EQ(server.Server().UdpSessionCount(), 30u);
    std::this_thread::sleep_for(200ms);  // past their grace
    std::string error;
    EXPECT_EQ(RunFlows(server.Port(), Transport::Udp, 2, &error), 2) << error;
    EXPECT_EQ(RunFlows(server.Port(), Transport::Tcp, 2, &error), 2) << error;
    EXPECT_GE(t.unidentifiedGaveWay.load(), 1);
    EXPECT_TRUE(Eventually([&] { return server.Server().UdpSessionCount() == 0; }, 5000));
    EXPECT_GE(t.loginTimeouts.load(), 1);
}

TEST(Admission, HalfSentCommandsBeyondTheBudgetAreDroppedOldestFirst) {
    // 1 << 20 is 1048576 bytes, room for about 16 of the half-sent commands below. Of 40, some 24
    // have to go, and the check for at least 20 leaves a margin.
    TestServer server([](auto& c) { c.maxBufferedInputBytes = 1 << 20; });
    asio::io_context io;
    const tcp::endpoint target(Loopback, static_cast<uint16_t>(server.Port()));
    // A package of 65536 bytes announced, all but its last byte sent.
    std::vector<uint8_t> partial(5 + 65535, 0x33);
    // Bytes 1 to 4 hold the length, low byte first: 00 00 01 00 is 0x00010000, or 65536. With
    // 65535 bytes after this header the command stays incomplete by one.
    partial[0] = 2;
    partial[1] = 0x00;
    partial[2] = 0x00;
    partial[3] = 0x01;
    partial[4] = 0x00;
    std::vector<std::unique_ptr<tcp::socket>> holders;
    for (int i = 0; i < 40; ++i) {
        auto s = std::make_unique<tcp::socket>(io);
        s->connect(target);
        asio::write(*s, asio::buffer(partial));
        holders.push_back(std::move(s));
        std::this_thread::sleep_for(20ms);  // one after the other: the first are the oldest
    }
    auto& t = server.Server().Transport();
    EXPECT_TRUE(Eventually([&] { return t.inputBudgetDrops.load() >= 20; })) << t.inputBudgetDrops.load();
    EXPECT_LE(server.Server().BufferedInputBytes(), size_t{1} << 20);
    EXPECT_TRUE(ClosedByServer(*holders.front(), 2000ms)) << "the oldest half-sent command is still held";
    // For the newest one the full 300 ms must pass without a close.
    EXPECT_FALSE(ClosedByServer(*holders.back(), 300ms)) << "the newest was dropped";
    std::string error;
    // Players must still get through while the remaining half-sent commands fill most of the
    // budget.
    EXPECT_EQ(RunFlows(server.Port(), Transport::Tcp, 2, &error), 2) << error;
    // Finishing a command frees its share.
    const size_t before = server.Server().BufferedInputBytes();
    const uint8_t last = 0x33;
    // This is the missing byte 65536, so the server can take the whole command out of its buffer.
    asio::write(*holders.back(), asio::buffer(&last, 1));
    EXPECT_TRUE(Eventually([&] { return server.Server().BufferedInputBytes() < before; }));
}

}  // namespace
