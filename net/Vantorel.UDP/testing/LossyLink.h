// Deterministic impaired datagram links for tests and benchmarks.
//
// LossModel draws, from a seed, what happens to each datagram in turn (dropped, duplicated,
// held back by up to reorderWindowMs on top of delayMs), so the same seed gives the same fate
// to the n-th datagram on every run.
//
// InProcessLink joins two in-process endpoints; each direction has its own model and delivery
// thread (delivery is never on the sender's thread, as with a real socket):
//
//   InProcessLink link({.dropPercent = 10, .seed = 7}, {.dropPercent = 10, .seed = 8});
//   link.A().SetReceiveHandler(...);  link.B().SetReceiveHandler(...);  link.Start();
//
// LossyTransport puts the same impairments in front of any other transport, for example a
// real UdpSocketTransport on loopback.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/Vantorel.UDP/DatagramTransport.h"

namespace Vantorel::UDP::Testing {

struct LossConfig {
    double dropPercent = 0;
    double duplicatePercent = 0;
    int32_t reorderWindowMs = 0;  // extra hold-back drawn from 0 .. reorderWindowMs
    int32_t delayMs = 0;          // fixed one-way delay
    uint64_t seed = 1;
};

struct Fate {
    bool drop = false;
    bool duplicate = false;
    double delayMs = 0;
};

class LossModel {
public:
    explicit LossModel(const LossConfig& config) : _config(config), _state(config.seed) {}
    Fate Next();
    // Uniform in [0, 1).
    double NextUnit();
    const LossConfig& Config() const { return _config; }

private:
    uint64_t NextBits();
    LossConfig _config;
    uint64_t _state;
};

// Delivers copies of datagrams on its own thread at their due time, in (due, arrival) order.
// Buffers are recycled, so steady traffic does not allocate.
class DelayLine {
public:
    using Deliver = std::function<void(const uint8_t* data, int32_t length)>;
    explicit DelayLine(Deliver deliver);
    ~DelayLine();
    void Start();
    void Stop();
    void Push(const uint8_t* data, int32_t length, double delayMs);

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Clock::time_point due;
        uint64_t sequence;
        std::vector<uint8_t> bytes;
    };
    void Run();

    Deliver _deliver;
    std::mutex _lock;
    std::condition_variable _wake;
    std::vector<Item> _heap;
    std::vector<std::vector<uint8_t>> _spare;
    uint64_t _sequence = 0;
    bool _stop = false;
    std::thread _thread;
};

struct LinkStats {
    std::atomic<int64_t> sent{0};
    std::atomic<int64_t> dropped{0};
    std::atomic<int64_t> duplicated{0};
};

class InProcessLink {
public:
    InProcessLink(const LossConfig& aToB, const LossConfig& bToA);
    ~InProcessLink();

    DatagramTransport& A();
    DatagramTransport& B();
    void Start();
    void Stop();
    const LinkStats& StatsAToB() const;
    const LinkStats& StatsBToA() const;

    class Endpoint;

private:
    std::unique_ptr<Endpoint> _a;
    std::unique_ptr<Endpoint> _b;
};

class LossyTransport : public DatagramTransport {
public:
    LossyTransport(DatagramTransport& inner, const LossConfig& outgoing);
    ~LossyTransport() override;
    void Start();
    void Stop();
    void Send(const uint8_t* data, int32_t length) override;
    void SetReceiveHandler(ReceiveHandler handler) override;
    const LinkStats& Stats() const { return _stats; }

private:
    DatagramTransport& _inner;
    std::mutex _lock;
    LossModel _model;
    LinkStats _stats;
    DelayLine _line;
};

}  // namespace Vantorel::UDP::Testing
