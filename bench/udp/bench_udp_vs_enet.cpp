// Reliable, ordered messages over loopback UDP: our stack (MTU 508, the connector's settings)
// against ENet 1.3's reliable channel. Both get the same seeded receive-side loss, the same
// sender rule (at most `window` messages sent but not yet delivered) and the same clocks.
// Also counts heap allocations per datagram in steady traffic.
// Our resend timer runs every 100 ms, as in the product.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "bench/support/CountingAllocator.h"
#include "net/Vantorel.UDP/UdpSocketTransport.h"
#include "net/Vantorel.UDP/testing/LinkPeer.h"
#include "net/Vantorel.UDP/testing/LossyLink.h"

// Heap allocations are counted by operator new for us and by ENet's malloc callback for ENet.

namespace {

using namespace Vantorel::UDP;
using Clock = std::chrono::steady_clock;

// Messages sent in one run by either stack. Warmup must stay below it, or the snapshots the
// allocation counts are measured from would never be taken.
constexpr int32_t Messages = 10000;
constexpr int32_t Warmup = 2000;  // messages before the allocation count starts

// RunOurs and RunEnet both return this, so the benchmark can divide one by the other. A default
// Result has complete set to false, which the benchmark turns into an error.
struct Result {
    double seconds = 0;
    double messagesPerSecond = 0;
    // Milliseconds from just before the send call to the first delivery; p99 uses the same unit.
    double p50 = 0;
    double p99 = 0;
    double allocationsPerDatagram = 0;
    int64_t datagrams = 0;
    // Filled in by RunOurs only; it stays 0 in a Result from RunEnet.
    int64_t resent = 0;
    bool complete = false;
};

// Per-message send and delivery times, shared by sender and receiver.
struct Timeline {
    // Both vectors get their full size here because atomics can be neither copied nor moved, so
    // the vectors could not grow later. A delivered time of 0 means that the message has not
    // arrived yet.
    explicit Timeline(int32_t n) : sent(n), delivered(n) {}
    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    // Call this once the receiving side has stopped, so the times no longer change. Undelivered
    // messages are left out of the percentiles and the rate, and their absence makes complete
    // false. With all 10000 delivered, p50 is the sorted entry 5000 and p99 is entry 9900.
    void Finish(Result& r, Clock::time_point start, Clock::time_point end) {
        std::vector<double> latency;
        latency.reserve(sent.size());
        for (size_t i = 0; i < sent.size(); ++i)
            if (delivered[i].load() > 0) latency.push_back((delivered[i].load() - sent[i].load()) / 1e6);
        r.complete = latency.size() == sent.size();
        std::sort(latency.begin(), latency.end());
        // With nothing delivered the percentiles stay 0, since there is no entry to index.
        if (!latency.empty()) {
            r.p50 = latency[latency.size() / 2];
            r.p99 = latency[std::min(latency.size() - 1, latency.size() * 99 / 100)];
        }
        r.seconds = std::chrono::duration<double>(end - start).count();
        r.messagesPerSecond = latency.size() / r.seconds;
    }
    std::vector<std::atomic<int64_t>> sent;
    std::vector<std::atomic<int64_t>> delivered;
    std::atomic<int32_t> count{0};
};

// The body needs at least 5 bytes: one command byte, then the index in bytes 1 to 4 in the host's
// own byte order, which is enough because both ends run in this process. The bytes after that keep
// their earlier content.
void FillBody(std::vector<uint8_t>& body, int32_t n) {
    body[0] = 1;  // command byte
    std::memcpy(body.data() + 1, &n, 4);
}

int32_t ReadIndex(const uint8_t* body) {
    int32_t n;
    // The index starts at an odd offset, so it is copied out rather than read through an int32_t
    // pointer, which could be misaligned.
    std::memcpy(&n, body + 1, 4);
    return n;
}

// Receive-side loss and datagram counting in front of a socket.
class BenchTransport : public DatagramTransport {
public:
    // The socket is held by reference and must outlive this object.
    BenchTransport(UdpSocketTransport& socket, double lossPercent, uint64_t seed)
        : _socket(socket), _model({.dropPercent = lossPercent, .seed = seed}) {}
    void Send(const uint8_t* data, int32_t length) override {
        // Counted before any loss, because loss is drawn on the receiving side. A datagram that
        // the other end drops is still included.
        ++datagrams;
        _socket.Send(data, length);
    }
    void SetReceiveHandler(ReceiveHandler handler) override {
        // The wrapper captures this, so the transport must stay at its address for as long as the
        // socket can deliver. A dropped datagram ends here and the wrapped handler never hears of
        // it.
        _socket.SetReceiveHandler([this, handler = std::move(handler)](const uint8_t* data, int32_t length) {
            if (_model.Next().drop) return;  // only the socket's thread draws
            handler(data, length);
        });
    }
    // Atomic because SendPing is called on the pinger thread while the main thread sends messages
    // and reads the count.
    std::atomic<int64_t> datagrams{0};

private:
    UdpSocketTransport& _socket;
    Testing::LossModel _model;
};

// Runs one transfer from sender to receiver and measures it. This thread sends, the pinger thread
// keeps pings going, and the receiver's handler stamps deliveries and raises the count that opens
// the sender's window again.
Result RunOurs(int32_t size, double lossPercent, int32_t window, int32_t mtu) {
    UdpSocketTransport socketA("127.0.0.1"), socketB("127.0.0.1");
    // Both sockets exist before either remote is set, because each needs the port that the other
    // one was given.
    socketA.SetRemote("127.0.0.1", socketB.LocalPort());
    socketB.SetRemote("127.0.0.1", socketA.LocalPort());
    // The two sides draw from different seeds. RunEnet uses 1001 for its sending side and 2002 for
    // its receiving side as well, so both stacks start from the same loss sequences.
    BenchTransport a(socketA, lossPercent, 1001), b(socketB, lossPercent, 2002);
    Timeline timeline(Messages);
    std::atomic<int64_t> allocationsAtWarmup{-1}, datagramsAtWarmup{0};
    Testing::PeerSettings settings;
    settings.mtu = mtu;
    Testing::LinkPeer sender(
        a, [](Vantorel::Commands::CommandObjectReader&) { return true; }, settings);
    Testing::LinkPeer receiver(
        b,
        [&](Vantorel::Commands::CommandObjectReader& reader) {
            const int32_t n = ReadIndex(reader.DataContainer().data());
            // The range check keeps a stray index out of the arrays, and the zero check counts a
            // message once even if it were handed over twice.
            if (n >= 0 && n < Messages && timeline.delivered[n].load() == 0) {
                // The time is stored before the count goes up, so when the sender sees the count
                // reach Messages, every delivery time is already in place.
                timeline.delivered[n] = Timeline::Now();
                ++timeline.count;
            }
            return true;
        },
        settings);
    // Needed for the round trip measurement below, which relies on the receiver replying to the
    // sender's pings.
    receiver.SetAnswerPings(true);
    socketA.Start();
    socketB.Start();
    // Measure the round trip first, as the connection's keep-alive pings do.
    for (int i = 0; i < 5; ++i) {
        sender.SendPing();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Keep-alive pings go on during the run, so the resend delay follows the loaded round trip.
    std::atomic<bool> pinging{true};
    std::thread pinger([&] {
        while (pinging.load()) {
            sender.SendPing();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::vector<uint8_t> body(static_cast<size_t>(size), 0x5A);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(120);
    // The wait keeps n minus the delivered count below the window. With a window of 256, message
    // 256 waits while nothing has been delivered and goes out once one delivery is counted.
    for (int32_t n = 0; n < Messages; ++n) {
        while (n - timeline.count.load() >= window) std::this_thread::yield();
        // Both snapshots are taken just before message 2000 goes out, so growth during the first
        // 2000 messages stays out of the allocation figure.
        if (n == Warmup) {
            allocationsAtWarmup = g_allocations.load();
            datagramsAtWarmup = a.datagrams.load() + b.datagrams.load();
        }
        FillBody(body, n);
        // Stamped before Send, so time spent inside Send counts as latency, and a fast delivery
        // cannot come before its own send time.
        timeline.sent[n] = Timeline::Now();
        sender.Send(body);
    }
    while (timeline.count.load() < Messages && Clock::now() < deadline) std::this_thread::yield();
    const auto end = Clock::now();
    // The pinger uses sender and pinging by reference, so it has to be joined before they go out
    // of scope.
    pinging = false;
    pinger.join();
    // Read before Finish runs, so the latency vector that Finish allocates is not charged to the
    // messaging stack.
    const int64_t allocations = g_allocations.load() - allocationsAtWarmup.load();
    const int64_t datagrams = a.datagrams.load() + b.datagrams.load() - datagramsAtWarmup.load();
    // Stopping the sockets before Finish keeps late deliveries from changing the timeline while it
    // is read.
    socketA.Stop();
    socketB.Stop();
    Result r;
    timeline.Finish(r, start, end);
    // Covers the whole run, including warm-up and pings, unlike the count used for allocations per
    // datagram.
    r.datagrams = a.datagrams.load() + b.datagrams.load();
    // Rounds size / (mtu - 11) up to whole fragments. For 2048 bytes, MTU 508 gives 2544 / 497 = 5
    // and MTU 1432 gives 3468 / 1421 = 2; 100 bytes at MTU 508 gives 1.
    const int32_t perMessage = (size + mtu - 12) / (mtu - 11);
    // Takes one first send of every fragment off the packets sent, so what remains is counted as
    // resends. With 2048 bytes at MTU 508, 10000 * 5 = 50000 packets are subtracted.
    r.resent = sender.Manager().MessageHandler->SentPackets.load() - int64_t(Messages) * perMessage;
    r.allocationsPerDatagram = datagrams > 0 ? double(allocations) / double(datagrams) : 0;
    return r;
}

// ---- ENet ----

std::atomic<int64_t> g_enetAllocations{0};
void* EnetMalloc(size_t size) {
    // Relaxed order is enough, as only the total matters and no other data is published through
    // this counter. Both the client's and the server's thread can get here.
    g_enetAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void EnetFree(void* p) {
    std::free(p);
}

struct EnetLoss {
    Testing::LossModel model;
    // Counts datagrams that reach the host, including those then dropped. Atomic because the
    // server's count rises on the receiving thread while the main thread may read it.
    std::atomic<int64_t> received{0};
};
// ENet's intercept callback gets no user pointer, so the loss state is found through these
// globals: slot 0 is the client, slot 1 the server. Two RunEnet calls must therefore not overlap.
EnetLoss* g_lossOf[2] = {nullptr, nullptr};
ENetHost* g_hosts[2] = {nullptr, nullptr};

// ENet calls this for each datagram a host receives. Returning 1 tells ENet that the datagram has
// been dealt with, which acts as a loss; 0 lets ENet process it as usual.
int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
    EnetLoss* loss = host == g_hosts[0] ? g_lossOf[0] : g_lossOf[1];
    ++loss->received;
    return loss->model.Next().drop ? 1 : 0;
}

Result RunEnet(int32_t size, double lossPercent, int32_t window) {
    // ENet is set up once per process, with the counting allocator in place before any host
    // exists. If that fails, each call returns an empty Result.
    static bool initialised = [] {
        ENetCallbacks callbacks{};
        callbacks.malloc = EnetMalloc;
        callbacks.free = EnetFree;
        return enet_initialize_with_callbacks(ENET_VERSION, &callbacks) == 0;
    }();
    if (!initialised) return {};
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    // Port 0 lets the system pick a free port. The real one is read back from the server's socket
    // below, before the client connects to it.
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 1, 1, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    enet_socket_get_address(server->socket, &address);
    EnetLoss clientLoss{Testing::LossModel({.dropPercent = lossPercent, .seed = 1001})};
    EnetLoss serverLoss{Testing::LossModel({.dropPercent = lossPercent, .seed = 2002})};
    g_hosts[0] = client;
    g_hosts[1] = server;
    g_lossOf[0] = &clientLoss;
    g_lossOf[1] = &serverLoss;
    ENetPeer* peer = enet_host_connect(client, &address, 1, 0);
    ENetEvent event;
    bool connected = false;
    // No receiving thread exists yet, so this thread serves both hosts in turn; the handshake
    // needs both to make progress. The client waits up to 1 ms per call, which bounds the attempt
    // at roughly two seconds.
    for (int i = 0; i < 2000 && !connected; ++i) {
        while (enet_host_service(server, &event, 0) > 0) {
        }
        while (enet_host_service(client, &event, 1) > 0)
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
    }
    // Connection set-up is not measured; its loss draws are.
    server->intercept = Intercept;
    // Set only after the connect loop, so no datagram handled in that loop is dropped or added to
    // the received counts.
    client->intercept = Intercept;

    Timeline timeline(Messages);
    std::atomic<bool> stop{false};
    // An ENet host must not be used by two threads at once. From here this thread alone serves the
    // server, while the main thread serves the client.
    std::thread receiving([&] {
        ENetEvent e;
        while (!stop.load()) {
            // Waits at most 1 ms for traffic, so a stop request is noticed soon even when nothing
            // arrives.
            if (enet_host_service(server, &e, 1) <= 0) continue;
            // One service call returns one event but may have queued more. The loop takes those
            // out without going back to the socket.
            do {
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    const int32_t n = ReadIndex(e.packet->data);
                    if (n >= 0 && n < Messages && timeline.delivered[n].load() == 0) {
                        timeline.delivered[n] = Timeline::Now();
                        ++timeline.count;
                    }
                    // A received packet belongs to the application and has to be released here,
                    // after its index has been read.
                    enet_packet_destroy(e.packet);
                }
            } while (enet_host_check_events(server, &e) > 0);
        }
    });
    std::vector<uint8_t> body(static_cast<size_t>(size), 0x5A);
    int64_t allocationsAtWarmup = -1;
    int64_t datagramsAtWarmup = 0;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(120);
    int32_t n = 0;
    while (timeline.count.load() < Messages && Clock::now() < deadline) {
        // Applies the same window rule as RunOurs. The cap of 64 makes the loop return to
        // enet_host_service regularly, since enet_peer_send only queues and the service call does
        // the sending and takes in ACKs.
        for (int burst = 0; burst < 64 && n < Messages && n - timeline.count.load() < window; ++burst, ++n) {
            if (n == Warmup) {
                allocationsAtWarmup = g_enetAllocations.load();
                datagramsAtWarmup = int64_t(client->totalSentPackets) + serverLoss.received.load();
            }
            FillBody(body, n);
            timeline.sent[n] = Timeline::Now();
            // The packet gets its own copy of the body, so the same buffer can be refilled for the
            // next message.
            enet_peer_send(peer, 0, enet_packet_create(body.data(), body.size(), ENET_PACKET_FLAG_RELIABLE));
        }
        // A timeout of 0 keeps this from blocking, so the window is checked again at once.
        enet_host_service(client, &event, 0);
    }
    const auto end = Clock::now();
    const int64_t allocations = g_enetAllocations.load() - allocationsAtWarmup;
    // The server's sends are counted where they arrive (the client's receive side).
    const int64_t datagrams =
        int64_t(client->totalSentPackets) + clientLoss.received.load() - datagramsAtWarmup;
    // The thread must end before Finish reads the timeline and before the server it serves is
    // destroyed.
    stop = true;
    receiving.join();
    Result r;
    timeline.Finish(r, start, end);
    r.datagrams = int64_t(client->totalSentPackets) + clientLoss.received.load();
    r.allocationsPerDatagram = datagrams > 0 ? double(allocations) / double(datagrams) : 0;
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    g_hosts[0] = g_hosts[1] = nullptr;
    return r;
}

// Runs both stacks one after the other with the same size, loss and window; the MTU applies to
// ours alone. The range indexes follow the order of ArgNames below.
void BM_ReliableVsEnet(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const double loss = static_cast<double>(state.range(1));
    const auto window = static_cast<int32_t>(state.range(2));
    const auto mtu = static_cast<int32_t>(state.range(3));
    Result ours, enet;
    for (auto _ : state) {
        ours = RunOurs(size, loss, window, mtu);
        enet = RunEnet(size, loss, window);
    }
    state.counters["ours_msg_per_s"] = ours.messagesPerSecond;
    state.counters["enet_msg_per_s"] = enet.messagesPerSecond;
    // Above 1 means our stack delivered more messages per second. For p99_x_enet it is the other
    // way round: below 1 means our latency is lower.
    state.counters["throughput_x_enet"] =
        enet.messagesPerSecond > 0 ? ours.messagesPerSecond / enet.messagesPerSecond : 0;
    state.counters["ours_p50_ms"] = ours.p50;
    state.counters["enet_p50_ms"] = enet.p50;
    state.counters["ours_p99_ms"] = ours.p99;
    state.counters["enet_p99_ms"] = enet.p99;
    state.counters["p99_x_enet"] = enet.p99 > 0 ? ours.p99 / enet.p99 : 0;
    state.counters["ours_alloc_per_dgram"] = ours.allocationsPerDatagram;
    state.counters["enet_alloc_per_dgram"] = enet.allocationsPerDatagram;
    state.counters["ours_dgrams"] = double(ours.datagrams);
    state.counters["enet_dgrams"] = double(enet.datagrams);
    state.counters["ours_resent"] = double(ours.resent);
    if (!ours.complete || !enet.complete) state.SkipWithError("not every message was delivered");
}

// Arguments: message bytes, loss %, sender window (messages sent and not yet delivered), our
// MTU (508 is the connector's; 1432 is another entry of the MTU table, near ENet's 1400).
BENCHMARK(BM_ReliableVsEnet)
    ->ArgNames({"bytes", "loss", "window", "mtu"})
    ->Args({100, 0, 1024, 508})
    ->Args({2048, 0, 256, 508})
    ->Args({100, 5, 1024, 508})
    ->Args({2048, 5, 256, 508})
    ->Args({2048, 0, 256, 1432})
    ->Args({2048, 5, 256, 1432})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The messaging layer alone (fragments, ACKs, reassembly, pools), without sockets or the
// command reader copy: heap allocations per datagram once traffic is steady.
void BM_MessagingLayerAllocations(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    // Stands in for the network with buffers allocated up front, so the harness adds no
    // allocations in steady traffic. A message may use at most 64 fragments and as many ACKs.
    struct Wire {
        std::vector<std::vector<uint8_t>> fragments, acks;
        size_t fragmentCount = 0, ackCount = 0;
    } wire;
    wire.fragments.assign(64, std::vector<uint8_t>(508));
    wire.acks.assign(64, std::vector<uint8_t>(7));
    PingHandler ping(500, 3);
    // The sender's fragments and the receiver's ACKs go to the wire. The callbacks for the
    // opposite directions do nothing, because traffic here is one way.
    MessageHandler sender(
        200, 100, 8000,
        [&](const ReliablePacket& p) {
            std::memcpy(wire.fragments[wire.fragmentCount].data(), p.data.data(),
                        static_cast<size_t>(p.dataLength));
            // Shrinks the slot to the real length, which AddToBuffer is given later. The capacity
            // stays, so growing it back to 508 for the next round does not allocate.
            wire.fragments[wire.fragmentCount].resize(static_cast<size_t>(p.dataLength));
            ++wire.fragmentCount;
        },
        [](const uint8_t*, int32_t) {}, 100, 6, [] {}, &ping);
    MessageHandler receiver(
        200, 100, 8000, [](const ReliablePacket&) {},
        [&](const uint8_t* p, int32_t n) {
            std::memcpy(wire.acks[wire.ackCount++].data(), p, static_cast<size_t>(n));
        },
        100, 6, [] {}, &ping);
    sender.Init(UDPLogger(0), 508);
    receiver.Init(UDPLogger(0), 508);
    std::vector<uint8_t> body(static_cast<size_t>(size), 0x5A);
    int64_t delivered = 0, datagrams = 0;
    auto roundTrip = [&] {
        wire.fragmentCount = wire.ackCount = 0;
        // Slots shrunk in the last round need their full size again before the next copy into
        // them.
        for (auto& f : wire.fragments) f.resize(508);
        sender.SendMessage(body.data(), 0, size);
        for (size_t i = wire.fragmentCount; i-- > 0;) {  // last fragment first: exercises the buffer
            // A true result is counted as one whole message delivered.
            if (receiver.AddToBuffer(wire.fragments[i].data(), 0,
                                     static_cast<int32_t>(wire.fragments[i].size())))
                ++delivered;
        }
        for (size_t i = 0; i < wire.ackCount; ++i) sender.ProcessAck(wire.acks[i].data(), 0, 7);
        datagrams += static_cast<int64_t>(wire.fragmentCount + wire.ackCount);
    };
    // These unmeasured rounds let buffers and pools reach their working size before the allocation
    // snapshot is taken.
    for (int i = 0; i < 1000; ++i) roundTrip();
    const int64_t before = g_allocations.load();
    // Restarts the datagram count so that it covers the same rounds as the allocation difference.
    // The delivered count is not reset and includes the 1000 warm-up rounds.
    datagrams = 0;
    for (auto _ : state) roundTrip();
    const int64_t allocations = g_allocations.load() - before;
    state.counters["alloc_per_dgram"] = datagrams ? double(allocations) / double(datagrams) : 0;
    state.counters["dgrams_per_s"] = benchmark::Counter(double(datagrams), benchmark::Counter::kIsRate);
    state.counters["delivered"] = double(delivered);
}
BENCHMARK(BM_MessagingLayerAllocations)->Arg(100)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
