/*
 * Simulates a bad network: a seeded model decides the fate of each datagram, and a delay line
 * holds copies until they are due and delivers them on its own thread. InProcessLink joins two
 * endpoints, each with a model and a line for its outgoing direction, while LossyTransport puts
 * the same pair in front of an existing transport. Reordering is not a separate step; it follows
 * from giving each datagram its own random hold time.
 */
#include "net/Vantorel.UDP/testing/LossyLink.h"

#include <algorithm>
#include <cstring>

namespace Vantorel::UDP::Testing {

// ---- LossModel ----

uint64_t LossModel::NextBits() {
    // splitmix64: tiny, fast, and the same sequence everywhere.
    uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double LossModel::NextUnit() {
    // The top 53 bits, as many as a double holds exactly, scaled into the range from 0 up to but
    // not including 1.
    return static_cast<double>(NextBits() >> 11) * 0x1.0p-53;
}

Fate LossModel::Next() {
    // Always three draws per datagram, so one setting never shifts the others' sequence.
    Fate fate;
    // Because a draw stays below 1, 0 percent drops nothing and 100 percent drops everything. At 5
    // percent a draw of 0.03 drops and 0.07 does not.
    fate.drop = NextUnit() * 100.0 < _config.dropPercent;
    fate.duplicate = NextUnit() * 100.0 < _config.duplicatePercent;
    // With a delay of 20 and a window of 10, a draw of 0.25 gives 22.5 ms. Datagrams sent 1 ms
    // apart with holds of 8 and 2 ms arrive swapped.
    const double hold = NextUnit() * _config.reorderWindowMs;
    fate.delayMs = _config.delayMs + hold;
    return fate;
}

// ---- DelayLine ----

namespace {
// The standard heap functions keep the greatest element in front, so the comparison is reversed to
// bring up the earliest due time. Equal times fall back to the sequence number, which keeps push
// order.
struct Later {
    template <typename T>
    bool operator()(const T& a, const T& b) const {
        return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
};
}  // namespace

DelayLine::DelayLine(Deliver deliver) : _deliver(std::move(deliver)) {
    _heap.reserve(1024);
    _spare.reserve(1024);
}

DelayLine::~DelayLine() {
    Stop();
}

void DelayLine::Start() {
    std::lock_guard guard(_lock);
    if (_thread.joinable()) return;
    _stop = false;
    _thread = std::thread([this] { Run(); });
}

// Datagrams not yet due stay queued, and a later Start resumes with them.
void DelayLine::Stop() {
    {
        std::lock_guard guard(_lock);
        // Set under the lock so that Run cannot miss it between testing the flag and starting to
        // wait. The join happens after the lock is released, since Run needs it to finish.
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

void DelayLine::Push(const uint8_t* data, int32_t length, double delayMs) {
    {
        std::lock_guard guard(_lock);
        std::vector<uint8_t> bytes;
        if (!_spare.empty()) {
            bytes = std::move(_spare.back());
            _spare.pop_back();
        }
        // Copies the bytes into a recycled buffer, so the caller may reuse its own as soon as Push
        // returns.
        bytes.assign(data, data + length);
        const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double, std::milli>(delayMs));
        _heap.push_back({due, _sequence++, std::move(bytes)});
        std::push_heap(_heap.begin(), _heap.end(), Later{});
    }
    _wake.notify_one();
}

void DelayLine::Run() {
    std::unique_lock lock(_lock);
    while (!_stop) {
        if (_heap.empty()) {
            _wake.wait(lock);
            continue;
        }
        if (Clock::now() < _heap.front().due) {
            // A push can end this wait early; looping back looks at the front again, which may now
            // be an earlier datagram.
            _wake.wait_until(lock, _heap.front().due);
            continue;
        }
        std::pop_heap(_heap.begin(), _heap.end(), Later{});
        std::vector<uint8_t> bytes = std::move(_heap.back().bytes);
        _heap.pop_back();
        // Delivery runs unlocked, so the receiver may push to this same line without deadlocking.
        lock.unlock();
        _deliver(bytes.data(), static_cast<int32_t>(bytes.size()));
        lock.lock();
        _spare.push_back(std::move(bytes));
    }
}

// ---- InProcessLink ----

class InProcessLink::Endpoint : public DatagramTransport {
public:
    explicit Endpoint(const LossConfig& outgoing)
        : _model(outgoing), _line([this](const uint8_t* data, int32_t length) {
              if (_peer && _peer->_handler) _peer->_handler(data, length);
          }) {}

    void Send(const uint8_t* data, int32_t length) override {
        std::lock_guard guard(_lock);
        ++_stats.sent;
        const Fate fate = _model.Next();
        if (fate.drop) {
            ++_stats.dropped;
            return;
        }
        // The copy draws no fate of its own: it gets the same delay and follows the first.
        _line.Push(data, length, fate.delayMs);
        if (fate.duplicate) {
            ++_stats.duplicated;
            _line.Push(data, length, fate.delayMs);
        }
    }
    void SetReceiveHandler(ReceiveHandler handler) override { _handler = std::move(handler); }

    Endpoint* _peer = nullptr;
    ReceiveHandler _handler;
    std::mutex _lock;
    LossModel _model;
    LinkStats _stats;
    // Declared last, so it is destroyed first and its thread has ended before the other members
    // go.
    DelayLine _line;
};

InProcessLink::InProcessLink(const LossConfig& aToB, const LossConfig& bToA)
    : _a(std::make_unique<Endpoint>(aToB)), _b(std::make_unique<Endpoint>(bToA)) {
    _a->_peer = _b.get();
    _b->_peer = _a.get();
}

InProcessLink::~InProcessLink() {
    // Both lines stop before either endpoint is destroyed, because each line's thread calls the
    // handler of the other endpoint.
    Stop();
}

DatagramTransport& InProcessLink::A() {
    return *_a;
}
DatagramTransport& InProcessLink::B() {
    return *_b;
}

void InProcessLink::Start() {
    _a->_line.Start();
    _b->_line.Start();
}

void InProcessLink::Stop() {
    _a->_line.Stop();
    _b->_line.Stop();
}

const LinkStats& InProcessLink::StatsAToB() const {
    return _a->_stats;
}
const LinkStats& InProcessLink::StatsBToA() const {
    return _b->_stats;
}

// ---- LossyTransport ----

LossyTransport::LossyTransport(DatagramTransport& inner, const LossConfig& outgoing)
    : _inner(inner),
      _model(outgoing),
      _line([this](const uint8_t* data, int32_t length) { _inner.Send(data, length); }) {}

LossyTransport::~LossyTransport() {
    Stop();
}

void LossyTransport::Start() {
    _line.Start();
}
void LossyTransport::Stop() {
    _line.Stop();
}

void LossyTransport::Send(const uint8_t* data, int32_t length) {
    Fate fate;
    {
        // Keeps the draws for one datagram together when several threads send.
        std::lock_guard guard(_lock);
        ++_stats.sent;
        fate = _model.Next();
    }
    if (fate.drop) {
        ++_stats.dropped;
        return;
    }
    const int copies = fate.duplicate ? 2 : 1;
    if (fate.duplicate) ++_stats.duplicated;
    for (int i = 0; i < copies; ++i) {
        // Without a delay the datagram goes out on the caller's thread and needs no Start. Delayed
        // ones wait in the line until it runs.
        if (fate.delayMs <= 0)
            _inner.Send(data, length);
        else
            _line.Push(data, length, fate.delayMs);
    }
}

void LossyTransport::SetReceiveHandler(ReceiveHandler handler) {
    _inner.SetReceiveHandler(std::move(handler));
}

}  // namespace Vantorel::UDP::Testing
