// LineBudget: at most so many log lines a second for one kind of message that a client can cause
// at will (a refused command per datagram). Lines beyond the budget are counted, not written; the
// next line written says how many were held back meanwhile. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Wispmarsh::Server {

class LineBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit LineBudget(int32_t linesPerSecond) : _linesPerSecond(linesPerSecond) {}

    // Whether this line may be written now; when it may, how many were held back before it.
    std::optional<int64_t> Take(Clock::time_point now = Clock::now());

private:
    const int32_t _linesPerSecond;
    std::mutex _lock;
    Clock::time_point _second{};
    int32_t _written = 0;
    int64_t _heldBack = 0;
};

}  // namespace Wispmarsh::Server
