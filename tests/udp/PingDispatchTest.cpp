// Pings and the resend delay, the logger's category filter and log texts, unreliable packets
// and the dispatch of datagrams by their first byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.UDP/PacketHandler.h"
#include "tests/udp/UdpTestRig.h"

namespace Vantorel::UDP::Test {
namespace {

// Checks the UDP layer at byte level without a socket: datagrams are built by hand, fed in, and
// the results read from counters, recorded calls and captured log lines. The ping tests drive a
// PingHandler directly, with Pong making the answer for a given id. The logger tests use the rigs
// to run a message through sending, receiving and acknowledging and compare the texts. Stack joins
// a NetManager, a PacketHandler and a recording Handler, so that a datagram passed to Feed goes
// through the dispatch by its first byte and ends as a command, an acknowledgement or a keep-alive
// notice.
Bytes Pong(int32_t id) {
    Bytes b(5);
    PingHandler::CreatePongPacket(id, b.data());
    return b;
}

TEST(PingHandler, FirstPingCarriesIdOneAndTheDefaultDelay) {
    PingHandler ping(500, 3);
    Bytes buffer(9);
    EXPECT_EQ(ping.CreatePingPacket(buffer.data()), 9);
    // Type byte 1, then the id and the resend delay as four bytes each, highest byte first: 500 is
    // 0x01F4, hence the last two bytes.
    EXPECT_EQ(buffer, (Bytes{0x01, 0, 0, 0, 0x01, 0, 0, 0x01, 0xF4}));
    EXPECT_EQ(ping.SentPackets.load(), 1);
    EXPECT_EQ(Pong(0x01020304), (Bytes{0x02, 1, 2, 3, 4}));
    EXPECT_TRUE(std::isnan(ping.Rtt()));
}

TEST(PingHandler, PongGivesUpOlderPingsAndSamplesItsOwn) {
    PingHandler ping(500, 3);
    Bytes buffer(9);
    for (int i = 0; i < 3; ++i) ping.CreatePingPacket(buffer.data());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ping.ProcessPong(Pong(3).data(), 0);
    EXPECT_EQ(ping.LostPackets.load(), 2);
    EXPECT_EQ(ping.ActivePingCount(), 0);
    EXPECT_GE(ping.Rtt(), 20.0);
    // The fraction is cut off before multiplying by the factor 3 given to the constructor: a round
    // trip of 20.7 ms gives 60, not 62.
    EXPECT_EQ(ping.ResendDelay.load(), static_cast<int32_t>(ping.Rtt()) * 3);
}

TEST(PingHandler, SubMillisecondRoundTripKeepsAOneMillisecondDelay) {
    PingHandler ping(500, 3);
    Bytes buffer(9);
    ping.CreatePingPacket(buffer.data());
    // The round trip truncates to 0, and 0 * 3 would give a delay of 0, so the handler keeps at
    // least 1 ms.
    ping.ProcessPong(Pong(1).data(), 0);
    // Answered at once: the round trip is far below 1 ms unless the thread was preempted.
    EXPECT_EQ(ping.ResendDelay.load(), std::max(1, static_cast<int32_t>(ping.Rtt()) * 3));
    if (ping.Rtt() < 1.0) {
        EXPECT_EQ(ping.ResendDelay.load(), 1);
    }
}

TEST(PingHandler, PongForAnUnknownIdOnlyDropsOlderEntries) {
    PingHandler ping(500, 3);
    Bytes buffer(9);
    for (int i = 0; i < 4; ++i) ping.CreatePingPacket(buffer.data());  // 1..4
    ping.ProcessPong(Pong(1).data(), 0);                               // answers 1
    ping.ProcessPong(Pong(3).data(), 0);                               // drops 2, answers 3
    const double rtt = ping.Rtt();
    ping.ProcessPong(Pong(9).data(), 0);  // not active: drops 4 only
    EXPECT_EQ(ping.LostPackets.load(), 2);
    EXPECT_EQ(ping.ActivePingCount(), 0);
    EXPECT_EQ(ping.Rtt(), rtt);
    ping.ProcessPong(Pong(2).data(), 0);  // long gone: nothing at all
    EXPECT_EQ(ping.LostPackets.load(), 2);
}

TEST(PingHandler, PeerDelayIsTakenButNeverBelowTheDefault) {
    const std::vector<std::pair<int32_t, int32_t>> cases = {{200, 500}, {500, 500}, {900, 900}};
    for (auto [announced, expected] : cases) {
        PingHandler ping(500, 3);
        Bytes datagram = {1,
                          0,
                          0,
                          0,
                          7,
                          uint8_t(announced >> 24),
                          uint8_t(announced >> 16),
                          uint8_t(announced >> 8),
                          uint8_t(announced)};
        EXPECT_EQ(ping.ProcessPing(datagram.data(), 0), 7);
        EXPECT_EQ(ping.ResendDelay.load(), expected);
    }
}

TEST(PingHandler, ResetForgetsEverything) {
    PingHandler ping(500, 3);
    Bytes buffer(9);
    ping.CreatePingPacket(buffer.data());
    // The pong replaces the default delay and the ping after it leaves an open entry, so Reset has
    // a delay, a counter, a sample and an active ping to undo.
    ping.ProcessPong(Pong(1).data(), 0);
    ping.CreatePingPacket(buffer.data());
    ping.Reset();
    EXPECT_EQ(ping.ResendDelay.load(), 500);
    EXPECT_EQ(ping.SentPackets.load(), 0);
    EXPECT_EQ(ping.ActivePingCount(), 0);
    EXPECT_TRUE(std::isnan(ping.Rtt()));
    ping.CreatePingPacket(buffer.data());
    EXPECT_EQ(buffer[4], 1);  // ids start at 1 again
}

TEST(PingHandler, SilentPeerCannotGrowTheActiveList) {
    PingHandler ping(500, 3);
    Bytes buffer(9);
    for (int i = 0; i < 1000; ++i) ping.CreatePingPacket(buffer.data());
    // Unanswered pings stay listed up to MaxActivePings; what is pushed out beyond that counts as
    // lost, so the two numbers add up to the 1000 sent.
    EXPECT_EQ(ping.ActivePingCount(), static_cast<int32_t>(PingHandler::MaxActivePings));
    EXPECT_EQ(ping.LostPackets.load(), 1000 - static_cast<int32_t>(PingHandler::MaxActivePings));
}

TEST(UDPLogger, WriteLogTestsAnyCommonBit) {
    struct Case {
        int32_t level;
        LogType asked;
        bool expected;
    };
    // One shared bit is enough: a Send level answers true to Send | SendReliable. Level 0 shares
    // no bit with anything, so even All is refused.
    const std::vector<Case> cases = {
        {0, LogType::Send, false},
        {0, LogType::All, false},
        {int32_t(LogType::Send), LogType::Send, true},
        {int32_t(LogType::Send), LogType::Send | LogType::SendReliable, true},
        {int32_t(LogType::SendReliable), LogType::Send, false},
        {int32_t(LogType::DetailedLog), LogType::DetailedLog, true},
        {int32_t(LogType::DetailedLog), LogType::Receive | LogType::ReceiveReliable, false},
    };
    for (const auto& c : cases) EXPECT_EQ(UDPLogger(c.level).WriteLog(c.asked), c.expected);
}

TEST(UDPLogger, ListenersComeAndGoFromAnyThread) {
    std::atomic<int> seen{0};
    // Listeners are process-wide, so the text is compared to keep other log lines out of the
    // count. The counter is atomic because the calls come from four threads at once.
    const int32_t id = UDPLogger::AddLogListener([&](LogLevel, const std::string& text) {
        if (text == "hello") ++seen;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                // Log writes although the level is 0: the category filter is asked through
                // WriteLog and is not applied here.
                UDPLogger(0).Log(LogLevel::Info, "hello");
                const int32_t other = UDPLogger::AddLogListener([](LogLevel, const std::string&) {});
                UDPLogger::RemoveLogListener(other);
            }
        });
    for (auto& t : threads) t.join();
    UDPLogger::RemoveLogListener(id);
    UDPLogger(0).Log(LogLevel::Info, "hello");
    EXPECT_EQ(seen.load(), 400);
    EXPECT_EQ(FormatN0(1234567.5), "1,234,568");
    EXPECT_EQ(FormatN0(12.4), "12");
    EXPECT_EQ(FormatN0(-1000), "-1,000");
}

TEST(UDPLogger, MessagePathsWriteTheirTexts) {
    LogCapture logs;
    Rig sender(508, LogType::All), receiver(508, LogType::All);
    // 508 bytes less the 11-byte header leave 497 for payload, so 498 bytes split into fragments
    // of 497 and 1.
    const Bytes message = Pattern(498);
    sender.handler->SendMessage(message.data(), 0, 498);
    auto fragments = sender.Reliable();
    // Message 3 comes before 1 and 2 and takes the path for future messages; the order of the
    // calls from here on decides which text is written.
    receiver.Receive(Fragment(3, 0, 1, {1}));
    receiver.Receive(fragments[1]);
    receiver.Receive(fragments[1]);
    // Index 0 completes message 1, so the same fragment fed once more is reported as already
    // processed, unlike the repeat of index 1, which arrived while the message was still
    // incomplete.
    receiver.Receive(fragments[0]);
    receiver.Receive(fragments[0]);
    receiver.Receive(Fragment(2, 0, 1, {1}));
    sender.handler->ProcessAck(Ack(1, 0).data(), 0, 7);
    sender.handler->ProcessAck(Ack(1, 1).data(), 0, 7);
    // The sending texts count packets from 1, while the receiving and ACK texts show the index
    // from the header, which starts at 0.
    const std::vector<std::pair<LogLevel, std::string>> expected = {
        {LogLevel::Info, "Sending message id 1 packets: 2"},
        {LogLevel::Info, "Sending message id 1 packet index 1 payload 497 bytes"},
        {LogLevel::Info, "Sending message id 1 packet index 2 payload 1 bytes"},
        {LogLevel::Info, "Sent message id 1"},
        {LogLevel::Info, "New message id 3 (future / index 0) added to buffer"},
        {LogLevel::Info, "Message id 3 (future) fully received"},
        {LogLevel::Info, "Receiving reliable message id 1 index 1 packetcount 2 payload 1 bytes"},
        {LogLevel::Info, "New message id 1 (next / index 1) added to buffer"},
        {LogLevel::Warning, "Message id 1 index 1 has a duplicate"},
        {LogLevel::Info, "Message id 1 fully received"},
        {LogLevel::Info, "Message id 1 processing 498 bytes"},
        {LogLevel::Warning, "Message id 1 has duplicate packet, message has already been processed"},
        {LogLevel::Info, "Message id 2 (next) fully received, 1 bytes"},
        {LogLevel::Info, "Sending ACK packet message id 1 packet index 1"},
        {LogLevel::Info, "Receiving ACK message id 1 index 0"},
        {LogLevel::Info, "Message id 1 fully ACK-ed"},
    };
    for (const auto& [level, text] : expected) EXPECT_TRUE(logs.Has(level, text)) << text;

    Rig quiet(508, LogType::DetailedLog);  // detail alone enables no category
    LogCapture quietLogs;
    quiet.handler->SendMessage(message.data(), 0, 498);
    quiet.Receive(Fragment(1, 0, 2, {1}));
    EXPECT_TRUE(quietLogs.lines.empty());
}

TEST(UDPLogger, ResendAndTimeoutTexts) {
    LogCapture logs;
    Rig rig(508, LogType::ResendReliable);
    const Bytes one = {1};
    rig.handler->SendMessage(one.data(), 0, 1);
    const double t0 = std::ceil(rig.handler->OutboundFragments().at(0).time);  // whole ms: exact sums
    // Seven checks, 500 ms apart, so a full resend delay lies between them: the first six resend,
    // the seventh finds the tries used up and reports the timeout.
    for (int ms = 500; ms <= 3500; ms += 500) rig.handler->CheckAndRetransmitOutboundMessages(t0 + ms + 1234);
    // The first check falls 1,734 ms after t0, and t0 is up to 1 ms later than the real send time,
    // so the text reads 1,734 or 1,735 and the prefix fits both.
    EXPECT_TRUE(logs.HasPrefix(LogLevel::Warning,
                               "Resending reliable message id 1 packet index 0 / time past: 1,73"));
    EXPECT_TRUE(logs.Has(LogLevel::Warning,
                         "Resending reliable message id 1 packet index 0 / time past: 500 / try: 6"));
    EXPECT_TRUE(
        logs.Has(LogLevel::Warning, "Retransmission timeout for message id 1 packet index 0 / try: 6"));
}

// ---- NetManager and dispatch ----

struct Handler : Commands::ICommandHandler {
    bool HandleCommand(Commands::CommandObjectReader& reader, void* ref) override {
        // Recorded before the argument is read, so a command whose read fails still shows up in
        // the list.
        commands.push_back(reader.Command());
        int32_t value = 0;
        if (reader.Command() == 10) value = reader.GetInt();
        values.push_back(value);
        refs.push_back(ref);
        return answer;
    }
    std::vector<uint8_t> commands;
    std::vector<int32_t> values;
    std::vector<void*> refs;
    bool answer = true;
};

// Owns the whole receiving path. The delegates capture this, so a Stack has to stay at the address
// where it was built. Members are destroyed in reverse order, which ends the manager before the
// vectors its delegates write to, and the token before the event it came from.
struct Stack {
    Stack() {
        auto ping = std::make_unique<PingHandler>(500, 3);
        // ping.get() is taken before the pointer is moved into the manager; the object keeps its
        // address, so the message handler's raw pointer stays valid while the manager holds it.
        auto messages = std::make_unique<MessageHandler>(
            200, 100, 8000, [](const ReliablePacket&) {},
            [this](const uint8_t* p, int32_t n) { acks.emplace_back(p, p + n); }, 100, 6, [] {}, ping.get());
        manager = std::make_unique<NetManager>(
            std::move(ping), std::move(messages),
            [this](const uint8_t* p, int32_t n) { unreliable.emplace_back(p, p + n); }, 508,
            int32_t(LogType::All));
        keepAliveToken = packets.OnKeepAlive.Add([this](void* state, std::optional<int32_t> ref) {
            keepAlives.push_back(ref);
            (void)state;
        });
    }
    bool Feed(const Bytes& d) {
        return packets.HandleIncommingData(d.data(), 0, static_cast<int32_t>(d.size()), *manager, &state,
                                           handler, nullptr);
    }
    int state = 0;
    std::vector<Bytes> acks, unreliable;
    std::vector<std::optional<int32_t>> keepAlives;
    std::unique_ptr<NetManager> manager;
    PacketHandler packets;
    Serialization::Event<void*, std::optional<int32_t>>::Token keepAliveToken;
    Handler handler;
};

TEST(NetManager, WiresTheHandlersAndFramesUnreliablePackets) {
    Stack s;
    EXPECT_EQ(s.manager->Mtu, 508);
    // Stack does not call Init itself, so this shows that NetManager hands its MTU on to the
    // message handler.
    EXPECT_EQ(s.manager->MessageHandler->Mtu(), 508);
    EXPECT_EQ(NetManager::PossibleMtu[0], 508);
    EXPECT_EQ(NetManager::CreateUnreliablePacket(Bytes{10, 7}), (Bytes{4, 10, 7}));
    const Bytes body = {0, 10, 7, 0, 0, 0, 0};
    s.manager->SendUnreliablePacket(body.data(), 1, 5);
    s.manager->SendUnreliablePacket(body.data(), 1, 1);  // reuses the larger buffer
    ASSERT_EQ(s.unreliable.size(), 2u);
    EXPECT_EQ(s.unreliable[0], (Bytes{4, 10, 7, 0, 0, 0}));
    EXPECT_EQ(s.unreliable[1], (Bytes{4, 10}));
    const double a = NetManager::ElapsedMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(NetManager::ElapsedMilliseconds(), a + 1.5);
}

TEST(NetManager, ResetClearsPingAndMessageState) {
    Stack s;
    Bytes ping(9);
    s.manager->PingHandler->CreatePingPacket(ping.data());
    const Bytes one = {10};
    s.manager->MessageHandler->SendMessage(one.data(), 0, 1);
    s.Feed(Fragment(1, 0, 1, {11}));
    s.manager->Reset();
    EXPECT_EQ(s.manager->PingHandler->SentPackets.load(), 0);
    EXPECT_EQ(s.manager->MessageHandler->SentPackets.load(), 0);
    EXPECT_EQ(s.manager->MessageHandler->OutboundMessageCount(), 0);
    EXPECT_EQ(s.manager->MessageHandler->LastInboundMessageId(), 0);
}

TEST(PacketHandler, DispatchesByTheFirstByte) {
    struct Case {
        const char* name;
        Bytes datagram;
        bool result;
        size_t commands;
        size_t keepAlives;
        size_t acks;
    };
    // The result tells whether the datagram was handled without a refusal, not that a command ran:
    // an ACK and a reliable packet with zeroed header fields both give true with no command. The
    // names also select the extra checks in the loop, so a renamed case needs its comparison
    // changed as well.
    const std::vector<Case> cases = {
        {"type 0", {0, 1, 2}, false, 0, 0, 0},
        {"type 6", {6, 1, 2}, false, 0, 0, 0},
        {"empty", {}, false, 0, 0, 0},
        {"ping", {1, 0, 0, 0, 5, 0, 0, 1, 0xF4}, true, 0, 1, 0},
        {"short ping", {1, 0, 0, 0, 5}, false, 0, 0, 0},
        {"pong", {2, 0, 0, 0, 1}, true, 0, 1, 0},
        {"ack", {3, 0, 0, 0, 1, 0, 0}, true, 0, 0, 0},
        {"unreliable command", {4, 10, 7, 0, 0, 0}, true, 1, 0, 0},
        {"unreliable type only", {4}, false, 0, 0, 0},
        {"unreliable with failing read", {4, 10, 7}, false, 1, 0, 0},
        {"reliable", Fragment(1, 0, 1, {11}), true, 1, 0, 1},
        {"reliable broken header", {5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        Stack s;
        EXPECT_EQ(s.Feed(c.datagram), c.result);
        EXPECT_EQ(s.handler.commands.size(), c.commands);
        EXPECT_EQ(s.keepAlives.size(), c.keepAlives);
        EXPECT_EQ(s.acks.size(), c.acks);
        if (std::string(c.name) == "ping") {
            EXPECT_EQ(s.keepAlives[0], 5);
            EXPECT_TRUE(logs.Has(LogLevel::Info, "Ping 5 received / Resend delay: 500"));
        }
        if (std::string(c.name) == "pong") {
            EXPECT_EQ(s.keepAlives[0], std::nullopt);
        }
        if (std::string(c.name) == "unreliable command") {
            EXPECT_EQ(s.handler.values[0], 7);
            EXPECT_EQ(s.handler.refs[0], &s.state);
            EXPECT_TRUE(logs.Has(LogLevel::Info, "Receiving unreliable packet 6 bytes"));
        }
        if (std::string(c.name) == "unreliable type only") {
            // The empty prefix fits any text, so this asks for some error line, whatever it says.
            EXPECT_TRUE(logs.HasPrefix(LogLevel::Error, ""));
        }
    }
}

TEST(PacketHandler, DeliversEveryBufferedMessageInOrderAndStopsAtARefusal) {
    Stack s;
    EXPECT_TRUE(s.Feed(Fragment(3, 0, 1, {11})));
    EXPECT_TRUE(s.Feed(Fragment(2, 0, 1, {11})));
    EXPECT_TRUE(s.handler.commands.empty());
    // Message 1 closes the gap, and one call delivers 1, 2 and 3 in a row.
    EXPECT_TRUE(s.Feed(Fragment(1, 0, 1, {11})));
    EXPECT_EQ(s.handler.commands.size(), 3u);

    s.handler.answer = false;
    s.Feed(Fragment(5, 0, 1, {11}));
    // Message 4 reaches the handler and is refused; delivery stops there and the refusal becomes
    // the result.
    EXPECT_FALSE(s.Feed(Fragment(4, 0, 1, {11})));
    EXPECT_EQ(s.handler.commands.size(), 4u);  // message 5 waits
    // The waiting message goes out with the next datagram, even one that completes nothing.
    s.handler.answer = true;
    EXPECT_TRUE(s.Feed(Fragment(7, 0, 2, {11})));
    EXPECT_EQ(s.handler.commands.size(), 5u);
}

struct AsyncHandler : Commands::ICommandHandlerAsync {
    Commands::Task<bool> HandleCommandAsync(Commands::CommandObjectReader& reader, void*) override {
        commands.push_back(reader.Command());
        co_return reader.Command() != 11;
    }
    std::vector<uint8_t> commands;
};

TEST(PacketHandler, AsyncVariantAwaitsEachHandlerResult) {
    Stack s;
    AsyncHandler handler;
    auto run = [&](const Bytes& d) {
        auto task = s.packets.HandleIncommingDataAsync(d.data(), 0, static_cast<int32_t>(d.size()),
                                                       *s.manager, &s.state, handler, nullptr);
        // The task has to be started before its result is read. Result is taken inside the lambda
        // because d may be a temporary that lives no longer than the call expression.
        task.Start();
        return task.Result();
    };
    EXPECT_TRUE(run(Fragment(2, 0, 1, {10})));
    EXPECT_TRUE(run(Fragment(1, 0, 1, {10})));
    EXPECT_EQ(handler.commands, (std::vector<uint8_t>{10, 10}));
    // A refusal leaves the next complete message buffered for the following datagram.
    EXPECT_TRUE(run(Fragment(4, 0, 1, {10})));
    EXPECT_FALSE(run(Fragment(3, 0, 1, {11})));
    EXPECT_EQ(handler.commands, (std::vector<uint8_t>{10, 10, 11}));
    EXPECT_TRUE(run(Fragment(6, 0, 2, {10})));
    EXPECT_EQ(handler.commands, (std::vector<uint8_t>{10, 10, 11, 10}));
    // For an unreliable packet the handler's refusal is the result directly; 9 is no known type,
    // and a pong that matches no ping is still accepted.
    EXPECT_FALSE(run(Bytes{4, 11}));
    EXPECT_FALSE(run(Bytes{9}));
    EXPECT_TRUE(run(Bytes{2, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace Vantorel::UDP::Test
