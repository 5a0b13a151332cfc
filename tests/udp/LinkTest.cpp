// Whole connection stacks talking over impaired links: in-process, and real UDP sockets on
// loopback. Every message must arrive once, complete and in order, whatever the link does.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "net/Vantorel.UDP/UdpSocketTransport.h"
#include "net/Vantorel.UDP/testing/LinkPeer.h"
#include "net/Vantorel.UDP/testing/LossyLink.h"
#include "tests/udp/UdpTestRig.h"

namespace Vantorel::UDP::Test {
namespace {

using Testing::InProcessLink;
using Testing::LinkPeer;
using Testing::LossConfig;
using Testing::LossyTransport;

bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Message n: command byte 1, then n as 4 bytes, then a pattern; its length varies with n.
Bytes Body(int32_t n) {
    const size_t length = 5 + static_cast<size_t>((n * 397) % 2600);
    Bytes body = Pattern(length, static_cast<uint8_t>(n));
    body[0] = 1;
    body[1] = uint8_t(n >> 24);
    body[2] = uint8_t(n >> 16);
    body[3] = uint8_t(n >> 8);
    body[4] = uint8_t(n);
    return body;
}

// Receives messages and checks that they come as 0, 1, 2, ... with the right bytes.
struct Inbox {
    bool Take(Commands::CommandObjectReader& reader) {
        auto data = reader.DataContainer();
        std::lock_guard guard(lock);
        if (Bytes(data.begin(), data.end()) != Body(next)) ++wrong;
        ++next;
        return true;
    }
    int32_t Count() {
        std::lock_guard guard(lock);
        return next;
    }
    std::mutex lock;
    int32_t next = 0;
    int32_t wrong = 0;
};

void SendAll(LinkPeer& peer, int32_t count) {
    for (int32_t n = 0; n < count; ++n) {
        Bytes body = Body(n);
        ASSERT_TRUE(peer.Send(body));
    }
}

// Runs both directions at once and checks every message arrived in order and was acknowledged.
// stop must end every delivery into the peers; they are destroyed after it.
void Exchange(DatagramTransport& a, DatagramTransport& b, const std::function<void()>& start,
              const std::function<void()>& stop, int32_t count) {
    Inbox inboxA, inboxB;
    LinkPeer peerA(a, [&](Commands::CommandObjectReader& r) { return inboxA.Take(r); });
    LinkPeer peerB(b, [&](Commands::CommandObjectReader& r) { return inboxB.Take(r); });
    // The connector's resend delay (500 ms): the seven sends of a fragment span three seconds,
    // longer than any stall of a loaded machine running sanitized builds side by side.
    start();
    std::thread senderA([&] { SendAll(peerA, count); });
    std::thread senderB([&] { SendAll(peerB, count / 2); });
    std::thread pinger([&] {
        for (int i = 0; i < 20; ++i) {
            peerA.SendPing();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    senderA.join();
    senderB.join();
    pinger.join();
    EXPECT_TRUE(WaitFor([&] { return inboxB.Count() >= count && inboxA.Count() >= count / 2; }));
    EXPECT_TRUE(WaitFor([&] {
        return peerA.Manager().MessageHandler->OutboundMessageCount() == 0 &&
               peerB.Manager().MessageHandler->OutboundMessageCount() == 0;
    }));
    EXPECT_EQ(inboxB.Count(), count);
    EXPECT_EQ(inboxA.Count(), count / 2);
    EXPECT_EQ(inboxA.wrong + inboxB.wrong, 0);
    EXPECT_EQ(peerA.RetransmissionTimeouts() + peerB.RetransmissionTimeouts(), 0);
    EXPECT_EQ(peerA.HandlingFailures() + peerB.HandlingFailures(), 0);
    stop();
}

// A fragment is given up after seven sends, so a link losing p of its datagrams each way ends in
// a retransmission timeout with a chance of (1 - (1 - p)^2)^7 per fragment: at 10 % that is
// about one run in a hundred for these thousand fragments, a flaky test rather than a fault. At
// the 4-5 % used here it is one run in ten thousand or fewer, with dozens of drops in each run.
TEST(UdpLink, InProcessLinkWithLossDuplicatesAndReorderingDeliversEverythingInOrder) {
    const LossConfig aToB{
        .dropPercent = 5, .duplicatePercent = 5, .reorderWindowMs = 4, .delayMs = 1, .seed = 11};
    const LossConfig bToA{
        .dropPercent = 5, .duplicatePercent = 5, .reorderWindowMs = 4, .delayMs = 1, .seed = 12};
    InProcessLink link(aToB, bToA);
    Exchange(
        link.A(), link.B(), [&] { link.Start(); }, [&] { link.Stop(); }, 300);
    EXPECT_GT(link.StatsAToB().dropped.load(), 0);
    EXPECT_GT(link.StatsAToB().duplicated.load(), 0);
}

TEST(UdpLink, LoopbackSocketsWithLossDeliverEverythingInOrder) {
    UdpSocketTransport socketA("127.0.0.1"), socketB("127.0.0.1");
    socketA.SetRemote("127.0.0.1", socketB.LocalPort());
    socketB.SetRemote("127.0.0.1", socketA.LocalPort());
    LossyTransport lossyA(socketA,
                          {.dropPercent = 4, .duplicatePercent = 3, .reorderWindowMs = 3, .seed = 5});
    LossyTransport lossyB(socketB,
                          {.dropPercent = 4, .duplicatePercent = 3, .reorderWindowMs = 3, .seed = 6});
    Exchange(
        lossyA, lossyB,
        [&] {
            lossyA.Start();
            lossyB.Start();
            socketA.Start();
            socketB.Start();
        },
        [&] {
            socketA.Stop();
            socketB.Stop();
            lossyA.Stop();
            lossyB.Stop();
        },
        200);
    EXPECT_EQ(socketA.SendErrors() + socketB.SendErrors(), 0);
}

TEST(UdpLink, SameSeedGivesTheSameFates) {
    Testing::LossModel first({.dropPercent = 30, .duplicatePercent = 10, .reorderWindowMs = 5, .seed = 99});
    Testing::LossModel second({.dropPercent = 30, .duplicatePercent = 10, .reorderWindowMs = 5, .seed = 99});
    int drops = 0;
    for (int i = 0; i < 1000; ++i) {
        auto a = first.Next(), b = second.Next();
        ASSERT_EQ(a.drop, b.drop);
        ASSERT_EQ(a.duplicate, b.duplicate);
        ASSERT_EQ(a.delayMs, b.delayMs);
        drops += a.drop;
    }
    EXPECT_NEAR(drops, 300, 60);
}

TEST(UdpLink, DeadLinkEndsInRetransmissionTimeout) {
    InProcessLink link({.dropPercent = 100}, {.dropPercent = 100});
    LinkPeer peerA(link.A(), [](Commands::CommandObjectReader&) { return true; });
    LinkPeer peerB(link.B(), [](Commands::CommandObjectReader&) { return true; });
    peerA.Manager().PingHandler->ResendDelay = 0;
    link.Start();
    Bytes body = Body(1);
    peerA.Send(body);
    EXPECT_TRUE(WaitFor([&] { return peerA.RetransmissionTimeouts() > 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(peerA.Manager().MessageHandler->SentPackets.load(), 7);
    link.Stop();
}

TEST(UdpLink, PongsSetTheResendDelayFromTheRoundTrip) {
    InProcessLink link({.delayMs = 10}, {.delayMs = 10});
    LinkPeer client(link.A(), [](Commands::CommandObjectReader&) { return true; });
    LinkPeer server(link.B(), [](Commands::CommandObjectReader&) { return true; });
    server.SetAnswerPings(true);
    link.Start();
    for (int i = 0; i < 3; ++i) {
        client.SendPing();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    auto& ping = *client.Manager().PingHandler;
    ASSERT_TRUE(WaitFor([&] { return ping.ActivePingCount() == 0; }));
    EXPECT_GE(ping.Rtt(), 20.0);
    EXPECT_LT(ping.Rtt(), 200.0);
    EXPECT_EQ(ping.ResendDelay.load(), static_cast<int32_t>(ping.Rtt()) * 3);
    EXPECT_EQ(ping.LostPackets.load(), 0);
    // The server saw the client's announced delay, raised to its own default.
    EXPECT_EQ(server.Manager().PingHandler->ResendDelay.load(), 500);
    link.Stop();
}

}  // namespace
}  // namespace Vantorel::UDP::Test
