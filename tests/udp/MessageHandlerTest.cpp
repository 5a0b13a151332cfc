// Fragmenting, reassembly, ACKs, the duplicate window, resends and the hostile-peer limits of
// the reliable message handler, at the byte level.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "net/Vantorel.UDP/NetManager.h"
#include "tests/udp/UdpTestRig.h"

namespace Vantorel::UDP::Test {
namespace {

// Drives reliable message handlers through a rig that records their datagrams, then checks raw
// bytes, counters and stored fragments. Send tests read the fragments back out of the rig; receive
// tests feed in fragments, built by hand or taken from a second rig, and look at the ACKs and at
// what Receive and Next hand out. Resend tests pass the time in themselves, so they need no
// waiting. Timer tests depend on a timer that runs on another thread and is shared by these
// handlers, so they poll for a condition with a deadline.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, so a thread that was descheduled past the limit still sees
    // a condition that came true meanwhile.
    return condition();
}

struct DatagramCase {
    int32_t length;
    std::vector<Bytes> headers;  // expected 11-byte headers, one per datagram
    std::vector<size_t> sizes;
};

TEST(MessageHandlerSend, FragmentsIntoDatagramsOfTheMtu) {
    // Header bytes are 5, the message id in four bytes, index and count in two each, and the
    // payload length in two, high byte first. A 508-byte datagram leaves 508 - 11 = 497 (0x01F1)
    // for payload: 497 bytes fit in one datagram, 498 split into 497 + 1 (datagrams of 508 and 12
    // bytes), and 994 fill exactly two with no empty third.
    const std::vector<DatagramCase> cases = {
        {1, {{5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1}}, {12}},
        {497, {{5, 0, 0, 0, 1, 0, 0, 0, 1, 0x01, 0xF1}}, {508}},
        {498, {{5, 0, 0, 0, 1, 0, 0, 0, 2, 0x01, 0xF1}, {5, 0, 0, 0, 1, 0, 1, 0, 2, 0, 1}}, {508, 12}},
        {994, {{5, 0, 0, 0, 1, 0, 0, 0, 2, 0x01, 0xF1}, {5, 0, 0, 0, 1, 0, 1, 0, 2, 0x01, 0xF1}}, {508, 508}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Each length gets a new handler, because the expected headers all carry message id 1.
        Rig rig;
        const Bytes message = Pattern(static_cast<size_t>(c.length));
        ASSERT_TRUE(rig.handler->SendMessage(message.data(), 0, c.length));
        auto sent = rig.Reliable();
        // Must stop the test on a mismatch, since the loop below indexes the expected headers by
        // the number of datagrams sent.
        ASSERT_EQ(sent.size(), c.headers.size());
        Bytes payload;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].size(), c.sizes[i]);
            EXPECT_EQ(Bytes(sent[i].begin(), sent[i].begin() + 11), c.headers[i]);
            payload.insert(payload.end(), sent[i].begin() + 11, sent[i].end());
        }
        EXPECT_EQ(payload, message);
        EXPECT_EQ(rig.handler->SentPackets.load(), static_cast<int32_t>(sent.size()));
        for (const auto& f : rig.handler->OutboundFragments()) EXPECT_EQ(f.state, ReliablePacketState::Sent);
    }
}

TEST(MessageHandlerSend, TakesTheSliceFromTheOffsetAndNumbersMessagesFromOne) {
    Rig rig;
    const Bytes data = {9, 9, 0xAA, 0xBB, 9};
    // The 9s around the slice would show up in the payload if the offset or the length were taken
    // wrongly.
    ASSERT_TRUE(rig.handler->SendMessage(data.data(), 2, 2));
    ASSERT_TRUE(rig.handler->SendMessage(data.data(), 0, 1));
    auto sent = rig.Reliable();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (Bytes{5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0xAA, 0xBB}));
    EXPECT_EQ(sent[1][4], 2);
}

TEST(MessageHandlerSend, RejectsMessagesThatCouldNeverBeAcknowledged) {
    Rig rig;
    const Bytes data = {1};
    // An empty message would split into no fragments, so no ACK could ever complete it; it must
    // leave nothing sent and nothing stored.
    EXPECT_FALSE(rig.handler->SendMessage(data.data(), 0, 0));
    EXPECT_TRUE(rig.Reliable().empty());
    EXPECT_EQ(rig.handler->OutboundMessageCount(), 0);
    // More fragments than the 16-bit count can describe.
    Rig tiny(12);  // one payload byte per fragment
    // One above the largest 16-bit count, 65535: cut to 16 bits, 65536 fragments would be
    // announced as 0, a count the receiving side drops.
    const Bytes big(65536, 7);
    EXPECT_FALSE(tiny.handler->SendMessage(big.data(), 0, 65536));
    EXPECT_TRUE(tiny.Reliable().empty());
}

TEST(MessageHandlerReceive, ReassemblesFragmentsInIndexOrderWhateverTheirArrival) {
    Rig sender, receiver;
    // Splits into 497 + 497 + 206 bytes. The short last fragment arrives first below, so its place
    // has to come from its index and not from the bytes received so far.
    const Bytes message = Pattern(1200);
    sender.handler->SendMessage(message.data(), 0, 1200);
    auto fragments = sender.Reliable();
    ASSERT_EQ(fragments.size(), 3u);
    EXPECT_FALSE(receiver.Receive(fragments[2]));
    EXPECT_FALSE(receiver.Receive(fragments[0]));
    auto delivered = receiver.Receive(fragments[1]);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(*delivered, message);
    // ACKs go out per fragment in order of arrival, without waiting for the message to be
    // complete.
    EXPECT_EQ(receiver.Acks(), (std::vector<Bytes>{Ack(1, 2), Ack(1, 0), Ack(1, 1)}));
    EXPECT_EQ(receiver.handler->BufferedMessageCount(), 0);
    EXPECT_EQ(receiver.handler->BufferedBytes(), 0);
}

TEST(MessageHandlerReceive, DeliversStrictlyInMessageIdOrder) {
    Rig receiver;
    EXPECT_FALSE(receiver.Receive(Fragment(2, 0, 1, {0x22})));
    EXPECT_FALSE(receiver.Next());
    auto first = receiver.Receive(Fragment(1, 0, 1, {0x11}));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Bytes{0x11});
    // Receive returned message 1 alone although message 2 was ready too. A caller has to go on
    // with Next until it comes back empty, or finished messages stay in the buffer.
    auto second = receiver.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, Bytes{0x22});
    EXPECT_FALSE(receiver.Next());
    EXPECT_EQ(receiver.handler->LastInboundMessageId(), 2);
}

TEST(MessageHandlerReceive, AcknowledgesDuplicatesAndDeliversOnce) {
    struct Case {
        const char* name;
        std::vector<Bytes> arrivals;
        int delivered;
    };
    // In the last case id 1 comes again with a count of 2 after being delivered as a single
    // fragment. Its id is already past, so the differing count no longer matters and it is
    // acknowledged like any repeat.
    const std::vector<Case> cases = {
        {"single fragment twice", {Fragment(1, 0, 1, {1}), Fragment(1, 0, 1, {1})}, 1},
        {"first of two fragments twice",
         {Fragment(1, 0, 2, {1}), Fragment(1, 0, 2, {1}), Fragment(1, 1, 2, {2}), Fragment(1, 1, 2, {2})},
         1},
        {"later message twice", {Fragment(2, 0, 1, {2}), Fragment(2, 0, 1, {2}), Fragment(1, 0, 1, {1})}, 1},
        {"already delivered id", {Fragment(1, 0, 1, {1}), Fragment(1, 0, 2, {1})}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig receiver;
        // Counts what Receive returns. In the later-message case message 2 is complete as well but
        // still waits for Next, so the expected number is 1.
        int delivered = 0;
        for (const auto& d : c.arrivals)
            if (receiver.Receive(d)) ++delivered;
        EXPECT_EQ(delivered, c.delivered);
        // Repeats are acknowledged too: the first ACK may have been lost, and a sender that gets
        // none goes on resending until it times out.
        EXPECT_EQ(receiver.Acks().size(), c.arrivals.size());
    }
}

TEST(MessageHandlerReceive, DuplicateWindowForgetsTheOldestKeyOnceFull) {
    Rig receiver;  // window of 100 keys
    // Fill the window with fragments of 101 later messages, each of two fragments.
    for (int32_t id = 2; id <= 102; ++id) receiver.Receive(Fragment(id, 0, 2, {1}));
    // The key of message 2 has left the window, but the stored fragment still marks it.
    receiver.ClearRecorded();
    EXPECT_FALSE(receiver.Receive(Fragment(2, 0, 2, {1})));
    EXPECT_EQ(receiver.Acks().size(), 1u);
    // Message 1 is missing, so none of the ids 2 to 102 can be handed out: 101 messages stay
    // buffered, and the repeat adds none.
    EXPECT_EQ(receiver.handler->BufferedMessageCount(), 101);
}

struct HostileCase {
    const char* name;
    Bytes datagram;
};

// An ACK would make the peer stop resending a fragment that is not held here, so a dropped
// datagram must stay unacknowledged as well as unstored.
TEST(MessageHandlerReceive, DropsMalformedFragmentsWithoutAckOrState) {
    Bytes shortHeader = Fragment(1, 0, 1, {1});
    shortHeader.resize(10);
    Bytes longPayload = Fragment(1, 0, 1, {1, 2, 3});
    longPayload[10] = 4;                               // claims 4 bytes, carries 3
    // The length field agrees with the bytes carried, so it is the MTU bound that has to catch
    // this one.
    Bytes overMtu = Fragment(1, 0, 2, Bytes(600, 1));  // 600 > 497
    // The index case is the first value out of range, as two fragments have indices 0 and 1. The
    // last case is refused on its announced count alone: 65535 fragments of up to 497 bytes could
    // grow to 32,570,895 bytes, though this one carries a single byte.
    const std::vector<HostileCase> cases = {
        {"shorter than the header", shortHeader},
        {"packet count 0", Fragment(1, 0, 0, {1})},
        {"index equal to the count", Fragment(1, 2, 2, {1})},
        {"payload beyond the datagram", longPayload},
        {"payload beyond the MTU", overMtu},
        {"message larger than the limit", Fragment(1, 0, 65535, {1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig receiver;
        EXPECT_FALSE(receiver.Receive(c.datagram));
        EXPECT_FALSE(receiver.Next());
        EXPECT_TRUE(receiver.Acks().empty());
        EXPECT_EQ(receiver.handler->BufferedMessageCount(), 0);
        // Still 0, so a well-formed message 1 would be the next one expected.
        EXPECT_EQ(receiver.handler->LastInboundMessageId(), 0);
    }
}

TEST(MessageHandlerReceive, FragmentDisagreeingOnTheCountIsDropped) {
    Rig receiver;
    receiver.Receive(Fragment(1, 0, 3, {1}));
    receiver.ClearRecorded();
    // The first stored fragment fixed the count at 3, and later fragments of the id have to agree
    // with it.
    EXPECT_FALSE(receiver.Receive(Fragment(1, 1, 2, {2})));  // count 2 against 3
    EXPECT_TRUE(receiver.Acks().empty());
    // A single-fragment claim for the id must not bypass the stored fragments either.
    EXPECT_FALSE(receiver.Receive(Fragment(1, 0, 1, {9})));
    // Had the single-fragment claim been delivered, id 1 would be over and its real fragments
    // would be treated as old.
    EXPECT_EQ(receiver.handler->LastInboundMessageId(), 0);
    // Index 1 again, now with the right count. The dropped copy must have left no mark as
    // received, or this one would pass for a repeat and the message would stay incomplete.
    receiver.Receive(Fragment(1, 1, 3, {2}));
    auto message = receiver.Receive(Fragment(1, 2, 3, {3}));
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, (Bytes{1, 2, 3}));
}

TEST(MessageHandlerReceive, BoundsTheReassemblyBufferAndStillAcceptsTheNextMessage) {
    Rig receiver;
    // The first limit, ten messages, is the one at work here; the second, in bytes, is tightened
    // further down.
    receiver.handler->SetInboundLimits(10, 1 << 20, 1 << 20);
    // Later messages beyond ten are dropped unacknowledged, so a sound peer resends them.
    for (int32_t id = 2; id <= 20; ++id) receiver.Receive(Fragment(id, 0, 1, {uint8_t(id)}));
    // Of the 19 messages sent, ids 2 to 11 are held and 12 to 20 are dropped.
    EXPECT_EQ(receiver.handler->BufferedMessageCount(), 10);
    EXPECT_EQ(receiver.Acks().size(), 10u);
    // The next message is always accepted, and then the buffered ones follow.
    EXPECT_FALSE(receiver.Receive(Fragment(1, 0, 2, Bytes(497, 1))));
    // Message 1 is the eleventh in a buffer limited to ten. Refusing it would block for good,
    // because the ten held messages can leave only after it.
    auto first = receiver.Receive(Fragment(1, 1, 2, {1}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 498u);
    int more = 0;
    while (receiver.Next()) ++more;
    // Ids 2 to 11 are now delivered, which makes 12 the next id and keeps 13 and up waiting in the
    // buffer below.
    EXPECT_EQ(more, 10);
    EXPECT_EQ(receiver.handler->BufferedBytes(), 0);
    // The byte limit counts fragment buffers: two fit in 1100 bytes, a third does not.
    receiver.handler->SetInboundLimits(10, 1100, 1 << 20);
    receiver.ClearRecorded();
    for (int32_t id = 13; id <= 15; ++id) receiver.Receive(Fragment(id, 0, 2, Bytes(497, 1)));
    EXPECT_EQ(receiver.Acks().size(), 2u);
    EXPECT_EQ(receiver.handler->BufferedBytes(), 994);
    // One-byte fragments cost a whole buffer each too.
    EXPECT_FALSE(receiver.Receive(Fragment(16, 0, 1, {1})));
    // Charged by payload, message 16 would have fitted: 994 + 1 = 995 is under 1100. Charged as a
    // full buffer it brings the total to 1491, so it is dropped.
    EXPECT_EQ(receiver.Acks().size(), 2u);
    // A message dropped for room is taken when it comes again.
    auto again = receiver.Receive(Fragment(12, 0, 1, {12}));
    ASSERT_TRUE(again);
    // Message 12 is the next id, so the byte limit that turned 15 and 16 away does not hold it
    // back.
    EXPECT_EQ(*again, Bytes{12});
}

TEST(MessageHandlerAck, CompletesMessagesOnlyWhenEveryFragmentIsAcknowledged) {
    Rig rig;
    const Bytes message = Pattern(600);
    rig.handler->SendMessage(message.data(), 0, 600);
    // Each step pairs an ACK with the number of messages still outstanding after it. The 600 bytes
    // make two fragments, 0 and 1. The repeated ACK shows that fragments are marked one by one: a
    // plain count of ACKs would reach two there and drop the message with fragment 0 unconfirmed.
    const std::vector<std::pair<Bytes, int32_t>> steps = {
        {Ack(1, 1), 1},  // half
        {Ack(1, 1), 1},  // again
        {Ack(2, 0), 1},  // unknown message
        {Ack(1, 7), 1},  // unknown index
        {{3, 0, 0}, 1},  // truncated
        {Ack(1, 0), 0},  // complete
    };
    for (const auto& [ack, outstanding] : steps) {
        rig.handler->ProcessAck(ack.data(), 0, static_cast<int32_t>(ack.size()));
        EXPECT_EQ(rig.handler->OutboundMessageCount(), outstanding);
    }
}

TEST(MessageHandlerResend, FollowsTheDefaultDelayAndTimesOutAfterSixResends) {
    Rig rig;
    const Bytes one = {42};
    rig.handler->SendMessage(one.data(), 0, 1);
    // Rounding up puts t0 at or after the real send, so the run at t0 + 500 finds the full delay
    // elapsed. Rounded down, it could fall just short and move the first resend to 600.
    const double t0 = std::ceil(rig.handler->OutboundFragments().at(0).time);  // whole ms: exact sums
    std::vector<int32_t> resentAt;
    int32_t timedOutAt = -1;
    // Timer runs every 100 ms from the send.
    for (int32_t ms = 100; ms <= 4000 && timedOutAt < 0; ms += 100) {
        const auto before = rig.handler->SentPackets.load();
        // A false result means that a fragment has used up its resends.
        if (!rig.handler->CheckAndRetransmitOutboundMessages(t0 + ms)) timedOutAt = ms;
        if (rig.handler->SentPackets.load() > before) resentAt.push_back(ms);
    }
    // The delay counts from the latest send, not the first, hence the even steps of 500. The sixth
    // resend is at 3000; at 3500 the fragment is due again with no resends left, and that run
    // reports the timeout.
    EXPECT_EQ(resentAt, (std::vector<int32_t>{500, 1000, 1500, 2000, 2500, 3000}));
    EXPECT_EQ(timedOutAt, 3500);
    // The first send plus six resends; the run that times out sends nothing.
    EXPECT_EQ(rig.handler->SentPackets.load(), 7);
    EXPECT_EQ(rig.handler->Timeouts.load(), 1);
    auto sent = rig.Reliable();
    ASSERT_EQ(sent.size(), 7u);
    // A resend repeats the same bytes, id and index included, which is what lets the receiver
    // recognise it as a duplicate.
    for (const auto& d : sent) EXPECT_EQ(d, sent[0]);
    // Reported again on every run until the messages are cleared.
    EXPECT_FALSE(rig.handler->CheckAndRetransmitOutboundMessages(t0 + 3600));
    rig.handler->ClearMessages();
    EXPECT_TRUE(rig.handler->CheckAndRetransmitOutboundMessages(t0 + 3700));
}

TEST(MessageHandlerResend, SkipsAcknowledgedFragmentsAndFollowsThePingDelay) {
    Rig rig;
    const Bytes message = Pattern(600);
    rig.handler->SendMessage(message.data(), 0, 600);
    rig.handler->ProcessAck(Ack(1, 0).data(), 0, 7);
    rig.ClearRecorded();
    // Set after the message went out and still obeyed, so the delay is read when the check runs
    // and not stored at the send.
    rig.ping.ResendDelay = 900;
    // The acknowledged fragment keeps its place in the list while its message is incomplete, so
    // the open one is still at position 1.
    const double t0 = std::ceil(rig.handler->OutboundFragments().at(1).time);
    // 800 ms is past the default delay of 500 but short of 900, so a resend here would mean the
    // ping delay was ignored.
    rig.handler->CheckAndRetransmitOutboundMessages(t0 + 800);
    EXPECT_TRUE(rig.Reliable().empty());
    rig.handler->CheckAndRetransmitOutboundMessages(t0 + 900);
    auto sent = rig.Reliable();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][6], 1);  // only index 1 went again
}

TEST(MessageHandlerTimer, StopsWhenTheLastMessageIsAcknowledged) {
    Rig rig;
    EXPECT_EQ(MessageHandler::OutboundCheckInterval(), 100);  // fixed by the first handler
    const Bytes one = {1};
    rig.handler->SendMessage(one.data(), 0, 1);
    EXPECT_TRUE(MessageHandler::TimerActive());
    EXPECT_TRUE(MessageHandler::IsRegistered(*rig.handler));
    rig.handler->ProcessAck(Ack(1, 0).data(), 0, 7);
    EXPECT_EQ(rig.handler->OutboundMessageCount(), 0);
    // The ACK empties the outbound list at once, but the timer stops in a later step of its own,
    // so this has to be waited for.
    EXPECT_TRUE(WaitFor([&] { return !MessageHandler::TimerActive(); }));
    EXPECT_FALSE(MessageHandler::IsRegistered(*rig.handler));
    // The next send starts it again.
    rig.handler->SendMessage(one.data(), 0, 1);
    EXPECT_TRUE(MessageHandler::TimerActive());
}

TEST(MessageHandlerTimer, ReportsTimeoutsFromTheTimerAndSurvivesFailingSendsAndCallbacks) {
    LogCapture logs;
    Rig rig;
    rig.ping.ResendDelay = 0;  // resend on every run
    std::atomic<int> calls{0};
    rig.handler->SetRetransmissionTimeout([&] {
        ++calls;
        // The exception must be caught on the timer's side: escaping from a thread would end the
        // process.
        throw std::runtime_error("owner failed");
    });
    {
        std::lock_guard guard(rig.lock);
        rig.failSends = true;
    }
    const Bytes one = {1};
    // A failing delegate does not make the send fail, because the message is already stored and
    // the timer will try it again.
    ASSERT_TRUE(rig.handler->SendMessage(one.data(), 0, 1));
    // The second call is the proof that the timer outlived the first exception.
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 2; }));
    // Failed sends count as well, and use up resends: one first try and six more.
    EXPECT_EQ(rig.handler->SentPackets.load(), 7);
    EXPECT_TRUE(MessageHandler::TimerActive());
    EXPECT_TRUE(logs.HasPrefix(LogLevel::Warning, "owner failed"));
    EXPECT_TRUE(logs.HasPrefix(LogLevel::Error, "Reliable send failed: socket gone"));
    rig.handler->ClearMessages();
    // The callback refers to calls, which is destroyed before rig, so the timer has to be idle
    // before the test returns.
    EXPECT_TRUE(WaitFor([&] { return !MessageHandler::TimerActive(); }));
}

TEST(MessageHandlerTimer, DestroyedHandlerIsNeitherCheckedNorCalledBack) {
    std::atomic<int> calls{0};
    {
        Rig rig;
        rig.ping.ResendDelay = 0;
        rig.handler->SetRetransmissionTimeout([&] { ++calls; });
        const Bytes one = {1};
        rig.handler->SendMessage(one.data(), 0, 1);
    }
    // With a run every 100 ms and no resend delay, six resends and the timeout report would take
    // about seven runs, or 700 ms. After 900 ms a handler still being watched would have called
    // back.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(WaitFor([&] { return !MessageHandler::TimerActive(); }));
}

TEST(MessageHandlerTimer, TimeoutCallbackMayDestroyItsOwnHandler) {
    Rig rig;
    rig.ping.ResendDelay = 0;
    std::atomic<bool> destroyed{false};
    rig.handler->SetRetransmissionTimeout([&] {
        rig.handler.reset();
        // Set after the handler is gone, so the callback has to outlive the handler it was given
        // to, and destroying the handler must not wait for the run it is called from.
        destroyed = true;
    });
    const Bytes one = {1};
    rig.handler->SendMessage(one.data(), 0, 1);
    ASSERT_TRUE(WaitFor([&] { return destroyed.load(); }));
    EXPECT_TRUE(WaitFor([&] { return !MessageHandler::TimerActive(); }));
}

TEST(MessageHandlerSend, DelegateCallingBackIntoAHandlerFailsInsteadOfHanging) {
    LogCapture logs;
    // Declared before it is filled, because the send delegate captures it by reference and uses it
    // once the handler exists.
    std::unique_ptr<MessageHandler> handler;
    PingHandler ping(500, 3);
    handler = std::make_unique<MessageHandler>(
        200, 100, 8000, [&](const ReliablePacket&) { handler->ClearMessages(); },
        [](const uint8_t*, int32_t) {}, 100, 6, [] {}, &ping);
    handler->Init(UDPLogger(LogType::Error), 508);
    const Bytes one = {1};
    // The delegate runs with the outbound lock held, so its ClearMessages call cannot get the
    // lock. That ends as a logged send failure, and the message itself still counts as accepted.
    EXPECT_TRUE(handler->SendMessage(one.data(), 0, 1));
    EXPECT_TRUE(logs.HasPrefix(LogLevel::Error, "Reliable send failed: the outbound lock was taken again"));
    handler->ClearMessages();  // the lock was released
    EXPECT_EQ(handler->OutboundMessageCount(), 0);
}

TEST(MessageHandlerReassign, MovesMessagesOnHoldAndRenumbersThemOnResend) {
    Rig from, to;
    const Bytes a = Pattern(600, 1), b = Pattern(10, 2), c = Pattern(5, 3);
    from.handler->SendMessage(a.data(), 0, 600);  // id 1, two fragments
    from.handler->SendMessage(b.data(), 0, 10);   // id 2
    to.handler->SendMessage(c.data(), 0, 5);      // id 1 of the new handler
    // Confirmed by the old peer, yet this fragment is moved and sent again with the rest: under a
    // new id, the ACK for the old one says nothing.
    from.handler->ProcessAck(Ack(1, 0).data(), 0, 7);
    // Both handlers number from one, so the moved message 1 would clash with message 1 of the
    // target if it kept its id.
    MessageHandler::ReassignOutboundMessages(*from.handler, *to.handler);
    EXPECT_EQ(from.handler->OutboundMessageCount(), 0);
    ASSERT_EQ(to.handler->OutboundMessageCount(), 3);
    auto fragments = to.handler->OutboundFragments();
    // One fragment of c, two of a and one of b, with the target's own message first.
    ASSERT_EQ(fragments.size(), 4u);
    EXPECT_EQ(fragments[0].state, ReliablePacketState::Sent);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(fragments[i].state, ReliablePacketState::OnHold);

    to.ClearRecorded();
    to.handler->SendMessagesOnHold();
    auto sent = to.Reliable();
    ASSERT_EQ(sent.size(), 4u);
    // Every fragment went again, in list order; the held ones now carry ids 2 and 3.
    const std::vector<int32_t> ids = {1, 2, 2, 3};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(MessageHandler::GetMessageId(sent[i].data(), 0), ids[i]);
    for (const auto& f : to.handler->OutboundFragments()) EXPECT_EQ(f.state, ReliablePacketState::Sent);
    // ACKs match the new ids.
    for (auto [id, index] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {3, 0}})
        to.handler->ProcessAck(Ack(id, index).data(), 0, 7);
    EXPECT_EQ(to.handler->OutboundMessageCount(), 0);
}

TEST(MessageHandlerReset, StartsBothDirectionsAgainAtIdOne) {
    Rig rig;
    const Bytes one = {1};
    rig.handler->SendMessage(one.data(), 0, 1);
    rig.Receive(Fragment(1, 0, 1, {1}));
    rig.Receive(Fragment(3, 0, 2, {1}));
    // Set by hand to show that Reset leaves the timeout count alone while it clears the count of
    // sent packets.
    rig.handler->Timeouts = 4;
    rig.handler->Reset();
    EXPECT_EQ(rig.handler->SentPackets.load(), 0);
    EXPECT_EQ(rig.handler->Timeouts.load(), 4);
    EXPECT_EQ(rig.handler->OutboundMessageCount(), 0);
    EXPECT_EQ(rig.handler->BufferedMessageCount(), 0);
    // Before the reset this id was already delivered, and the fragment would have been
    // acknowledged as a repeat and not handed out.
    EXPECT_TRUE(rig.Receive(Fragment(1, 0, 1, {1})));  // id 1 is new again
    rig.ClearRecorded();
    rig.handler->SendMessage(one.data(), 0, 1);
    EXPECT_EQ(MessageHandler::GetMessageId(rig.Reliable().at(0).data(), 0), 1);
}

TEST(MessageHandlerPools, SteadyTrafficRecyclesFragments) {
    Rig sender, receiver;
    const Bytes message = Pattern(1500);
    // 1500 bytes make four fragments, 3 * 497 + 9. Feeding them in backwards makes the receiver
    // store fragments before it can deliver, and the ACKs then free the sender's copies, so both
    // sides take from the pool and give back.
    auto roundTrip = [&] {
        sender.ClearRecorded();
        receiver.ClearRecorded();
        sender.handler->SendMessage(message.data(), 0, 1500);
        auto fragments = sender.Reliable();
        for (auto it = fragments.rbegin(); it != fragments.rend(); ++it) receiver.Receive(*it);
        for (const auto& ack : receiver.Acks()) sender.handler->ProcessAck(ack.data(), 0, 7);
    };
    roundTrip();
    // Measured after one round trip, which has put the needed packets into circulation. From then
    // on a packet not returned would lower the count, and one allocated needlessly would raise it.
    const size_t spare = ReliablePacketPool::SpareCount();
    for (int i = 0; i < 50; ++i) roundTrip();
    EXPECT_EQ(ReliablePacketPool::SpareCount(), spare);
    EXPECT_EQ(sender.handler->OutboundMessageCount(), 0);
    EXPECT_EQ(receiver.handler->LastInboundMessageId(), 51);
}

}  // namespace
}  // namespace Vantorel::UDP::Test
