// FairMutex: the ticket lock behind an outbound group (see OutboundGroup.h).
//
// Taken in turn, first come first served. A sender sending message after message holds it most
// of the time (it is held across each datagram send); with an unfair lock the thread processing
// ACKs would wait behind it, ACKs would pile up, and the timer would resend fragments that had
// in fact arrived.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace Vantorel::UDP::Detail {

class FairMutex {
public:
    void lock() {
        // Taking it again on the same thread (a send delegate calling back into a handler) would
        // hang for ever; fail loudly instead.
        if (_owner.load(std::memory_order_relaxed) == std::this_thread::get_id())
            throw std::logic_error("the outbound lock was taken again on the thread that holds it");
        const uint32_t ticket = _next.fetch_add(1, std::memory_order_relaxed);
        for (int spin = 0; spin < 64 && _serving.load(std::memory_order_acquire) != ticket; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        for (uint32_t serving = _serving.load(std::memory_order_acquire); serving != ticket;
             serving = _serving.load(std::memory_order_acquire)) {
            _serving.wait(serving, std::memory_order_acquire);
        }
        _owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    // Succeeds only when nobody holds or waits for the lock.
    bool try_lock() {
        uint32_t serving = _serving.load(std::memory_order_acquire);
        if (!_next.compare_exchange_strong(serving, serving + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return false;
        _owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock() {
        _owner.store(std::thread::id(), std::memory_order_relaxed);
        _serving.fetch_add(1, std::memory_order_release);
        _serving.notify_all();
    }

private:
    std::atomic<uint32_t> _next{0};
    std::atomic<uint32_t> _serving{0};
    std::atomic<std::thread::id> _owner{};
};

}  // namespace Vantorel::UDP::Detail
