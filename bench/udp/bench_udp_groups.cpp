// Many message handlers sending at once, as in a server with one handler per client: all in
// the one process-wide outbound group against one group per sending thread. Each flow is one
// reliable message sent through a real loopback UDP socket plus the ACK of each of its
// fragments; every thread drives its own handlers. Prints messages/s of both layouts, their
// ratio and heap allocations per datagram with groups.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/support/CountingAllocator.h"
#include "net/Vantorel.UDP/MessageHandler.h"
#include "net/Vantorel.UDP/OutboundGroup.h"
#include "net/Vantorel.UDP/PingHandler.h"

namespace {

using namespace Vantorel::UDP;
using Clock = std::chrono::steady_clock;

// A bound UDP socket nobody reads: the datagrams cross the loopback path, and the kernel drops
// what its buffer cannot hold.
struct Sink {
    Sink() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("sink socket");
        // The bind asked for port 0, so the kernel chose a free one; reading the address back is
        // how each Sender learns where to connect.
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~Sink() { ::close(fd); }
    int fd;
    sockaddr_in address{};
};

// A UDP socket connected to the sink, so sending needs no address. Each sending thread gets its
// own, which keeps the threads from sharing a descriptor. It must not be copied, since every copy
// would close the same fd.
struct Sender {
    explicit Sender(const Sink& sink) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0 ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&sink.address), sizeof sink.address) != 0)
            throw std::runtime_error("sender socket");
    }
    ~Sender() { ::close(fd); }
    // The result is dropped on purpose: a datagram that is lost changes nothing, because drive
    // makes up the ACKs itself instead of waiting for a reply.
    void Send(const uint8_t* data, int32_t length) const { (void)::send(fd, data, size_t(length), 0); }
    int fd;
};

struct Result {
    double messagesPerSecond = 0;
    double allocationsPerDatagram = 0;
};

// threads threads, each sending `messages` messages round-robin over its own handlers.
Result Run(int threads, int handlersPerThread, int32_t bytes, int messages, bool groupPerThread) {
    Sink sink;
    // Handlers keep raw pointers to their group, sender and ping. Groups and senders are therefore
    // declared before flows, so that they are destroyed after the handlers.
    std::vector<std::unique_ptr<OutboundGroup>> groups;
    if (groupPerThread)
        for (int t = 0; t < threads; ++t) groups.push_back(std::make_unique<OutboundGroup>());
    struct Flow {
        // Declared before handler, which points to it, so that it is destroyed last.
        std::unique_ptr<PingHandler> ping;
        std::unique_ptr<MessageHandler> handler;
        // Mirrors the handler's own message numbering, which drive takes to start at 1 and rise by
        // one per message. It lives here so that the count carries on from the warm-up into the
        // measured part.
        int32_t lastId = 0;
    };
    std::vector<std::unique_ptr<Sender>> senders;
    std::vector<std::vector<Flow>> flows(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        senders.push_back(std::make_unique<Sender>(sink));
        // Stays valid while senders grows, because the vector moves the unique_ptr and not the
        // Sender.
        const Sender* sender = senders.back().get();
        for (int h = 0; h < handlersPerThread; ++h) {
            Flow flow;
            flow.ping = std::make_unique<PingHandler>(500, 3);
            flow.handler = std::make_unique<MessageHandler>(
                200, 100, 8000,
                [sender](const ReliablePacket& p) { sender->Send(p.data.data(), p.dataLength); },
                [](const uint8_t*, int32_t) {}, 100, 6, [] {}, flow.ping.get(),
                groupPerThread ? groups[static_cast<size_t>(t)].get() : nullptr);
            flow.handler->Init(UDPLogger(0), 508);
            flows[static_cast<size_t>(t)].push_back(std::move(flow));
        }
    }
    const std::vector<uint8_t> body(static_cast<size_t>(bytes), 0x5A);
    // Rounded up at 497 body bytes per fragment: 100 bytes give 596 / 497 = 1, 2048 bytes give
    // 2544 / 497 = 5.
    const int32_t fragments = (bytes + 496) / 497;
    // Sends count messages in turn over the given handlers and acknowledges every fragment of one
    // before sending the next. Needs at least one handler, as the index is taken modulo their
    // number.
    auto drive = [&](std::vector<Flow>& mine, int count) {
        uint8_t ack[MessageHandler::AckPacketSize] = {3};
        for (int i = 0; i < count; ++i) {
            const size_t h = static_cast<size_t>(i) % mine.size();
            MessageHandler& handler = *mine[h].handler;
            handler.SendMessage(body.data(), 0, bytes);
            const int32_t id = ++mine[h].lastId;
            for (int32_t index = 0; index < fragments; ++index) {
                // Id and fragment index go in with the high byte first: id 258 sets ack[3] to 1
                // and ack[4] to 2.
                ack[1] = uint8_t(id >> 24), ack[2] = uint8_t(id >> 16), ack[3] = uint8_t(id >> 8);
                ack[4] = uint8_t(id), ack[5] = uint8_t(index >> 8), ack[6] = uint8_t(index);
                handler.ProcessAck(ack, 0, MessageHandler::AckPacketSize);
            }
        }
    };
    // Warm the pools and vectors, then measure.
    for (auto& mine : flows) drive(mine, 200 * handlersPerThread);
    // One place more than there are workers: the calling thread arrives last, after it has read
    // the counter and the clock, so no worker sends before both are taken.
    std::latch start(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            drive(flows[static_cast<size_t>(t)], messages);
        });
    // Read after the threads are created, so their set-up allocations are left out.
    const int64_t allocationsBefore = g_allocations.load();
    const auto begin = Clock::now();
    start.arrive_and_wait();
    for (auto& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const int64_t allocations = g_allocations.load() - allocationsBefore;
    flows.clear();
    const double total = double(threads) * messages;
    // Each fragment counts as two datagrams, itself and its ACK: 40000 messages of one fragment
    // make 80000.
    return {total / seconds, double(allocations) / (total * (fragments * 2))};
}

void BM_GroupsVsOneLock(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(0));
    const auto handlersPerThread = static_cast<int>(state.range(1));
    const auto bytes = static_cast<int32_t>(state.range(2));
    // Keeps the fragments per thread about equal across sizes: 40000 messages of 100 bytes, or
    // 8000 of 2048 bytes in five fragments each.
    const int messages = 40000 / ((bytes + 496) / 497);  // per thread
    Result one, perThread;
    for (auto _ : state) {
        one = Run(threads, handlersPerThread, bytes, messages, false);
        perThread = Run(threads, handlersPerThread, bytes, messages, true);
    }
    state.counters["one_group_msg_s"] = one.messagesPerSecond;
    state.counters["per_thread_msg_s"] = perThread.messagesPerSecond;
    // Above 1 when one group per thread is faster than the shared one.
    state.counters["ratio"] = perThread.messagesPerSecond / one.messagesPerSecond;
    state.counters["alloc_per_dgram"] = perThread.allocationsPerDatagram;
}

BENCHMARK(BM_GroupsVsOneLock)
    ->ArgNames({"threads", "handlers", "bytes"})
    ->Args({1, 16, 100})
    ->Args({2, 16, 100})
    ->Args({4, 16, 100})
    ->Args({8, 16, 100})
    ->Args({8, 16, 2048})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
