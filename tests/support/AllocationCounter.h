// Counts the program's heap allocations made through operator new while counting is switched on,
// for tests that show a steady path allocates nothing. It defines the replacement operators:
// include it in exactly one source file of a test program.
//
//   if (!WISPMARSH_COUNTS_ALLOCATIONS) GTEST_SKIP() << "not counted under the sanitizers";
//   AllocationCounter::allocations = 0;
//   AllocationCounter::counting = true;
//   ... steady frames ...
//   AllocationCounter::counting = false;
//   EXPECT_EQ(AllocationCounter::allocations.load(), 0u);
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace AllocationCounter {
inline std::atomic<bool> counting{false};
inline std::atomic<std::uint64_t> allocations{0};

// Counts one allocation if counting is on; for allocators that bypass operator new (Bullet's).
inline void Note() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace AllocationCounter

// The sanitizers bring their own allocator; there the count is not taken.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WISPMARSH_COUNTS_ALLOCATIONS 0
#else
#define WISPMARSH_COUNTS_ALLOCATIONS 1
void* operator new(std::size_t n) {
    AllocationCounter::Note();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif
