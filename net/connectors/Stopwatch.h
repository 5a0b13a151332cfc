// Stopwatch: elapsed wall time that one thread restarts while others read it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Vantorel::Wispmarsh::Connectors {

class Stopwatch {
public:
    Stopwatch() = default;

    void Start() {
        if (!_running.load()) {
            // Moving the start back by the kept time makes a stopped watch resume: stopped at 300
            // ms, it reads 300 right after Start and 500 another 200 ms later.
            _startNs.store(Now() - _elapsedNs.load());
            _running.store(true);
        }
    }
    void Restart() {
        _elapsedNs.store(0);
        _startNs.store(Now());
        _running.store(true);
    }
    void Stop() {
        // The exchange lets one caller alone take the reading. A second Stop finds the flag
        // already false and leaves the kept time as it was.
        if (_running.exchange(false)) {
            _elapsedNs.store(Now() - _startNs.load());
        }
    }
    bool IsRunning() const { return _running.load(); }
    double ElapsedMilliseconds() const {
        const int64_t ns = _running.load() ? Now() - _startNs.load() : _elapsedNs.load();
        // Fractions of a millisecond are kept: 2,500,000 ns gives 2.5.
        return static_cast<double>(ns) / 1e6;
    }

private:
    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<int64_t> _startNs{0};
    std::atomic<int64_t> _elapsedNs{0};
    std::atomic<bool> _running{false};
};

}  // namespace Vantorel::Wispmarsh::Connectors
