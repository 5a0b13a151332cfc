#include "engine/physics/detail/BulletMemory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <new>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#define WISPMARSH_POISON_FREE_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WISPMARSH_POISON_FREE_BLOCKS 1
#endif
#endif
#ifdef WISPMARSH_POISON_FREE_BLOCKS
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Engine::PhysicsDetail {
namespace {

// In front of every block, 16 bytes, so the payload keeps the 16-byte alignment Bullet asks for.
struct alignas(16) Header {
    void* link;  // a kept block while free: the next free one; a large block: what operator new gave
    std::uint32_t sizeClass;
    std::uint32_t mark;
};
static_assert(sizeof(Header) == 16);

// The mark tells this allocator's blocks, in use or free, from anything else handed to Free: a
// block freed twice, or one Bullet made before this allocator was installed, is left alone.
constexpr std::uint32_t kInUse = 0x5b7a11ceu;
constexpr std::uint32_t kFree = 0x0f4ee5edu;

// Up to 512 bytes in steps of 16 (tree nodes, proxies, constraints, small arrays), then powers of
// two up to 1 MiB (arrays, which only ever grow). Larger or over-aligned blocks are not kept.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSmallLimit = 512;
constexpr std::uint32_t kSmallClasses = kSmallLimit / kGrain;
constexpr unsigned kFirstLargeShift = 10;
constexpr unsigned kLastLargeShift = 20;
constexpr std::uint32_t kClasses = kSmallClasses + (kLastLargeShift - kFirstLargeShift + 1);
constexpr std::uint32_t kNotKept = 0xffffffffu;

std::uint32_t ClassOf(std::size_t n) {
    if (n <= kSmallLimit) return n == 0 ? 0 : static_cast<std::uint32_t>((n + kGrain - 1) / kGrain - 1);
    if (n > (std::size_t{1} << kLastLargeShift)) return kNotKept;
    const unsigned shift = static_cast<unsigned>(std::bit_width(n - 1));
    return kSmallClasses + (shift - kFirstLargeShift);
}

std::size_t ClassSize(std::uint32_t c) {
    if (c < kSmallClasses) return (c + 1) * kGrain;
    return std::size_t{1} << (c - kSmallClasses + kFirstLargeShift);
}

// Bullet runs on the main thread; the lock only keeps a stray thread safe, so a spin is enough.
class SpinLock {
public:
    void lock() {
        while (_held.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { _held.clear(std::memory_order_release); }

private:
    std::atomic_flag _held{};
};

struct Pool {
    SpinLock lock;
    std::array<Header*, kClasses> free{};
    BulletMemoryStats stats;
};
// Constant-initialised and never destroyed: Bullet may allocate during static initialisation and
// free during static destruction.
static_assert(std::is_trivially_destructible_v<Pool>);
constinit Pool g_pool;

void* Allocate(std::size_t size, int alignment) {
    std::size_t align = alignment > 0 ? std::bit_ceil(static_cast<std::size_t>(alignment)) : 1;
    const std::uint32_t c = align <= alignof(Header) ? ClassOf(size) : kNotKept;
    if (c != kNotKept) {
        Header* h = nullptr;
        {
            std::lock_guard<SpinLock> guard(g_pool.lock);
            h = g_pool.free[c];
            if (h) {
                g_pool.free[c] = static_cast<Header*>(h->link);
                --g_pool.stats.waiting;
            } else {
                ++g_pool.stats.heapBlocks;
                g_pool.stats.heapBytes += sizeof(Header) + ClassSize(c);
            }
            ++g_pool.stats.inUse;
            if (h) h->mark = kInUse;
        }
        if (h) {
            UNPOISON(h + 1, ClassSize(c));
            return h + 1;
        }
        h = new (::operator new(sizeof(Header) + ClassSize(c))) Header{nullptr, c, kInUse};
        return h + 1;
    }
    // Not kept: room for the header and for moving the payload up to its alignment.
    if (align < alignof(Header)) align = alignof(Header);
    void* raw = ::operator new(sizeof(Header) + size + (align - alignof(Header)));
    const auto at = reinterpret_cast<std::uintptr_t>(raw) + sizeof(Header);
    auto* payload = reinterpret_cast<unsigned char*>((at + align - 1) & ~(align - 1));
    new (payload - sizeof(Header)) Header{raw, kNotKept, kInUse};
    {
        std::lock_guard<SpinLock> guard(g_pool.lock);
        ++g_pool.stats.heapBlocks;
        ++g_pool.stats.inUse;
    }
    return payload;
}

void Free(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->mark != kInUse) return;
    if (h->sizeClass == kNotKept) {
        void* raw = h->link;
        h->mark = kFree;
        {
            std::lock_guard<SpinLock> guard(g_pool.lock);
            --g_pool.stats.inUse;
        }
        ::operator delete(raw);
        return;
    }
    POISON(p, ClassSize(h->sizeClass));
    std::lock_guard<SpinLock> guard(g_pool.lock);
    h->mark = kFree;
    h->link = g_pool.free[h->sizeClass];
    g_pool.free[h->sizeClass] = h;
    --g_pool.stats.inUse;
    ++g_pool.stats.waiting;
}

// Before main, so that no Bullet object of this program is made by the default allocator.
[[maybe_unused]] const bool g_installed = (UseBulletMemory(), true);

}  // namespace

void UseBulletMemory() {
    btAlignedAllocSetCustomAligned(&Allocate, &Free);
}

BulletMemoryStats BulletMemory() {
    std::lock_guard<SpinLock> guard(g_pool.lock);
    return g_pool.stats;
}

}  // namespace Engine::PhysicsDetail
