/*
 * Grants lines from an allowance renewed by the first call a second or more after the last
 * renewal.
 */
#include "server/LineBudget.h"

namespace Wispmarsh::Server {

std::optional<int64_t> LineBudget::Take(Clock::time_point now) {
    std::lock_guard guard(_lock);
    if (now - _second >= std::chrono::seconds(1)) {
        _second = now;
        _written = 0;
    }
    if (_written >= _linesPerSecond) {
        ++_heldBack;
        return std::nullopt;
    }
    ++_written;
    const int64_t heldBack = _heldBack;
    // Reported once, then counted afresh.
    _heldBack = 0;
    return heldBack;
}

}  // namespace Wispmarsh::Server
